// The transition effects' geometry: step rects, blinds order, dissolve cells and clip shapes.
#include "graphics/effect_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "tests/support/graphics_support.h"

namespace {

// Each operation as "copy <source> -> <destination>" or "scroll <rect> by dx dy", joined by "; ".
std::string Plan(EffectKind kind, const Rect& r, int16_t argument, int32_t previous, int32_t step,
                 const std::vector<int16_t>* lines = nullptr) {
  // An empty result means that the step plans no operation at all.
  std::string text;
  // The fourth field stays 0 0 100 40 whatever `r` is; the direct PlanEffectStep calls below pass
  // `r` there instead. `lines` is needed for the blinds and is null for the other kinds.
  for (const EffectOp& op : PlanEffectStep({kind, r, argument, MakeRect(0, 0, 100, 40), lines}, previous, step)) {
    if (!text.empty()) text += "; ";
    if (op.kind == EffectOp::kCopy)
      text += "copy " + RectText(op.source) + " -> " + RectText(op.destination);
    else
      text += "scroll " + RectText(op.destination) + " by " + std::to_string(op.dx) + " " + std::to_string(op.dy);
  }
  return text;
}

TEST(EffectGeometry, StepRoutinesOnA100By40Rect) {
  // Steps run up to 256, so step 64 is a quarter of the way: 25 of the 100 columns or 10 of the 40
  // rows.
  const Rect r = MakeRect(0, 0, 100, 40);
  // For a wipe the argument adds up sides: 1 top, 2 bottom, 4 left, 8 right. So 9 = 1 + 8 at half
  // way gives the right 50 columns of the upper 20 rows. A push takes a single side, and 5 makes
  // it copy the whole rect.
  struct Case {
    EffectKind kind;
    int16_t argument;
    int32_t previous, step;
    const char* plan;
  } cases[] = {
      {EffectKind::kWipeSides, 4, 0, 64, "copy 0 0 25 40 -> 0 0 25 40"},
      {EffectKind::kWipeSides, 4, 64, 256, "copy 0 0 100 40 -> 0 0 100 40"},
      {EffectKind::kWipeSides, 2, 0, 64, "copy 0 30 100 40 -> 0 30 100 40"},
      {EffectKind::kWipeSides, 9, 0, 128, "copy 50 0 100 20 -> 50 0 100 20"},  // top and right: a corner
      {EffectKind::kWipeSides, 4, 0, -10, ""},
      {EffectKind::kCenterOut, 0, 0, 128, "copy 25 10 75 30 -> 25 10 75 30"},
      {EffectKind::kCenterOut, 2, 0, 128, "copy 0 10 100 30 -> 0 10 100 30"},
      {EffectKind::kCenterIn, 1, 0, 128,
       "copy 0 0 25 40 -> 0 0 25 40; copy 75 0 100 40 -> 75 0 100 40"},
      {EffectKind::kCoverSides, 4, 0, 64, "copy 75 0 100 40 -> 0 0 25 40"},
      {EffectKind::kCoverSides, 1, 0, 128, "copy 0 20 100 40 -> 0 0 100 20"},
      {EffectKind::kPushSides, 1, 0, 64, "scroll 0 0 100 40 by 0 10; copy 0 30 100 40 -> 0 0 100 10"},
      {EffectKind::kPushSides, 8, 64, 128, "scroll 0 0 100 40 by -25 0; copy 25 0 50 40 -> 75 0 100 40"},
      {EffectKind::kPushSides, 5, 0, 1, "copy 0 0 100 40 -> 0 0 100 40"},  // no such direction
      {EffectKind::kPushSides, 1, 128, 64, ""},                            // a lower step moves nothing back
      {EffectKind::kRevealSides, 4, 0, 64, "scroll 0 0 100 40 by 25 0; copy 0 0 25 40 -> 0 0 25 40"},
      {EffectKind::kRevealSides, 2, 128, 192, "scroll 0 0 100 20 by 0 -10; copy 0 10 100 40 -> 0 10 100 40"},
      {EffectKind::kZoomOut, 0, 0, 128, "copy 25 10 75 30 -> 0 0 100 40"},
      {EffectKind::kZoomIn, 0, 0, 128, "copy 0 0 100 40 -> 25 10 75 30"},
      {EffectKind::kCopyMask, 4, 17, 18, "copy 0 0 100 40 -> 0 0 100 40"},
  };
  // A wipe copies all it has revealed so far, whatever the previous step was, while a push depends
  // on it. Side 8 from 64 to 128 goes from 25 to 50 columns: the screen scrolls left by 25, and
  // source columns 25 to 50 fill the gap at 75 to 100.
  for (const Case& c : cases)
    EXPECT_EQ(Plan(c.kind, r, c.argument, c.previous, c.step), c.plan)
        << static_cast<int>(c.kind) << " " << c.argument << " " << c.previous << "->" << c.step;
}

TEST(EffectGeometry, WipeSlashDrawsEveryStepBetweenAndNothingGoingBack) {
  const Rect r = MakeRect(0, 0, 256, 256);
  EXPECT_EQ(Plan(EffectKind::kWipeSlash, r, 1, 0, 1), "copy 5 251 256 256 -> 5 251 256 256; copy 0 0 251 5 -> 0 0 251 5");
  // Variant 0 is variant 1 mirrored left to right: columns 5 to 256 become 0 to 251, and the other
  // way round.
  EXPECT_EQ(Plan(EffectKind::kWipeSlash, r, 0, 0, 1), "copy 0 251 251 256 -> 0 251 251 256; copy 5 0 256 5 -> 5 0 256 5");
  // Every step gives two copies, a strip at each end, so going from 10 to 20 gives 10 * 2 = 20.
  // Skipped steps are caught up this way.
  EXPECT_EQ(PlanEffectStep({EffectKind::kWipeSlash, r, 1, r, nullptr}, 10, 20).size(), 20u);
  EXPECT_EQ(Plan(EffectKind::kWipeSlash, r, 1, 20, 10), "");
}

TEST(EffectGeometry, CheckerboardDrawsHalfTheCellsOnlyOnItsFirstStep) {
  const Rect r = MakeRect(0, 0, 12, 10);  // 3 x 2 cells of 5, the last column cut to 2 pixels
  // Cells whose column and row add up to an even number are drawn: (0,0), (2,0) and (1,1), three
  // of the six.
  EXPECT_EQ(Plan(EffectKind::kCheckerboard, r, 5, 0, 1),
            "copy 0 0 5 5 -> 0 0 5 5; copy 10 0 12 5 -> 10 0 12 5; copy 5 5 10 10 -> 5 5 10 10");
  EXPECT_EQ(Plan(EffectKind::kCheckerboard, r, 5, 1, 200), "");
  EXPECT_EQ(Plan(EffectKind::kCheckerboard, r, 0, 0, 1), "");  // a cell below 1 draws nothing
  EXPECT_EQ(Plan(EffectKind::kCheckerboard, r, -4, 0, 1), "");
}

// A repeatable number source for the shuffle: 7, 14, 21 and so on. The static value carries over
// between calls and tests, so no expectation may depend on where it stands.
int32_t Counter() {
  static int32_t n = 0;
  return n += 7;
}

TEST(EffectGeometry, BlindsOrders) {
  using Lines = std::vector<int16_t>;
  EXPECT_EQ(BlindsLines(5, 1, Counter), (Lines{0, 1, 2, 3, 4}));
  // With stride 3 the passes start at 0, 1 and 2, giving 0 3 6 9, then 1 4 7, then 2 5 8.
  EXPECT_EQ(BlindsLines(10, 3, Counter), (Lines{0, 3, 6, 9, 1, 4, 7, 2, 5, 8}));
  EXPECT_EQ(BlindsLines(4, 0, Counter), (Lines{0, 0, 0, 0}));
  // A stride beyond the count leaves one line in each pass, so the order is the plain one.
  EXPECT_EQ(BlindsLines(3, 7, Counter), (Lines{0, 1, 2}));
  EXPECT_TRUE(BlindsLines(0, 1, Counter).empty());
  // Stride -1 asks for a shuffle. Its order depends on the number source, so the test sorts a copy
  // to see that no line is lost or doubled.
  Lines shuffled = BlindsLines(50, -1, Counter);
  Lines sorted = shuffled;
  std::sort(sorted.begin(), sorted.end());
  Lines ordered(50);
  for (int16_t i = 0; i < 50; i++) ordered[i] = i;
  EXPECT_EQ(sorted, ordered);  // every line once
  EXPECT_NE(shuffled, ordered);
  // Argument 1 counts columns and 0 counts rows. A rect with its right edge left of its left edge
  // counts as 0, not as -30.
  EXPECT_EQ(BlindsLineCount(MakeRect(0, 0, 30, 20), 1), 30);
  EXPECT_EQ(BlindsLineCount(MakeRect(0, 0, 30, 20), 0), 20);
  EXPECT_EQ(BlindsLineCount(MakeRect(30, 0, 0, 20), 1), 0);
}

TEST(EffectGeometry, BlindsRevealTheirShareOfTheTableInOrder) {
  const Rect r = MakeRect(0, 0, 10, 4);
  const std::vector<int16_t> lines = BlindsLines(10, 3, Counter);
  // Step 128 of 256 shows half of the 10 lines, the first five in the table: 0, 3, 6, 9 and 1.
  // Each is a strip one pixel wide.
  EXPECT_EQ(Plan(EffectKind::kBlinds, r, 1, 0, 128, &lines),
            "copy 0 0 1 4 -> 0 0 1 4; copy 3 0 4 4 -> 3 0 4 4; copy 6 0 7 4 -> 6 0 7 4; "
            "copy 9 0 10 4 -> 9 0 10 4; copy 1 0 2 4 -> 1 0 2 4");
  EXPECT_EQ(PlanEffectStep({EffectKind::kBlinds, r, 1, r, &lines}, 128, 256).size(), 5u);
  EXPECT_EQ(Plan(EffectKind::kBlinds, r, 1, 256, 0, &lines), "");
  // A step far below 0 reads nothing before the table.
  EXPECT_EQ(PlanEffectStep({EffectKind::kBlinds, r, 1, r, &lines}, -30000, 26).size(), 1u);
  const std::vector<int16_t> rows = BlindsLines(4, 0, Counter);  // stride 0: row 0 only
  // All four entries name row 0, so a full run copies that row four times and leaves rows 1 to 3
  // alone.
  EXPECT_EQ(Plan(EffectKind::kBlinds, r, 0, 0, 256, &rows),
            "copy 0 0 10 1 -> 0 0 10 1; copy 0 0 10 1 -> 0 0 10 1; copy 0 0 10 1 -> 0 0 10 1; "
            "copy 0 0 10 1 -> 0 0 10 1");
}

TEST(EffectGeometry, DissolveCopiesEveryCellOnce) {
  // The counts run from the cell of the left edge to the cell of the right edge, both included: 3
  // to 400 gives columns 0 to 80, which is 81.
  struct Case {
    Rect r;
    int32_t columns, rows;
  } cases[] = {
      {MakeRect(0, 0, 12, 7), 3, 2},       // columns 0-4, 5-9, 10-14
      {MakeRect(3, 2, 400, 13), 81, 3},    // more than 64 columns a row
      {MakeRect(-7, -3, 4, 2), 3, 2},      // left of 0 the grid is still aligned to multiples of 5
  };
  for (const Case& c : cases) {
    std::vector<POINT> cells = DissolveCells(c.r);
    std::set<std::pair<int32_t, int32_t>> seen;
    for (const POINT& p : cells) EXPECT_TRUE(seen.insert({p.x, p.y}).second) << p.x << "," << p.y;
    EXPECT_EQ(cells.size(), static_cast<size_t>(c.columns * c.rows)) << RectText(c.r);
    // The set sorts by column first, so its first entry has the lowest column. For a left edge of
    // -7 that is -2, where plain integer division would give -1.
    EXPECT_EQ(seen.begin()->first, FloorDiv(c.r.left, kDissolveCell));
  }
  // The first pass starts row 0 at permutation[permutation[0]] = 16 and row 1 at permutation[37] = 38.
  std::vector<POINT> cells = DissolveCells(MakeRect(0, 0, 400, 10));
  // Columns beyond 64 reuse the permutation: the pass takes 16, then 16 + 64 = 80, the last
  // column, and goes on to row 1 because 144 is outside.
  EXPECT_EQ(cells[0].x, 16);
  EXPECT_EQ(cells[1].x, 16 + 64);
  EXPECT_EQ(cells[2].x, 38);
  EXPECT_EQ(cells[2].y, 1);
}

TEST(EffectGeometry, ClipShapesAtStartMiddleAndEnd) {
  const Rect r = MakeRect(0, 0, 100, 40);
  auto Triangle = [&](int16_t variant, int32_t step) {
    EffectClip c = EffectClipShape(variant, r, step);
    EXPECT_EQ(c.kind, EffectClip::kTriangle);
    std::string text;
    for (const POINT& p : c.triangle) text += "(" + std::to_string(p.x) + " " + std::to_string(p.y) + ")";
    return text;
  };
  // The legs are 100 * step / 128 and 40 * step / 128: 50 and 20 at step 64, 200 and 80 at step
  // 256, where the hypotenuse passes through (100 40) and the triangle holds all of R. The variant
  // picks the corner it grows from.
  EXPECT_EQ(Triangle(0, 0), "(0 0)(0 0)(0 0)");
  EXPECT_EQ(Triangle(0, 128), "(0 0)(100 0)(0 40)");
  EXPECT_EQ(Triangle(0, 256), "(0 0)(200 0)(0 80)");  // the hypotenuse beyond the far corner
  EXPECT_EQ(Triangle(2, 128), "(100 40)(0 40)(100 0)");
  EXPECT_EQ(Triangle(3, 64), "(0 40)(50 40)(0 20)");
  // At step 200 the left edge is 100 * (128 - 200) / 128 = -56.25, rounded down to -57 and halved
  // to -28; the right edge mirrors it, 100 + 28 = 128. The top goes from -22.5 to -23 and then
  // -11, the bottom to 51.
  struct Case {
    int16_t variant;
    int32_t step;
    EffectClip::Kind kind;
    const char* ellipse;
  } cases[] = {
      {4, 0, EffectClip::kEllipse, "50 20 50 20"},      // a point at the centre
      {4, 128, EffectClip::kEllipse, "0 0 100 40"},     // inscribed
      {4, 200, EffectClip::kEllipse, "-28 -11 128 51"}, // negative numerator rounded down, halved toward 0
      {4, 256, EffectClip::kEllipse, "-50 -20 150 60"}, // twice R's size
      {5, 0, EffectClip::kHole, "-50 -20 150 60"},      // the hole covers R: nothing shows
      {5, 128, EffectClip::kHole, "0 0 100 40"},        // the corners show
      {5, 256, EffectClip::kHole, "50 20 50 20"},       // all of R shows
  };
  // Variant 5 runs the ellipse of variant 4 backwards, as if at 256 - step, and shows what lies
  // outside it.
  for (const Case& c : cases) {
    EffectClip clip = EffectClipShape(c.variant, r, c.step);
    EXPECT_EQ(clip.kind, c.kind);
    EXPECT_EQ(RectText(clip.ellipse), c.ellipse) << c.variant << " " << c.step;
  }
  // Variants 0 to 5 have a shape; -1 and 6 are the nearest values on either side and get none.
  EXPECT_EQ(EffectClipShape(-1, r, 100).kind, EffectClip::kNone);
  EXPECT_EQ(EffectClipShape(6, r, 100).kind, EffectClip::kNone);
}

}  // namespace
