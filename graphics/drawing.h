// The QuickDraw-like shapes of a port and the drawing primitives.
#pragma once

#include "kernel/value.h"

// Registers the drawing methods (pen moves and lines, shapes, draw-offscreen) on the window class.
void DefineDrawingMethods(Value windowClass);
