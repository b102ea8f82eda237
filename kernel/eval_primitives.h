// The evaluator's primitives: eval, the mapping primitives, void, mapatoms, the slot references and text.
#pragma once

class Module;

void RegisterEvalPrimitives(Module& module);
