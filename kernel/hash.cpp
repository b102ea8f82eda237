// Symbol-indexed hash tables: slot arrays outside the language heap, indexed by a symbol's table entry.
#include "kernel/hash.h"

#include <cstdint>

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/heap.h"
#include "kernel/memory.h"
#include "kernel/module.h"
#include "kernel/native_table.h"
#include "kernel/symbol.h"

// --- native operations ---

static Value* SlotsOf(Value table) {
  if (GetTag(table) != TAG_HASH_TABLE) RaiseError(kErrBadArgument, table);
  Value* slots = static_cast<Value*>(NativeRef(GetNodeData(table)));
  if (!slots) RaiseError(kErrBadArgument, table);
  return slots;
}

static int32_t SlotIndex(Value symbol) {
  if (GetTag(symbol) != TAG_SYMBOL || SymbolIndex(symbol) >= SymbolTableSize) RaiseError(kErrBadArgument, symbol);
  return SymbolIndex(symbol);
}

// The node is made first, with no slots, so a collection it starts leaves no slot array behind.
Value NewHashTable() {
  Value table = NewNode(TAG_HASH_TABLE, NODE_HASH, 0);
  Value* slots = static_cast<Value*>(NewPtr(SymbolTableSize * static_cast<int32_t>(sizeof(Value))));
  if (!slots) RaiseError(kErrMemory, NIL);
  for (int32_t i = 0; i < SymbolTableSize; i++) slots[i] = END;
  NodeOf(table)->second = NewNativeRef(slots);
  return table;
}

Value HashRef(Value table, Value symbol, Value dflt) {
  Value v = SlotsOf(table)[SlotIndex(symbol)];
  return v == END ? dflt : v;
}

void HashSet(Value table, Value symbol, Value value) { SlotsOf(table)[SlotIndex(symbol)] = value; }

// --- primitives ---

static Value PrimNewHash() { return NewHashTable(); }
static Value PrimHashRef(Value table, Value symbol, Value dflt) { return HashRef(table, symbol, dflt); }

static Value PrimHashSet(Value table, Value symbol, Value value) {
  HashSet(table, symbol, value);
  return NO_VALUE;
}

// In symbol-table order; the slots are read afresh after every call, which may store into them.
static Value PrimForEachHash(Value function, Value table) {
  SlotsOf(table);
  for (int32_t i = 0; i < SymbolTableSize; i++) {
    Value v = SlotsOf(table)[i];
    if (v != END) CallFunction(function, SymbolAt(i), v, END);
  }
  return NO_VALUE;
}

// --- module ---

namespace {
class HashModule : public Module {
 public:
  HashModule() : Module("Kernel/Hash") {}
  void Init() override {
    Module::Init();
    DefinePrimitive0("new-hash", PrimNewHash);
    DefinePrimitive3("hash-ref", PrimHashRef);
    DefinePrimitive3("hash-set!", PrimHashSet);
    DefinePrimitive2("for-each-hash", PrimForEachHash);
  }
};
HashModule module;
}  // namespace
Module& KernelHashModule = module;
