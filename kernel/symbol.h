// The symbol table: interning, keywords, static names and the symbol entry fields.
#pragma once

#include <cstdint>

#include "kernel/code_marks.h"
#include "kernel/memory.h"
#include "kernel/value.h"

struct SymbolEntry {
  Value name;         // string Value; 0 marks a free entry
  Value value;        // global value; NO_VALUE when unbound
  Value owner;        // 0, the class owning the global value as a method, or END
  int16_t selector;   // -1 when none
  int16_t keywordLink;  // -1 when none
};
static_assert(sizeof(SymbolEntry) == 16, "symbol entries are 16 bytes");

inline SymbolEntry* SymbolEntryOf(Value symbol) {
  return reinterpret_cast<SymbolEntry*>(SymbolTableBase + GetPayload(symbol));
}
// The writes of a symbol's global value and owner, which keep compiled code's view of operators
// true: a value that compiled code may keep for an operator, given up, or a new owner, moves
// CodeChanges.bindings. Write the entry's value and owner only through these.
inline void SetEntryValue(SymbolEntry* e, Value value) {
  if (e->value != value && IsOperatorValue(e->value)) NoteBindingChange();
  e->value = value;
}
inline void SetEntryOwner(SymbolEntry* e, Value owner) {
  if (e->owner != owner) NoteBindingChange();
  e->owner = owner;
}
inline Value SymbolAt(int32_t index) { return TAG_SYMBOL | static_cast<uint32_t>(index) * 16; }
inline int32_t SymbolIndex(Value symbol) { return static_cast<int32_t>(GetPayload(symbol) / 16); }
const char* SymbolName(Value symbol);

uint32_t HashName(const char* text);
Value InternName(const char* text, Value value, bool isStatic);
Value InternSymbol(const char* staticText);
Value InternSymbolValue(const char* staticText, Value value);
Value InternCopiedName(const char* text, Value value);
Value MakeKeyword(const char* name);
Value InternKeyword(const char* staticText);
Value SymbolToKeyword(Value symbol);
// The symbol of that name, or NIL; never creates one.
Value FindSymbol(const char* text);
Value NewStaticString(const char* text);
bool IsKeyword(Value v);
