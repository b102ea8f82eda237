// Scanline bounds of polygons, for text that flows around a shape.
#include <gtest/gtest.h>

#include "graphics/poly.h"
#include "tests/support/graphics_support.h"

namespace {

using PolyScanlineTest = GraphicsTest;

TEST_F(PolyScanlineTest, LeftAndRightAtAScanline) {
  Value triangle = ReadForm("((0 . 10) (20 . 0) (20 . 30))");  // (v . h): apex at h 10, base from h 0 to 30
  struct Case {
    int32_t y, left, right;
  } cases[] = {
      {0, 10, 10}, {10, 5, 20}, {19, 1, 29},
      {20, 32000, 0},  // the base: an edge's lower end does not cross
      {-1, 32000, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PolyLeftAt(triangle, c.y), c.left) << c.y;
    EXPECT_EQ(PolyRightAt(triangle, c.y), c.right) << c.y;
  }
  EXPECT_EQ(PolyLeftAt(NIL, 5), 0);
  EXPECT_EQ(PolyRightAt(NIL, 5), 0);
}

}  // namespace
