// Logic terms read in their frames: binding cells on the LispStack, the trail, unification, copies.
#include "kernel/logic_terms.h"

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/list.h"
#include "kernel/logical.h"

namespace {

constexpr uint32_t kCellWords = 2;  // a binding cell: the term, then the FrameDistance of its frame

// A stored distance 0 stands for no frame; TopFrame, at distance 0, holds no slots. The frames that
// bindings name are the question's, captured when it was asked (CallPredicate), and the clauses'
// frames, which run no function's body.
uint32_t StoredFrame(LambdaFrame* frame) { return frame ? FrameDistance(frame) : 0; }
LambdaFrame* CellFrame(uint32_t distance) { return distance ? FrameAtDistance(distance) : nullptr; }

const uint32_t* CellOf(Value reference) {
  const uint32_t* cell = LispStackBase + GetPayload(reference);
  if (cell + kCellWords > LispStackTop) RaiseError(kErrBadArgument, NIL);
  return cell;
}

// A path that is not cyclic passes each cell once, and fewer cells exist than LispStack words.
void PassCell(uint32_t* cells) {
  if (++*cells > static_cast<uint32_t>(LispStackTop - LispStackBase)) RaiseError(kErrMemory, NIL);
}

// A list or a variable needs its frame and is bound through a cell; any other term is stored.
void Bind(uint32_t* slot, const Term& t) {
  PushTrail(slot);
  if (!IsPair(t.value) && GetTag(t.value) != TAG_VARIABLE) {
    *slot = t.value;
    return;
  }
  uint32_t index = SlotIndex(LispStackTop);
  if (index > kPayloadMask) RaiseError(kErrMemory, NIL);
  PushLisp(t.value);
  PushLisp(StoredFrame(t.frame));
  *slot = TAG_LOGIC_REF | index;
}

bool UnifyPath(Value a, LambdaFrame* r, Value b, LambdaFrame* s, uint32_t cells) {
  CheckNativeStack();
  for (;;) {
    if (a == b) return true;
    Term tb = Deref(b, s, &cells);
    Term ta = Deref(a, r, &cells);
    if (tb.slot) {
      if (ta.slot != tb.slot) Bind(tb.slot, ta);
      return true;
    }
    if (ta.slot) {
      Bind(ta.slot, tb);
      return true;
    }
    if (ta.value == tb.value) return true;
    if (ta.value == NIL || tb.value == NIL) return false;
    if (!IsPair(ta.value) || !IsPair(tb.value)) return EqualValue(ta.value, tb.value);
    if (!UnifyPath(Car(ta.value), ta.frame, Car(tb.value), tb.frame, cells)) return false;
    a = Cdr(ta.value);
    r = ta.frame;
    b = Cdr(tb.value);
    s = tb.frame;
  }
}

// Elements are copied by recursion, the spine by iteration, so a long list needs no deep stack.
Value CopyPath(Value term, LambdaFrame* frame, uint32_t cells) {
  CheckNativeStack();
  Value head = NIL, last = NIL;
  for (;;) {
    Term t = Deref(term, frame, &cells);
    Value v = t.slot ? NO_VALUE : t.value;
    if (!IsPair(v)) {
      if (last == NIL) return v;
      SetCdr(last, v);
      return head;
    }
    Value pair = Cons(CopyPath(Car(v), t.frame, cells), NIL);
    if (last == NIL) head = pair; else SetCdr(last, pair);
    last = pair;
    term = Cdr(v);
    frame = t.frame;
  }
}

}  // namespace

// A slot outside the LispStack in use cannot belong to a live frame: error 6, as for an unbound one.
Term DerefVariable(Value term, LambdaFrame* frame, uint32_t* cells) {
  while (GetTag(term) == TAG_VARIABLE && frame) {
    uint32_t* slot = GetFrameSlot(term, frame);
    if (slot < LispStackBase || slot >= LispStackTop) RaiseError(kErrUnbound, term);
    Value content = *slot;
    if (content == NO_VALUE) return Term{term, frame, slot};
    if (!IsBindingCell(content)) return Term{content, nullptr, nullptr};
    PassCell(cells);
    const uint32_t* cell = CellOf(content);
    term = cell[0];
    frame = CellFrame(cell[1]);
  }
  return Term{term, frame, nullptr};
}

bool Unify(Value a, LambdaFrame* r, Value b, LambdaFrame* s) { return UnifyPath(a, r, b, s, 0); }

Value DerefTerm(Value term, LambdaFrame* frame) { return CopyPath(term, frame, 0); }

Value DerefBinding(Value cell) {
  const uint32_t* words = CellOf(cell);
  return CopyPath(words[0], CellFrame(words[1]), 1);
}

void PushTrail(uint32_t* slot) {
  if (TrailTop <= PrologStackBase) RaiseError(kErrMemory, NIL);  // the trail's limit is the zone's start
  *--TrailTop = SlotIndex(slot);
}

TrailScope::~TrailScope() {
  if (!keep_)
    for (uint32_t* entry = TrailTop; entry < mark_; entry++)
      if (SlotAt(*entry) < LispStackEnd) *SlotAt(*entry) = NO_VALUE;
  TrailTop = mark_;
}
