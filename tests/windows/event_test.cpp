// SendEvent: what a handler finds and what it leaves behind for the code it interrupted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/callback_guard.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/exceptions.h"
#include "kernel/frame.h"
#include "kernel/module.h"
#include "kernel/restore.h"
#include "kernel/stream.h"
#include "kernel/symbol.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/kernel_fixture.h"
#include "windows/event.h"

namespace {

using EventTest = KernelTest;

struct TextSink : CppObject {
  bool IsOutputStream() const override { return true; }
  void WriteChar(uint8_t byte) override { text += static_cast<char>(byte); }
  std::string text;
};

// Sends the event as a window procedure would, from inside a primitive.
Value PrimSendEvent(Value selector) { return SendEvent(ROOT_CLASS, selector, END); }

class TestPrimitives : public Module {
 public:
  TestPrimitives() : Module("Test/Events") {}
  void Register() { DefinePrimitive1("t-send-event", PrimSendEvent); }
};

// The handler interrupts a binding of the output to another stream, inside an error being
// handled, with the event flag raised: its output goes to the default stream, its own error is
// reported as any other, and all of it is as it was once it returns.
TEST_F(EventTest, AHandlerLeavesTheOutputTheErrorStateAndTheEventFlagAsItFoundThem) {
  TopLevelScope top;
  CatchFrame toplevel(Sym("toplevel"));
  toplevel.MakeCurrent();
  EvalText("(define (handler) (prin \"from the handler\") (set-event-flag 7) (car 5))");
  TextSink defaultSink, interrupted;
  Restore<CppObject*> defaultStream(DefaultOutputStream, &defaultSink);
  OutputBinding binding;
  binding.FromStream(&interrupted);
  EventLockCount = 3;
  LastError = ErrorRecord{kKernelErrorKind, kErrDivisionByZero, NIL};
  DialogDriver driver(IDOK);
  EXPECT_EQ(SendEvent(ROOT_CLASS, Sym("handler"), END), NO_VALUE);
  driver.Wait();
  EXPECT_EQ(driver.Seen().size(), 1u);
  EXPECT_EQ(defaultSink.text, "from the handler");
  EXPECT_EQ(interrupted.text, "");
  EXPECT_EQ(CurrentOutputStream, &interrupted);
  EXPECT_EQ(EventLockCount, 3);
  EXPECT_EQ(LastError.code, kErrDivisionByZero);
  EXPECT_TRUE(ThrowPending());
  EXPECT_EQ(ThrowOf(DeliverParkedThrow).tag, Sym("toplevel"));
  EventLockCount = 1;
}

// The culprit's printer runs a handler that fails: the handler's error is reported with its own
// message, not taken for an error inside the printing of the first one.
TEST_F(EventTest, AHandlerRunWhileAnErrorIsPrintedReportsItsOwnError) {
  TopLevelScope top;
  CatchFrame toplevel(Sym("toplevel"));
  toplevel.MakeCurrent();
  TestPrimitives primitives;
  primitives.Register();
  EvalText("(define loud (new-class 'loud))");
  EvalText("(loud (define (print-self) (t-send-event 'inner) \"#<loud>\"))");
  EvalText("(define (inner) (car 5))");
  std::vector<std::string> messages;
  DialogDriver driver(IDOK);
  driver.onDialog = [&](HWND) { messages.push_back(ErrorMessage); };
  Value caught = ThrowOf([] { EvalText("(car (make-instance loud))"); }).tag;
  driver.Wait();
  EXPECT_EQ(caught, Sym("toplevel"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Error: 1010-2, 5, ", 0), 0u) << messages[0];
  EXPECT_EQ(GetTag(LastError.culprit), TAG_INSTANCE);  // the first error's record is back
}

}  // namespace
