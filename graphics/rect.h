// Rectangles: the native form (the Win32 RECT), the language list (left top right bottom), and
// the rect operations of the graphics layer.
#pragma once

#include <windows.h>

#include "graphics/point.h"
#include "kernel/value.h"

// Left, top, right and bottom as signed 32-bit numbers: the Win32 rectangle functions apply.
using Rect = RECT;

inline Rect MakeRect(int32_t left, int32_t top, int32_t right, int32_t bottom) { return Rect{left, top, right, bottom}; }

// A list of four integers, each taken as its low 16 bits; kernel error 2 for anything else.
Rect ValueToRect(Value rect);
Value RectToValue(int32_t left, int32_t top, int32_t right, int32_t bottom);
inline Value RectToValue(const Rect& r) { return RectToValue(r.left, r.top, r.right, r.bottom); }

bool EmptyRect(const Rect& r);
bool PointInRect(int32_t h, int32_t v, const Rect& r);
// Touching edges do not overlap.
bool RectsOverlap(const Rect& a, const Rect& b);
// Inner lies inside outer; edges may touch.
bool RectInRect(const Rect& inner, const Rect& outer);
// (0 0 0 0) when they do not meet.
Rect SectRect(const Rect& a, const Rect& b);
// An empty rect is ignored; both empty give (0 0 0 0).
Rect UnionRects(const Rect& a, const Rect& b);
// a when b is empty, b when a is empty, else their union.
Rect EnclosingRect(const Rect& a, const Rect& b);
Rect InflateRectBy(const Rect& r, int16_t dh, int16_t dv);
Rect OffsetRectBy(const Rect& r, int16_t dh, int16_t dv);
// (width, height), each cut to 16 bits.
Point GetRectSize(const Rect& r);
Point GetRectCenter(const Rect& r);
Rect MakeSizeRect(int32_t width, int32_t height);
Rect Pt2Rect(Point p1, Point p2);
// A size of zero or less extends from the corner to the left or up.
Rect PtSizeRect(Point corner, Point size);
// The point clamped into the rect, edges included.
Point PinRect(Point p, const Rect& r);
// The part of the rect a selector keyword names (:left ... :center); the whole rect list for any
// other selector.
Value GetRectPart(int32_t left, int32_t top, int32_t right, int32_t bottom, Value selector);
