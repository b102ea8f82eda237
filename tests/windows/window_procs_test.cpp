// The window procedures on real windows: size limits, the close box, caption clicks, keeping a
// window on the desktop, moves and sizes reported, and keys typed through SendInput, offered to
// system-key-down and turned into key-down.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/window_support.h"
#include "windows/frame_window.h"

namespace {

class WindowProcsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Run("(open-desktop)");
    Run("(define limits nil)");
    Run("(define answer nil)");
    Run("(win (define (grow-rect-limits) limits))");
    Run("(define a (doc 'a 40 30))");
    Run("(a (show))");
    Pump();
    Log();
  }
};

// grow-rect-limits bounds the client area: the frame's width and height are added to it.
TEST_F(WindowProcsTest, GrowRectLimitsBoundTheClientAreaAndNilLeavesWindowsLimits) {
  RECT window, client;
  GetWindowRect(Hwnd("a"), &window);
  GetClientRect(Hwnd("a"), &client);
  LONG dw = (window.right - window.left) - client.right, dh = (window.bottom - window.top) - client.bottom;
  MINMAXINFO info = {};
  info.ptMaxTrackSize = POINT{5000, 4000};
  SendMessageA(Hwnd("a"), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMaxTrackSize.x, 5000);
  EXPECT_EQ(info.ptMaxTrackSize.y, 4000);
  Run("(set! limits '(100 80 640 480))");
  SendMessageA(Hwnd("a"), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 100 + dw);
  EXPECT_EQ(info.ptMinTrackSize.y, 80 + dh);
  EXPECT_EQ(info.ptMaxTrackSize.x, 640 + dw);
  EXPECT_EQ(info.ptMaxTrackSize.y, 480 + dh);
  // The desktop's limits are the frame's minimum.
  Run("(set! limits '(300 200 0 0))");
  GetWindowRect(FrameWindow, &window);
  GetClientRect(FrameWindow, &client);
  SendMessageA(FrameWindow, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 300 + (window.right - window.left) - client.right);
  EXPECT_EQ(info.ptMinTrackSize.y, 200 + (window.bottom - window.top) - client.bottom);
  EXPECT_EQ(Log(), "()");
}

// The close box only tells the application; the window stays.
TEST_F(WindowProcsTest, WmCloseSendsCloseBoxSelectOnly) {
  EXPECT_EQ(SendMessageA(Hwnd("a"), WM_CLOSE, 0, 0), 1);
  EXPECT_TRUE(IsWindow(Hwnd("a")));
  EXPECT_EQ(Log(), "((close-box a))");
}

// A right press on a caption comes with a point on the screen: the application receives it in
// the window's coordinates, and its answer takes the press (no system menu drops).
TEST_F(WindowProcsTest, ACaptionClickReachesTheWindowInItsOwnCoordinates) {
  RECT frame;
  GetWindowRect(Hwnd("a"), &frame);
  POINT press = {frame.left + 15, frame.top + 4};
  POINT expected = press;
  ScreenToClient(Hwnd("a"), &expected);
  Run("(set! answer t)");
  Run("(win (define (right-mouse-reposition _x _y) (note 'right-mouse-reposition _x _y) answer))");
  EXPECT_EQ(SendMessageA(Hwnd("a"), WM_NCRBUTTONDOWN, HTCAPTION, MAKELPARAM(press.x, press.y)), 0);
  EXPECT_EQ(Log(), "((right-mouse-reposition " + std::to_string(expected.x) + " " + std::to_string(expected.y) + "))");
  EXPECT_LT(expected.y, 0);
}

// A window that keeps to the desktop keeps its caption between the workspace's top and bottom.
TEST_F(WindowProcsTest, AWindowKeptOnTheDesktopKeepsItsCaptionInTheWorkspace) {
  Run("(define keep-on-desktop? t)");
  Run("(win (define (get-workspace) '(0 60 600 300)))");
  Run("(define k (doc 'k 100 100))");
  HWND k = Hwnd("k");
  RECT frame;
  GetWindowRect(k, &frame);
  LONG caption = ClientRectIn(k, nullptr).top - frame.top;
  for (int y : {500, -200}) {
    SCOPED_TRACE(y);
    SetWindowPos(k, nullptr, 100, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    LONG clientTop = ClientRectIn(k, Hwnd("desktop")).top;
    EXPECT_EQ(clientTop, y > 0 ? 300 : 60 + caption);
  }
}

// Native moves and sizes tell the window its old position and size; its parent rect follows.
TEST_F(WindowProcsTest, MovesAndSizesReportTheOldPlaceAndSize) {
  Run("(define v (make-win 'v a '(:position (10 . 20) :size (30 . 40))))");
  Run("(set! note-geometry t)");
  MoveWindow(Hwnd("v"), 25, 35, 50, 20, FALSE);
  EXPECT_EQ(Log(), "((position-update v 20 10) (size-update v 40 30))");
  EXPECT_EQ(RectText(Window("v")->rects.ParentRect()), "25 35 75 55");
  EXPECT_EQ(RectText(Window("v")->rect), "0 0 50 20");
}

// A size change, whoever makes it, is followed by window-size-update with the new size, once: also
// when the size-update handler already ran it (as applications did to follow their size) or sized
// the window again; a size-update without a change of size is not followed.
TEST_F(WindowProcsTest, ASizeChangeIsFollowedOnceByWindowSizeUpdate) {
  Run("(define v (make-win 'v a '(:position (10 . 20) :size (30 . 40))))");
  Run("(define window-window-size-update (obj-window window-size-update))");
  Run("(win (define (window-size-update _w _h) (note 'window-size-update name _w _h) (window-window-size-update _w _h)))");
  Run("(define in-size-update nil)");
  Run("(win (define (size-update _w _h) (note 'size-update name _w _h) (let ((_f in-size-update)) (if _f (_f)))))");
  struct Case {
    const char* inSizeUpdate;  // what the size-update handler does besides noting
    std::function<void()> resize;
    const char* log;
  };
  const Case cases[] = {
      {"()", [&] { MoveWindow(Hwnd("v"), 20, 10, 50, 20, FALSE); },
       "((size-update v 40 30) (window-size-update v 50 20))"},
      {"()", [&] { Run("(v (set-size '(60 . 70)))"); }, "((size-update v 50 20) (window-size-update v 70 60))"},
      {"()", [&] { SendMessageA(Hwnd("v"), WM_SIZE, SIZE_RESTORED, MAKELPARAM(70, 60)); }, "((size-update v 70 60))"},
      {"(lambda () (window-size-update (get-size-x) (get-size-y)))", [&] { Run("(v (set-size '(10 . 80)))"); },
       "((size-update v 70 60) (window-size-update v 80 10))"},
      {"(lambda () (set! in-size-update ()) (set-size '(25 . 35)))", [&] { Run("(v (set-size '(15 . 45)))"); },
       "((size-update v 80 10) (size-update v 80 10) (window-size-update v 35 25))"},
      {"()", [&] { Run("(a (set-size '(90 . 110)))"); }, "((size-update a 100 150) (window-size-update a 110 90))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    Run(std::string("(set! in-size-update ") + c.inSizeUpdate + ")");
    Log();
    c.resize();
    EXPECT_EQ(Log(), c.log);
  }
  // The size set from inside size-update is the one the parent rect keeps.
  EXPECT_EQ(RectText(Window("v")->rects.ParentRect()), "20 10 55 35");
}

// Keys typed for real: letters and digits without Ctrl or Alt become characters at once; other
// keys, and any key with Ctrl, go to system-key-down first, which may take them; no character
// below 32 reaches key-down.
TEST_F(WindowProcsTest, KeysGoToSystemKeyDownOrBecomeCharactersOfTheFocusView) {
  Run("(define v (make-win 'v a '(:position (0 . 0) :size (50 . 50))))");
  Run("(v (show))");
  Run("(win (define (key-down _c) (note 'key-down name _c)))");
  Run("(define taken nil)");
  Run("(define (system-key-down _code) (note 'system-key-down _code) taken)");
  SetForegroundWindow(FrameWindow);
  Run("(set-focus v)");
  Pump();
  Log();
  struct Key {
    WORD key;
    bool extended;
  };
  struct Case {
    std::vector<Key> keys;  // pressed in order, released in reverse
    const char* taken;
    const char* log;
  };
  const Case cases[] = {
      {{{'K', false}}, "t", "((key-down v 107))"},
      {{{VK_CONTROL, false}, {'K', false}}, "()", "((system-key-down 75))"},
      {{{VK_CONTROL, false}, {'K', false}}, "t", "((system-key-down 75))"},
      {{{VK_RETURN, false}}, "()", "((system-key-down 13))"},
      {{{VK_RETURN, true}}, "()", "((system-key-down 3))"},
      {{{VK_F1, false}}, "()", "((system-key-down 378))"},
      {{{VK_SPACE, false}}, "()", "((system-key-down 32) (key-down v 32))"},
      {{{VK_SPACE, false}}, "t", "((system-key-down 32))"},
      {{{'7', false}}, "t", "((key-down v 55))"},
  };
  for (const Case& c : cases) {
    std::vector<INPUT> inputs;
    for (const Key& k : c.keys) {
      INPUT in = {};
      in.type = INPUT_KEYBOARD;
      in.ki.wVk = k.key;
      in.ki.dwFlags = k.extended ? KEYEVENTF_EXTENDEDKEY : 0;
      inputs.push_back(in);
    }
    for (size_t i = c.keys.size(); i-- > 0;) {
      INPUT in = inputs[i];
      in.ki.dwFlags |= KEYEVENTF_KEYUP;
      inputs.push_back(in);
    }
    Run(std::string("(set! taken ") + c.taken + ")");
    SCOPED_TRACE(c.log);
    ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size());
    for (int i = 0; i < 5; i++) {
      Sleep(10);
      Pump();
    }
    EXPECT_EQ(Log(), c.log);
  }
}

}  // namespace
