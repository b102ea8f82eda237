// Times a styled text view over a 1 MB text of 10,000 paragraphs with tabs and a style change about
// every 50 characters (set with the line updates off): the full layout, one keystroke in the middle
// of the text until the view is repainted, and the size of the style table. Milliseconds each (the
// keystroke averaged over 20); then the style resource of the whole text written (get-style-res) and
// applied to a second view holding the same characters (set-style-res), with the resource's size.
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench/bench_runtime.h"
#include "bench/text_view_bench.h"
#include "kernel/list.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "text/styled_text.h"
#include "windows/event.h"

namespace {

constexpr uint32_t kTextBytes = 1 << 20;
constexpr uint32_t kParagraphs = 10000;
constexpr int kKeystrokes = 20;

// The text view `t1` in the document window, a second one `t2` and four text styles.
const char kLibrary[] = R"(
(define txt (new-class 'txt obj-text))
(add-view-slots txt)
(txt (define (set-dirty) ()))
(txt (define (adjust-scroll) ()))
(txt (define (refresh-stream) ()))
(txt (define (reset-undo) ()))
(define t1 (make-object txt 't1 w '(:position (0 . 0) :size (600 . 500) :erase? t)))
(define t2 (make-object txt 't2 w '(:position (0 . 0) :size (600 . 500) :erase? t)))
;; Four styles that change character properties, one every 50 characters.
(define (text-style _size _colour)
  (let ((_s (make-instance Text-Style)))
    (_s (link-object))
    (_s (set-text-style-size _size))
    (_s (set-text-style-color _colour))
    _s))
(define s0 (text-style 10 '(0 0 0)))
(define s1 (text-style 12 '(65535 0 0)))
(define s2 (text-style 14 '(0 0 65535)))
(define s3 (text-style 12 '(0 32768 0)))
(define (style-k _k) (cond ((= _k 0) s0) ((= _k 1) s1) ((= _k 2) s2) (t s3)))
(define bench-i 0)
(define bench-k 0)
(define (style-all)
  (repeat (+ (quotient (t1 (get-length)) 50) 1)
    (t1 (set-text-style (style-k (remainder bench-k 4)) bench-i (+ bench-i 50)))
    (set! bench-i (+ bench-i 50))
    (set! bench-k (+ bench-k 1))))
)";

// Paragraphs of words and tabs, all about the same length, from a fixed sequence.
std::string MakeText() {
  std::string text;
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  const uint32_t paragraph = kTextBytes / kParagraphs - 1;
  for (uint32_t p = 0; p < kParagraphs; p++) {
    for (uint32_t i = 0; i < paragraph; i++) {
      uint32_t r = next() % 12;
      text += r == 0 ? ' ' : r == 1 && i % 40 < 20 ? '\t' : static_cast<char>('a' + next() % 26);
    }
    text += '\r';
  }
  return text;
}

}  // namespace

int main() {
  BenchRuntime runtime;
  EvaluateAll(kDocumentWindowLibrary);
  EvaluateAll(kLibrary);
  auto* text = static_cast<ObjText*>(ValueToWindow(GetSymbolValue(InternSymbol("t1"))));
  Repaint();
  std::string bytes = MakeText();
  text->SetText(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));

  double start = Now();
  EvaluateAll("(t1 (without-line-update style-all))");
  double styling = Now() - start;

  start = Now();
  EvaluateAll("(t1 (update-lines))");
  double layout = Now() - start;
  Repaint();

  double keystroke = KeystrokeMilliseconds(text, kKeystrokes);

  start = Now();
  Handle resource = text->WriteStyleResourceOf(0, text->buffer.Length(), true);
  double writing = Now() - start;
  auto* copy = static_cast<ObjText*>(ValueToWindow(GetSymbolValue(InternSymbol("t2"))));
  std::string characters;
  for (uint32_t i = 0; i < text->buffer.Length(); i++) characters += static_cast<char>(text->CharAt(i));
  copy->SetText(reinterpret_cast<const uint8_t*>(characters.data()), static_cast<uint32_t>(characters.size()));
  start = Now();
  copy->ApplyStyleResource(resource, 0, copy->buffer.Length());
  copy->LayoutFrom(0);
  double applying = Now() - start;
  const bool same = copy->RunCount() == text->RunCount();
  const int32_t resourceSize = GetHandleSize(resource);
  DisposeHandle(resource);

  int entries = 0;
  for (Value s = text->styleTable; IsPair(s); s = Cdr(s)) entries++;
  printf("%u bytes, %u lines, %u runs\n", text->buffer.Length(), text->lines.Count(), text->RunCount());
  printf("%-40s %10.2f ms\n", "styles set, line updates off", styling);
  printf("%-40s %10.2f ms\n", "full layout (update-lines)", layout);
  printf("%-40s %10.2f ms\n", "one keystroke mid-text, repainted", keystroke);
  printf("%-40s %10d\n", "style table entries", entries);
  printf("%-40s %10.2f ms\n", "get-style-res of the whole text", writing);
  printf("%-40s %10.2f ms\n", "set-style-res on a copy, laid out", applying);
  printf("%-40s %10d bytes (%s runs)\n", "style resource", resourceSize, same ? "same" : "different");
  return 0;
}
