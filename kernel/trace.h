// Start-up trace: one line per step on the standard error handle when KAVREL_TRACE is set.
#pragma once

void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
