// The callback adapter and its parking slot: what leaves a callback waits for the end of the Win32
// call that ran it, one exception at a time, and keeps its values alive meanwhile.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>

#include "kernel/callback_guard.h"
#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/exceptions.h"
#include "kernel/frame.h"
#include "kernel/kstring.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/kernel_fixture.h"

namespace {

using CallbackGuardTest = KernelTest;

// What the test window's procedure throws for WM_USER; nothing when empty.
std::function<void()> throwFromProcedure;
bool procedureEnded = false;

LRESULT ThrowingProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_USER) {
    if (throwFromProcedure) throwFromProcedure();
    procedureEnded = true;
    return 0;
  }
  return DefWindowProcA(window, message, w, l);
}

HWND ThrowingWindow() {
  static ATOM atom = 0;
  if (!atom) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = GuardedCallback<ThrowingProc>;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KavrelThrowingWindow";
    atom = RegisterClassA(&wc);
  }
  return CreateWindowA("KavrelThrowingWindow", "", 0, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleA(nullptr),
                       nullptr);
}

// Sends WM_USER with the procedure throwing what `thrower` throws, outside CallWin32: it stays parked.
void ParkFromProcedure(HWND window, std::function<void()> thrower) {
  throwFromProcedure = std::move(thrower);
  SendMessageA(window, WM_USER, 0, 0);
  throwFromProcedure = nullptr;
}

// What f throws, as a word: "quit", "printing", or the text of a language throw's value.
std::string Outcome(const std::function<void()>& f) {
  try {
    f();
  } catch (const KEr_Quit&) {
    return "quit";
  } catch (const KEr_Printing&) {
    return "printing";
  } catch (const KEr_Thrower& thrown) {
    return StringText(string(thrown.value));
  }
  return "nothing";
}

std::string Delivered() { return Outcome(DeliverParkedThrow); }

// A test's top level with a catch for a tag, and the throwing window.
struct Scene {
  explicit Scene(const char* tagName = "outer") : tag(InternSymbol(tagName)), frame(tag) { frame.MakeCurrent(); }
  ~Scene() { DestroyWindow(window); }
  TopLevelScope top;
  Value tag;
  CatchFrame frame;
  HWND window = ThrowingWindow();
};

TEST_F(CallbackGuardTest, WhatLeavesACallbackIsThrownOnceTheWin32CallReturns) {
  Scene scene;
  Value tag = scene.tag;
  HWND window = scene.window;
  struct Case {
    const char* expected;
    std::function<void()> thrower;
  };
  const Case cases[] = {
      {"quit", [] { throw KEr_Quit(); }},
      {"printing", [] { throw KEr_Printing(); }},
      {"thrown", [&] { Throw(tag, NewStringCopy("thrown")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    procedureEnded = false;
    bool afterCall = false;
    throwFromProcedure = c.thrower;
    EXPECT_EQ(Outcome([&] {
                CallWin32([&] { return SendMessageA(window, WM_USER, 0, 0); });
                afterCall = true;
              }),
              c.expected);
    throwFromProcedure = nullptr;
    EXPECT_FALSE(procedureEnded);
    EXPECT_FALSE(afterCall);
    EXPECT_FALSE(ThrowPending());
  }
}

// While something is parked no handler runs; a later exception does not replace it, except a quit.
TEST_F(CallbackGuardTest, TheFirstParkedExceptionStaysUnlessAQuitComes) {
  Scene scene;
  Value tag = scene.tag;
  HWND window = scene.window;
  EvalText("(define (handler) (set! handled t))");
  EvalText("(define handled nil)");
  auto throwing = [&](const char* text) { return [=] { Throw(tag, NewStringCopy(text)); }; };
  ParkFromProcedure(window, throwing("first"));
  EXPECT_EQ(Send(ROOT_CLASS, InternSymbol("handler"), END), NO_VALUE);
  EXPECT_EQ(GetSymbolValue(InternSymbol("handled")), NIL);
  ParkFromProcedure(window, throwing("second"));
  EXPECT_EQ(Delivered(), "first");
  ParkFromProcedure(window, throwing("first"));
  ParkFromProcedure(window, [] { throw KEr_Quit(); });
  ParkFromProcedure(window, throwing("second"));
  EXPECT_EQ(Delivered(), "quit");
}

__attribute__((noinline)) void ParkAFreshString(HWND window, Value tag) {
  ParkFromProcedure(window, [=] { Throw(tag, NewStringCopy("held by the slot alone")); });
}

TEST_F(CallbackGuardTest, AParkedThrowKeepsItsValueAcrossCollections) {
  Scene scene;
  Value tag = scene.tag;
  HWND window = scene.window;
  ParkAFreshString(window, tag);
  ScrubStack();
  CollectGarbage(true);
  NewStringCopy("made after the collection, where a freed block lay");
  CollectGarbage(true);
  EXPECT_EQ(Delivered(), "held by the slot alone");
}

// A throw delivered after its catch has gone is kernel error 17, which throws to toplevel.
TEST_F(CallbackGuardTest, AThrowWhoseCatchIsGoneByDeliveryIsError17) {
  Scene scene("toplevel");
  HWND window = scene.window;
  Value gone = InternSymbol("gone");
  {
    CatchFrame frame(gone);
    frame.MakeCurrent();
    ParkFromProcedure(window, [=] { Throw(gone, NIL); });
  }
  DialogDriver driver(IDOK);
  Value caught = ThrowOf(DeliverParkedThrow).tag;
  driver.Wait();
  EXPECT_EQ(caught, InternSymbol("toplevel"));
  EXPECT_EQ(LastError.code, kErrNoCatch);
  EXPECT_EQ(LastError.culprit, gone);
}

}  // namespace
