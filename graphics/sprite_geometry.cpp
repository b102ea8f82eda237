// The geometry of moving sprites: path frames and the strips of a small move.
#include "graphics/sprite_geometry.h"

#include <algorithm>
#include <cstdlib>

namespace {
// The caller passes the same area in sprite and view coordinates; both left edges move by the same
// amount, so the two stay aligned. With local.left 0 and view.left -3 they become 3 and 0.
SpriteStrip Strip(const Rect& local, const Rect& view) {
  SpriteStrip s{local, view};
  if (s.view.left < 0) {
    s.local.left -= s.view.left;
    s.view.left = 0;
  }
  return s;
}
}  // namespace

std::vector<Point> PathSteps(Point from, Point to, int16_t step) {
  std::vector<Point> positions;
  const int32_t perFrame = step == 0 ? 1 : step;
  // The differences wrap to 16 bits here, before the frames are counted.
  const int16_t dh = static_cast<int16_t>(to.h - from.h), dv = static_cast<int16_t>(to.v - from.v);
  // Rounds up, so a remainder gets a frame of its own: a difference of 10 at step 4 gives (10 + 3)
  // / 4 = 3 frames, at 3, 6 and 10. Multiplying before dividing below makes frame n land exactly
  // on the end point.
  const int32_t n = (std::max(std::abs(dh), std::abs(dv)) + perFrame - 1) / perFrame;
  for (int32_t i = 1; i <= n; i++)
    positions.push_back({static_cast<int16_t>(from.h + i * dh / n), static_cast<int16_t>(from.v + i * dv / n)});
  return positions;
}

SpriteStrips SmallMoveStrips(const Rect& c, int32_t dx, int32_t dy) {
  const int32_t w = c.right - c.left, h = c.bottom - c.top;
  const Rect n = OffsetRectBy(c, static_cast<int16_t>(dx), static_cast<int16_t>(dy));
  SpriteStrips s;
  // A zero dx or dy takes the second or first branch respectively and gives strips of no width or
  // height.
  s.restoreColumn = dx > 0 ? Strip(MakeRect(0, 0, dx, h), MakeRect(c.left, c.top, c.left + dx, c.bottom))
                           : Strip(MakeRect(w + dx, 0, w, h), MakeRect(c.right + dx, c.top, c.right, c.bottom));
  s.restoreRow = dy <= 0 ? Strip(MakeRect(0, h + dy, w, h), MakeRect(c.left, c.bottom + dy, c.right, c.bottom))
                         : Strip(MakeRect(0, 0, w, dy), MakeRect(c.left, c.top, c.right, c.top + dy));
  // The save strips are placed against the new rect n. For w 20 and dx 3 the local column is 17 to
  // 20, at the leading edge.
  s.saveColumn = dx > 0 ? Strip(MakeRect(w - dx, 0, w, h), MakeRect(n.right - dx, n.top, n.right, n.bottom))
                        : Strip(MakeRect(0, 0, -dx, h), MakeRect(n.left, n.top, n.left - dx, n.bottom));
  s.saveRow = dy <= 0 ? Strip(MakeRect(0, 0, w, -dy), MakeRect(n.left, n.top, n.right, n.top - dy))
                      : Strip(MakeRect(0, h - dy, w, h), MakeRect(n.left, n.bottom - dy, n.right, n.bottom));
  return s;
}
