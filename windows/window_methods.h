// The methods of obj-window that the window module registers: closing, activation, the tree, its
// order and visibility, and the native window handle.
#pragma once

#include "graphics/point.h"
#include "kernel/module.h"
#include "kernel/value.h"
#include "windows/window.h"

void DefineWindowMethods(Module& module, Value windowClass);

// The window of the current object: kernel error 69 without a native peer, 2 when it is no window.
ObjWindow* SelfWindow();
// Two integers (their low 16 bits), or a point and NIL.
Point PointArguments(Value a, Value b);

// A method that runs an operation of the window and answers no value.
template <void (ObjWindow::*operation)()>
Value WindowOperation() {
  (SelfWindow()->*operation)();
  return NO_VALUE;
}
