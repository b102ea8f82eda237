// The program entry and the top level: start-up order, shutdown, and the values kept for other modules.
#include "start/entry.h"

#include "kernel/exceptions.h"
#include "kernel/module.h"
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

// Windows may end the process as soon as the frame has answered the end of the session: every exit
// hook runs inside that answer, and the process ends with them, as an orderly shutdown does.
[[noreturn]] static void EndWithTheSession() {
  Trace("quit: the session ends");
  StopRuntime();
  Trace("end");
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
  StopRuntime();
}

int ProgramEntry(HINSTANCE instance, const char* commandLine) {
  ProgramInstance = instance;
  ProgramCommandLine = commandLine ? commandLine : "";
  ExecutablePath = ModulePath();
  BuildModuleTable();
  Trace("start %s", ExecutablePath.c_str());
  BroadcastPreInit();
  SetSessionEnd(EndWithTheSession);
  RunTopLevel();
  Trace("end");
  return 0;
}
