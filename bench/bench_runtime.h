// The runtime a native benchmark runs in: the kernel's memory and every module started, as the
// program has them, and shut down again at scope end.
#pragma once

#include <windows.h>

#include <cstdio>

#include "kernel/frame.h"
#include "kernel/memory.h"
#include "kernel/module.h"
#include "storage/settings.h"
#include "windows/event.h"

class BenchRuntime {
 public:
  BenchRuntime() {
    BuildModuleTable();
    // A frame title of this process's own: no other runtime on the display takes it for itself.
    snprintf(PrefSettings.title, sizeof PrefSettings.title, "Kavrel bench %lu", GetCurrentProcessId());
    TopFrame = &top_;
    CurrentFrame = &top_;
    InitMemory();
    BroadcastInit();
    EventLockCount = 1;
  }
  ~BenchRuntime() {
    BroadcastExit();
    DisposeMemory();
  }
  BenchRuntime(const BenchRuntime&) = delete;
  BenchRuntime& operator=(const BenchRuntime&) = delete;

 private:
  LambdaFrame top_;
};
