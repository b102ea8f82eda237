// The portrait module's methods on real views with 8-bit offscreens: parts captured, placed in the
// offscreen the layer flag names, line art, silhouette masks, and the checks of their arguments.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/heap.h"
#include "kernel/pointer_arguments.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "morva/morva.h"
#include "tests/support/bytes.h"
#include "tests/support/window_support.h"

namespace {

// Tests write known bytes straight into the 8-bit offscreens of views, run a Lisp form, then
// compare the bytes or the printed value it leaves. OffscreenView must come before Drawing, which
// returns a window onto the live pixels, so a test can fill an image, run a method and look at the
// same PixelBytes again. Parts travel as handles held in Lisp globals: BindHandle makes one from
// C++ bytes and HandleBytes reads one back. SetUp gives each test its own window w, and views are
// placed relative to it.
class MorvaMethodsTest : public PaintTest {
 protected:
  // A visible window w of 200 x 150 for the views.
  void SetUp() override {
    // The base fixture comes first because the next line already needs a running interpreter.
    PaintTest::SetUp();
    Run("(define w (top 'w 40 10 200 150))");
  }

  // A view of w at (left, top) with an offscreen chain of `levels` levels of the depth.
  void OffscreenView(const char* name, int left, int top, int width, int height, int depth = 8, int levels = 1) {
    const std::string n = name;
    // Lisp takes (top . left) and (height . width), the reverse of the parameters here:
    // OffscreenView("m", 10, 40, 30, 12) sends position (40 . 10) and size (12 . 30).
    Run("(define " + n + " (view '" + n + " w '(:position (" + std::to_string(top) + " . " + std::to_string(left) +
        ") :size (" + std::to_string(height) + " . " + std::to_string(width) + "))))");
    // The depth is stored before set-offscreen? is sent, so that the chain is made with it.
    Run("(put! " + n + " offscreen-depth " + std::to_string(depth) + ")");
    Run("(" + n + " (set-offscreen? " + std::to_string(levels) + "))");
    Repaint();
  }

  PixelBytes Drawing(const char* view) { return EightBitPixels(Window(view)->offscreen.Drawing(), NIL); }

  // Covers rowBytes, not width, so the filler bytes at the end of a row get the value too; the
  // mirroring and clipping tests look at them.
  static void Fill(const PixelBytes& image, uint8_t value) {
    for (int32_t y = 0; y < image.height; y++) memset(image.Row(y), value, static_cast<size_t>(image.rowBytes));
  }
  // The right and bottom edges are exclusive, and nothing is clipped: the caller must keep the
  // area within the image.
  static void FillArea(const PixelBytes& image, int left, int top, int right, int bottom, uint8_t value) {
    for (int y = top; y < bottom; y++) memset(image.Row(y) + left, value, static_cast<size_t>(right - left));
  }

  // The bytes of the handle a global variable holds.
  std::vector<uint8_t> HandleBytes(const char* variable) {
    TopLevelScope top;
    Handle h = LiveHandleArgument(GetSymbolValue(InternSymbol(variable)));
    HandleLock lock(h);
    const uint8_t* bytes = static_cast<const uint8_t*>(lock.Address());
    // The vector is built before the lock's destructor runs, so the bytes are copied while the
    // handle is still locked.
    return std::vector<uint8_t>(bytes, bytes + GetHandleSize(h));
  }

  // A global variable bound to a new handle value of the bytes.
  void BindHandle(const char* variable, const std::vector<uint8_t>& bytes) {
    TopLevelScope top;
    Handle h = NewHandleOrError(static_cast<int32_t>(bytes.size()));
    {
      // The inner block ends the lock before the handle is wrapped as a Lisp value. An empty
      // vector skips memcpy, as its data() may be null.
      HandleLock lock(h);
      if (!bytes.empty()) memcpy(lock.Address(), bytes.data(), bytes.size());
    }
    SetSymbolValue(InternSymbol(variable), NewHandleValue(h));
  }

  // The kernel error code a form ends in, "none" without one.
  std::string ErrorCode(const std::string& form) {
    // Reads off what earlier forms logged, so that the text taken after Run belongs to this form
    // alone.
    Log();
    Run(form);
    const std::string log = Log();
    const std::string prefix = "((error ";
    if (log.compare(0, prefix.size(), prefix) != 0) return "none";
    // The code is the text up to the next space: a log starting "((error 2 " gives "2".
    return log.substr(prefix.size(), log.find(' ', prefix.size()) - prefix.size());
  }
};

TEST_F(MorvaMethodsTest, APartIsCapturedWithItsRectAndInvertedPixels) {
  OffscreenView("v", 10, 10, 64, 32);
  const PixelBytes image = Drawing("v");
  Fill(image, 255);
  // The values run from 70 (x 30, y 10) to 117 (x 49, y 19), so none equals the background 255 and
  // the trimmed rect must be exactly this block.
  for (int y = 10; y < 20; y++)
    for (int x = 30; x < 50; x++) image.Row(y)[x] = static_cast<uint8_t>(x * 2 + y);
  Run("(define p (v (get-morva-picture nil 0 nil nil)))");
  EXPECT_EQ(Run("(get-morva-rect p nil)"), "(30 10 50 20)");
  EXPECT_EQ(Run("(get-morva-rect p :width)"), "20");
  EXPECT_EQ(Run("(get-morva-rect p :top)"), "10");
  const std::vector<uint8_t> part = HandleBytes("p");
  // 8 header bytes plus 20 x 10 pixels. The header is top, left, bottom, right as big-endian
  // 16-bit words, while get-morva-rect prints left, top, right, bottom.
  ASSERT_EQ(part.size(), 208u);
  EXPECT_EQ(std::vector<uint8_t>(part.begin(), part.begin() + 8), (std::vector<uint8_t>{0, 10, 0, 30, 0, 20, 0, 50}));
  for (int y = 10; y < 20; y++)
    for (int x = 30; x < 50; x++) ASSERT_EQ(part[static_cast<size_t>(8 + (y - 10) * 20 + x - 30)], 255 - (x * 2 + y));
}

TEST_F(MorvaMethodsTest, TrimmingTakesTheSideTheDarkBackgroundAndTheMaskWindow) {
  OffscreenView("v", 10, 10, 64, 16);
  OffscreenView("m", 10, 40, 30, 12);
  const PixelBytes image = Drawing("v");
  const PixelBytes mask = Drawing("m");
  Fill(mask, 0);
  // The mask holds 255 in columns 2-19 only. The last case shows the effect: the ink at 5-9 counts
  // and the ink at 40-45 does not, leaving (5 4 10 8).
  FillArea(mask, 0, 2, 20, 12, 255);
  struct Case {
    const char* form;
    bool leftInk, rightInk, dark;
    const char* rect;
  };
  // Side 1 looks at columns 0-31 and side 2 at 32-63. Rows are trimmed over both halves: with ink
  // only on the right, side 1 still gives rows 4-8, while its columns shrink to the last one of
  // the half, 31-32. An image without ink ends as the single pixel (63 15 64 16), so a part is not
  // empty here.
  const Case cases[] = {
      {"(v (get-morva-picture nil 0 nil nil))", true, true, false, "(5 4 46 8)"},
      {"(v (get-morva-picture nil 1 nil nil))", true, true, false, "(5 4 10 8)"},
      {"(v (get-morva-picture nil 2 nil nil))", true, true, false, "(40 4 46 8)"},
      {"(v (get-morva-picture nil 1 nil nil))", false, true, false, "(31 4 32 8)"},
      {"(v (get-morva-picture nil 2 nil nil))", true, false, false, "(63 4 64 8)"},
      {"(v (get-morva-picture nil 0 nil nil))", false, false, false, "(63 15 64 16)"},
      {"(v (get-morva-picture nil 0 t nil))", true, true, true, "(5 4 46 8)"},
      {"(v (get-morva-picture nil 0 nil m))", true, true, false, "(5 4 10 8)"},
  };
  for (const Case& c : cases) {
    // The dark flag turns the background from 255 to 0, so the ink has to change with it: 100
    // stands out from 0 as 0 does from 255.
    Fill(image, c.dark ? 0 : 255);
    const uint8_t ink = c.dark ? 100 : 0;
    if (c.leftInk) FillArea(image, 5, 4, 10, 8, ink);
    if (c.rightInk) FillArea(image, 40, 4, 46, 8, ink);
    Run(std::string("(define p ") + c.form + ")");
    EXPECT_EQ(Run("(get-morva-rect p nil)"), c.rect) << c.form << " " << c.leftInk << c.rightInk;
  }
}

TEST_F(MorvaMethodsTest, APartGoesBackAtItsPlaceAtHalfAndAtDoubleSize) {
  OffscreenView("v", 10, 10, 64, 32);
  OffscreenView("t", 10, 50, 64, 32);
  const PixelBytes source = Drawing("v");
  Fill(source, 255);
  FillArea(source, 30, 10, 50, 20, 40);
  Run("(define p (v (get-morva-picture nil 0 nil nil)))");
  const PixelBytes target = Drawing("t");
  struct Case {
    const char* frame;
    int left, top, right, bottom;  // where the part shows
  };
  // The scale is view size over frame size. For frame 128 x 64 it is 64/128, so the rect 30 10 50
  // 20 shows at 15 5 25 10. For 32 x 16 it is 2, giving 60 20 100 40, which the view cuts to 60 20
  // 64 32.
  const Case cases[] = {{"(0 0 64 32)", 30, 10, 50, 20}, {"(0 0 128 64)", 15, 5, 25, 10}, {"(0 0 32 16)", 60, 20, 64, 32}};
  for (const Case& c : cases) {
    // 9 is neither background nor part, so a pixel the method leaves alone fails the check below;
    // the put has to clear the rest to 255.
    Fill(target, 9);
    Run(std::string("(t (put-morva-picture p nil t '") + c.frame + "))");
    for (int y = 0; y < target.height; y++)
      for (int x = 0; x < target.width; x++) {
        const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
        // The captured ink 40 was stored inverted as 255 - 40 = 215, and the put writes the stored
        // byte without inverting it back.
        ASSERT_EQ(target.Row(y)[x], inside ? 215 : 255) << c.frame << " at " << x << "," << y;
      }
  }
}

// A part at columns 2-4 of row 1, put mirrored into a 30-pixel-wide offscreen (rows of 32 bytes).
TEST_F(MorvaMethodsTest, MirroringReversesWholeRowsWithTheirFillerBytes) {
  OffscreenView("t", 10, 10, 30, 4);
  // Top 1, left 2, bottom 2, right 5: one row of the three pixels 1 2 3.
  BindHandle("p", {0, 1, 0, 2, 0, 2, 0, 5, 1, 2, 3});
  Run("(t (put-morva-picture p t t '(0 0 30 4)))");
  const PixelBytes target = Drawing("t");
  ASSERT_EQ(target.rowBytes, 32);
  std::vector<uint8_t> row(target.Row(1), target.Row(1) + 32);
  std::vector<uint8_t> expected(32, 255);
  // Byte x moves to 31 - x, so column 2 lands at 29. Reversing within the width of 30 would give
  // 27 instead.
  expected[29] = 1;  // column 2 reversed within 32 bytes
  expected[28] = 2;
  expected[27] = 3;
  EXPECT_EQ(row, expected);
  EXPECT_EQ(target.Row(0)[0], 255);
}

TEST_F(MorvaMethodsTest, TheLayerFlagChoosesTheOwnOffscreenOrTheRootOne) {
  // Two levels are needed for Own and Root to be different offscreens; the assertion below makes
  // sure of it.
  OffscreenView("t", 10, 10, 8, 4, 8, 2);
  ObjWindow* view = Window("t");
  ASSERT_NE(view->offscreen.Own(), view->offscreen.Root());
  const PixelBytes own = EightBitPixels(view->offscreen.Own(), NIL);
  const PixelBytes root = EightBitPixels(view->offscreen.Root(), NIL);
  BindHandle("p", {0, 0, 0, 0, 0, 1, 0, 1, 7});
  Fill(own, 9);
  Fill(root, 9);
  // With the flag t the part goes to the own offscreen over a background of 255; with nil it goes
  // to the root one over 0. The 9s show that the other offscreen is left alone.
  Run("(t (put-morva-picture p nil t '(0 0 8 4)))");
  EXPECT_EQ(own.Row(0)[0], 7);
  EXPECT_EQ(own.Row(3)[7], 255);
  EXPECT_EQ(root.Row(0)[0], 9);
  // The first put overwrote the own offscreen, so it is refilled before it serves as the untouched
  // one.
  Fill(own, 9);
  Run("(t (put-morva-picture p nil nil '(0 0 8 4)))");
  EXPECT_EQ(root.Row(0)[0], 7);
  EXPECT_EQ(root.Row(3)[7], 0);
  EXPECT_EQ(own.Row(0)[0], 9);
}

// A 3 x 2 part whose rect crosses each edge of the 8 x 4 frame in turn shows only its clipped pixels.
TEST_F(MorvaMethodsTest, APartCrossingAnEdgeOfTheFrameIsClipped) {
  OffscreenView("t", 10, 10, 8, 4);
  const PixelBytes target = Drawing("t");
  struct Case {
    int16_t top, left;
    std::vector<std::vector<int>> shown;  // (x y value) of every byte that is not the fill
  };
  // The part's rows are 1 2 3 and 4 5 6. At top -1 the first row is lost and 4 5 6 show in row 0;
  // at left -2 only the third column, 3 and 6, is left at x 0. The last case ends at bottom 0 and
  // right 0, so nothing shows.
  const Case cases[] = {
      {-1, 2, {{2, 0, 4}, {3, 0, 5}, {4, 0, 6}}},
      {3, 2, {{2, 3, 1}, {3, 3, 2}, {4, 3, 3}}},
      {1, -2, {{0, 1, 3}, {0, 2, 6}}},
      {1, 7, {{7, 1, 1}, {7, 2, 4}}},
      {-2, -3, {}},
  };
  for (const Case& c : cases) {
    const int16_t bottom = static_cast<int16_t>(c.top + 2), right = static_cast<int16_t>(c.left + 3);
    BindHandle("p", ByteWriter().Big16(c.top).Big16(c.left).Big16(bottom).Big16(right).Append("\1\2\3\4\5\6").Vector());
    Run("(t (put-morva-picture p nil t '(0 0 8 4)))");
    std::vector<std::vector<int>> shown;
    // Scans rowBytes rather than the width, so a byte written into filler would be listed too.
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < target.rowBytes; x++)
        if (target.Row(y)[x] != 255) shown.push_back({x, y, target.Row(y)[x]});
    EXPECT_EQ(shown, c.shown) << c.top << "," << c.left;
  }
}

TEST_F(MorvaMethodsTest, LineArtDithersTheDrawingOffscreenInsideTheRect) {
  OffscreenView("v", 10, 10, 20, 10);
  const PixelBytes image = Drawing("v");
  Fill(image, 60);
  // The rect covers two pixels of the same grey 60, yet one becomes 255 and the other 0: the
  // outcome depends on the position as well as the value. The pixels at x 2 and y 1 keep 60, as
  // the right and bottom edges are exclusive.
  Run("(v (apply-line-art '(0 0 2 1)))");
  EXPECT_EQ(image.Row(0)[0], 255);
  EXPECT_EQ(image.Row(0)[1], 0);
  EXPECT_EQ(image.Row(0)[2], 60);
  EXPECT_EQ(image.Row(1)[0], 60);
}

// Mask rows are the parent's rows: a view at left 100, top 50 with ink in columns 5-9 of its row 0.
TEST_F(MorvaMethodsTest, MasksAreBuiltFromViewsAndClearTheImageOutsideThem) {
  OffscreenView("c", 100, 50, 20, 4);
  OffscreenView("d", 80, 51, 20, 4);
  for (const char* name : {"c", "d"}) {
    const PixelBytes image = Drawing(name);
    Fill(image, 0);
    FillArea(image, 5, 0, 10, 1, 200);
  }
  // One span of 4 bytes for each of the 150 rows of w: the first column at offset 4 * row, the
  // last column two bytes on.
  Run("(define mask (new-ptr (* 4 150)))");
  Run("(define (span _row) (list (mref 3 mask (* 4 _row)) (mref 3 mask (+ (* 4 _row) 2))))");
  Run("(c (init-mask mask))");
  // The start values lie the wrong way round, first 10000 and last 0, so that the first span
  // merged in by minimum and maximum replaces both.
  EXPECT_EQ(Run("(span 50)"), "(10000 0)");
  Run("(c (compute-mask mask c))");
  // Columns are the parent's and both ends are inclusive: 100 + 5 and 100 + 9.
  EXPECT_EQ(Run("(span 50)"), "(105 109)");
  Run("(c (compute-mask mask d))");
  // The ink of d gives 80 + 5 = 85 as the first column. The end 119 is 100 + 19, the last column
  // of c, whose row 1 has no ink but still lies on parent row 51. Row 50 is above d and keeps its
  // span.
  EXPECT_EQ(Run("(span 51)"), "(85 119)");
  EXPECT_EQ(Run("(span 50)"), "(105 109)");
  // A fresh mask clears the whole rect of the receiver's owner image.
  OffscreenView("v", 10, 10, 12, 6);
  const PixelBytes image = Drawing("v");
  Fill(image, 5);
  Run("(v (init-mask mask))");
  Run("(v (apply-mask mask '(2 1 10 5)))");
  for (int y = 0; y < 6; y++)
    for (int x = 0; x < 12; x++)
      ASSERT_EQ(image.Row(y)[x], x >= 2 && x < 10 && y >= 1 && y < 5 ? 0 : 5) << x << "," << y;
  // A block of two spans changes rows 0 and 1 only.
  Fill(image, 5);
  Run("(define short-mask (new-ptr 8))");
  Run("(v (init-mask short-mask))");
  Run("(v (apply-mask short-mask '(0 0 12 6)))");
  EXPECT_EQ(image.Row(1)[11], 0);
  EXPECT_EQ(image.Row(2)[0], 5);
}

TEST_F(MorvaMethodsTest, OffscreensHandlesAndMasksAreChecked) {
  // This view is never sent set-offscreen?, so it has no offscreen to work on.
  Run("(define plain (view 'plain w '(:position (0 . 0) :size (10 . 10))))");
  OffscreenView("deep", 10, 10, 10, 10, 32);
  OffscreenView("v", 30, 30, 10, 10);
  BindHandle("short", {0, 0, 0, 0, 0, 1, 0});
  // The rect is 2 x 2, which needs 8 + 4 = 12 bytes, and the handle has 11. The short one above
  // lacks the last header byte, and the inverted one below has bottom 0 under top 2.
  BindHandle("truncated", {0, 0, 0, 0, 0, 2, 0, 2, 1, 2, 3});
  BindHandle("inverted", {0, 2, 0, 0, 0, 0, 0, 2});
  BindHandle("good", {0, 0, 0, 0, 0, 1, 0, 1, 7});
  Run("(define block (new-ptr 40))");
  const char* const errors[] = {
      "(plain (get-morva-picture nil 0 nil nil))",
      "(deep (get-morva-picture nil 0 nil nil))",
      "(v (get-morva-picture nil 0 nil deep))",
      "(v (get-morva-picture nil 0 nil 'nothing))",
      "(plain (put-morva-picture good nil t '(0 0 10 10)))",
      "(deep (put-morva-picture good nil t '(0 0 10 10)))",
      "(v (put-morva-picture short nil t '(0 0 10 10)))",
      "(v (put-morva-picture truncated nil t '(0 0 10 10)))",
      "(v (put-morva-picture inverted nil t '(0 0 10 10)))",
      "(get-morva-rect short nil)",
      "(get-morva-rect truncated nil)",
      "(deep (apply-line-art '(0 0 5 5)))",
      "(v (init-mask good))",
      "(v (compute-mask block deep))",
      "(v (compute-mask block plain))",
      "(plain (apply-mask block '(0 0 5 5)))",
  };
  for (const char* form : errors) EXPECT_EQ(ErrorCode(form), "2") << form;
  // The same view and frame accept a sound part, so the errors above come from the faulty argument
  // and not from the setup.
  EXPECT_EQ(ErrorCode("(v (put-morva-picture good nil t '(0 0 10 10)))"), "none");
  EXPECT_EQ(Run("(get-morva-rect good nil)"), "(0 0 1 1)");
}

}  // namespace
