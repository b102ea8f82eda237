// The program entry and the top level: start-up order, shutdown, and the values kept for other modules.
#include "start/entry.h"

#include "kernel/exceptions.h"
#include "kernel/module.h"
#include "kernel/start_failure.h"
#include "kernel/trace.h"
#include "start/booting.h"
#include "start/module_table.h"
#include "start/runtime_start.h"
#include "windows/frame_window.h"

constexpr DWORD kLongestPath = 32768;  // the system's limit for a path

// The full path of the executable; a buffer that the path fills may have cut it, so it grows.
static std::string ModulePath() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (n < path.size() || path.size() >= kLongestPath) {
      path.resize(n < path.size() ? n : 0);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

constexpr DWORD kSessionEndWait = 5000;  // ms: as long as Windows waits for one answer (Wine's wineboot)

// Windows ends the process once each of its top-level windows has answered WM_ENDSESSION: the
// frame has, the others answer here (the window procedures only pass messages on once the runtime
// stopped), and the process waits to be ended, ending itself after kSessionEndWait. A process that
// ended itself at once left its answers on their way: Wine's wineboot counted them among the next
// program's, and ended that program in the middle of its exit hooks, its changes unwritten.
static void AnswerUntilEnded() {
  const DWORD start = GetTickCount();
  for (DWORD waited = 0; waited < kSessionEndWait; waited = GetTickCount() - start) {
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);  // runs the sent messages only
    MsgWaitForMultipleObjects(0, nullptr, FALSE, kSessionEndWait - waited, QS_SENDMESSAGE);
  }
}

// Windows may end the process as soon as the frame has answered the end of the session: every exit
// hook runs inside that answer, as in an orderly shutdown, and only then does the frame answer.
[[noreturn]] static void EndWithTheSession() {
  Trace("quit: the session ends");
  StopRuntime();
  Trace("end");
  ReplyMessage(0);
  AnswerUntilEnded();
  ExitProcess(0);
}

void RunTopLevel() {
  TopFrameScope top;
  try {
    StartRuntime();
    BootAndRun();
  } catch (const KEr_Quit&) {
    Trace("quit");
  }
  CloseStart();  // what the exit hooks meet is no failure of the start
  StopRuntime();
}

int ProgramEntry(HINSTANCE instance, const char* commandLine) {
  ProgramInstance = instance;
  ProgramCommandLine = commandLine ? commandLine : "";
  ExecutablePath = ModulePath();
  BuildModuleTable();
  Trace("start %s", ExecutablePath.c_str());
  OpenStart();
  SetStartStep("opening the application's resources");
  BroadcastPreInit();
  SetSessionEnd(EndWithTheSession);
  RunTopLevel();
  Trace("end");
  return StartFailed() ? kStartFailedStatus : 0;
}
