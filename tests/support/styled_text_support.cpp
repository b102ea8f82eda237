// Styled text views in tests.
#include "tests/support/styled_text_support.h"

#include <map>
#include <vector>

#include "kernel/list.h"
#include "text/styled_text.h"

// The methods of stx that answer () let a view be edited without undo, scrolling or selection
// taking part. fstx puts each undo record at the front of undos, so the latest comes first. Both
// makers take v before h but width before height: 10 20 200 100 gives position (10 . 20) and size
// (100 . 200).
const char kStyledLibrary[] = R"(
(define stx (new-class 'stx obj-text))
(stx (defslot name :default nil))
(stx (defslot parent :default nil))
(stx (defslot constructor-list :default nil))
(stx (defslot editable? :default t))
(stx (define (save-undo _r) ()))
(stx (define (reset-undo) ()))
(stx (define (set-dirty) ()))
(stx (define (select _x) ()))
(stx (define (adjust-scroll) ()))
(stx (define (refresh-stream) ()))
(define (styled-view _name _parent _v _h _width _height)
  (make-pw stx _name _parent (list :position (cons _v _h) :size (cons _height _width) :window-style mono)))
(define fstx (new-class 'fstx stx))
(fstx (defslot handles-keys? :default t))
(fstx (define (save-undo _r) (set! undos (cons _r undos))))
(fstx (define (activate-focus) (text-activate-focus)))
(fstx (define (deactivate-focus) (text-deactivate-focus)))
(define (styled-field _name _parent _v _h _width _height . _more)
  (make-pw fstx _name _parent (append (list :position (cons _v _h) :size (cons _height _width) :window-style mono
                                            :save-undo? t)
                                      _more)))
(define (type-keys _view _string)
  (let ((_i 0)) (repeat (string-length _string) (_view (text-key-down (string-ref _string _i))) (set! _i (+ _i 1)))))
)";

// Defines the same class name as kStyledLibrary, so it serves in its place, not beside it. Only
// adjust-scroll is emptied here.
const char kStyledViewClass[] = R"(
(define stx (new-class 'stx obj-text))
(stx (defslot name :default nil))
(stx (defslot parent :default nil))
(stx (defslot constructor-list :default nil))
(stx (define (adjust-scroll) ()))
)";

// Collects every fault as text, and "" means the runs, style table and linked records agree. Only
// a missing run ends the check early, since the rest reads the first run and the sentinel.
std::string RunFaults(const ObjText* t) {
  std::string faults;
  const std::vector<StyleRun>& runs = t->runs;
  if (runs.size() < 2) return "no run";
  if (runs[0].start != 0) faults += "run 0 at " + std::to_string(runs[0].start) + "; ";
  // The last entry is no run but a sentinel without style at the text's length, which gives the
  // last run its end.
  if (runs.back().style != NIL || runs.back().start != static_cast<int32_t>(t->buffer.Length()))
    faults += "sentinel at " + std::to_string(runs.back().start) + "; ";
  std::map<Value, int32_t> uses;
  for (size_t i = 0; i + 1 < runs.size(); i++) {
    if (runs[i].style == NIL) faults += "run " + std::to_string(i) + " without style; ";
    // Starts must rise strictly, so 0, 4, 4 is a fault; in an empty text the single run and the
    // sentinel both lie at 0.
    if (runs[i + 1].start < runs[i].start || (t->buffer.Length() && runs[i + 1].start == runs[i].start))
      faults += "run " + std::to_string(i) + " not before the next; ";
    uses[runs[i].style]++;
  }
  // A pending style holds a use of its own: a style on two runs that is also pending must be
  // counted 3.
  if (t->PendingStyle() != NIL) uses[t->PendingStyle()]++;
  std::map<Value, bool> inTable;
  for (Value s = t->styleTable; IsPair(s); s = Cdr(s)) {
    const StyleTableEntry* e = ObjText::Entry(Car(s));
    inTable[Car(s)] = true;
    // Looking up an unused entry adds it with 0 uses, so an entry counted 0 passes.
    if (e->useCount != uses[Car(s)])
      faults += "entry counted " + std::to_string(e->useCount) + " used " + std::to_string(uses[Car(s)]) + "; ";
  }
  for (const auto& u : uses)
    if (!inTable[u.first]) faults += "a style outside the table; ";
  int32_t previous = 0;
  for (uint32_t i = 0; i < t->LinkedCount(); i++) {
    const LinkedObjectRecord r = t->LinkedRecord(i);
    // Records must be non-empty, lie within the text and come in order of start; equal starts
    // pass.
    if (r.start < previous || r.end <= r.start || r.end > static_cast<int32_t>(t->buffer.Length()))
      faults += "record " + std::to_string(i) + " at " + std::to_string(r.start) + " to " + std::to_string(r.end) + "; ";
    previous = r.start;
  }
  return faults;
}

// One group for each run, such as "(0 4 Geneva 12)": start, end, font name and size.
std::string FontRuns(const ObjText* t) {
  std::string out;
  for (uint32_t i = 0; i < t->RunCount(); i++)
    out += "(" + std::to_string(t->RunStart(i)) + " " + std::to_string(t->RunEnd(i)) + " " + t->RunStyle(i)->fontName +
           " " + std::to_string(t->RunStyle(i)->size) + ")";
  return out;
}
