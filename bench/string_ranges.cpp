// Times calls of the string primitives over a short range near the start of a long string, through
// the evaluator: milliseconds per 2,000 calls on a string of 10,000 blanks and on one of 1,000,000,
// each call over [0, 4000) or a few characters: search-buffer-subr, search-buffer-wild-card,
// search-not-ascii, buffer-get-string, substring, string-ref, string-set!, string-every and
// string-position. The empty loop's time comes first. What a call costs should not grow with the
// string's length.
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench/bench_eval.h"
#include "bench/bench_runtime.h"
#include "kernel/kstring.h"

namespace {

constexpr int kCalls = 2000;  // the figures are milliseconds per this many calls

// The milliseconds that kCalls calls of the form take, the best of three runs.
double Milliseconds(const std::string& form) {
  return 1000.0 * BestSeconds([&] { Evaluate("(repeat " + std::to_string(kCalls) + " " + form + ")"); });
}

}  // namespace

int main() {
  BenchRuntime runtime;
  Evaluate("(define short (make-string 10000))");
  Evaluate("(define long (make-string 1000000))");
  const struct {
    const char* name;
    const char* form;  // `s` stands for the string
  } cases[] = {
      {"empty loop", "nil"},
      {"search-buffer-subr [0, 4000)", "(search-buffer-subr \"x\" s 0 4000 nil nil nil)"},
      {"search-buffer-subr back", "(search-buffer-subr \"x\" s 4000 4000 t nil nil)"},
      {"search-buffer-wild-card", "(search-buffer-wild-card \"x?\" s 0 4000 nil nil)"},
      {"search-not-ascii", "(search-not-ascii s 0 4000)"},
      {"buffer-get-string 10 110", "(buffer-get-string s nil 10 110)"},
      {"substring 10 110", "(substring s 10 110)"},
      {"string-ref 5", "(string-ref s 5)"},
      {"string-set! 5", "(string-set! s 5 32)"},
      {"string-every [0, 4000)", "(string-every '(32) s 0 4000)"},
      {"string-position 32 from 5", "(string-position 32 s nil nil 5)"},
  };
  printf("milliseconds per %d calls %20s %12s\n", kCalls, "10,000 bytes", "1,000,000");
  for (const auto& c : cases) {
    std::string form = c.form;
    const size_t at = form.find(" s ");
    const std::string shortForm = at == std::string::npos ? form : form.substr(0, at) + " short " + form.substr(at + 3);
    const std::string longForm = at == std::string::npos ? form : form.substr(0, at) + " long " + form.substr(at + 3);
    printf("%-40s %12.1f %12.1f\n", c.name, Milliseconds(shortForm), Milliseconds(longForm));
  }
  return 0;
}
