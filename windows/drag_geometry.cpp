// The geometry of the drag behaviours: limits of a dragged point and of a rubber band's corner.
#include "windows/drag_geometry.h"

namespace {
// A coordinate held between the least and greatest distance from the anchor, on its own side.
int32_t LimitDistance(int32_t p, int32_t anchor, int32_t least, int32_t greatest) {
  if (p == anchor) return p;
  const int32_t side = p > anchor ? 1 : -1, d = (p - anchor) * side;
  if (d > greatest) return anchor + side * greatest;
  if (d < least) return anchor + side * least;
  return p;
}
}  // namespace

Rect DragLimitRect(const Rect& content, const Rect& bounds, Point start) {
  return MakeRect(content.left + start.h - bounds.left, content.top + start.v - bounds.top,
                  content.right + start.h - bounds.right, content.bottom + start.v - bounds.bottom);
}

Point ConstrainDragPoint(Point p, const Rect& mouseArea, bool constrained, const Rect& limit, int16_t axis,
                         Point last) {
  if (!PointInRect(p.h, p.v, mouseArea)) return SetPt(kPointGone, kPointGone);
  if (constrained) p = PinRect(p, limit);
  if (axis == kAxisHorizontal) p.v = last.v;
  if (axis == kAxisVertical) p.h = last.h;
  return p;
}

Point GrowCorner(const GrowFrame& f, Point p, Point last) {
  p = PinRect(p, f.mouseArea);
  if (f.restriction == kAxisHorizontal) p.v = last.v;
  if (f.restriction == kAxisVertical) p.h = last.h;
  if (f.restriction == kAxisDiagonal) {
    int32_t dx0 = f.start.h - f.anchor.h, dy0 = f.start.v - f.anchor.v;
    if (dx0 == 0) dx0 = 1;
    if (dy0 == 0) dy0 = 1;
    const int32_t m = (p.v - f.anchor.v) * dx0 / dy0 + f.anchor.h;
    const int32_t n = (p.h - f.anchor.h) * dy0 / dx0 + f.anchor.v;
    p.h = (p.h + m) / 2;
    p.v = (p.v + n) / 2;
  }
  p.h = LimitDistance(p.h, f.anchor.h, f.sizeLimits.left, f.sizeLimits.right);
  p.v = LimitDistance(p.v, f.anchor.v, f.sizeLimits.top, f.sizeLimits.bottom);
  return p;
}
