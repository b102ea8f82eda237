// Logic terms read in their frames: binding cells, the trail, unification and dereferencing.
#pragma once

#include <cstdint>

#include "kernel/frame.h"
#include "kernel/memory.h"
#include "kernel/value.h"

// A term together with the frame whose slots hold its variables; no frame (null) for a value
// stored directly, whose variable references are then plain data. An unbound variable keeps
// the address of its slot.
struct Term {
  Value value;
  LambdaFrame* frame;
  uint32_t* slot;
};

// Follows a variable through its slot and the binding cells it meets. cells counts the cells
// passed on the present path: more than the LispStack can hold means a cyclic term, which ends
// in kernel error 9 instead of an endless walk. Any other term is answered as it is, in line:
// unification meets far more atoms and lists than variables.
Term DerefVariable(Value term, LambdaFrame* frame, uint32_t* cells);
inline Term Deref(Value term, LambdaFrame* frame, uint32_t* cells) {
  if (GetTag(term) != TAG_VARIABLE || !frame) return Term{term, frame, nullptr};
  return DerefVariable(term, frame, cells);
}

// Unifies a in frame r with b in frame s, binding unbound variables and recording each binding
// on the trail. Both sides are dereferenced before anything is bound, so a variable is never
// bound to itself.
bool Unify(Value a, LambdaFrame* r, Value b, LambdaFrame* s);

// A fresh copy of a term with every bound variable replaced by its value and every unbound one
// by no-value; atoms are answered as they are.
Value DerefTerm(Value term, LambdaFrame* frame);
// The value that a slot holding a binding cell reference stands for.
Value DerefBinding(Value cell);
inline bool IsBindingCell(Value v) { return GetTag(v) == TAG_LOGIC_REF; }

// The trail holds LispStack word indices of bound slots, so that it stays 32 bits a word.
inline uint32_t SlotIndex(const uint32_t* slot) { return static_cast<uint32_t>(slot - LispStackBase); }
inline uint32_t* SlotAt(uint32_t index) { return LispStackBase + index; }

// Bindings recorded while the scope lives are undone when it ends, unless Keep was called (a
// solution was found); either way TrailTop comes back to its value at the start.
class TrailScope {
 public:
  TrailScope() : mark_(TrailTop) {}
  ~TrailScope();
  TrailScope(const TrailScope&) = delete;
  TrailScope& operator=(const TrailScope&) = delete;
  void Keep() { keep_ = true; }
  uint32_t* Mark() const { return mark_; }

 private:
  uint32_t* mark_;
  bool keep_ = false;
};

// Records a slot bound outside the trail's own bookkeeping (kernel error 9 when the trail is full).
void PushTrail(uint32_t* slot);
