// Drag-and-drop, drop-target frames and the grow behaviour, driven from Kavrel as the
// application's mouse handlers drive them, with pixels read back from the window.
#include <gtest/gtest.h>

#include <string>

#include "graphics/grafport.h"
#include "tests/support/window_support.h"

namespace {

constexpr char kDragLibrary[] = R"(
(define (make-behavior _class _parent _props)
  (let ((_b (make-instance _class)))
    (put! _b parent _parent)
    (put! _b constructor-list (list (list :initargs _props nil)))
    (_b (link-object))
    (_b (open))
    _b))
(define dnd (new-class 'dnd bhv-drag-and-drop))
(dnd (defslot parent :default nil))
(dnd (defslot constructor-list :default nil))
(dnd (defslot close-when-done? :default nil))
(dnd (define (drag-feedback _o _x _y) (note 'feedback _o _x _y)))
(dnd (define (close) (note 'behaviour-closed)))
(define grow (new-class 'grow bhv-grow))
(grow (defslot parent :default nil))
(grow (defslot constructor-list :default nil))
(define parcel (new-class 'parcel))
(parcel (define (print-self) "#<parcel>"))
(parcel (define (close) (note 'parcel-closed)))
(define (receive-drag-and-drop _o _x _y) (note 'receive _x _y))
(define (outline) (let ((_g (newrgn))) (rect-rgn _g '(0 0 20 10)) _g))
)";

class DragTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Run(kDragLibrary);
    Run("(open-desktop)");
    Run("(define w (doc 'w 40 40)) (w (show))");
    Run("(define a (make-win 'a w '(:position (10 . 10) :size (30 . 30))))");
    Run("(define b (make-win 'b w '(:position (10 . 50) :size (30 . 30))))");
    Run("(define p (make-instance parcel))");
    Pump();
    PortSaver saver(Window("w"));
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    FillRect(CurrentDC(), &Window("w")->rect, white);
    Log();
  }
  COLORREF Pixel(int x, int y) {
    GdiFlush();
    HDC dc = GetDC(Hwnd("w"));
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(Hwnd("w"), dc);
    return c;
  }
  // The number of pixels of row y from x0 to x1 that are not white.
  int Marked(int y, int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; x++) n += Pixel(x, y) != RGB(255, 255, 255);
    return n;
  }
};

TEST_F(DragTest, DragAndDropHandsTheObjectOverAndClosesIt) {
  Run("(define d (make-behavior dnd a nil))");
  EXPECT_EQ(Run("(d (drag-started?))"), "()");
  Run("(d (drag-action-c 15 12)) (d (drag-release-c 15 12))");  // nothing runs before the start
  EXPECT_EQ(Log(), "()");
  Run("(d (start-drag-c p 10 10 (outline)))");
  EXPECT_EQ(Run("(d (drag-started?))"), "t");
  Run("(d (drag-action-c 15 12)) (d (drag-action-c 15 12)) (d (drag-release-c 20 20))");
  EXPECT_EQ(Log(), "((feedback #<parcel> 15 12) (receive 20 20) (parcel-closed))");
  EXPECT_EQ(Run("(d (drag-started?))"), "()");
  // The region given is the behaviour's now: the value no longer holds it.
  Run("(define g (outline)) (d (start-drag-c p 0 0 g)) (rect-rgn g '(0 0 1 1))");
  EXPECT_EQ(Log(), "((error 2 <null region>))");
  // A failing receiver still ends the drag; close-when-done? closes the behaviour as well.
  Run("(define (receive-drag-and-drop _o _x _y) (note 'receive) (error \"refused\"))");
  Run("(put! d close-when-done? t)");
  Run("(d (drag-release-c 5 5))");
  std::string log = Log();
  EXPECT_EQ(log.substr(0, 9), "((receive");
  EXPECT_NE(log.find("(parcel-closed) (behaviour-closed)"), std::string::npos) << log;
  Run("(a (show-drag-feedback))");  // no drag-and-drop under way: no frame
  EXPECT_EQ(Marked(10, 5, 50), 0);
}

TEST_F(DragTest, OneDropTargetFrameAtATime) {
  const COLORREF frame = RGB(0x73, 0x73, 0x73), white = RGB(255, 255, 255);
  const RECT a = ClientRectIn(Hwnd("a"), Hwnd("w")), b = ClientRectIn(Hwnd("b"), Hwnd("w"));
  Run("(define d (make-behavior dnd a nil)) (d (start-drag-c p 10 10 (outline)))");
  // The frame's pixels on a row across the left edge of a view, and its middle.
  auto edge = [&](const RECT& r) {
    int n = 0;
    for (int x = r.left - 3; x < r.left + 8; x++) n += Pixel(x, r.top + 15) == frame;
    return n;
  };
  auto middle = [&](const RECT& r) { return Pixel(r.left + 15, r.top + 15); };
  Run("(a (show-drag-feedback)) (a (show-drag-feedback))");
  EXPECT_EQ(edge(a), 3);  // one frame, 3 pixels wide
  EXPECT_EQ(middle(a), white);
  Run("(b (show-drag-feedback))");
  EXPECT_EQ(edge(a), 0);
  EXPECT_EQ(edge(b), 3);
  Run("(a (hide-drag-feedback))");  // not the target: the frame stays
  EXPECT_EQ(edge(b), 3);
  Run("(b (hide-drag-feedback))");
  EXPECT_EQ(edge(b), 0);
  EXPECT_EQ(Marked(a.top + 15, 0, 100), 0);
}

TEST_F(DragTest, GrowKeepsProportionsAndLimits) {
  Run("(define g (make-behavior grow w '(:anchor (10 . 10) :restriction :diagonal)))");
  Run("(g (start-grow-c 110 60))");  // a 100 x 50 band
  EXPECT_EQ(Run("(g (grow-started?))"), "t");
  EXPECT_GT(Marked(10, 10, 110), 20);  // the dotted band over the white window
  Run("(g (grow-action-c 210 70))");
  EXPECT_EQ(Run("(g (grow-release-c 0 0))"), "(10 10 170 90)");
  EXPECT_EQ(Marked(10, 0, 100), 0);  // every band drawn has been removed
  EXPECT_EQ(Marked(90, 0, 100), 0);
  EXPECT_EQ(Run("(g (grow-started?))"), "()");

  Run("(define g (make-behavior grow w '(:anchor (60 . 60) :max-size (10 10 200 100) :offset (1 . 2))))");
  struct Case {
    const char* to;
    const char* rect;
  } cases[] = {
      {"400 400", "(60 60 260 160)"},
      {"-400 -400", "(-140 -40 60 60)"},
      {"61 60", "(60 60 70 70)"},  // the offset moves the corner by 2 across and 1 down
  };
  for (const Case& c : cases) {
    Run("(g (start-grow-c 70 70))");
    Run(std::string("(g (grow-action-c ") + c.to + "))");
    EXPECT_EQ(Run("(g (grow-release-c 0 0))"), c.rect) << c.to;
  }
}

}  // namespace
