// The marks of the nodes that compiled function bodies were made from, and the counts of changes.
#include "kernel/code_marks.h"

#include <cstring>

#include "kernel/memory.h"

constexpr uint32_t kCodeNodeWords = (kPayloadMask + 1) / 8 / 64;  // one bit for every cell a payload can name

uint64_t CodeNodeBits[kCodeNodeWords];
CodeChangeCounts CodeChanges;
uint32_t GlobalBindings = 1;

void NoteBindingChange() {
  if (++CodeChanges.bindings == kNoBindings) CodeChanges.bindings = 1;
  if (GlobalBindings != kNoBindings) GlobalBindings = CodeChanges.bindings;
}

void NoteCodeChange() {
  CodeChanges.stamp++;
  NoteBindingChange();
}

void NoteCodeNodeWrite() {
  CodeChanges.writes++;
  NoteCodeChange();
}

void MarkCodeNode(Value node) {
  uint32_t cell = GetPayload(node) >> 3;
  CodeNodeBits[cell >> 6] |= uint64_t{1} << (cell & 63);
}

void ClearCodeNodeMarks() {
  uint32_t words = (static_cast<uint32_t>(CellCount) + 1 + 63) / 64;
  if (words > kCodeNodeWords) words = kCodeNodeWords;
  memset(CodeNodeBits, 0, words * sizeof(uint64_t));
}
