// Polygons (lists of language points, closed back to their first point): hit tests, scanline
// bounds, regions and the polygon primitives; oval hit tests.
#pragma once

#include <windows.h>

#include <cstdint>

#include "graphics/rect.h"
#include "kernel/value.h"

// Crossing-number test with a ray toward increasing h, on 16-bit coordinates.
bool PtInPoly(int32_t h, int32_t v, Value polygon);
// Within the tolerance of an edge; the closing edge counts when closed is set.
bool PtOnPoly(int32_t h, int32_t v, Value polygon, bool closed, int16_t tolerance);
bool PtInOval(int32_t h, int32_t v, const Rect& r);
// Within the tolerance of the oval's outline, measured from where the ray from the centre through
// the point meets the outline.
bool PtOnOval(int32_t h, int32_t v, const Rect& r, int16_t tolerance);
// The smallest (largest) h at which an edge crosses the scanline y: 32000 (0) when none does, 0
// for the empty polygon.
int32_t PolyLeftAt(Value polygon, int32_t y);
int32_t PolyRightAt(Value polygon, int32_t y);
// A new region of the polygon, filled by the alternate rule; empty for fewer than three points.
HRGN PolyToRegion(Value polygon);

// Registers the polygon methods (frame-poly, paint-poly) on the window class.
void DefinePolyMethods(Value windowClass);
