// Scrolling on real windows: positions that never go below 0, the pixels moved on the screen or the
// view repainted (pixel probes), children that scroll with their parent, scroll bars made vertical
// or horizontal, their requests turned into scroll-window, dehilited bars, and the wheel.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/support/window_support.h"
#include "windows/scroll.h"

namespace {

const char kScrollLibrary[] = R"(
(win (define (scroll-window _dh _dv _flag) (note 'scroll-window name _dh _dv _flag)))
(define sbar (new-class 'sbar obj-scroll-system))
(sbar (defslot name :default nil))
(sbar (defslot parent :default nil))
(sbar (defslot constructor-list :default nil))
(sbar (defslot handles-mouse? :default t))
(define (make-bar _name _parent _props)
  (let ((_w (make-object sbar _name _parent _props)))
    (_w (show))
    _w))
)";

class ScrollTest : public PaintTest {
 protected:
  void SetUp() override {
    PaintTest::SetUp();
    Run(kScrollLibrary);
    Run("(open-desktop)");
    Run("(define a (make-win 'a desktop '(:position (40 . 30) :size (150 . 200) :title \"a\" :type :document)))");
    Run("(a (show))");
    Pump();
    Log();
  }
  // A view of 100 x 80 at (10, 20) of a, blue, shown.
  void MakeView(const std::string& props) {
    Run("(define v (make-win 'v a '(:position (20 . 10) :size (80 . 100) :color (0 0 65535) " + props + ")))");
    Run("(v (show))");
    Pump();
    Log();
  }
  std::string ViewPixel(int x, int y) { return Pixel(Hwnd("v"), x, y); }
  // Red over view rows 30 to 39, columns 10 to 29, drawn straight on the screen.
  void DrawMark() {
    HWND top = Hwnd("a");
    UpdateWindow(top);
    HDC dc = GetDC(top);
    RECT r = {20, 50, 40, 60};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &r, red);
    DeleteObject(red);
    ReleaseDC(top, dc);
    ValidateRect(top, nullptr);
  }
};

TEST_F(ScrollTest, PositionsNeverGoBelowZero) {
  MakeView(":erase? t");
  EXPECT_EQ(Run("(v (pixel-scroll 20 5)) (v (pixel-scroll -50 -2)) (list (v (get-scroll-h)) (v (get-scroll-v)))"),
            "(0 3)");
  EXPECT_EQ(Run("(v (pixel-scroll -1 -10)) (list (v (get-scroll-h)) (v (get-scroll-v)))"), "(0 0)");
  EXPECT_EQ(Run("(list (v (line-width)) (v (line-height)) (v (page-width)) (v (page-height)))"), "(20 10 70 80)");
}

// The pixels move only when the view scrolls itself (its AdjustScroll mode), an update is asked for, no
// cache holds it, it erases or is opaque, and the move is smaller than the view; otherwise the
// view is repainted. Either way what is uncovered shows the background.
TEST_F(ScrollTest, PixelsMoveOnlyWhenEveryConditionHolds) {
  const struct {
    const char* props;
    const char* scroll;
    bool adjust;
    bool moved;
  } cases[] = {
      {":erase? t", "(v (scroll 0 10 t))", true, true},
      {":opaque? t", "(v (scroll 0 10 t))", true, true},
      {":erase? t", "(v (scroll 0 10 nil))", true, false},
      {":erase? t", "(v (scroll 0 10 t))", false, false},
      {"", "(v (scroll 0 10 t))", true, false},
      {":erase? t", "(v (scroll 0 80 t)) (v (scroll 0 -70 t))", true, false},
      {":erase? t", "(v (set-offscreen? 1)) (v (scroll 0 10 t))", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.props) + " " + c.scroll + (c.adjust ? "" : " without adjust"));
    MakeView(c.props);
    Window("v")->modes.SetAdjustScroll(c.adjust);
    DrawMark();
    ASSERT_EQ(ViewPixel(20, 35), kRedPixel);
    Run(c.scroll);
    Pump();
    EXPECT_EQ(ViewPixel(20, 25) == kRedPixel, c.moved);
    if (c.moved) {
      EXPECT_EQ(ViewPixel(50, 75), kBluePixel);
    }
    Run("(v (close))");
    Pump();
  }
}

// A child with scroll? set moves against its parent's scroll; another stays.
TEST_F(ScrollTest, ChildrenThatScrollFollowTheirParent) {
  MakeView(":erase? t");
  Run("(define c1 (make-win 'c1 v '(:position (30 . 40) :size (10 . 10) :scroll? t)))");
  Run("(define c2 (make-win 'c2 v '(:position (30 . 60) :size (10 . 10))))");
  Run("(v (pixel-scroll 5 7))");
  EXPECT_EQ(Run("(list (c1 (get-position)) (c2 (get-position)))"), "((23 . 35) (30 . 60))");
}

// Bars as tall as wide or taller are vertical; the others horizontal.
TEST_F(ScrollTest, BarsAreVerticalUnlessWiderThanHigh) {
  const struct {
    const char* size;
    bool vertical;
  } cases[] = {{"(100 . 16)", true}, {"(16 . 100)", false}, {"(30 . 30)", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    Run(std::string("(define b (make-bar 'b a '(:position (0 . 0) :size ") + c.size + ")))");
    HWND bar = Hwnd("b");
    char name[32] = {};
    GetClassNameA(bar, name, sizeof name);
    EXPECT_STREQ(name, "ScrollBar");
    EXPECT_EQ((GetWindowLongA(bar, GWL_STYLE) & SBS_VERT) != 0, c.vertical);
    Run("(b (close))");
  }
}

// Requests of a bar reach its parent: lines and pages by the parent's answers, the thumb by how far
// it was dragged; the top and bottom send nothing.
TEST_F(ScrollTest, BarRequestsBecomeScrollWindowOfTheParent) {
  MakeView(":erase? t");
  Run("(define b (make-bar 'b v '(:position (0 . 84) :size (80 . 16))))");
  Run("(define h (make-bar 'h v '(:position (64 . 0) :size (16 . 84))))");
  Run("(b (set-max 100)) (b (set-value 10))");
  Log();
  HWND view = Hwnd("v"), bar = Hwnd("b"), horizontal = Hwnd("h");
  for (int request : {SB_LINEDOWN, SB_LINEUP, SB_PAGEDOWN, SB_PAGEUP, SB_TOP, SB_BOTTOM})
    SendMessageA(view, WM_VSCROLL, request, reinterpret_cast<LPARAM>(bar));
  SendMessageA(view, WM_HSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(horizontal));
  SendMessageA(view, WM_HSCROLL, SB_PAGEUP, reinterpret_cast<LPARAM>(horizontal));
  EXPECT_EQ(Log(),
            "((scroll-window v 0 10 t) (scroll-window v 0 -10 t) (scroll-window v 0 80 t) (scroll-window v 0 -80 t) "
            "(scroll-window v 20 0 t) (scroll-window v -70 0 t))");
  // The thumb dragged with the mouse to the bottom (100): the track and the final position each
  // move by the thumb's distance from the bar's position, which stays at 10 until the application
  // sets it.
  RECT thumbArea;
  GetWindowRect(bar, &thumbArea);
  SCROLLBARINFO info = {};
  info.cbSize = sizeof info;
  GetScrollBarInfo(bar, OBJID_CLIENT, &info);
  int x = thumbArea.left + 3, y = info.rcScrollBar.top + (info.xyThumbTop + info.xyThumbBottom) / 2;
  SetCursorPos(x, y);
  INPUT in[3] = {};
  for (INPUT& i : in) i.type = INPUT_MOUSE;
  in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[1].mi.dwFlags = MOUSEEVENTF_MOVE;
  in[1].mi.dy = 30;  // past the bar's end, still inside the window (a release outside would be lost)
  in[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(3, in, sizeof(INPUT));
  for (int i = 0; i < 5; i++) {
    Sleep(10);
    Pump();
  }
  EXPECT_EQ(Log(), "((scroll-window v 0 90 t) (scroll-window v 0 90 t))");
  EXPECT_EQ(Run("(b (get-value))"), "10");
}

// Dehilited, a bar takes a new position without drawing it; hilited again it draws.
TEST_F(ScrollTest, ADehilitedBarMovesItsThumbWithoutRedrawing) {
  MakeView(":erase? t");
  Run("(define b (make-bar 'b v '(:position (0 . 0) :size (80 . 16))))");
  Run("(b (set-max 100))");
  Pump();
  SCROLLBARINFO before = {};
  before.cbSize = sizeof before;
  GetScrollBarInfo(Hwnd("b"), OBJID_CLIENT, &before);
  Run("(b (dehilite))");
  EXPECT_EQ(Window("b")->IsObjScrollSystem(), true);
  EXPECT_EQ(static_cast<ObjScrollSystem*>(Window("b"))->redraw, 0u);
  Run("(b (set-value 60))");
  EXPECT_EQ(Run("(b (get-value))"), "60");
  Run("(b (hilite))");
  EXPECT_EQ(static_cast<ObjScrollSystem*>(Window("b"))->redraw, 1u);
  SCROLLBARINFO after = {};
  after.cbSize = sizeof after;
  GetScrollBarInfo(Hwnd("b"), OBJID_CLIENT, &after);
  EXPECT_GT(after.xyThumbTop, before.xyThumbTop);
}

// Setting what the bar already shows draws nothing; a change is drawn with the next repaint, the
// range and the thumb then in their new place.
TEST_F(ScrollTest, ABarDrawsOnlyWhatChangesAndThatWithTheNextRepaint) {
  MakeView(":erase? t");
  Run("(define b (make-bar 'b v '(:position (0 . 0) :size (80 . 16))))");
  Run("(b (set-max 100)) (b (set-value 10))");
  Pump();
  HWND bar = Hwnd("b");
  ASSERT_FALSE(GetUpdateRect(bar, nullptr, FALSE));
  Run("(b (set-max 100)) (b (set-min 0)) (b (set-value 10))");
  EXPECT_FALSE(GetUpdateRect(bar, nullptr, FALSE));
  SCROLLBARINFO before = {};
  before.cbSize = sizeof before;
  GetScrollBarInfo(bar, OBJID_CLIENT, &before);
  Run("(b (set-value 60))");
  EXPECT_EQ(Run("(b (get-value))"), "60");
  EXPECT_TRUE(GetUpdateRect(bar, nullptr, FALSE));
  Pump();
  EXPECT_FALSE(GetUpdateRect(bar, nullptr, FALSE));
  SCROLLBARINFO after = {};
  after.cbSize = sizeof after;
  GetScrollBarInfo(bar, OBJID_CLIENT, &after);
  EXPECT_GT(after.xyThumbTop, before.xyThumbTop);
  Run("(b (set-max 200))");
  EXPECT_EQ(Run("(b (get-value))"), "60");
  EXPECT_TRUE(GetUpdateRect(bar, nullptr, FALSE));
}

// The bar's subclass procedure runs its view's handlers: a throw from them arrives after the
// Win32 call that made them run, and the bar is whole.
TEST_F(ScrollTest, AThrowFromTheBarsHandlersArrivesAfterTheCall) {
  MakeView(":erase? t");
  Run("(define b (make-bar 'b v '(:position (0 . 0) :size (80 . 16))))");
  Run("(sbar (define (size-update _w _h) (throw 'sized (list _w _h))))");
  EXPECT_EQ(Run("(catch 'sized (b (set-size '(60 . 16))) 'no-throw)"), "(16 80)");
  RECT r;
  GetClientRect(Hwnd("b"), &r);
  EXPECT_EQ(r.bottom, 60);
}

// One notch of the wheel away from the user scrolls the content back by 120.
TEST_F(ScrollTest, TheWheelAwayFromTheUserGivesMinus120) {
  MakeView(":erase? t");
  SendMessageA(Hwnd("v"), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  EXPECT_EQ(Log(), "((scroll-window v 0 -120 t))");
}

}  // namespace
