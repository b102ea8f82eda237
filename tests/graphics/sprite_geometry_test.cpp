// The sprites' geometry: path frames and the strips of a small move.
#include "graphics/sprite_geometry.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/graphics_support.h"

namespace {

std::string Frames(Point from, Point to, int16_t step) {
  std::string text;
  for (const Point& p : PathSteps(from, to, step)) text += "(" + std::to_string(p.h) + " " + std::to_string(p.v) + ")";
  return text;
}

TEST(SpriteGeometry, PathFrames) {
  EXPECT_EQ(Frames({0, 0}, {10, 0}, 3), "(2 0)(5 0)(7 0)(10 0)");  // truncated quotients
  EXPECT_EQ(Frames({0, 0}, {10, 5}, 5), "(5 2)(10 5)");
  EXPECT_EQ(Frames({10, 10}, {4, 10}, 2), "(8 10)(6 10)(4 10)");
  EXPECT_EQ(Frames({3, 3}, {3, 3}, 3), "");
  EXPECT_EQ(Frames({0, 0}, {3, 0}, 0), "(1 0)(2 0)(3 0)");  // step 0 moves a pixel a frame
}

TEST(SpriteGeometry, SmallMoveStrips) {
  struct Case {
    Rect current;
    int32_t dx, dy;
    const char *restoreColumn, *restoreRow, *saveColumn, *saveRow;  // "local / view"
  } cases[] = {
      // 2 right: a 2 x 10 column each way, no row.
      {MakeRect(20, 30, 30, 40), 2, 0, "0 0 2 10 / 20 30 22 40", "0 10 10 10 / 20 40 30 40",
       "8 0 10 10 / 30 30 32 40", "0 0 10 0 / 22 30 32 30"},
      // 3 left and 4 down.
      {MakeRect(20, 30, 30, 40), -3, 4, "7 0 10 10 / 27 30 30 40", "0 0 10 4 / 20 30 30 34",
       "0 0 3 10 / 17 34 20 44", "0 6 10 10 / 17 40 27 44"},
      // The new column starts left of 0: cut there, its local part shifted as much.
      {MakeRect(1, 0, 11, 10), -3, 0, "7 0 10 10 / 8 0 11 10", "0 10 10 10 / 1 10 11 10",
       "2 0 3 10 / 0 0 1 10", "2 0 10 0 / 0 0 8 0"},
  };
  for (const Case& c : cases) {
    SpriteStrips s = SmallMoveStrips(c.current, c.dx, c.dy);
    auto Part = [](const SpriteStrip& strip) { return RectText(strip.local) + " / " + RectText(strip.view); };
    EXPECT_EQ(Part(s.restoreColumn), c.restoreColumn) << c.dx << " " << c.dy;
    EXPECT_EQ(Part(s.restoreRow), c.restoreRow) << c.dx << " " << c.dy;
    EXPECT_EQ(Part(s.saveColumn), c.saveColumn) << c.dx << " " << c.dy;
    EXPECT_EQ(Part(s.saveRow), c.saveRow) << c.dx << " " << c.dy;
  }
}

}  // namespace
