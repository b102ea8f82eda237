// The methods of obj-window that the window module registers: closing, activation, the tree, its
// order and visibility, and the native window handle.
#pragma once

#include "kernel/module.h"
#include "kernel/value.h"

void DefineWindowMethods(Module& module, Value windowClass);
