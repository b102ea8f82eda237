// Captions, checkboxes and choices on real windows, driven through mouse-down-c, mouse-drag-c and
// mouse-up-c and checked by pixel probes of the screen: the press feedback, crossing and choosing,
// exclusive choices, the box of a low checkbox, and the engraved title of a disabled caption.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>

#include "tests/support/window_support.h"

namespace {

const char kControlsLibrary[] = R"(
(define (control-class _name _super)
  (let ((_c (new-class _name _super)))
    (_c (defslot name :default nil))
    (_c (defslot parent :default nil))
    (_c (defslot constructor-list :default nil))
    (_c (define (select _x) (note 'select name)))
    (_c (define (window-paint) nil))
    _c))
(define cbox (control-class 'cbox obj-checkbox))
(cbox (defslot margin :default 4))
(define chc (control-class 'chc obj-choice))
(define cap (control-class 'cap obj-caption))
(cap (define (get-alignment) 0))
(cap (defslot single-line? :default t))
(define (make-of _class _name _parent _props)
  (let ((_w (make-object _class _name _parent _props)))
    (_w (show))
    _w))
)";

class ControlsTest : public PaintTest {
 protected:
  void SetUp() override {
    PaintTest::SetUp();
    Run(kControlsLibrary);
    Run("(open-desktop)");
    Run("(define a (make-win 'a desktop '(:position (40 . 30) :size (150 . 200) :title \"a\" :type :document)))");
    Run("(a (show))");
    Pump();
  }
  std::string ViewPixel(const char* view, int x, int y) { return Pixel(Hwnd(view), x, y); }
  // Pending paints done, the log kept.
  void Redraw() {
    Pump();
    UpdateWindow(Hwnd("a"));
  }
};

// Box of a 20-pixel-high checkbox: (0 3 13 16); its inner frame runs at x = 1, its centre is (6, 9).
TEST_F(ControlsTest, ACheckboxReleasedOutsideIsUnchangedAndAClickInsideCrossesIt) {
  Run("(define k (make-of cbox 'k a '(:position (10 . 10) :size (20 . 100) :title \"Check\" :erase? t)))");
  Redraw();
  Log();
  EXPECT_EQ(ViewPixel("k", 6, 9), kWhitePixel);
  Run("(k (mouse-down-c 5 5))");
  EXPECT_EQ(ViewPixel("k", 1, 9), kBlackPixel);
  Run("(k (mouse-drag-c 5 50))");
  EXPECT_EQ(ViewPixel("k", 1, 9), kWhitePixel);
  Run("(k (mouse-up-c 5 50))");
  Redraw();
  EXPECT_EQ(Run("(k (get-content))"), "()");
  EXPECT_EQ(ViewPixel("k", 6, 9), kWhitePixel);
  EXPECT_EQ(Log(), "()");
  // Out and back in before the release: a whole click.
  Run("(k (mouse-down-c 5 5)) (k (mouse-drag-c 5 50)) (k (mouse-drag-c 5 6)) (k (mouse-up-c 5 6))");
  Redraw();
  EXPECT_EQ(Run("(k (get-content))"), "t");
  EXPECT_EQ(ViewPixel("k", 6, 9), kBlackPixel);
  EXPECT_EQ(ViewPixel("k", 1, 9), kWhitePixel);
  EXPECT_EQ(Log(), "((select k))");
  // Pressed again while crossed and dragged out: the white frame leaves the X whole.
  Run("(k (mouse-down-c 5 5)) (k (mouse-drag-c 5 50))");
  EXPECT_EQ(ViewPixel("k", 1, 4), kBlackPixel);
  EXPECT_EQ(ViewPixel("k", 1, 9), kWhitePixel);
  Run("(k (mouse-up-c 5 50))");
  // Disabled, a press is ignored.
  Run("(k (disable)) (k (mouse-down-c 5 5)) (k (mouse-up-c 5 5))");
  EXPECT_EQ(Run("(k (get-content))"), "t");
  EXPECT_EQ(Log(), "()");
}

TEST_F(ControlsTest, SetContentCrossesWithoutSelect) {
  Run("(define k (make-of cbox 'k a '(:position (10 . 10) :size (20 . 100) :title \"Check\" :erase? t)))");
  Redraw();
  Log();
  Run("(k (set-content t))");
  Redraw();
  EXPECT_EQ(Run("(k (get-content))"), "t");
  EXPECT_EQ(ViewPixel("k", 6, 9), kBlackPixel);
  Run("(k (set-content nil))");
  Redraw();
  EXPECT_EQ(ViewPixel("k", 6, 9), kWhitePixel);
  EXPECT_EQ(Log(), "()");
}

// The box is centred on the height, at the top when the control is lower than the box.
TEST_F(ControlsTest, ALowCheckboxHasItsBoxAtTheTop) {
  Run("(define k (make-of cbox 'k a '(:position (10 . 10) :size (10 . 100) :erase? t)))");
  Run("(define m (make-of cbox 'm a '(:position (40 . 10) :size (20 . 100) :erase? t)))");
  Redraw();
  EXPECT_EQ(ViewPixel("k", 6, 0), kBlackPixel);
  EXPECT_EQ(ViewPixel("m", 6, 0), kWhitePixel);
  EXPECT_EQ(ViewPixel("m", 6, 3), kBlackPixel);
}

// Choosing one of three choices pops the other two and leaves a checkbox beside them alone; the
// chosen one clicked again tells the application again.
TEST_F(ControlsTest, ChoicesAreExclusiveAmongSiblingChoices) {
  Run("(define c1 (make-of chc 'c1 a '(:position (10 . 10) :size (20 . 80) :title \"One\" :erase? t)))");
  Run("(define c2 (make-of chc 'c2 a '(:position (40 . 10) :size (20 . 80) :title \"Two\" :erase? t)))");
  Run("(define c3 (make-of chc 'c3 a '(:position (70 . 10) :size (20 . 80) :title \"Three\" :erase? t)))");
  Run("(define k (make-of cbox 'k a '(:position (100 . 10) :size (20 . 80) :erase? t)))");
  Run("(k (set-content t)) (c1 (set-content t))");
  Redraw();
  Log();
  // Circle (0 4 12 16), centre (6, 10).
  EXPECT_EQ(ViewPixel("c1", 6, 10), kBlackPixel);
  Run("(c2 (mouse-down-c 5 5)) (c2 (mouse-up-c 5 5))");
  Redraw();
  EXPECT_EQ(Run("(list (c1 (get-content)) (c2 (get-content)) (c3 (get-content)) (k (get-content)))"), "(() t () t)");
  EXPECT_EQ(ViewPixel("c1", 6, 10), kWhitePixel);
  EXPECT_EQ(ViewPixel("c2", 6, 10), kBlackPixel);
  Run("(c2 (mouse-down-c 5 5)) (c2 (mouse-up-c 5 5))");
  EXPECT_EQ(Run("(c2 (get-content))"), "t");
  // Released outside: nothing.
  Run("(c3 (mouse-down-c 5 5)) (c3 (mouse-drag-c 5 40)) (c3 (mouse-up-c 5 40))");
  EXPECT_EQ(Run("(c3 (get-content))"), "()");
  EXPECT_EQ(Log(), "((select c2) (select c2))");
}

// A disabled caption is engraved: its title in white one pixel right and down, then in the
// disabled colour over it, so the lowest white pixel lies below the lowest red one.
TEST_F(ControlsTest, ADisabledCaptionIsDrawnInWhiteThenInTheDisabledColour) {
  Run("(define c (make-of cap 'c a '(:position (10 . 10) :size (30 . 120) :title \"HI\" :erase? t "
      ":color (0 0 65535))))");
  Run("(c (set-color-disabled '(65535 0 0))) (c (disable))");
  Redraw();
  int lowestWhite = -1, lowestRed = -1, rightmostWhite = -1, rightmostRed = -1;
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 120; x++) {
      std::string p = ViewPixel("c", x, y);
      if (p == kWhitePixel) lowestWhite = y, rightmostWhite = std::max(rightmostWhite, x);
      if (p == kRedPixel) lowestRed = y, rightmostRed = std::max(rightmostRed, x);
    }
  ASSERT_GE(lowestRed, 0);
  EXPECT_EQ(lowestWhite, lowestRed + 1);
  EXPECT_EQ(rightmostWhite, rightmostRed + 1);
  // Enabled, one copy in the fore colour.
  Run("(c (enable))");
  Redraw();
  bool anyWhite = false;
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 120; x++) anyWhite |= ViewPixel("c", x, y) == kWhitePixel;
  EXPECT_FALSE(anyWhite);
}

// A new title: a fast-update caption shows it at once, an ordinary one at the next repaint.
TEST_F(ControlsTest, AFastUpdateCaptionRepaintsAtOnce) {
  Run("(define f (make-of cap 'f a '(:position (10 . 10) :size (30 . 120) :erase? t :fast-update? t)))");
  Run("(define o (make-of cap 'o a '(:position (50 . 10) :size (30 . 120) :erase? t)))");
  Redraw();
  auto blackPixels = [this](const char* view) {
    int count = 0;
    for (int y = 0; y < 30; y++)
      for (int x = 0; x < 120; x++) count += ViewPixel(view, x, y) == kBlackPixel;
    return count;
  };
  EXPECT_EQ(blackPixels("f"), 0);
  Run("(f (set-title \"WWW\")) (o (set-title \"WWW\"))");
  EXPECT_GT(blackPixels("f"), 0);
  EXPECT_EQ(blackPixels("o"), 0);
  Redraw();
  EXPECT_EQ(blackPixels("o"), blackPixels("f"));
}

}  // namespace
