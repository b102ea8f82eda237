// Start-up trace: one line per step on the standard error handle when KAVREL_TRACE is set.
#include "kernel/trace.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>

static bool TraceEnabled() {
  static const bool enabled = GetEnvironmentVariableA("KAVREL_TRACE", nullptr, 0) > 0;
  return enabled;
}

void Trace(const char* format, ...) {
  if (!TraceEnabled()) return;
  HANDLE out = GetStdHandle(STD_ERROR_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  char line[512];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(line, sizeof line - 1, format, args);
  va_end(args);
  if (n < 0) return;
  if (n > static_cast<int>(sizeof line) - 2) n = sizeof line - 2;
  line[n++] = '\n';
  DWORD written;
  WriteFile(out, line, n, &written, nullptr);
}
