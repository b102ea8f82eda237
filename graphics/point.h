// Points: the native form, the language pair (v . h), and the point arithmetic of the graphics layer.
#pragma once

#include <cstdint>

#include "kernel/value.h"

struct Point {
  int32_t h;
  int32_t v;
};

inline Point SetPt(int32_t h, int32_t v) { return Point{h, v}; }

// A number given on its own to a drawing or geometry primitive: the low 16 bits of an integer;
// kernel error 2 for any other value.
int16_t ValueToShort(Value v);
// A language point: a pair of two integers; kernel error 2 for anything else.
Point ValueToPoint(Value point);
// A new pair (v . h), each kept to 24 bits.
Value PointToValue(int32_t h, int32_t v);
inline Value PointToValue(Point p) { return PointToValue(p.h, p.v); }

// Distance of (px, py) from the line through (x1, y1) and (x2, y2), rounded, taken to 16 bits and
// made positive; for a line whose ends are one point, the distance from that point.
int32_t PtLineDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t px, int32_t py);
// True when the point lies in the box of the edge grown by the tolerance and within the
// tolerance of the edge's line.
bool PtInEdge(Point point, Point end1, Point end2, int16_t tolerance);
double PointDistance(Point p, Point q);
