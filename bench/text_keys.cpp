// Times keys in a plain text view over a 1 MB text (or as many as asked) as an application has it: the view sits in a
// document window beside a scroll bar that its key-down and line moves keep in step (set-max and
// set-value after every key). 200 typed characters in the middle of the text, then 200 line moves
// down from there; each is timed from the posting of its key message to the end of the repaint it
// causes. Prints the median and the worst of each, in milliseconds.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_runtime.h"
#include "bench/text_view_bench.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "text/plain_text.h"
#include "windows/event.h"

namespace {

// The text view `t1` and the scroll bar `sb` beside it; (keep-bar) sets the bar to the line count
// and the top line, as an application's key handlers do.
const char kLibrary[] = R"(
(define txt (new-class 'txt obj-plain-text))
(add-view-slots txt)
(txt (defslot handles-keys? :default t))
(txt (defslot editable? :default t))
(txt (define (set-dirty) ()))
(txt (define (adjust-scroll) ()))
(txt (define (refresh-stream) ()))
(txt (define (activate-focus) (text-activate-focus)))
(txt (define (deactivate-focus) (text-deactivate-focus)))
(txt (define (key-down _c) (text-key-down _c) (keep-bar)))
(define bar (new-class 'bar obj-scroll-system))
(add-view-slots bar)
(define t1 (make-object txt 't1 w '(:position (0 . 0) :size (480 . 560) :erase? t)))
(define sb (make-object bar 'sb w '(:position (0 . 560) :size (480 . 16))))
(define (keep-bar)
  (sb (set-max (t1 (get-nb-lines))))
  (sb (set-value (quotient (t1 (get-scroll-v)) 13))))
(define (system-key-down _code)
  (cond ((= _code 31) (t1 (move-line-down nil)) (keep-bar) t)
        ((= _code 30) (t1 (move-line-up nil)) (keep-bar) t)
        (t nil)))
(set-focus t1)
)";

// Runs the pump until nothing is left to do: the key handled and the window repainted.
void PumpUntilIdle() {
  for (int i = 0; i < 20; i++) {
    PollEvents();
    if (!GetQueueStatus(QS_ALLINPUT | QS_PAINT)) break;
  }
  GdiFlush();
}

// Milliseconds from posting each message to the end of its repaint.
std::vector<double> TimeKeys(HWND hwnd, UINT message, WPARAM key, int count) {
  std::vector<double> times;
  for (int i = 0; i < count; i++) {
    const double start = Now();
    PostMessageA(hwnd, message, key, 1);
    PumpUntilIdle();
    times.push_back(Now() - start);
  }
  return times;
}

void Report(const char* what, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  printf("%-40s median %8.2f ms   worst %8.2f ms\n", what, times[times.size() / 2], times.back());
  fflush(stdout);
}

}  // namespace

// The arguments, when given, set how many keys of each kind (200) and the text's megabytes (1).
int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
  const uint32_t megabytes = argc > 2 ? static_cast<uint32_t>(std::max(1, atoi(argv[2]))) : 1;
  BenchRuntime runtime;
  EvaluateAll(kDocumentWindowLibrary);
  EvaluateAll(kLibrary);
  auto* text = static_cast<ObjPlainText*>(ValueToWindow(GetSymbolValue(InternSymbol("t1"))));
  const std::string bytes = LinesOfLetters(megabytes << 20);
  text->SetText(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  text->SetCaret(text->buffer.Length() / 2);
  text->AutoScrollToSelection();
  EvaluateAll("(keep-bar)");
  PumpUntilIdle();

  printf("%u bytes, %u lines\n", text->buffer.Length(), text->lines.Count());
  fflush(stdout);
  Report("typed character", TimeKeys(text->nativeWindow.Hwnd(), WM_CHAR, 'x', count));
  Report("line move down", TimeKeys(text->nativeWindow.Hwnd(), WM_KEYDOWN, VK_DOWN, count));
  return 0;
}
