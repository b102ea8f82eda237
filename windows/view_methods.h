// The methods of obj-window for events and their redirections, position and size, appearance and
// offscreen caches, and the desktop primitives that act on the frame.
#pragma once

#include "kernel/module.h"
#include "kernel/value.h"

void DefineViewMethods(Module& module, Value windowClass);
void DefineDesktopPrimitives(Module& module);
