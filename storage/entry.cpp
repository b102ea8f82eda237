// The program entry and the top level: start-up order, shutdown, and the values kept for other modules.
#include "storage/entry.h"

#include "kernel/exceptions.h"
#include "kernel/frame.h"
#include "kernel/memory.h"
#include "kernel/module.h"
#include "kernel/trace.h"
#include "storage/booting.h"

HINSTANCE ProgramInstance = nullptr;
const char* ProgramCommandLine = "";
int ProgramShowFlag = 0;
char ExecutablePath[256];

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
  DWORD n = GetModuleFileNameA(nullptr, ExecutablePath, sizeof ExecutablePath);
  if (n >= sizeof ExecutablePath) ExecutablePath[sizeof ExecutablePath - 1] = 0;
  BuildModuleTable();
  Trace("start %s", ExecutablePath);
  BroadcastPreInit();
  RunTopLevel();
  Trace("end");
  return 0;
}
