// The message pump: which posted messages each event mask dispatches and in what order, the wait
// for a deadline, the throw of a handler delivered after its dispatch, mouse messages handed to
// the parent of a view that leaves the mouse, wait-key, the key codes, and the timer arithmetic.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "kernel/callback_guard.h"
#include "tests/support/window_support.h"
#include "windows/event.h"
#include "windows/frame_window.h"
#include "windows/key_equivalents.h"

namespace {

using PumpTest = WindowTest;

std::string dispatched;
bool recording = false;

// While recording, every message is noted and nothing else is done but a paint's validation.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!recording) return DefWindowProcA(window, message, wParam, lParam);
  if (message == WM_PAINT) ValidateRect(window, nullptr);
  char text[16];
  snprintf(text, sizeof text, "%s%x", dispatched.empty() ? "" : " ", message);
  dispatched += text;
  return 0;
}

HWND MakeRecordingWindow() {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = GuardedCallback<RecordingProc>;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "KavrelPumpTestWindow";
  RegisterClassA(&wc);
  return CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
}

// The mix in the order it is posted: a message of the application, the null message, a paint,
// a child activation, a key release, a mouse move, a timer, the runtime's WM_USER, a DDE
// terminate, a wave message, an idle notice.
const UINT kMix[] = {0x464, 0x0000, 0x000F, 0x0022, 0x0101, 0x0200, 0x0113, 0x0400, 0x03E1, 0x03BB, 0x0121};

// Each mask takes its kinds, kind by kind, and always the timer, idle and wave messages; WM_USER
// comes with activation, last; the whole mask takes the kinds first, then the rest as posted.
TEST_F(PumpTest, EachMaskDispatchesItsKindsOfAPostedMixInItsOrder) {
  struct Case {
    uint16_t mask;
    const char* dispatched;
  };
  const Case cases[] = {
      {0x0000, "113 121 3bb"},
      {0x0140, "22 f 113 121 3bb 400"},
      {0x0200, "3e1 0 f 22 113 121 3bb"},
      {0x0008, "101 113 121 3bb"},
      {0x0002, "200 113 121 3bb"},
      {0xFFFF, "22 f 200 101 113 121 3bb 464 0 400 3e1"},
  };
  HWND window = MakeRecordingWindow();
  ASSERT_NE(window, nullptr);
  Pump();
  recording = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    for (UINT message : kMix) PostMessageA(window, message, 0, 0);
    dispatched.clear();
    ProcessEvents(c.mask, 0);
    EXPECT_EQ(dispatched, c.dispatched);
    ProcessEvents(kEveryEvent, 0);
  }
  recording = false;
  DestroyWindow(window);
}

// While a key typed waits, the window's paint comes after the keys (a burst of them is drawn once);
// a key message only posted, or none, leaves the paint first.
TEST_F(PumpTest, WhileATypedKeyWaitsThePaintComesAfterTheKeys) {
  HWND window = MakeRecordingWindow();
  ASSERT_NE(window, nullptr);
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  SetFocus(window);
  Pump();
  recording = true;
  struct Case {
    bool typed, posted;
    const char* dispatched;
  };
  const Case cases[] = {{true, false, "100 102 101 f"}, {false, true, "f 102"}, {false, false, "f"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dispatched);
    InvalidateRect(window, nullptr, FALSE);
    if (c.typed) {
      INPUT in[2] = {};
      for (INPUT& i : in) {
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = 'A';
      }
      in[1].ki.dwFlags = KEYEVENTF_KEYUP;
      ASSERT_EQ(SendInput(2, in, sizeof in[0]), 2u);
    }
    if (c.posted) PostMessageA(window, WM_CHAR, 'a', 0);
    dispatched.clear();
    ProcessEvents(kEveryEvent, 0);
    EXPECT_EQ(dispatched, c.dispatched);
  }
  recording = false;
  DestroyWindow(window);
}

// A deadline in the past neither waits nor arms the frame's timer; one ahead arms it and waits
// for the next message, the timer's at the latest.
TEST_F(PumpTest, APastDeadlineArmsNoTimerAndANearOneWaitsForIt) {
  Pump();
  KillTimer(FrameWindow, 0);
  DWORD start = GetTickCount();
  ProcessEvents(0, TickCount() - 1);
  EXPECT_LT(GetTickCount() - start, 50u);
  EXPECT_FALSE(KillTimer(FrameWindow, 0));
  start = GetTickCount();
  ProcessEvents(0, TickCount() + 6);
  EXPECT_LT(GetTickCount() - start, 1000u);
  EXPECT_TRUE(KillTimer(FrameWindow, 0));
}

// A timer whose handler outlasts its period is due again each time it returns: one pass of the pump
// runs it once, and the messages behind it, where it once went on running it for ever. The handler
// stops its timer after 50 calls, so that the old pump ends too, and the test fails.
int slowTimerCalls = 0;
void SlowTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  Sleep(30);
  if (++slowTimerCalls >= 50) KillTimer(nullptr, id);
}

TEST_F(PumpTest, ATimerSlowerThanItsPeriodEndsThePass) {
  HWND window = MakeRecordingWindow();
  ASSERT_NE(window, nullptr);
  Pump();
  slowTimerCalls = 0;
  UINT_PTR timer = SetTimer(nullptr, 0, 10, GuardedCallback<SlowTimerProc>);
  ASSERT_NE(timer, 0u);
  Sleep(20);
  recording = true;
  dispatched.clear();
  PostMessageA(window, 0x464, 0, 0);
  ProcessEvents(kEveryEvent, 0);
  recording = false;
  KillTimer(nullptr, timer);
  EXPECT_EQ(slowTimerCalls, 1);
  EXPECT_EQ(dispatched, "464");
  DestroyWindow(window);
}

TEST(PumpArithmeticTest, TheWaitIntervalIsReckonedIn64BitsAndCapped) {
  struct Case {
    int32_t ticks;
    UINT milliseconds;
  };
  const Case cases[] = {{1, 16}, {3, 50}, {60, 1000}, {43000000, 716666666}, {0x7FFFFFFF, USER_TIMER_MAXIMUM}};
  for (const Case& c : cases) EXPECT_EQ(WaitInterval(c.ticks), c.milliseconds) << c.ticks;
}

TEST(PumpArithmeticTest, AWaitEndsOnTheElapsedTimeAcrossTheWrap) {
  struct Case {
    uint32_t start, now, duration;
    bool over;
  };
  const Case cases[] = {
      {100, 149, 50, false},         {100, 150, 50, true},          {0xFFFFFFF0, 0x10, 0x30, false},
      {0xFFFFFFF0, 0x20, 0x30, true}, {0xFFFFFF00, 0xFFFFFF10, 0x200, false}, {5, 5, 0, true},
  };
  for (const Case& c : cases) EXPECT_EQ(WaitOver(c.start, c.now, c.duration), c.over) << c.start << " " << c.now;
}

// The handler's throw arrives at the catch around the pump once its dispatch is over; the rest of
// the pass does not run. While one throw waits, no other handler runs: the first one arrives.
TEST_F(PumpTest, AHandlersThrowReachesTheCatchAroundThePumpAfterItsDispatch) {
  Run("(open-desktop)");
  Run("(define a (doc 'a 10 10))");
  Run("(define b (doc 'b 40 40))");
  Pump();
  Run("(win (define (close-box-select) (note 'close-box name) (throw name 'from-handler)))");
  PostMessageA(Hwnd("a"), WM_CLOSE, 0, 0);
  PostMessageA(Hwnd("b"), WM_CLOSE, 0, 0);
  EXPECT_EQ(Run("(list (catch 'a (process-events) 'returned) (take-log))"), "(from-handler ((close-box a)))");
  EXPECT_EQ(Run("(list (catch 'b (process-events) 'returned) (take-log))"), "(from-handler ((close-box b)))");

  Run("(define v1 (make-win 'v1 a '(:position (0 . 0) :size (5 . 5))))");
  Run("(define v2 (make-win 'v2 a '(:position (0 . 0) :size (5 . 5))))");
  Run("(a (show)) (v1 (show)) (v2 (show))");
  Pump();
  Log();
  Run("(win (define (deactivate) (note 'deactivate name) (throw name 'deactivated)))");
  EXPECT_EQ(Run("(list (catch 'a (catch 'v2 (catch 'v1 (a (hide)) 'hidden))) (take-log))"),
            "(deactivated ((unfocus a) (deactivate a)))");
}

// A view that leaves the mouse to its parent has its client mouse messages handed to the parent's
// window, the point moved into the parent.
TEST_F(PumpTest, MouseMessagesOfAViewThatLeavesTheMouseGoToItsParent) {
  Run("(open-desktop)");
  Run("(define a (doc 'a 10 10))");
  Run("(define v (make-win 'v a '(:position (20 . 30) :size (10 . 10))))");
  struct Case {
    const char* handles;
    bool readdressed;
  };
  for (Case c : {Case{"t", false}, Case{"()", true}}) {
    SCOPED_TRACE(c.handles);
    Run(std::string("(put! v handles-mouse? ") + c.handles + ")");
    MSG message = {Hwnd("v"), WM_MOUSEMOVE, 0, MAKELPARAM(3, 4), 0, {0, 0}};
    DispatchEvent(&message);
    EXPECT_EQ(message.hwnd, c.readdressed ? Hwnd("a") : Hwnd("v"));
    EXPECT_EQ(message.lParam, c.readdressed ? MAKELPARAM(33, 24) : MAKELPARAM(3, 4));
  }
}

// wait-key answers the first character with the time it took, a key press through its character,
// and the wait itself when nothing is typed; flush-all-events drops the key messages.
TEST_F(PumpTest, WaitKeyAnswersACharacterOrTheWait) {
  EXPECT_EQ(Run("(wait-key 0)"), "(0)");
  PostMessageA(FrameWindow, WM_CHAR, 'x', 0);
  EXPECT_EQ(Run("(cdr (wait-key 1000))"), "120");
  PostMessageA(FrameWindow, WM_KEYDOWN, 'Q', 0);
  EXPECT_EQ(Run("(cdr (wait-key 1000))"), "113");
  EXPECT_EQ(Run("(wait-key 30)"), "(30)");
  EXPECT_EQ(Run("(wait-key -5)"), "(-5)");
  PostMessageA(FrameWindow, WM_KEYDOWN, 'Q', 0);
  PostMessageA(FrameWindow, WM_CHAR, 'q', 0);
  Run("(flush-all-events)");
  MSG message;
  EXPECT_FALSE(PeekMessageA(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
}

TEST_F(PumpTest, TheEventPrimitivesCheckTheirArgumentsAndKeepTheFlag) {
  const char* refused[] = {"(process-events 'all)", "(process-events () () -1)", "(process-events () () \"soon\")",
                           "(set-event-flag 'up)"};
  for (const char* form : refused) {
    SCOPED_TRACE(form);
    Run(form);
    EXPECT_EQ(Log().rfind("((error 2 ", 0), 0u);
  }
  EXPECT_EQ(Run("(set-event-flag 0) (list (without-event (get-event-flag)) (get-event-flag))"), "(1 0)");
  EXPECT_EQ(Run("(process-updates) (process-events 0) (get-event-flag)"), "0");
}

TEST(KeyEquivalentTest, VirtualKeysHaveTheirMacCodes) {
  struct Case {
    uint8_t key;
    uint16_t code;
  };
  const Case cases[] = {
      {VK_BACK, 8},          {VK_TAB, 9},           {VK_RETURN, 13},         {VK_ESCAPE, 27},
      {VK_SPACE, 32},        {VK_PRIOR, 11},        {VK_NEXT, 12},           {VK_END, 4},
      {VK_HOME, 1},          {VK_LEFT, 28},         {VK_UP, 30},             {VK_RIGHT, 29},
      {VK_DOWN, 31},         {VK_INSERT, 5},        {VK_DELETE, 127},        {'0', '0'},
      {'Z', 'Z'},            {VK_NUMPAD7, '7'},     {VK_MULTIPLY, '*'},      {VK_DECIMAL, '.'},
      {VK_F1, 256 + 0x7A},   {VK_F5, 256 + 0x60},   {VK_F15, 256 + 0x71},    {VK_OEM_1, ';'},
      {VK_OEM_3, 0x60},      {VK_OEM_5, '\\'},      {VK_OEM_6, ']'},         {VK_SEPARATOR, 0},
      {VK_F16, 0},           {VK_SHIFT, 0},         {VK_CONTROL, 0},         {VK_MENU, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(VirtualKeyToMacKey(c.key), c.code) << int(c.key);
  MSG padEnd = {nullptr, WM_KEYDOWN, VK_END, 1 << 24, 0, {0, 0}};
  EXPECT_EQ(KeyEquivalentCode(padEnd), 4);
  MSG release = {nullptr, WM_KEYUP, VK_RETURN, 0, 0, {0, 0}};
  EXPECT_EQ(KeyEquivalentCode(release), 0);
}

}  // namespace
