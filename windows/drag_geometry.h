// The geometry of the drag behaviours as plain numbers: where a dragged point may go and where a
// rubber band's corner may go.
#pragma once

#include <cstdint>

#include "graphics/point.h"
#include "graphics/rect.h"

// The axis a drag or a grow keeps to.
enum DragAxis : int16_t { kAxisFree = 0, kAxisHorizontal = 1, kAxisVertical = 2, kAxisDiagonal = 4 };

// The point that lands outside the mouse area: the feedback leaves the window.
constexpr int32_t kPointGone = -32768;

// The rect that holds the mouse point so that the outline, whose bounds held the point `start`,
// stays inside the content bounds.
Rect DragLimitRect(const Rect& contentBounds, const Rect& outlineBounds, Point start);

// A dragged mouse point: outside the mouse area (kPointGone, kPointGone); else, when constrained,
// clamped into the limit rect, edges included; a horizontal drag keeps the last point's v, a
// vertical one its h.
Point ConstrainDragPoint(Point p, const Rect& mouseArea, bool constrained, const Rect& limit, int16_t axis,
                         Point last);

// A grow behaviour's fixed numbers.
struct GrowFrame {
  Point anchor;      // the corner that stays
  Point start;       // the first mouse point plus the offset
  Rect mouseArea;    // the corner is pinned into it
  Rect sizeLimits;   // left and top the least width and height, right and bottom the greatest
  int16_t restriction;
};
// The moving corner for the mouse point plus the offset: pinned into the mouse area; a horizontal
// grow keeps the last corner's v, a vertical one its h, a diagonal one the start's proportions
// (the mean of the point and its projection); then held between the least and the greatest
// distance from the anchor on either side of it, on each axis where it leaves the anchor.
Point GrowCorner(const GrowFrame& frame, Point p, Point last);
