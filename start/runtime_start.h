// Starting and stopping the runtime: the one sequence that the program, its tools and the test
// fixtures share; what each does around it (pre-init, boot, its frame's title, reporting a quit)
// stays with it.
#pragma once

#include "kernel/frame.h"

// Fills the module table, lays out memory and runs the modules' init hooks, dependencies first.
// A quit (memory too small, a module that fails to start) passes to the caller; StopRuntime then
// ends what had started.
void StartRuntime();
// Runs the exit hooks of the inited modules newest first, a quit among them ending them, then
// releases memory. Answers whether a quit ended the exit hooks.
bool StopRuntime();

// The bottom frame of a run on the caller's stack: TopFrame, and the current frame, while it
// lives. Made before StartRuntime, which takes the top of the native stack from it.
class TopFrameScope {
 public:
  TopFrameScope();
  ~TopFrameScope();
  TopFrameScope(const TopFrameScope&) = delete;
  TopFrameScope& operator=(const TopFrameScope&) = delete;

 private:
  LambdaFrame frame_;
};
