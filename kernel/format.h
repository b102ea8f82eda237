// Formatted output: a control string whose tilde directives print arguments to the current output stream.
#pragma once

#include "kernel/value.h"

// Writes the control string (a string value) with its directives applied to the arguments,
// ended by END, to the current output stream, then flushes that stream. A run inside another
// leaves the outer run's state as it was.
void FormatOutput(Value control, Value* args);
// The text that (format t control args...) answers: a new string, written with the current output
// bound to a string stream for the run.
Value FormatToString(Value control, Value* args);
