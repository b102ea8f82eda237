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
};
extern CodeChangeCounts CodeChanges;

void MarkCodeNode(Value node);
// Clears every mark of the node space in use.
void ClearCodeNodeMarks();
