// Symbol-indexed hash tables: one value slot per symbol-table entry, END where nothing is stored.
#pragma once

#include "kernel/value.h"

// A new table with every slot empty; kernel error 9 when its slots cannot be allocated. The node's
// second word is the native-table index of the slot array, which dies with the node.
Value NewHashTable();
// The value stored for the symbol, or dflt; kernel error 2 for a table or key of another kind.
Value HashRef(Value table, Value symbol, Value dflt);
void HashSet(Value table, Value symbol, Value value);
