// Evaluation and timing for the native benchmarks that measure the language's primitives.
#pragma once

#include <windows.h>

#include <string>

#include "kernel/eval.h"
#include "kernel/kstring.h"
#include "kernel/reader.h"
#include "kernel/string_streams.h"

// The text read as one form and evaluated.
inline Value Evaluate(const std::string& text) {
  InputStreamString stream;
  stream.FromString(NewStringCopy(text.c_str()));
  return Eval(ReadDatum(&stream));
}

// The seconds one run of the work takes.
template <typename Work>
double SecondsOf(Work work) {
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  work();
  QueryPerformanceCounter(&end);
  return static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The best of three runs' seconds; a run slower than oneRunIsEnough seconds is the only one.
template <typename Work>
double BestSeconds(Work work, double oneRunIsEnough = 1e9) {
  double best = 0;
  for (int run = 0; run < 3; run++) {
    const double elapsed = SecondsOf(work);
    if (run == 0 || elapsed < best) best = elapsed;
    if (elapsed > oneRunIsEnough) break;
  }
  return best;
}
