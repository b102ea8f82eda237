// Sorting lists by a predicate: a merge sort ranks the keys, then a quicksort over the ranks fixes
// the order, in a native working block outside the language heap.
#pragma once

#include "kernel/value.h"

// (predicate a b) not NIL puts a before b; key, when not NIL, makes each element's key once;
// unique, when not NIL, drops an element whose key it calls equal to its sorted neighbour's.
Value SortList(Value predicate, Value list, Value key, Value unique);
// The same order written into the list's own pairs; pairs of dropped elements are unlinked.
Value SortListInPlace(Value predicate, Value list, Value key, Value unique);
// Marks the items and keys of every sort in progress, nested ones included.
void MarkSortsInProgress();
