// bhv-drag on real windows: the offset of a drop, its axis and limits, and a live image of the
// dragged view over the scene, with pixels read back.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/window_support.h"
#include "windows/window.h"

namespace {

constexpr char kDraggerLibrary[] = R"(
(define dragger (new-class 'dragger bhv-drag))
(dragger (defslot parent :default nil))
(dragger (defslot constructor-list :default nil))
(dragger (defslot drag-constraint :default nil))
(dragger (defslot hide-source? :default nil))
(define (make-dragger _parent _props)
  (let ((_b (make-instance dragger)))
    (put! _b parent _parent)
    (put! _b drag-constraint w)
    (put! _b constructor-list (list (list :initargs _props nil)))
    (_b (link-object))
    (_b (open))
    _b))
(pw (define (hide-for-drag) (note 'hide-for-drag name) (hide)))
(pw (define (show-for-drag) (note 'show-for-drag name) (show)))
(define (outline _r) (let ((_g (newrgn))) (rect-rgn _g _r) _g))
)";

class DragWindowTest : public PaintTest {
 protected:
  void SetUp() override {
    PaintTest::SetUp();
    Run(kDraggerLibrary);
    Run("(define w (top 'w 40 10 200 150))");
    Run("(put! w painter (lambda () (fill white)))");
    Run("(define a (view 'a w '(:position (10 . 10) :size (20 . 20) :erase? t :color (65535 0 0))))");
    Repaint();
  }
  // The rect of the view in desktop coordinates as a language rect, for the dragged outline.
  std::string SystemRectOf(const char* view) {
    ObjWindow* v = Window(view);
    return "'" + std::string("(") + RectText(v->MapRectTo(SystemWindow, v->rect)) + ")";
  }
  // The number of pixels of row y that are not white.
  int Marked(int y) {
    int n = 0;
    for (int x = 0; x < 200; x++) n += Pixel(Hwnd("w"), x, y) != "255 255 255";
    return n;
  }
};

TEST_F(DragWindowTest, TheDropAnswersTheOffsetAfterTheConstraints) {
  struct Case {
    const char* properties;
    const char* moves;  // x y of the action, then of the release
    const char* answer;
  } cases[] = {
      {"nil", "45 32 45 32", "(12 . 25)"},
      {"'(:drag-axis :horizontal)", "45 32 45 32", "(0 . 25)"},
      {"'(:drag-axis :vertical)", "45 32 45 32", "(12 . 0)"},
      {"'(:drag-axis :diagonal)", "45 32 45 32", "(12 . 25)"},
      {"nil", "45 32 30000 30000", "()"},  // outside the desktop: refused
      {"'(:drag-constrained? t)", "400 -30 400 -30", "(-10 . 170)"},  // the outline stays inside the window
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.properties);
    Run(std::string("(define d (make-dragger a ") + c.properties + "))");
    Run("(d (start-drag-c 20 20 (outline " + SystemRectOf("a") + ")))");
    EXPECT_EQ(Run("(d (drag-started?))"), "t");
    std::string moves = c.moves;
    size_t cut = moves.find(' ', moves.find(' ') + 1);
    Run("(d (drag-action-c " + moves.substr(0, cut) + "))");
    EXPECT_EQ(Run("(d (drag-release-c " + moves.substr(cut + 1) + "))"), c.answer);
    EXPECT_EQ(Run("(d (drag-started?))"), "()");
    EXPECT_EQ(Run("(d (drag-release-c 1 1))"), "()");
  }
  // Only the view is left: every outline was erased.
  EXPECT_EQ(Marked(11), 20);
  EXPECT_EQ(Marked(25), 20);
  EXPECT_EQ(Marked(40), 0);
  Run("(define d (make-dragger a '(:drag-axis :horizontal)))");
  EXPECT_EQ(Run("(d (get-drag-axis))"), ":horizontal");
  Run("(d (set-drag-axis :sideways))");
  EXPECT_EQ(Run("(d (get-drag-axis))"), ":unconstrained");
  Run("(d (start-drag-c 20 20 (outline " + SystemRectOf("a") + ")))");
  Run("(d (set-drag-axis :horizontal)) (d (drag-action-c 60 50))");
  EXPECT_GT(Marked(11), 20);  // the outline's top edge moved across, 40 to the right
  EXPECT_EQ(Marked(55), 0);   // and not down
  Run("(d (drag-release-c 60 50))");
}

// The image moves, the scene under it comes back, and the hidden source shows again at the end.
TEST_F(DragWindowTest, ALiveImageMovesOverTheScene) {
  Run("(define d (make-dragger a '(:draw-on-drag? t))) (put! d hide-source? t)");
  EXPECT_EQ(Pixel(Hwnd("w"), 15, 15), "255 0 0");
  Run("(d (start-drag-c 20 20 (outline " + SystemRectOf("a") + ")))");
  EXPECT_NE(Log().find("(hide-for-drag a)"), std::string::npos);
  Run("(d (drag-action-c 80 70))");
  EXPECT_EQ(Pixel(Hwnd("w"), 75, 65), "255 0 0");    // the image at its new place
  EXPECT_EQ(Pixel(Hwnd("w"), 15, 15), "255 255 255");  // the scene without the hidden source
  EXPECT_EQ(Run("(d (drag-release-c 80 70))"), "(50 . 60)");
  EXPECT_EQ(Log().substr(0, 18), "((show-for-drag a)");
  Repaint();
  EXPECT_EQ(Pixel(Hwnd("w"), 15, 15), "255 0 0");      // the source shown again where it was
  EXPECT_EQ(Pixel(Hwnd("w"), 75, 65), "255 255 255");  // the image gone
}

}  // namespace
