// Runs Kavrel source files: reads each form, evaluates it, and writes its value on standard output,
// one per line; alerts are answered with their default button and their texts written out. The
// exit code is 1 when an error reached the top level, 2 when a file could not be read, 3 when the
// runtime quit before the first file was read (an error while its modules started). With
// KAVREL_STATS set, the start-up time (module start-up to the first form evaluated), each file's
// time (reading and evaluating its forms), elapsed and in the thread's CPU time (user and system,
// counted by the system in steps of 10 to 16 ms), the collector's pauses and the cells it moved are
// written to standard error at the end.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/callback_guard.h"
#include "kernel/collector.h"
#include "kernel/cpp_object.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/exceptions.h"
#include "kernel/frame.h"
#include "kernel/kstring.h"
#include "kernel/memory_growth.h"
#include "kernel/printer.h"
#include "kernel/reader.h"
#include "kernel/stream.h"
#include "kernel/string_streams.h"
#include "kernel/symbol.h"
#include "start/runtime_start.h"
#include "storage/settings.h"
#include "windows/event.h"

namespace {

constexpr UINT kAlertPollMilliseconds = 50;
constexpr int kDetailsButton = 3;  // the error alert's Details button

// Standard output as a stream; the language's newline (carriage return) becomes a line feed.
class StandardOutput : public CppObject {
 public:
  bool IsOutputStream() const override { return true; }
  bool EndOfStream() override { return true; }
  void WriteChar(uint8_t byte) override { fputc(byte == '\r' ? '\n' : byte, stdout); }
  // Each form's output leaves the process at once: a pipe's buffer would die with a crash.
  void FlushStream() override { fflush(stdout); }
};

BOOL AnswerDialog(HWND window, LPARAM) {
  char className[16];
  if (!IsWindowVisible(window) || !GetClassNameA(window, className, sizeof className) ||
      strcmp(className, "#32770") != 0)
    return TRUE;
  std::string texts;
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char text[1024];
    GetClassNameA(child, className, sizeof className);
    if (_stricmp(className, "Static") == 0 && GetWindowTextA(child, text, sizeof text) > 0) {
      if (!texts.empty()) texts += " | ";
      texts += text;
    }
  }
  // The error alert's message is shown by its Details dialog: ask for it and write that one.
  HWND details = GetDlgItem(window, kDetailsButton);
  if (details && (!GetClassNameA(details, className, sizeof className) || _stricmp(className, "Button") != 0))
    details = nullptr;
  if (!details) {
    printf("alert: %s\n", texts.c_str());
    fflush(stdout);
  }
  PostMessageA(window, WM_COMMAND, MAKEWPARAM(details ? kDetailsButton : IDOK, BN_CLICKED), 0);
  return TRUE;
}

// A thread timer, dispatched by the modal loop of every alert, answers it with OK.
void PollForAlerts(HWND, UINT, UINT_PTR, DWORD) {
  EnumThreadWindows(GetCurrentThreadId(), GuardedCallback<AnswerDialog>, 0);
}

bool ReadFile(const char* path, std::string* text) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text->append(buffer, n);
  fclose(f);
  return true;
}

bool errorEscaped = false;

LARGE_INTEGER programStart;
double startupMilliseconds = -1;
std::vector<double> fileMilliseconds;
std::vector<double> fileCpuMilliseconds;

// The thread's CPU time so far, user and system, in milliseconds.
double ThreadCpuMilliseconds() {
  FILETIME created, exited, system, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &system, &user)) return 0;
  auto hundredNanoseconds = [](const FILETIME& t) {
    return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  };
  return (hundredNanoseconds(system) + hundredNanoseconds(user)) / 10000.0;
}

double Milliseconds(int64_t ticks) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(ticks) / static_cast<double>(frequency.QuadPart);
}

// The clocks are read in functions of their own and kept in globals: the collector scans the frames
// below TopFrame, where a count of ticks would read as a Value now and then and keep what it seemed
// to name for as long as the frame lasts.
[[gnu::noinline]] void NoteStartup() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  startupMilliseconds = Milliseconds(now.QuadPart - programStart.QuadPart);
}

LARGE_INTEGER fileStart;
double fileCpuStart;

[[gnu::noinline]] void StartFileClock() {
  fileCpuStart = ThreadCpuMilliseconds();
  QueryPerformanceCounter(&fileStart);
}

[[gnu::noinline]] void StopFileClock() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  fileMilliseconds.push_back(Milliseconds(now.QuadPart - fileStart.QuadPart));
  fileCpuMilliseconds.push_back(ThreadCpuMilliseconds() - fileCpuStart);
}

void WriteStatistics() {
  if (GetEnvironmentVariableA("KAVREL_STATS", nullptr, 0) == 0) return;
  const CollectionPauses& p = Collector.pauses;
  uint32_t n = Collector.collections;
  fprintf(stderr, "start-up %.3f ms\ncollections %u longest %.3f ms average %.3f ms\ncells moved %u\n",
          startupMilliseconds, n, Milliseconds(p.longest), n ? Milliseconds(p.total) / n : 0.0, Collector.cellsMoved);
  for (size_t i = 0; i < fileMilliseconds.size(); i++) fprintf(stderr, "file %u %.3f ms\n", unsigned(i + 1), fileMilliseconds[i]);
  for (size_t i = 0; i < fileCpuMilliseconds.size(); i++)
    fprintf(stderr, "cpu %u %.3f ms\n", unsigned(i + 1), fileCpuMilliseconds[i]);
}

// The next top-level form. An error while it is read (a bad character name, nesting too deep, no
// memory left) leaves the stream after the end of that form, where reading goes on: the rest of
// the form is never read as forms of its own.
Value ReadForm(InputStreamString& stream) {
  uint32_t start = stream.GetStreamPos();
  try {
    return ReadDatum(&stream);
  } catch (const KEr_Thrower&) {
    stream.SetStreamPos(start);
    SkipDatum(&stream);
    throw;
  }
}

// Every form is evaluated under a catch for toplevel, so an error ends only its own form. What
// reads as no form is passed over; a close or a dot read as a form is kernel error 25, as in a
// program unit.
void RunSource(const std::string& source) {
  Value toplevel = InternSymbol("toplevel");
  InputStreamString stream;
  stream.FromString(NewStringCopy(source.c_str()));
  for (;;) {
    ClearStackAfterDeepCalls();
    CatchFrame frame(toplevel);
    frame.MakeCurrent();
    try {
      CollectBetweenForms();
      Value datum = ReadForm(stream);
      if (datum == kTokenEnd) return;
      if (datum == kTokenNothing) continue;
      if (IsReaderToken(datum)) RaiseError(kErrEndOfInput, NIL);
      if (startupMilliseconds < 0) NoteStartup();
      Value value = Eval(datum);
      if (value != NO_VALUE) {
        PrintValue(value);
        WriteOutputChar('\r');
      }
      CurrentOutputStream->FlushStream();
    } catch (const KEr_Thrower&) {
      // Only toplevel gets here: a throw that nothing catches is an error, which throws to toplevel.
      errorEscaped = true;
      // The frames the error abandoned left their words below this loop; the collector's scan,
      // which takes any word for a value, would keep alive what they name (the half-read or
      // half-built data of a form that ran out of memory), and the next form would run out too.
      ClearStackBelow();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: kvrun file.kv ...\n");
    return 2;
  }
  QueryPerformanceCounter(&programStart);
  _setmode(_fileno(stdout), _O_BINARY);  // lines end in a line feed alone, with no filter behind
  SetTimer(nullptr, 0, kAlertPollMilliseconds, GuardedCallback<PollForAlerts>);
  // No pre-init: its one task, opening the program's attached resources, has nothing to open here.
  // The resource manager starts with no open file and the built-in settings stay.
  // Runs at once share the display: each frame has a title of its own, so none takes another's
  // frame for a first instance of itself.
  snprintf(PrefSettings.title, sizeof PrefSettings.title, "kvrun %lu", GetCurrentProcessId());
  TopFrameScope top;
  StandardOutput out;
  int status = 0;
  bool startedFiles = false;
  bool quit = false;
  try {
    StartRuntime();
    CurrentOutputStream = DefaultOutputStream = &out;
    // As in the main loop, no polling; KAVREL_POLL_EVENTS set polls as an application may ask.
    EventLockCount = GetEnvironmentVariableA("KAVREL_POLL_EVENTS", nullptr, 0) > 0 ? 0 : 1;
    startedFiles = true;
    for (int i = 1; i < argc; i++) {
      std::string source;
      if (!ReadFile(argv[i], &source)) {
        fprintf(stderr, "kvrun: cannot read %s\n", argv[i]);
        status = 2;
        continue;
      }
      StartFileClock();
      RunSource(source);
      StopFileClock();
    }
  } catch (const KEr_Quit&) {
    quit = true;
    printf("quit\n");
    if (!startedFiles) {
      fprintf(stderr, "kvrun: the runtime quit while starting; no file was evaluated\n");
      status = 3;
    }
  }
  CurrentOutputStream = DefaultOutputStream = nullptr;
  // A quit from an exit hook after the files ran is reported as one from the files.
  if (StopRuntime() && !quit) printf("quit\n");
  fflush(stdout);
  WriteStatistics();
  return status ? status : errorEscaped ? 1 : 0;
}
