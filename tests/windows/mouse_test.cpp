// The mouse through real input (SendInput) on real windows: presses, moves, drags and releases
// sent to the views under the pointer, double clicks, drag starts, a release lost outside the
// program, refused right presses, entering and leaving views, and the modifier keys.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/support/dialog_driver.h"
#include "tests/support/window_support.h"

namespace {

// The events of the views, with their points and what double-click? says during presses.
const char kMouseLibrary[] = R"(
(define note-moves nil)
(define right-answer t)
(define drag-ready nil)
(win (define (enter-mouse) (note 'enter name)))
(win (define (exit-mouse) (note 'exit name)))
(win (define (mouse-move-system _x _y) (if note-moves (note 'move name _x _y))))
(win (define (mouse-drag-system _x _y) (note 'drag name _x _y)))
(win (define (mouse-down-system _x _y) (note 'down name _x _y (double-click? nil))))
(win (define (mouse-up-system _x _y) (note 'up name _x _y (double-click? nil))))
(win (define (right-mouse-down _x _y) (note 'right-down name _x _y) right-answer))
(win (define (right-mouse-up _x _y) (note 'right-up name _x _y)))
(win (define (ready-mouse-drag? _x _y) drag-ready))
(win (define (get-draggable? _x _y) t))
(win (define (start-drag _x _y) (note 'start-drag name _x _y)))
)";

class MouseTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Run(kMouseLibrary);
    Run("(open-desktop)");
    Run("(define a (make-win 'a desktop '(:position (40 . 30) :size (150 . 200) :title \"a\" :type :document)))");
    Run("(define v (make-win 'v a '(:position (20 . 10) :size (40 . 60))))");
    Run("(a (show))");
    Run("(v (show))");
    Settle();
    MoveTo("a", 150, 120);
    Settle();
    Log();
  }
  void TearDown() override {
    Button(MOUSEEVENTF_LEFTUP);
    Button(MOUSEEVENTF_RIGHTUP);
    Settle();
    WindowTest::TearDown();
  }
  // Pumps until the input sent has been handled.
  // The pointer to a point of a window's client area.
  void MoveTo(const char* window, int x, int y) {
    POINT p = {x, y};
    ClientToScreen(Hwnd(window), &p);
    ASSERT_TRUE(SendPointerTo(Hwnd(window), x, y));
    Settle();
    POINT now;
    GetCursorPos(&now);
    ASSERT_EQ(now.x, p.x);
    ASSERT_EQ(now.y, p.y);
  }
  void Button(DWORD flags) { SendMouseButton(flags); }
  void Click(DWORD down, DWORD up) {
    Button(down);
    Button(up);
    Settle();
  }
};

// A press, moves inside and outside the pressed view and the release all go to the pressed view,
// in its coordinates; after the release the view under the pointer is entered.
TEST_F(MouseTest, APressMovesAndReleaseGoToThePressedView) {
  MoveTo("v", 5, 6);
  EXPECT_EQ(Log(), "((exit a) (enter v))");
  Run("(set! note-moves t)");
  Button(MOUSEEVENTF_LEFTDOWN);
  Settle();
  EXPECT_EQ(Run("(list (in-mouse-down?) (last-click-point) ((last-click-window) name))"), "(t (6 . 5) v)");
  MoveTo("v", 8, 9);
  MoveTo("a", 150, 120);
  Button(MOUSEEVENTF_LEFTUP);
  Settle();
  EXPECT_EQ(Log(), "((down v 5 6 ()) (move v 8 9) (move v 140 100) (up v 140 100 ()) (exit v) (enter a) (move a 150 120))");
  MoveTo("a", 151, 120);
  EXPECT_EQ(Log(), "((move a 151 120))");
  EXPECT_EQ(Run("(list (in-mouse-down?) (last-mouse-point) ((mouse-window) name) (has-mouse-moved? '(120 . 151)))"),
            "(() (120 . 151) a ())");
}

// A second quick press on a view that can double click is a double click until its release; a
// third is single again; a view that cannot double click gets single presses only.
TEST_F(MouseTest, DoubleClicksOnlyWhereAllowedAndOnlyUntilTheRelease) {
  MoveTo("v", 5, 6);
  Log();
  SendLeftClicks(3);
  Settle();
  EXPECT_EQ(Log(), "((down v 5 6 ()) (up v 5 6 ()) (down v 5 6 t) (up v 5 6 t) (down v 5 6 ()) (up v 5 6 ()))");
  EXPECT_EQ(Run("(double-click? nil)"), "()");
  Sleep(GetDoubleClickTime() + 50);
  Run("(define w (make-win 'w a '(:position (100 . 10) :size (40 . 60) :can-double-click? ())))");
  Run("(w (show))");
  MoveTo("w", 5, 6);
  Log();
  Click(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
  Click(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
  EXPECT_EQ(Log(), "((down w 5 6 ()) (up w 5 6 ()) (down w 5 6 ()) (up w 5 6 ()))");
}

// Once ready-mouse-drag? says yes the press is a drag: the view is asked get-draggable?, takes the
// mouse and gets start-drag with the press point; moves are drags until the release.
TEST_F(MouseTest, AReadyDragStartsAndMovesBecomeDrags) {
  MoveTo("v", 5, 6);
  Log();
  Button(MOUSEEVENTF_LEFTDOWN);
  Settle();
  Run("(set! drag-ready t)");
  MoveTo("v", 12, 14);
  EXPECT_EQ(Run("((v (capture-window)) name)"), "v");
  MoveTo("a", 150, 120);
  Button(MOUSEEVENTF_LEFTUP);
  Settle();
  EXPECT_EQ(Log(), "((down v 5 6 ()) (start-drag v 5 6) (drag v 12 14) (drag v 140 100) (up v 140 100 ()) (exit v) (enter a))");
  EXPECT_EQ(Run("(a (capture-window))"), "()");
}

// A press posted without the button going down is a release lost outside the program: the next
// move ends the press without mouse-up-system.
TEST_F(MouseTest, AReleaseLostOutsideEndsThePressAtTheNextMove) {
  MoveTo("v", 5, 6);
  Log();
  PostMessageA(Hwnd("v"), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6));
  Settle();
  EXPECT_EQ(Run("(in-mouse-down?)"), "t");
  MoveTo("a", 150, 120);
  EXPECT_EQ(Run("(in-mouse-down?)"), "()");
  EXPECT_EQ(Log(), "((down v 5 6 ()) (exit v) (enter a))");
}

// A right press taken by right-mouse-down is released with right-mouse-up; one refused sends no
// mouse-down-system and no release.
TEST_F(MouseTest, ARightPressRefusedSendsNothingMore) {
  MoveTo("v", 5, 6);
  Log();
  Click(MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
  EXPECT_EQ(Log(), "((right-down v 5 6) (right-up v 5 6))");
  Run("(set! right-answer nil)");
  Click(MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
  EXPECT_EQ(Log(), "((right-down v 5 6))");
  EXPECT_EQ(Run("(in-mouse-down?)"), "()");
}

// A window that appears under a still pointer is entered once the mouse is looked at again.
TEST_F(MouseTest, AWindowAppearingUnderAStillPointerIsEnteredAfterARecheck) {
  Run("(define b (make-win 'b desktop '(:position (100 . 150) :size (100 . 100) :title \"b\" :type :document)))");
  Run("(b (show))");
  Settle();
  EXPECT_NE(Run("((mouse-window) name)"), "b");
  std::string before = Run("((mouse-window) name)");
  Log();
  Run("(b (reset-mouse))");
  Settle();
  EXPECT_EQ(Log(), "((exit " + before + ") (enter b))");
}

// A recheck asked for just before an alert reaches its handlers once the alert is answered: while
// the alert is up no language handler runs, and what came meanwhile is posted again in order.
TEST_F(MouseTest, ARecheckAskedForBeforeAnAlertReachesItsHandlersAfterTheAlert) {
  Run("(define b (make-win 'b desktop '(:position (100 . 150) :size (100 . 100) :title \"b\" :type :document)))");
  Run("(b (show))");
  Settle();
  std::string before = Run("((mouse-window) name)");
  EXPECT_NE(before, "b");
  Log();
  {
    DialogDriver driver(1);
    Run("(begin (b (reset-mouse)) (debugger \"alert up\"))");
    driver.Wait();
    ASSERT_EQ(driver.Seen().size(), 1u);
  }
  EXPECT_EQ(Log(), "()");
  Settle();
  EXPECT_EQ(Log(), "((exit " + before + ") (enter b))");
}

// The modifiers as the keyboard holds them: Ctrl is the menu key, no key is the command key.
TEST_F(MouseTest, ModifierPredicatesFollowTheKeys) {
  auto key = [](WORD vk, DWORD flags) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = flags;
    SendInput(1, &in, sizeof in);
  };
  const char* query = "(list (menu-key?) (control-key?) (shift-key?) (option-key?) (cmd-key?))";
  EXPECT_EQ(Run(query), "(() () () () ())");
  key(VK_CONTROL, 0);
  Settle();
  EXPECT_EQ(Run(query), "(t t () () ())");
  key(VK_SHIFT, 0);
  Settle();
  EXPECT_EQ(Run(query), "(t t t () ())");
  key(VK_SHIFT, KEYEVENTF_KEYUP);
  key(VK_CONTROL, KEYEVENTF_KEYUP);
  Settle();
  EXPECT_EQ(Run(query), "(() () () () ())");
}

}  // namespace
