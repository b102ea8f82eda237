// The runtime a native benchmark runs in: the kernel's memory and every module started, as the
// program has them, and shut down again at scope end.
#pragma once

#include <windows.h>

#include <cstdio>

#include "start/runtime_start.h"
#include "storage/settings.h"
#include "windows/event.h"

class BenchRuntime {
 public:
  BenchRuntime() {
    // A frame title of this process's own: no other runtime on the display takes it for itself.
    snprintf(PrefSettings.title, sizeof PrefSettings.title, "Kavrel bench %lu", GetCurrentProcessId());
    StartRuntime();
    EventLockCount = 1;
  }
  ~BenchRuntime() { StopRuntime(); }
  BenchRuntime(const BenchRuntime&) = delete;
  BenchRuntime& operator=(const BenchRuntime&) = delete;

 private:
  TopFrameScope top_;
};
