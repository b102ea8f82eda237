// The main thread: recorded by the memory start-up, checked where native code enters the language.
#include "kernel/main_thread.h"

#include <windows.h>

#include <cstdio>

constexpr UINT kWrongThreadExitCode = 3;

static DWORD mainThreadId = 0;

void SetMainThread() { mainThreadId = GetCurrentThreadId(); }

bool IsMainThread() { return GetCurrentThreadId() == mainThreadId; }

// No exception and no dialog: the thread that got here may be one that nothing catches on.
void CheckMainThread() {
  if (IsMainThread()) return;
  fputs("Language code called from a thread other than the main thread\n", stderr);
  fflush(stderr);
  TerminateProcess(GetCurrentProcess(), kWrongThreadExitCode);
}
