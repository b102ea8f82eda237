// Views as ports and shapes on real windows: window DCs given back across nested ports, where a
// port's (0, 0) lands, transfer modes and pixels; structure rects, sizing the desktop window,
// click zones, frames and pushed buttons; the window methods as calls and answers, and the
// desktop primitives against the frame's native placement.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "graphics/grafport.h"
#include "kernel/object.h"
#include "kernel/symbol.h"
#include "kernel/send.h"
#include "tests/support/window_support.h"
#include "windows/frame_window.h"

namespace {

// A view that counts the window DCs its port code fetches and gives back.
class CountingWindow : public ObjWindow {
 public:
  HDC FetchWindowDC() override {
    fetched++;
    return ObjWindow::FetchWindowDC();
  }
  void ReleaseWindowDC(HDC dc) override {
    released++;
    ObjWindow::ReleaseWindowDC(dc);
  }
  static inline int fetched = 0;
  static inline int released = 0;
};

struct Call {
  const char* form;
  const char* answer;
};

class ViewGeometryTest : public PaintTest {
 protected:
  // Runs each form and compares its printed answer.
  template <size_t N>
  void ExpectAnswers(const Call (&calls)[N]) {
    for (const Call& call : calls) {
      SCOPED_TRACE(call.form);
      EXPECT_EQ(Run(call.form), call.answer);
    }
  }

  void SetUp() override {
    PaintTest::SetUp();
    TopLevelScope top;
    DefineClass("counting-view", CreatePeer<CountingWindow>, GetSymbolValue(InternSymbol("pw")));
    CountingWindow::fetched = CountingWindow::released = 0;
  }
};

// Each nesting level gives the outer window's DC back before the inner level takes its own, and
// fetches it again after; once the outer guard ends no DC is held.
TEST_F(ViewGeometryTest, NestedPortsOnTwoWindowsHoldOneWindowDcAtATime) {
  Run("(define a (top 'a 40 10 100 100))");
  Run("(define b (top 'b 40 200 100 100))");
  Run("(define va (make-pw counting-view 'va a '(:position (10 . 10) :size (20 . 20))))");
  Run("(define vb (make-pw counting-view 'vb b '(:position (10 . 10) :size (20 . 20))))");
  ObjWindow* va = Window("va");
  ObjWindow* vb = Window("vb");
  {
    PortSaver outer(va);
    EXPECT_EQ(CountingWindow::fetched - CountingWindow::released, 1);
    {
      PortSaver inner(vb);
      EXPECT_EQ(CountingWindow::fetched, 2);
      EXPECT_EQ(CountingWindow::released, 1);
      EXPECT_EQ(CurrentPortState.port, vb);
    }
    EXPECT_EQ(CountingWindow::fetched, 3);
    EXPECT_EQ(CountingWindow::released, 2);
    EXPECT_EQ(CurrentPortState.port, va);
  }
  EXPECT_EQ(CountingWindow::released, 3);
  EXPECT_EQ(CurrentPortState.hdc, nullptr);
  EXPECT_EQ(CurrentPortState.port, nullptr);
}

// Where a port's (0, 0) lands: the desktop's a menu bar above the MDI client's, a grandchild's at
// its place in its top-level window, an offscreen's at the drawing view's place in its owner.
TEST_F(ViewGeometryTest, APortsOriginLandsWhereItsWindowLies) {
  ASSERT_EQ(GetMenuBarHeight(), 20);
  Run("(desktop (with-drawing (lambda () (paint-rect 0 20 10 30 '(65535 0 0))) nil))");
  HDC client = GetWindowDC(MdiClient);
  EXPECT_EQ(GetPixel(client, 5, 5), RGB(255, 0, 0));
  ReleaseDC(MdiClient, client);
  Run("(define w (top 'w 40 10 100 100))");
  Run("(define v (view 'v w '(:position (10 . 20) :size (50 . 50))))");
  Run("(define g (view 'g v '(:position (5 . 3) :size (10 . 10))))");
  Repaint();
  Run("(g (with-drawing (lambda () (paint-rect 0 0 2 2 red)) nil))");
  EXPECT_EQ(Pixel(Hwnd("w"), 23, 15), "255 0 0");
  EXPECT_NE(Pixel(Hwnd("w"), 22, 14), "255 0 0");
  Run("(w (set-offscreen? t))");
  ObjWindow* window = Window("w");
  {
    PortSaver saver(window->offscreen.Own(), window);
    EXPECT_EQ(CurrentPortState.originH, 0);
    EXPECT_EQ(CurrentPortState.originV, 0);
  }
  {
    PortSaver saver(window->offscreen.Own(), Window("g"));
    EXPECT_EQ(CurrentPortState.originH, 23);
    EXPECT_EQ(CurrentPortState.originV, 15);
  }
  const Call calls[] = {
      {"(w (get-transfer-mode))", "13369376"},
      {"(v (get-transfer-mode))", "36"},
      {"(g (with-drawing (lambda () (paint-rect 0 0 5 5 red)) nil))", ""},
      {"(g (get-pixel 1 1 nil nil))", "(65280 0 0)"},
      {"(g (get-pixel '(1 . 1) nil nil nil))", "(65280 0 0)"},
  };
  ExpectAnswers(calls);
}

TEST_F(ViewGeometryTest, StructureRectsAndSizingTheDesktopWindow) {
  Run("(define w (top 'w 40 10 100 100))");
  HWND hwnd = Hwnd("w");
  RECT window, client;
  GetWindowRect(hwnd, &window);
  GetClientRect(hwnd, &client);
  EXPECT_EQ(Run("(< (w (get-structure-rect :top)) 0)"), "t");
  EXPECT_EQ(Run("(w (get-structure-size))"),
            "(" + std::to_string(window.bottom - window.top - client.bottom) + " . " +
                std::to_string(window.right - window.left - client.right) + ")");
  Run("(desktop-maximize)");
  RECT before, after;
  GetWindowRect(FrameWindow, &before);
  Run("(desktop (set-size '(100 . 100)))");
  GetWindowRect(FrameWindow, &after);
  EXPECT_EQ(RectText(after), RectText(before));
  Run("(desktop-restore)");
  GetWindowRect(FrameWindow, &before);
  Run("(let ((_s (desktop (get-size)))) (desktop (set-size (cons (+ (car _s) 10) (+ (cdr _s) 20)))))");
  GetWindowRect(FrameWindow, &after);
  EXPECT_EQ(after.right - after.left, before.right - before.left + 20);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top + 10);
}

// The zone's kind by its shape: a rect is an oval, a pair of points a line, a list of points a
// polygon; closed shapes take their inside, open ones their outline within the tolerance.
TEST_F(ViewGeometryTest, ClickZonesAcceptPointsByTheirShape) {
  Run("(define closed (new-class 'closed pw))");
  Run("(closed (defslot closed-zone? :default t))");
  Run("(define w (top 'w 40 10 100 100))");
  Run("(define c (make-pw closed 'c w '(:position (0 . 0) :size (60 . 60))))");
  Run("(define o (view 'o w '(:position (0 . 0) :size (60 . 60))))");
  const Call calls[] = {
      {"(c (set-click-zone '(10 10 50 30)))", ""},
      {"(c (point-in-click-zone? 30 20))", "t"},
      {"(c (point-in-click-zone? 10 10))", "()"},
      {"(c (set-click-zone '((0 . 0) . (10 . 10))))", ""},
      {"(c (point-in-click-zone? 2 8))", "t"},
      {"(c (point-in-click-zone? 0 10))", "()"},
      {"(c (set-click-zone '((0 . 0) (0 . 10) (10 . 10))))", ""},
      {"(c (point-in-click-zone? 8 2))", "t"},
      {"(c (point-in-click-zone? 2 8))", "()"},
      {"(o (set-click-zone '(10 10 50 30)))", ""},
      {"(o (point-in-click-zone? 30 20))", "()"},
      {"(o (point-in-click-zone? 30 13))", "t"},
      {"(define thickness 1)", "thickness"},
      {"(o (point-in-click-zone? 30 13))", "()"},
      {"(o (point-in-click-zone? 30 11))", "t"},
  };
  ExpectAnswers(calls);
}

// A pushed button's content moves by the push offset once, however often it is pushed; popping
// moves it back once.
TEST_F(ViewGeometryTest, PushingAButtonShiftsItsContentOnce) {
  Run("(define w (top 'w 40 10 100 100))");
  Run("(define b (view 'b w '(:position (10 . 10) :size (40 . 40) :frame? t :frame-kind :thick)))");
  Run("(define c (view 'c b '(:position (10 . 10) :size (10 . 10) :scroll? t)))");
  Window("b")->scroll.Set(5, 5);
  const Call calls[] = {
      {"(b (set-pushed? nil))", ""},     {"(list (b (get-pushed?)) (c (get-position)))", "(() (10 . 10))"},
      {"(b (push-button))", ""},         {"(b (push-button))", ""},
      {"(list (b (get-pushed?)) (c (get-position)))", "(t (11 . 11))"},
      {"(b (pop-button))", ""},          {"(b (pop-button))", ""},
      {"(list (b (get-pushed?)) (c (get-position)))", "(() (10 . 10))"},
  };
  ExpectAnswers(calls);
  EXPECT_EQ(Window("b")->scroll.H(), 5);
}

TEST_F(ViewGeometryTest, TheFrameWidthFollowsKindThicknessAndTheDefaultMark) {
  struct Case {
    const char* properties;
    int width;
  };
  const Case cases[] = {
      {"", 0},
      {":frame? t :frame-thickness 2", 2},
      {":frame? t :frame-kind :thin", 1},
      {":frame? t :frame-kind :thick :default? t", 3},
      {":frame? t :frame-kind :thick :frame-thickness 2", 4},
  };
  Run("(define w (top 'w 40 10 100 100))");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.properties);
    Run(std::string("(define v (view 'v w '(:position (0 . 0) :size (10 . 10) ") + c.properties + ")))");
    EXPECT_EQ(Run("(v (get-frame-width))"), std::to_string(c.width));
  }
}

// The window methods as calls and answers.
TEST_F(ViewGeometryTest, WindowMethodsAnswerAsTheirTableSays) {
  Run("(define w (top 'w 40 10 100 100))");
  Run("(define v (view 'v w '(:position (10 . 20) :size (30 . 40))))");
  Run("(define holder (new-class 'holder))");
  Run("(holder (defslot parent :default nil))");
  Run("(holder (define (print-self) \"#<holder>\"))");
  Run("(define bh (make-instance holder))");
  Run("(put! bh parent w)");
  Run("(define (auto-view) (note 'auto-view))");
  Log();
  const Call calls[] = {
      {"(v (translate '(10 20 30 40) w))", "(30 30 50 50)"},
      {"(v (translate '(5 . 7) w))", "(15 . 27)"},
      {"(v (translate '(5 . 7) bh))", "(15 . 27)"},
      {"(v (translate-x 3 w))", "23"},
      {"(v (translate-y 4 w))", "14"},
      {"(v (translate '(5 . 7) (make-instance holder)))", ""},
      {"(take-log)", "((error 49 #<holder>))"},
      {"(list (v (get-position)) (v (get-size)) (v (get-size-x)) (v (get-size-y)))", "((10 . 20) (30 . 40) 40 30)"},
      {"(list (v (get-parent-rect)) (v (get-parent-rect :right)) (v (get-window-rect)))",
       "((20 10 60 40) 60 (0 0 40 30))"},
      {"(list (v (point-in-window? 39 29)) (v (point-in-window? '(30 . 40) nil)) (v (touch-rect? '(0 0 21 11))))",
       "(t () t)"},
      {"(v (set-frame-thickness 65535))", ""},
      {"(v (get-frame-thickness))", "65535"},
      {"(v (set-frame? t))", ""},
      {"(v (set-frame? t))", ""},
      {"(take-log)", "((auto-view) (auto-view))"},
      {"(list (v (get-frame?)) (v (get-frame-kind)))", "(t :plain)"},
      {"(v (right-mouse-up 1 2))", "()"},
      {"(v (set-color '(0 65535 0)))", ""},
      {"(list (v (get-color)) (v (get-color-ref)))", "((0 65535 0) (0 65535 0))"},
      // A bad colour or window style raises its error with the value kept, the colour it names as it was.
      {"(v (set-color '(1 2)))", ""},
      {"(v (set-window-style '(1 2)))", ""},
      {"(take-log)", "((error 2 (1 2)) (error 69 1))"},
      {"(list (v (get-color)) (v (get-color-ref)) (v (get-window-style)))", "((0 65535 0) (1 2) (1 2))"},
      {"(v (set-position '(12 . 22)))", ""},
      {"(list (v (get-position)) position-ref)", "((12 . 22) (12 . 22))"},
      {"(v (move-window 1 2))", ""},
      {"(list (v (get-position)) position-ref)", "((14 . 23) (14 . 23))"},
      {"(v (grow-window '(2 . 3)))", ""},
      {"(list (v (get-size)) size-ref)", "((32 . 43) (32 . 43))"},
      {"(v (load-from-pathname nil))", ""},
  };
  ExpectAnswers(calls);
}

TEST_F(ViewGeometryTest, TheDesktopPrimitivesPlaceTheFrame) {
  auto showCommand = [] {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    GetWindowPlacement(FrameWindow, &placement);
    return placement.showCmd;
  };
  EXPECT_EQ(Run("(list (= (screen-width) " + std::to_string(GetSystemMetrics(SM_CXSCREEN)) + ") (= (screen-height) " +
                std::to_string(GetSystemMetrics(SM_CYSCREEN)) + "))"),
            "(t t)");
  Run("(desktop-maximize)");
  EXPECT_EQ(showCommand(), static_cast<UINT>(SW_SHOWMAXIMIZED));
  EXPECT_EQ(Run("(desktop-maximized?)"), "t");
  Run("(desktop-restore)");
  EXPECT_EQ(Run("(desktop-maximized?)"), "()");
  Run("(desktop-minimize)");
  EXPECT_TRUE(IsIconic(FrameWindow));
  Run("(desktop-restore)");
  EXPECT_FALSE(IsIconic(FrameWindow));
  RECT before, after;
  GetWindowRect(FrameWindow, &before);
  Run("(desktop-set-position '(30 . 40))");
  GetWindowRect(FrameWindow, &after);
  EXPECT_EQ(RectText(after), RectText(RECT{40, 30, 40 + before.right - before.left, 30 + before.bottom - before.top}));
  EXPECT_EQ(Run("(desktop-get-position)"), "(30 . 40)");
  EXPECT_EQ(showCommand(), static_cast<UINT>(SW_SHOWNORMAL));
}

}  // namespace
