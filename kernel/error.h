// Numbered errors, language throws, catch and quit.
//
// Errors are raised with `RaiseError`: a throw to `toplevel`, or a quit when nothing catches it. The
// kernel errors' numbers are named in kernel/error_codes.h.
// `KEr_Quit` ends the program in order; `KEr_Thrower` is a language throw. C++ exceptions carry these
// alone, and never cross Win32 frames: the i686 build cannot unwind through them (kernel/callback_guard.h).
#pragma once

#include <cstdint>

#include "kernel/value.h"

constexpr int32_t kKernelErrorKind = 1010;
constexpr int32_t kDatabaseErrorKind = 1011;


// The error being signalled, kept for the error hooks.
struct ErrorRecord {
  int32_t kind;
  int32_t code;
  Value culprit;
};
extern ErrorRecord LastError;
// The message of the error being signalled: "Error: kind-code, culprit, self, nil, nil".
extern char ErrorMessage[1024];

// Each broadcasts the error hook, reports the error to Error-Handler or the error alert, then
// throws to toplevel, or quits when nothing catches toplevel. None returns.
[[noreturn]] void SignalError(int32_t kind, int32_t code, Value culprit);
[[noreturn]] void RaiseError(int32_t code, Value culprit);
[[noreturn]] void RaiseDatabaseError(int32_t code, Value culprit);

// Kernel error 17 when no frame catches the tag; else a KEr_Thrower.
[[noreturn]] void Throw(Value tag, Value value);
[[noreturn]] void ThrowCancel();
// A throw to toplevel when a frame catches it, else the end of the program: while it starts, one
// that `cause` ended (kernel/start_failure.h).
[[noreturn]] void ThrowToToplevel(const char* cause);
// Alert 5500 with the message (and 6100 for its details); its Quit button throws KEr_Quit, which
// while the program starts ends its start for the message. While the session ends, the message
// goes to the program's log instead (kernel/session_end.h).
void ShowErrorAlert(const char* message);
// The error alert for a kernel error met before the kernel block holds any value (at the memory
// start-up): the culprit is given as its text, and no object is current.
void ShowErrorAlertBeforeValues(int32_t code, const char* culprit);

// An event handler starts with no error being printed or handled; the signaller's state, the
// last error included, is back as it was when the handler ends, however it ends.
class ErrorStateScope {
 public:
  ErrorStateScope();
  ~ErrorStateScope();
  ErrorStateScope(const ErrorStateScope&) = delete;
  ErrorStateScope& operator=(const ErrorStateScope&) = delete;

 private:
  bool printing_;
  bool handling_;
  ErrorRecord last_;
};
