// Times a plain text view over a 1 MB text of lines of 20 to 120 characters: set-text, one
// keystroke in the middle of the text until the view is repainted, and scrolling to the end with
// its repaint. Milliseconds each (the keystroke averaged over 20).
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench/bench_runtime.h"
#include "bench/text_view_bench.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "text/plain_text.h"
#include "windows/event.h"

namespace {

constexpr uint32_t kTextBytes = 1 << 20;
constexpr int kKeystrokes = 20;

// The text view `t1` in the document window.
const char kLibrary[] = R"(
(define txt (new-class 'txt obj-plain-text))
(add-view-slots txt)
(txt (define (set-dirty) ()))
(txt (define (adjust-scroll) ()))
(txt (define (refresh-stream) ()))
(define t1 (make-object txt 't1 w '(:position (0 . 0) :size (600 . 500) :erase? t)))
)";

}  // namespace

int main() {
  BenchRuntime runtime;
  EvaluateAll(kDocumentWindowLibrary);
  EvaluateAll(kLibrary);
  auto* text = static_cast<ObjPlainText*>(ValueToWindow(GetSymbolValue(InternSymbol("t1"))));
  Repaint();
  std::string bytes = LinesOfLetters(kTextBytes);

  double start = Now();
  text->SetText(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  double setText = Now() - start;
  Repaint();

  double keystroke = KeystrokeMilliseconds(text, kKeystrokes);

  start = Now();
  text->SetCaret(text->buffer.Length());
  text->AutoScrollToSelection();
  Repaint();
  double scroll = Now() - start;

  printf("%u bytes, %u lines\n", text->buffer.Length(), text->lines.Count());
  printf("%-40s %10.2f ms\n", "set-text", setText);
  printf("%-40s %10.2f ms\n", "one keystroke mid-text, repainted", keystroke);
  printf("%-40s %10.2f ms\n", "scroll to the end, repainted", scroll);
  return 0;
}
