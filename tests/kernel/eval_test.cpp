// The evaluator from native code: primitives of every arity, event polling, events sent to language
// functions with their throws parked across the Win32 dispatch.
#include <gtest/gtest.h>

#include <windows.h>

#include <thread>
#include <vector>

#include "kernel/callback_guard.h"
#include "kernel/error.h"
#include "kernel/eval.h"
#include "kernel/exceptions.h"
#include "kernel/frame.h"
#include "kernel/list.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/symbol.h"
#include "tests/support/kernel_fixture.h"
#include "windows/event.h"

namespace {

using EvalTest = KernelTest;

// What the last test primitive received, in order; the rest array's words up to END included.
std::vector<Value> received;

Value Record(std::initializer_list<Value> values) {
  received.assign(values);
  return T;
}
Value RecordRest(std::initializer_list<Value> fixed, const Value* rest) {
  received.assign(fixed);
  for (; *rest != END; rest++) received.push_back(*rest);
  received.push_back(END);
  return T;
}

Value P0() { return Record({}); }
Value P2(Value a, Value b) { return Record({a, b}); }
Value P9(Value a, Value b, Value c, Value d, Value e, Value f, Value g, Value h, Value i) {
  return Record({a, b, c, d, e, f, g, h, i});
}
Value R0(Value* rest) { return RecordRest({}, rest); }
Value R1(Value a, Value* rest) { return RecordRest({a}, rest); }
Value R2(Value a, Value b, Value* rest) { return RecordRest({a, b}, rest); }

class Primitives : public Module {
 public:
  Primitives() : Module("Test/Primitives") {}
  void Register() {
    DefinePrimitive0("t-p0", P0);
    DefinePrimitive2("t-p2", P2);
    DefinePrimitive9("t-p9", P9);
    DefinePrimitiveRest("t-r0", R0);
    DefinePrimitive1Rest("t-r1", R1);
    DefinePrimitive2Rest("t-r2", R2);
  }
};

TEST_F(EvalTest, PrimitivesOfEveryArityTakeTheirArgumentsAsTheRulesSay) {
  Primitives primitives;
  primitives.Register();
  Value a = Sym("a"), b = Sym("b"), c = Sym("c");
  struct Case {
    const char* form;
    std::vector<Value> expected;
  } cases[] = {
      {"(t-p0 'a)", {}},
      {"(t-p2 'a)", {a, NIL}},
      {"(t-p2 'a 'b (error-if-evaluated))", {a, b}},
      {"(t-p9 'a 'b)", {a, b, NIL, NIL, NIL, NIL, NIL, NIL, NIL}},
      {"(t-r0)", {END}},
      {"(t-r0 'a 'b)", {a, b, END}},
      {"(t-r1)", {NIL, END}},
      {"(t-r2 'a 'b 'c)", {a, b, c, END}},
      {"(apply t-r1 'a '(b c))", {a, b, c, END}},
      {"(apply t-p2 '(a))", {a, NIL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    received.clear();
    EXPECT_EQ(EvalText(c.form), T);
    EXPECT_EQ(received, c.expected);
  }
}

// Every poll of the message queue runs the idle hooks once: a module of the test counts them.
class PollCounter : public Module {
 public:
  PollCounter() : Module("Test/PollCounter") {}
  void Idle() override { polls++; }
  int polls = 0;
};

TEST_F(EvalTest, CallsPollAtMostEveryHundredMillisecondsAndOnlyWhenTheFlagAllows) {
  static PollCounter counter;
  ModuleTable.modules[ModuleTable.count++] = &counter;
  counter.Init();
  EvalText("(define (noop) nil)");
  Value call = ReadForm("(noop)");
  for (int32_t flag : {1, 0}) {
    SCOPED_TRACE(flag);
    EventLockCount = flag;
    counter.polls = 0;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 450) Eval(call);
    // Calls come by the hundred thousand in 450 ms; one poll each 100 ms makes four or five.
    if (flag == 1) EXPECT_EQ(counter.polls, 0);
    else {
      EXPECT_GE(counter.polls, 1);
      EXPECT_LE(counter.polls, 5);
    }
  }
  EventLockCount = 1;
  ModuleTable.count--;
}

TEST_F(EvalTest, QuitPostedDuringALongComputationEndsIt) {
  EventLockCount = 0;
  PostQuitMessage(0);
  EXPECT_THROW(EvalText("(while t)"), KEr_Quit);
  EventLockCount = 1;
}

// Each program runs some seconds unless the quit ends it, which its count of rounds shows however
// late the machine runs either thread; afterwards every frame is left, the stacks and the current
// object are as before, and the evaluator goes on.
TEST_F(EvalTest, QuitPostedDuringALongLoopOrADeepRecursionEndsItInOrder) {
  EvalText("(define (spin _n) (let ((_i 0)) (while (< _i _n) (set! _i (+ _i 1)))))");
  EvalText("(define (deep _n) (if (= _n 0) 0 (+ 1 (deep (- _n 1)))))");
  struct Case {
    const char* program;
    int rounds;
  };
  for (const Case& c : {Case{"(repeat 100 (begin (spin 8000000) (set! rounds (+ rounds 1))))", 100},
                        Case{"(repeat 100000 (begin (deep 3000) (set! rounds (+ rounds 1))))", 100000}}) {
    SCOPED_TRACE(c.program);
    EvalText("(define rounds 0)");
    TopLevelScope top;
    DynamicFrame* frameBefore = CurrentFrame;
    uint32_t* stackBefore = LispStackTop;
    Value form = ReadForm(c.program);
    EventLockCount = 0;
    // Another thread posts WM_QUIT to this one a little later, as a closing session does.
    DWORD evaluating = GetCurrentThreadId();
    std::thread poster([evaluating] {
      Sleep(100);
      PostThreadMessageA(evaluating, WM_QUIT, 0, 0);
    });
    EXPECT_THROW(Eval(form), KEr_Quit);
    poster.join();
    EventLockCount = 1;
    EXPECT_LT(ValueToLong(Eval(ReadForm("rounds"))), c.rounds);
    EXPECT_EQ(CurrentFrame, frameBefore);
    EXPECT_EQ(LispStackTop, stackBefore);
    EXPECT_EQ(CurrentSelf, ROOT_CLASS);
    EXPECT_EQ(Eval(ReadForm("(deep 10)")), MakeFixnum(10));
  }
}

// The window procedure sends an event whose handler throws; the throw waits until the dispatch
// has returned, then reaches the catch around the pump.
LRESULT SendingProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_USER + 1) {
    SendEvent(ROOT_CLASS, InternSymbol("throwing-handler"), END);
    return 0;
  }
  return DefWindowProcA(window, message, w, l);
}

TEST_F(EvalTest, AThrowLeavingAnEventHandlerIsParkedAndThrownAfterTheDispatch) {
  EvalText("(define (throwing-handler) (throw 'outer 'from-handler))");
  WNDCLASSA wc = {};
  wc.lpfnWndProc = GuardedCallback<SendingProc>;
  wc.lpszClassName = "KavrelSendingTest";
  wc.hInstance = GetModuleHandleA(nullptr);
  RegisterClassA(&wc);
  HWND window = CreateWindowA("KavrelSendingTest", "", 0, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
  PostMessageA(window, WM_USER + 1, 0, 0);
  TopLevelScope top;
  Value tag = Sym("outer");
  CatchFrame frame(tag);
  frame.MakeCurrent();
  EXPECT_EQ(ThrowOf(PollEvents).value, Sym("from-handler"));
  DestroyWindow(window);
}

}  // namespace
