// The language's primitives for classes, instances, slots and overrides.
#pragma once

class Module;

void RegisterObjectPrimitives(Module& module);
