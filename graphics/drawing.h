// The QuickDraw-like shapes of a port and the drawing primitives.
#pragma once

#include <windows.h>

#include <cstdint>

#include "graphics/rect.h"
#include "kernel/value.h"

// The Win32 start and end points of a QuickDraw arc (angles clockwise from 12 o'clock, a negative
// arc turned into a positive one from start + arc): rays from the centre at start + arc and at
// start, each reaching outside the oval; Win32 draws counter-clockwise from the first to the second.
struct ArcRays {
  POINT from;
  POINT to;
};
ArcRays ArcGeometry(const Rect& r, int32_t start, int32_t arc);

// Registers the drawing methods (pen moves and lines, shapes, draw-offscreen) on the window class.
void DefineDrawingMethods(Value windowClass);
