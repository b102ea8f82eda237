// The drag behaviours' geometry: the dragged point's limits and the rubber band's corner.
#include "windows/drag_geometry.h"

#include <gtest/gtest.h>

namespace {

TEST(DragGeometry, DraggedPoint) {
  // Content (0 0 200 100); the outline (10 10 30 20) grabbed at (15, 12).
  const Rect limit = DragLimitRect(MakeRect(0, 0, 200, 100), MakeRect(10, 10, 30, 20), {15, 12});
  EXPECT_EQ(limit.left, 5);
  EXPECT_EQ(limit.top, 2);
  EXPECT_EQ(limit.right, 185);
  EXPECT_EQ(limit.bottom, 92);
  const Rect area = MakeRect(-50, -50, 500, 500);
  const Point last = {40, 40};
  struct Case {
    Point p;
    bool constrained;
    int16_t axis;
    Point expected;
  } cases[] = {
      {{300, 7}, false, kAxisFree, {300, 7}},
      {{300, 7}, true, kAxisFree, {185, 7}},  // the outline's right edge stops at the content's
      {{-10, -10}, true, kAxisFree, {5, 2}},
      {{60, 70}, false, kAxisHorizontal, {60, 40}},
      {{60, 70}, false, kAxisVertical, {40, 70}},
      {{60, 70}, false, kAxisDiagonal, {60, 70}},  // no constraint of its own
      {{600, 70}, true, kAxisFree, {kPointGone, kPointGone}},
  };
  for (const Case& c : cases) {
    Point p = ConstrainDragPoint(c.p, area, c.constrained, limit, c.axis, last);
    EXPECT_EQ(p.h, c.expected.h) << c.p.h << "," << c.p.v;
    EXPECT_EQ(p.v, c.expected.v) << c.p.h << "," << c.p.v;
  }
}

TEST(DragGeometry, GrowCorner) {
  const GrowFrame free = {{0, 0}, {100, 50}, MakeRect(-1000, -1000, 1000, 1000), MakeRect(0, 0, 1000, 1000), kAxisFree};
  GrowFrame diagonal = free;
  diagonal.restriction = kAxisDiagonal;
  GrowFrame limited = free;
  limited.sizeLimits = MakeRect(10, 10, 200, 100);
  GrowFrame pinned = free;
  pinned.mouseArea = MakeRect(0, 0, 50, 50);
  GrowFrame horizontal = free;
  horizontal.restriction = kAxisHorizontal;
  struct Case {
    const GrowFrame* frame;
    Point p;
    Point expected;
  } cases[] = {
      {&diagonal, {200, 60}, {160, 80}},  // 2:1 like the 100 x 50 start
      {&diagonal, {40, 40}, {60, 30}},
      {&limited, {300, 150}, {200, 100}},
      {&limited, {-300, -150}, {-200, -100}},  // the other side of the anchor
      {&limited, {5, -3}, {10, -10}},
      {&limited, {0, 50}, {0, 50}},  // on the anchor's column nothing holds the width
      {&pinned, {80, -5}, {50, 0}},
      {&horizontal, {80, 90}, {80, 7}},
  };
  for (const Case& c : cases) {
    Point p = GrowCorner(*c.frame, c.p, {3, 7});
    EXPECT_EQ(p.h, c.expected.h) << c.p.h << "," << c.p.v;
    EXPECT_EQ(p.v, c.expected.v) << c.p.h << "," << c.p.v;
  }
}

}  // namespace
