// Text views draw each character where its line was laid out, in plain and styled views, at every
// size from 9 to 24 of the default font and of Liberation Sans: the ink of a line ends where the
// caret after it stands, a click just past the ink puts the caret after the last character, a line
// wraps where its ink would pass the view's width, and an image of the view (a drag's, a
// printout's) continues each run where the layout does.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/offscreen.h"
#include "tests/support/styled_text_support.h"
#include "tests/support/text_view_support.h"
#include "tests/support/window_support.h"
#include "text/plain_text.h"
#include "windows/update_pipeline.h"

namespace {

constexpr int kInkViewWidth = 470;
constexpr int kInkViewHeight = 130;
constexpr int kWideViewWidth = 1600;
constexpr uint32_t kInkWhite = 0xFFFFFF;

struct InkColumns {
  int left = 1 << 30, right = -1;
  bool Empty() const { return right < 0; }
};

// The columns that hold ink between two rows (top included, bottom not) of pixels `width` wide.
InkColumns InkBetween(const std::vector<uint32_t>& pixels, int width, int top, int bottom) {
  InkColumns box;
  for (int y = std::max(top, 0); y < bottom && static_cast<size_t>(y + 1) * width <= pixels.size(); y++)
    for (int x = 0; x < width; x++)
      if ((pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF) != kInkWhite)
        box.left = std::min(box.left, x), box.right = std::max(box.right, x);
  return box;
}

// The columns of a character's ink from its pen, as the font draws it alone in a DC like the
// screen's.
InkColumns GlyphInk(const char* face, int size, char c) {
  InkColumns box =
      InkBetween(TextOutPixels(face, size, false, std::string(1, c), 100, 100, POINT{20, 60}), 100, 0, 100);
  box.left -= 20, box.right -= 20;
  return box;
}

class TextInkTest : public PaintTest {
 protected:
  void SetUp() override {
    PaintTest::SetUp();
    Run(kTextViewLibrary);
    Run(kStyledViewClass);
    Run("(open-desktop)");
    Run("(define w (top 'w 40 20 " + std::to_string(kWideViewWidth + 20) + " " + std::to_string(kInkViewHeight + 20) +
        "))");
  }
  // A view of the class in a style of the face ("" for none) and size, holding the text.
  ObjPlainText* Open(const char* viewClass, const char* face, int size, const std::string& text,
                     int width = kInkViewWidth) {
    width_ = width;
    Run("(define st (make-instance Text-Style)) (st (link-object))");
    if (*face) Run(std::string("(st (set-text-style-font \"") + face + "\"))");
    Run("(st (set-text-style-size " + std::to_string(size) + "))");
    Run(std::string("(define v (make-pw ") + viewClass + " 'v w (list :position '(0 . 0) :size '(" +
        std::to_string(kInkViewHeight) + " . " + std::to_string(width) + ") :window-style st :erase? t)))");
    auto* view = static_cast<ObjPlainText*>(Window("v"));
    view->SetText(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
    Repaint();
    return view;
  }
  // The h of (get-point offset).
  int PointH(uint32_t offset) {
    const std::string p = Run("(cdr (v (get-point " + std::to_string(offset) + ")))");
    return std::stoi(p);
  }
  InkColumns LineInk(ObjPlainText* t, uint32_t line) {
    return InkBetween(ClientPixels(Hwnd("v"), RECT{0, 0, width_, kInkViewHeight}), width_,
                      t->LineAnchorY(line, kAnchorTop), t->LineAnchorY(line, kAnchorBottom));
  }
  int width_ = kInkViewWidth;
};

// Twenty x's: their ink ends where the last x stands by the layout, a click one pixel past that ink
// puts the caret after it, and each point of the line answers its own offset. A styled view, which
// wraps, holds after them a paragraph of x's longer than the view: its first line ends its ink
// within the view, less than two x's short of its edge. (Plain lines never wrap, and are 13 pixels
// high whatever the font: a second line's glyphs would reach into the first's band.)
TEST_F(TextInkTest, TheInkStandsWhereTheLinesAreLaidOut) {
  const std::string twenty(20, 'x');
  const std::string text = twenty + "\r" + std::string(120, 'x');
  for (const char* face : {"", "Liberation Sans"}) {
    for (int size = 9; size <= 24; size++) {
      const InkColumns glyph = GlyphInk(face, size, 'x');
      for (const char* viewClass : {"txt", "stx"}) {
        SCOPED_TRACE(std::string(viewClass) + " '" + face + "' " + std::to_string(size));
        const bool styled = viewClass == std::string("stx");
        ObjPlainText* t = Open(viewClass, face, size, styled ? text : twenty);
        ASSERT_EQ(t->LineLength(0), 20u);
        const InkColumns ink = LineInk(t, 0);
        ASSERT_FALSE(ink.Empty());
        EXPECT_NEAR(ink.left, PointH(0) + glyph.left, 1);
        EXPECT_NEAR(ink.right, PointH(19) + glyph.right, 1);
        const int middle = (t->LineAnchorY(0, kAnchorTop) + t->LineAnchorY(0, kAnchorBottom)) / 2;
        EXPECT_EQ(Run("(v (get-offset " + std::to_string(ink.right + 1) + " " + std::to_string(middle) + "))"), "20");
        for (uint32_t k = 0; k <= 20; k++)
          ASSERT_EQ(Run("(v (get-offset " + std::to_string(PointH(k)) + " " + std::to_string(middle) + "))"),
                    std::to_string(k));
        if (styled) {
          ASSERT_LT(t->LineLength(1), 120u);
          const InkColumns wrapped = LineInk(t, 1);
          const int advance = PointH(1) - PointH(0);
          EXPECT_LT(wrapped.right, kInkViewWidth);
          EXPECT_GE(wrapped.right, kInkViewWidth - 2 * advance);
        }
        Run("(v (destroy))");
      }
    }
  }
}

// A person clicks one pixel past the ink of what was typed: the caret goes after it.
TEST_F(TextInkTest, AClickJustPastTheInkPutsTheCaretAfterTheText) {
  for (int size : {12, 17}) {
    SCOPED_TRACE(size);
    ObjPlainText* t = Open("txt", "Liberation Sans", size, std::string(20, 'x'));
    const InkColumns ink = LineInk(t, 0);
    SendPointerTo(Hwnd("v"), ink.right + 1, t->LineAnchorY(0, kAnchorBaseline) - 2);
    Settle();
    SendMouseButton(MOUSEEVENTF_LEFTDOWN);
    SendMouseButton(MOUSEEVENTF_LEFTUP);
    Settle();
    EXPECT_EQ(Run("(v (get-selection))"), "(20 . 20)");
    Run("(v (destroy))");
    Sleep(GetDoubleClickTime() + 50);
  }
}

// A glyph wider than 255 pixels (a W of size 300) keeps its whole width in the layout, as
// string-width measures it.
TEST_F(TextInkTest, AGlyphWiderThan255PixelsKeepsItsWidth) {
  for (const char* viewClass : {"txt", "stx"}) {
    SCOPED_TRACE(viewClass);
    Open(viewClass, "Liberation Sans", 300, "W");
    const int w = std::stoi(Run("(v (string-width \"W\" st))"));
    EXPECT_GT(w, 255);
    EXPECT_EQ(PointH(1) - PointH(0), w);
    Run("(v (destroy))");
  }
}

// A line drawn in several pieces (260 x's) goes on from each piece where the layout does: its ink
// ends where the last x stands. The line is wider than the screen: its image is read.
TEST_F(TextInkTest, ALineOfManyPiecesEndsItsInkWhereItsLayoutDoes) {
  ObjPlainText* t = Open("txt", "Liberation Sans", 12, std::string(260, 'x'), kWideViewWidth);
  ASSERT_LT(PointH(260), kWideViewWidth);
  OffscreenPort* image = MakeViewOffscreen(t->rect, 0, t);
  const std::vector<uint32_t> drawn = DcPixels(image->hdc, RECT{0, 0, kWideViewWidth, kInkViewHeight});
  DeleteOffscreen(image);
  const InkColumns ink =
      InkBetween(drawn, kWideViewWidth, t->LineAnchorY(0, kAnchorTop), t->LineAnchorY(0, kAnchorBottom));
  EXPECT_NEAR(ink.right, PointH(259) + GlyphInk("Liberation Sans", 12, 'x').right, 1);
}

// An image of the view (a drag's, a sprite's, a printout's) reads the pen back after each run and
// goes on from it: its pixels are those of the screen, two runs of x's in two sizes alike.
TEST_F(TextInkTest, AnImageOfTheViewContinuesEachRunWhereTheLayoutDoes) {
  ObjPlainText* t = Open("stx", "Liberation Sans", 12, std::string(20, 'x'));
  Run("(define big (make-instance Text-Style)) (big (link-object)) (big (set-text-style-size 17))");
  Run("(v (set-text-style big 10 15))");
  Repaint();
  const RECT all = {0, 0, kInkViewWidth, kInkViewHeight};
  const std::vector<uint32_t> screen = ClientPixels(Hwnd("v"), all);
  OffscreenPort* image = MakeViewOffscreen(t->rect, 0, t);
  const std::vector<uint32_t> drawn = DcPixels(image->hdc, all);
  DeleteOffscreen(image);
  const int top = t->LineAnchorY(0, kAnchorTop), bottom = t->LineAnchorY(0, kAnchorBottom);
  const InkColumns ink = InkBetween(screen, kInkViewWidth, top, bottom);
  EXPECT_NEAR(ink.right, PointH(19) + GlyphInk("Liberation Sans", 12, 'x').right, 1);
  const InkColumns imageInk = InkBetween(drawn, kInkViewWidth, top, bottom);
  EXPECT_EQ(imageInk.left, ink.left);
  EXPECT_EQ(imageInk.right, ink.right);
  for (int y = top; y < bottom; y++)
    for (int x = 0; x < kInkViewWidth; x++)
      ASSERT_EQ(drawn[static_cast<size_t>(y) * kInkViewWidth + x] & 0xFFFFFF,
                screen[static_cast<size_t>(y) * kInkViewWidth + x] & 0xFFFFFF)
          << x << "," << y;
}

}  // namespace
