// What the text view benchmarks share: a document window `w` on a desktop, with `make-object` to
// put views in it, the library evaluated into the runtime, lines of text, a millisecond clock, a
// repaint and the keystroke timing.
#pragma once

#include <windows.h>

#include <string>

#include "kernel/eval.h"
#include "kernel/kstring.h"
#include "kernel/reader.h"
#include "kernel/string_streams.h"
#include "text/plain_text.h"
#include "windows/event.h"

// Just enough of an application for a document window holding text views: every event the windows
// send is answered, and an error is reported instead of raising an alert. `add-view-slots` gives a
// view class the same answers.
inline const char kDocumentWindowLibrary[] = R"(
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
)";

inline void EvaluateAll(const std::string& text) {
  InputStreamString stream;
  stream.FromString(NewStringCopy(text.c_str()));
  for (Value form = ReadDatum(&stream); form != kTokenEnd; form = ReadDatum(&stream)) Eval(form);
}

// `size` bytes of lines of 20 to 120 letters and blanks, from a fixed sequence.
inline std::string LinesOfLetters(uint32_t size) {
  std::string text;
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  while (text.size() < size) {
    uint32_t n = 20 + next() % 101;
    for (uint32_t i = 0; i < n; i++) text += next() % 6 ? static_cast<char>('a' + next() % 26) : ' ';
    text += '\r';
  }
  text.resize(size);
  return text;
}

inline double Now() {
  LARGE_INTEGER frequency, counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

inline void Repaint() {
  for (int i = 0; i < 3; i++) PollEvents();
}

// Milliseconds a keystroke takes in the middle of the text until the view is repainted, averaged
// over `count` of them.
inline double KeystrokeMilliseconds(ObjPlainText* text, int count) {
  text->SetCaret(text->buffer.Length() / 2);
  Repaint();
  const double start = Now();
  for (int i = 0; i < count; i++) {
    text->TypeCharacter('x');
    Repaint();
  }
  return (Now() - start) / count;
}
