// A start that ends before the application runs: its report in the program's log, its alert and
// the exit status it leaves.
#include "kernel/start_failure.h"

#include "kernel/alert.h"
#include "kernel/session_end.h"
#include "kernel/trace.h"

namespace {
constexpr int16_t kOneMessageAlert = 6100;  // "^0", with OK and Quit: both end the program here

struct StartState {
  bool open = false;
  bool failed = false;
  const char* step = nullptr;
};
// Starts closed, so a report made before OpenStart or after CloseStart does nothing.
StartState start;

// With step "loading units" and cause "disk full" this gives "The program could not start while
// loading units: disk full"; before any step is set the "while" part is left out.
std::string ReportText(const std::string& cause) {
  return std::string("The program could not start") + (start.step ? std::string(" while ") + start.step : "") +
         ": " + cause;
}
}  // namespace

void OpenStart() { start = StartState{true, false, nullptr}; }

// Leaves failed as it is, so StartFailed still answers for a start that has ended.
void CloseStart() { start.open = false; }

// Keeps the pointer, not a copy: the text must live until the last report, as a literal does.
void SetStartStep(const char* step) { start.step = step; }

void ReportStartFailure(const std::string& cause) {
  if (!start.open || start.failed) return;
  start.failed = true;
  const std::string text = ReportText(cause);
  Trace("start failed: %s", text.c_str());
  AppendToProgramLog(text);
}

void ShowStartFailure(const std::string& cause) {
  if (!start.open || start.failed) return;
  // Sets failed, so the test above has to come before it.
  ReportStartFailure(cause);
  ParamText(ReportText(cause).c_str(), "", "", "");
  Alert(kOneMessageAlert);
}

bool StartFailed() { return start.failed; }

std::string SystemErrorText(DWORD code) {
  if (code == 0) return "no system error given";
  char text[512] = "";
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) length--;
  return "system error " + std::to_string(code) + (length ? ": " + std::string(text, length) : "");
}
