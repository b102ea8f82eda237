// Times a plain text view over a 1 MB text of lines of 20 to 120 characters: set-text, one
// keystroke in the middle of the text until the view is repainted, and scrolling to the end with
// its repaint. Milliseconds each (the keystroke averaged over 20).
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench/bench_runtime.h"
#include "kernel/eval.h"
#include "kernel/kstring.h"
#include "kernel/reader.h"
#include "kernel/send.h"
#include "kernel/string_streams.h"
#include "kernel/symbol.h"
#include "text/plain_text.h"
#include "windows/event.h"

namespace {

constexpr uint32_t kTextBytes = 1 << 20;
constexpr int kKeystrokes = 20;

// Just enough of an application for a document window holding a text view: every event the
// windows send is answered, and an error is reported instead of raising an alert.
const char kLibrary[] = R"(
(define (resolve-string _x) _x)
(define (symbolic-cursor _c) _c)
(define trap (new-class 'trap))
(trap (define (error-trap _kind _code _culprit _self _a _b) (print (list 'error _code _culprit))))
(define Error-Handler (make-instance trap))
(define (add-view-slots _class)
  (_class (defslot name :default nil))
  (_class (defslot parent :default nil))
  (_class (defslot constructor-list :default nil))
  (_class (define (show-event) ()))
  (_class (define (hide-event) ()))
  (_class (define (expose) ()))
  (_class (define (deexpose) ()))
  (_class (define (activate-focus) ()))
  (_class (define (deactivate-focus) ()))
  (_class (define (size-update _w _h) ()))
  (_class (define (position-update _x _y) ()))
  (_class (define (grow-rect-limits) nil))
  (_class (define (window-paint) ()))
  (_class (define (activate-cursor _x _y) nil))
  (_class (define (enter-mouse) nil))
  (_class (define (exit-mouse) nil))
  (_class (define (mouse-move-system _x _y) nil)))
(define win (new-class 'win obj-window))
(add-view-slots win)
(define txt (new-class 'txt obj-plain-text))
(add-view-slots txt)
(txt (define (set-dirty) ()))
(txt (define (adjust-scroll) ()))
(txt (define (refresh-stream) ()))
(define (make-object _class _name _parent _props)
  (let ((_w (make-instance _class)))
    (put! _w name _name)
    (put! _w parent _parent)
    (put! _w constructor-list (list (list :initargs _props nil)))
    (_w (link-object))
    (_w (open))
    (_w (show))
    _w))
(define desktop (make-object win 'desk nil '(:position (0 . 0) :size (0 . 0) :title "desk")))
(define w (make-object win 'w desktop '(:position (40 . 40) :size (600 . 500) :title "w" :type :document)))
(define t1 (make-object txt 't1 w '(:position (0 . 0) :size (600 . 500) :erase? t)))
)";

void EvaluateAll(const std::string& text) {
  InputStreamString stream;
  stream.FromString(NewStringCopy(text.c_str()));
  for (Value form = ReadDatum(&stream); form != kTokenEnd; form = ReadDatum(&stream)) Eval(form);
}

double Now() {
  LARGE_INTEGER frequency, counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Lines of 20 to 120 letters and blanks, from a fixed sequence.
std::string MakeText() {
  std::string text;
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  while (text.size() < kTextBytes) {
    uint32_t n = 20 + next() % 101;
    for (uint32_t i = 0; i < n; i++) text += next() % 6 ? static_cast<char>('a' + next() % 26) : ' ';
    text += '\r';
  }
  text.resize(kTextBytes);
  return text;
}

void Repaint() {
  for (int i = 0; i < 3; i++) PollEvents();
}

}  // namespace

int main() {
  BenchRuntime runtime;
  EvaluateAll(kLibrary);
  auto* text = static_cast<ObjPlainText*>(ValueToWindow(GetSymbolValue(InternSymbol("t1"))));
  Repaint();
  std::string bytes = MakeText();

  double start = Now();
  text->SetText(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  double setText = Now() - start;
  Repaint();

  text->SetCaret(text->length / 2);
  Repaint();
  start = Now();
  for (int i = 0; i < kKeystrokes; i++) {
    text->KeyDown('x');
    Repaint();
  }
  double keystroke = (Now() - start) / kKeystrokes;

  start = Now();
  text->SetCaret(text->length);
  text->AutoScrollToSelection();
  Repaint();
  double scroll = Now() - start;

  printf("%u bytes, %u lines\n", text->length, text->lineCount);
  printf("%-40s %10.2f ms\n", "set-text", setText);
  printf("%-40s %10.2f ms\n", "one keystroke mid-text, repainted", keystroke);
  printf("%-40s %10.2f ms\n", "scroll to the end, repainted", scroll);
  return 0;
}
