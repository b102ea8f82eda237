// Errors, throw, catch and quit: the error signaller and the forms and primitives of non-local exits.
#include "kernel/error.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/alert.h"
#include "kernel/collector.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/event_flag.h"
#include "kernel/exceptions.h"
#include "kernel/format.h"
#include "kernel/frame.h"
#include "kernel/kstring.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/restore.h"
#include "kernel/send.h"
#include "kernel/shared_symbols.h"
#include "kernel/start_failure.h"
#include "kernel/symbol.h"

ErrorRecord LastError = {0, 0, NIL};
char ErrorMessage[1024];

Value ToplevelSymbol = NIL, CancelSymbol = NIL;

namespace {

constexpr int16_t kAlertError = 5500;
constexpr int16_t kAlertErrorDetails = 6100;
constexpr int16_t kQuitButton = 2;
constexpr int16_t kDetailsButton = 3;
constexpr size_t kCulpritTextLimit = 799;

Value errorTrapSymbol = NIL;
Value errorHandlerSymbol = NIL;
bool errorPrinting = false;
bool handlingError = false;  // set while error-trap runs

bool IsObject(Value v) {
  return (GetTag(v) == TAG_INSTANCE || GetTag(v) == TAG_CLASS) && v != ROOT_CLASS;
}

void WriteErrorMessage(int32_t kind, int32_t code, const char* culprit, const char* self, const char* nil) {
  snprintf(ErrorMessage, sizeof ErrorMessage, "Error: %ld-%ld, %s, %s, %s, %s", static_cast<long>(kind),
           static_cast<long>(code), culprit, self, nil, nil);
}

// The texts of culprit and self; an error while they are printed gives "Unprintable error". The
// flag is cleared however the printing ends, also by a language throw out of a printer.
void FormatErrorMessage(int32_t kind, int32_t code, Value culprit) {
  Restore<bool> printing(errorPrinting, true);
  try {
    std::string culpritText = StringText(string(culprit));
    if (culpritText.size() > kCulpritTextLimit) culpritText.resize(kCulpritTextLimit);
    std::string selfText = StringText(string(CurrentSelf));
    std::string nilText = StringText(string(NIL));
    WriteErrorMessage(kind, code, culpritText.c_str(), selfText.c_str(), nilText.c_str());
  } catch (const KEr_Printing&) {
    snprintf(ErrorMessage, sizeof ErrorMessage, "Unprintable error");
  }
}

}  // namespace

// While the session ends, or once its end closed the alert, the message goes to the program's log
// and the error goes on as after OK.
void ShowErrorAlert(const char* message) {
  ParamText(message, "", "", "");
  int16_t answer = Alert(kAlertError, message);
  if (answer == kDetailsButton) answer = Alert(kAlertErrorDetails, message);
  if (answer == kQuitButton) {
    ReportStartFailure(message);
    throw KEr_Quit();
  }
}

void ShowErrorAlertBeforeValues(int32_t code, const char* culprit) {
  WriteErrorMessage(kKernelErrorKind, code, culprit, "nil", "nil");
  ShowErrorAlert(ErrorMessage);
}

void SignalError(int32_t kind, int32_t code, Value culprit) {
  BroadcastError();
  if (GetTag(culprit) == TAG_ADDRESS || culprit == END) culprit = NIL;
  if (errorPrinting) throw KEr_Printing();
  LastError = ErrorRecord{kind, code, culprit};
  FormatErrorMessage(kind, code, culprit);
  Value handler = errorHandlerSymbol == NIL ? NIL : GetSymbolValue(errorHandlerSymbol);
  // A symbol stands for its value, as for any receiver of Send.
  if (GetTag(handler) == TAG_SYMBOL && IsSymbolBound(handler)) handler = GetSymbolValue(handler);
  // An error raised by the handler itself, or a handler that is no object, goes to the alert:
  // otherwise a failing error-trap would signal without end.
  if (!IsObject(handler) || handlingError) {
    ShowErrorAlert(ErrorMessage);
  } else {
    Restore<bool> handling(handlingError, true);
    Send(handler, errorTrapSymbol, LongToValue(kind), LongToValue(code), culprit, CurrentSelf, NIL, NIL, END);
  }
  ThrowToToplevel(ErrorMessage);
}

ErrorStateScope::ErrorStateScope() : printing_(errorPrinting), handling_(handlingError), last_(LastError) {
  errorPrinting = false;
  handlingError = false;
}

ErrorStateScope::~ErrorStateScope() {
  errorPrinting = printing_;
  handlingError = handling_;
  LastError = last_;
}

void RaiseError(int32_t code, Value culprit) { SignalError(kKernelErrorKind, code, culprit); }

void RaiseDatabaseError(int32_t code, Value culprit) { SignalError(kDatabaseErrorKind, code, culprit); }

namespace {
KEr_Thrower* throwsInFlight = nullptr;  // the newest live throw, which links to the older ones
}  // namespace

void KEr_Thrower::Enlist() {
  next_ = throwsInFlight;
  if (next_) next_->previous_ = this;
  throwsInFlight = this;
}

KEr_Thrower::~KEr_Thrower() {
  if (previous_) previous_->next_ = next_;
  else throwsInFlight = next_;
  if (next_) next_->previous_ = previous_;
}

void MarkThrowsInFlight() {
  for (const KEr_Thrower* t = throwsInFlight; t; t = t->next_) {
    MarkValue(t->tag);
    MarkValue(t->value);
  }
}

void Throw(Value tag, Value value) {
  if (!IsTagCaught(tag)) RaiseError(kErrNoCatch, tag);
  throw KEr_Thrower{tag, value};
}

void ThrowCancel() { Throw(CancelSymbol, NIL); }

void ThrowToToplevel(const char* cause) {
  Value toplevel = InternSymbol("toplevel");
  if (!IsTagCaught(toplevel)) {
    ReportStartFailure(cause);
    throw KEr_Quit();
  }
  throw KEr_Thrower{toplevel, NIL};
}

// --- primitives ---

static Value PrimCatch(Value forms) {
  CatchFrame frame(NIL);
  frame.tag = Eval(Car(forms));
  int32_t savedLock = EventLockCount;
  frame.MakeCurrent();
  try {
    return EvalBody(Cdr(forms));
  } catch (const KEr_Thrower& thrown) {
    if (thrown.tag != frame.tag) throw;
    EventLockCount = savedLock;
    return thrown.value;
  }
}

// The cleanup runs on every way out; a cleanup that throws replaces the pending exit.
static Value PrimUnwindProtect(Value forms) {
  UnwindProtectFrame frame;
  frame.MakeCurrent();
  Value result;
  try {
    result = Eval(Car(forms));
  } catch (...) {
    EvalForms(Cdr(forms));
    throw;
  }
  EvalForms(Cdr(forms));
  return result;
}

static Value PrimCatched(Value tag) { return Bool(IsTagCaught(tag)); }

static Value PrimThrow(Value tag, Value value) { Throw(tag, value); }

static Value PrimToplevel() { Throw(ToplevelSymbol, NIL); }

static Value PrimQuit() { throw KEr_Quit(); }

static Value PrimError(Value control, Value* args) { RaiseError(kErrProgram, FormatToString(control, args)); }

static Value PrimDebugger(Value value) {
  ShowErrorAlert(StringText(string(value)));
  return value;
}

// --- module ---

namespace {
class ErrorModule : public Module {
 public:
  ErrorModule() : Module("Kernel/Error") {}
  void Init() override {
    Module::Init();
    errorHandlerSymbol = InternSymbolValue("Error-Handler", NIL);
    ToplevelSymbol = InternSymbol("toplevel");
    CancelSymbol = InternSymbol("cancel");
    errorTrapSymbol = InternSymbol("error-trap");
    DefineSpecialForm("catch", PrimCatch);
    DefineSpecialForm("unwind-protect", PrimUnwindProtect);
    DefinePrimitive1("catched?", PrimCatched);
    DefinePrimitive2("throw", PrimThrow);
    DefinePrimitive0("toplevel", PrimToplevel);
    DefinePrimitive0("quit", PrimQuit);
    DefinePrimitive0("do-quit", PrimQuit);
    DefinePrimitive1Rest("error", PrimError);
    DefinePrimitive1("debugger", PrimDebugger);
  }
  void MarkRoots() override {
    MarkValue(LastError.culprit);
    MarkThrowsInFlight();
  }
};
ErrorModule module;
}  // namespace
Module& KernelErrorModule = module;
