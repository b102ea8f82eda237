// Starting and stopping the runtime: the one sequence that the program, its tools and the test
// fixtures share.
#include "start/runtime_start.h"

#include "kernel/exceptions.h"
#include "kernel/memory.h"
#include "kernel/module.h"
#include "kernel/start_failure.h"
#include "kernel/trace.h"
#include "start/module_table.h"

void StartRuntime() {
  BuildModuleTable();
  SetStartStep("laying out the memory");
  try {
    InitMemory();
  } catch (const KEr_Quit&) {
    Trace("memory start-up failed");
    throw;
  }
  Trace("memory laid out");
  SetStartStep("starting the modules");
  BroadcastInit();
}

bool StopRuntime() {
  bool quit = false;
  try {
    BroadcastExit();
  } catch (const KEr_Quit&) {
    Trace("exit hooks ended by a quit");
    quit = true;
  }
  DisposeMemory();
  Trace("memory released");
  return quit;
}

TopFrameScope::TopFrameScope() {
  TopFrame = &frame_;
  CurrentFrame = &frame_;
}

TopFrameScope::~TopFrameScope() { TopFrame = nullptr; }
