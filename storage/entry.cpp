// The program entry and the top level: start-up order, shutdown, and the values kept for other modules.
#include "storage/entry.h"

#include "kernel/exceptions.h"
#include "kernel/frame.h"
#include "kernel/memory.h"
#include "kernel/module.h"
#include "kernel/trace.h"
#include "storage/booting.h"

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

// Exit hooks of the inited modules, newest first; one that quits skips the rest.
static void ShutDownModules() {
  try {
    BroadcastExit();
  } catch (const KEr_Quit&) {
    Trace("exit hooks ended by a quit");
  }
}

void RunTopLevel() {
  LambdaFrame top;
  TopFrame = &top;
  CurrentFrame = &top;
  try {
    InitMemory();
  } catch (const KEr_Quit&) {
    Trace("memory start-up failed");
    DisposeMemory();
    TopFrame = nullptr;
    return;
  }
  Trace("memory laid out");
  try {
    BroadcastInit();
    BootAndRun();
  } catch (const KEr_Quit&) {
    Trace("quit");
    ShutDownModules();
  }
  DisposeMemory();
  Trace("memory released");
  TopFrame = nullptr;
}

int ProgramEntry(HINSTANCE instance, const char* commandLine, int show) {
  ProgramInstance = instance;
  ProgramCommandLine = commandLine ? commandLine : "";
  ProgramShowFlag = show;
  ExecutablePath = ModulePath();
  BuildModuleTable();
  Trace("start %s", ExecutablePath.c_str());
  BroadcastPreInit();
  RunTopLevel();
  Trace("end");
  return 0;
}
