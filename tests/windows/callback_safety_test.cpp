// Language handlers behind Win32 callbacks: a throw reaches the catch around the code that ran
// the Win32 call, collections and finalisers stay sound while handlers run, windows keep their
// objects alive, and a failing handler gives one alert. Test-only windows stand in for the
// window classes.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "kernel/callback_guard.h"
#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/exceptions.h"
#include "kernel/frame.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/pin_table.h"
#include "kernel/restore.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/test_window.h"
#include "tests/support/text_support.h"
#include "windows/event.h"

namespace {

Value Sym(const char* name) { return InternSymbol(name); }
Value Global(const char* name) { return GetSymbolValue(Sym(name)); }

// A primitive that moves a test window: the window procedure runs inside SetWindowPos.
bool movePrimitiveReturned = false;
Value PrimMoveWindow(Value object, Value x, Value y) {
  HWND window = TestWindowOf(object)->window;
  CallWin32([&] {
    return SetWindowPos(window, nullptr, ValueToLong(x), ValueToLong(y), 0, 0,
                        SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  });
  movePrimitiveReturned = true;
  return T;
}

class TestPrimitives : public Module {
 public:
  TestPrimitives() : Module("Test/Windows") {}
  void Register() { DefinePrimitive3("t-move-window", PrimMoveWindow); }
};

class CallbackSafetyTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    cls = TestWindowClass();
    pinnedClass.Set(cls);
    TestWindowPeer::destroyed = 0;
    EventLockCount = 0;
  }
  void TearDown() override {
    TestWindowHook = nullptr;
    pinnedClass.Set(NIL);
    KernelTest::TearDown();
  }
  // The fixture lies where the collector does not look: the pin keeps the class in place.
  Value cls = NIL;
  ValuePin pinnedClass;
};

// The error alert's modal loop dispatches a timer whose native handler allocates and throws, with
// every block moving at each collection. The throw ends the alert and reaches the catch around
// the code that raised the error: in the language, or around the pump that ran the handler.
TEST_F(CallbackSafetyTest, AThrowFromATimerInsideTheErrorAlertReachesTheCatchAroundTheError) {
  struct Case {
    const char* poke;
    bool caughtInLanguage;
  };
  const Case cases[] = {
      {"(test-window (define (poke) (set! poked (catch 'from-timer (car 5)))))", true},
      {"(test-window (define (poke) (car 5) (set! poked 'after-the-error)))", false},
  };
  TopLevelScope top;
  Restore<bool> torture(Collector.torture, true);
  EvalText("(test-window (define (tick) (set! ticked t)))");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.poke);
    EvalText("(define poked nil)");
    EvalText("(define ticked nil)");
    EvalText(c.poke);
    volatile Value object = OpenTestWindow(cls, nullptr, "alert");
    HWND window = TestWindowOf(object)->window;
    TestWindowHook = [&](TestWindowPeer*, UINT message) {
      if (message != WM_TIMER) return;
      KillTimer(window, 1);
      EXPECT_EQ(SendEvent(object, Sym("tick"), END), NO_VALUE);
      Value kept = NewStringCopy("kept across the handler");
      for (int i = 0; i < 50; i++) Cons(MakeFixnum(i), NIL);
      EXPECT_STREQ(StringText(kept), "kept across the handler");
      Throw(Sym("from-timer"), kept);
    };
    uint32_t refused = Collector.refused;
    DialogDriver driver({DialogDriver::kLeaveOpen});
    driver.onDialog = [&](HWND) { SetTimer(window, 1, 10, nullptr); };
    PostMessageA(window, WM_USER, 0, 0);
    CatchFrame frame(Sym("from-timer"));
    frame.MakeCurrent();
    Value caught = ThrowOf(PollEvents).value;
    driver.Wait();
    TestWindowHook = nullptr;
    if (c.caughtInLanguage) {
      EXPECT_EQ(caught, NIL);
      EXPECT_EQ(PrintedText(Global("poked")), "kept across the handler");
    } else {
      EXPECT_EQ(PrintedText(caught), "kept across the handler");
      EXPECT_EQ(Global("poked"), NIL);
    }
    EXPECT_EQ(driver.Seen().size(), 1u);
    EXPECT_EQ(std::string(ErrorMessage).rfind("Error: 1010-2, 5, #<test-window>, ", 0), 0u) << ErrorMessage;
    EXPECT_EQ(Global("ticked"), NIL);  // no language handler ran while the alert was up
    EXPECT_EQ(Collector.refused, refused);
    EXPECT_EQ(EventLockCount, 0);
    EXPECT_FALSE(ThrowPending());
  }
}

// The catch around the primitive receives the handler's throw before the primitive goes on; a
// quit from the handler likewise ends the primitive, instead of crossing the window procedure.
TEST_F(CallbackSafetyTest, AThrowFromAMoveHandlerReachesTheCatchAroundThePrimitiveThatMoved) {
  TopLevelScope top;
  TestPrimitives primitives;
  primitives.Register();
  volatile Value parent = OpenTestWindow(cls, nullptr, "parent");
  volatile Value child = OpenTestWindow(cls, TestWindowOf(parent)->window, "child", 1);
  SetSymbolValue(Sym("w"), child);
  EvalText("(test-window (define (moved _x _y) (throw 'moved (list _x _y))))");
  movePrimitiveReturned = false;
  EXPECT_EQ(PrintedText(EvalText("(catch 'moved (t-move-window w 30 40) 'returned)")), "(30 40)");
  EXPECT_FALSE(movePrimitiveReturned);
  EvalText("(test-window (define (moved _x _y) (quit)))");
  EXPECT_THROW(EvalText("(t-move-window w 50 60)"), KEr_Quit);
  EXPECT_FALSE(movePrimitiveReturned);
  EXPECT_FALSE(ThrowPending());
}

__attribute__((noinline)) void OpenChildren(Value cls, HWND parent, int count) {
  for (int id = 1; id <= count; id++) OpenTestWindow(cls, parent, "child", id);
}

// Each child's destruction sends its parent an event, whose handler would allocate, and whose
// native side allocates and collects again: the finalisers run once each, outside the collection,
// with the language kept out.
TEST_F(CallbackSafetyTest, WindowPeersTheCollectorDestroysSendEventsAndAreDestroyedOnce) {
  TopLevelScope top;
  EvalText("(define gone nil)");
  EvalText("(test-window (define (child-destroyed _id) (set! gone (cons _id gone))))");
  volatile Value parent = OpenTestWindow(cls, nullptr, "parent");
  HWND parentWindow = TestWindowOf(parent)->window;
  OpenChildren(cls, parentWindow, 5);
  int notified = 0;
  TestWindowHook = [&](TestWindowPeer*, UINT message) {
    if (message != WM_PARENTNOTIFY) return;
    notified++;
    for (int i = 0; i < 100; i++) Cons(NIL, NIL);
    CollectGarbage(true);
  };
  ScrubStack();
  uint32_t collections = Collector.collections;
  {
    Restore<bool> torture(Collector.torture, true);
    CollectGarbage(true);
  }
  EXPECT_EQ(TestWindowPeer::destroyed, 5);
  EXPECT_EQ(notified, 5);
  EXPECT_GT(Collector.collections, collections + 5);
  EXPECT_EQ(Global("gone"), NIL);
  EXPECT_EQ(GetWindow(parentWindow, GW_CHILD), nullptr);
  CollectGarbage(true);
  EXPECT_EQ(TestWindowPeer::destroyed, 5);
}

__attribute__((noinline)) HWND OpenShownWindow(Value cls) {
  HWND window = TestWindowOf(OpenTestWindow(cls, nullptr, "shown"))->window;
  ShowWindow(window, SW_SHOWNOACTIVATE);
  return window;
}

// Only the window holds its object; the object lives as long as the window, and answers events.
TEST_F(CallbackSafetyTest, AVisibleWindowWithNoOtherReferenceSurvivesCollections) {
  TopLevelScope top;
  EvalText("(define poked nil)");
  EvalText("(test-window (define (poke) (set! poked 'alive)))");
  HWND window = OpenShownWindow(cls);
  ScrubStack();
  CollectGarbage(true);
  CollectGarbage(true);
  EXPECT_EQ(TestWindowPeer::destroyed, 0);
  CallWin32([&] { return SendMessageA(window, WM_USER, 0, 0); });
  EXPECT_EQ(Global("poked"), Sym("alive"));
  CallWin32([&] { return DestroyWindow(window); });
  ScrubStack();
  CollectGarbage(true);
  EXPECT_EQ(TestWindowPeer::destroyed, 1);
}

// The alert's modal loop paints the window again while the first failure is reported; that
// paint runs no handler, so the failure gives one alert, not alerts nested without end.
TEST_F(CallbackSafetyTest, AFailingPaintHandlerGivesOneAlert) {
  TopLevelScope top;
  EvalText("(test-window (define (paint) (car 5)))");
  volatile Value object = OpenTestWindow(cls, nullptr, "paint");
  HWND window = TestWindowOf(object)->window;
  CatchFrame frame(Sym("toplevel"));
  frame.MakeCurrent();
  DialogDriver driver(IDOK);
  // Wine may paint a window as it shows it: the failure then comes out of ShowWindow.
  Value caught = ThrowOf([&] {
    CallWin32([&] { return ShowWindow(window, SW_SHOWNOACTIVATE); });
    InvalidateRect(window, nullptr, FALSE);
    PollEvents();
  }).tag;
  driver.Wait();
  EXPECT_EQ(caught, Sym("toplevel"));
  EXPECT_EQ(driver.Seen().size(), 1u);
}

// Creating a window runs its procedure before Win32 has copied the title; with every block
// moving at each collection, only a native copy of the title arrives whole.
TEST_F(CallbackSafetyTest, ATitleReachesItsWindowWhileCallbacksMoveEveryBlock) {
  TopLevelScope top;
  Restore<bool> torture(Collector.torture, true);
  volatile Value object = OpenTestWindow(cls, nullptr, "a title in a block that moves");
  char title[64] = {};
  GetWindowTextA(TestWindowOf(object)->window, title, sizeof title);
  EXPECT_STREQ(title, "a title in a block that moves");
}

}  // namespace
