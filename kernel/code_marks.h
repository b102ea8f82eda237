// The marks of the nodes that compiled function bodies were made from, and the counts of changes.
#pragma once

#include <cstdint>

#include "kernel/value.h"

// The counts of changes to code.
struct CodeChangeCounts {
  // Writes to marked nodes so far: a compiled body made or checked at another count is checked
  // against its source before it runs again.
  uint32_t writes = 0;
  // Changes with every write to a marked node and whenever compiled bodies are dropped: what a
  // call site remembers of its callee holds while the stamp it was taken at is current.
  uint32_t stamp = 0;
  // Moves with stamp, and whenever a symbol whose global value was a function, a primitive or a
  // special word is given another value, or a symbol is given another owner: what a node of
  // compiled code found its operator symbol to name holds while this count stays the same. Never
  // 0 (what a new node holds) nor kNoBindings.
  uint32_t bindings = 1;
};
extern CodeChangeCounts CodeChanges;

// CodeChanges.bindings while symbols are read in the global context (CurrentSelf is ROOT_CLASS),
// kNoBindings while an object is current: the one word a compiled node compares with the count at
// which it last found its operator symbol naming what it keeps.
constexpr uint32_t kNoBindings = UINT32_MAX;
extern uint32_t GlobalBindings;

// Moves CodeChanges.stamp and CodeChanges.bindings.
void NoteCodeChange();
// Moves CodeChanges.bindings: a symbol compiled code may have seen names something else now.
void NoteBindingChange();
// Whether compiled code may keep this value for an operator symbol: a function, a primitive or a
// special word.
inline bool IsOperatorValue(Value v) {
  Value tag = GetTag(v);
  return tag == TAG_FUNCTION || tag == TAG_PRIMITIVE || IsKeywordWordTag(tag);
}

void MarkCodeNode(Value node);
// Clears every mark of the node space in use.
void ClearCodeNodeMarks();
