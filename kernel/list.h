// Pairs and the native list operations that every module uses.
#pragma once

#include <cstdint>

#include "kernel/value.h"

// The only allocator of pairs; may collect.
Value Cons(Value a, Value b);
// Element and rest of a pair; NIL for NIL and for every value that is not a pair.
inline Value FirstOf(Value v) { return IsPair(v) ? Car(v) : NIL; }
inline Value RestOf(Value v) { return IsPair(v) ? Cdr(v) : NIL; }
// The walks below stop at the first rest that is not a pair, so an improper or non-list argument
// ends the walk instead of reading a node that is not a pair.
Value NthCdr(Value list, int32_t n);
Value Nth(Value list, int32_t n);
Value NthFromEnd(Value list, int32_t n);
Value Last(Value list);
Value LastPair(Value v);
Value ButLast(Value list);
// Kernel error 2 with a when a is neither NIL nor a pair.
Value NConc(Value a, Value b);
// Values ended by END; kernel error 2 with a value other than the last that is not a list.
Value NConcAll(const Value* values);
Value MakeList(const Value* values);
Value Append(const Value* values);
int32_t ListLength(Value list);
Value MemberEq(Value item, Value list);
Value Assq(Value item, Value alist);
Value ReverseInPlace(Value list);
Value Reverse(Value list);
Value CopyList(Value list);
Value CopyTree(Value v);
Value DeleteEq(Value item, Value list);
Value FindPlistKey(Value key, Value plist);

// Optional key and test functions (NIL when absent): the key replaces each element before the
// comparison; the test is called as (test item keyed-element); without a test EqualValue decides.
Value KeyedValue(Value key, Value element);
bool KeyMatches(Value test, Value item, Value keyed);

Value MemberEqv(Value item, Value list);
Value FindMember(Value item, Value list, Value key, Value test);
// Entries of association lists that are not pairs are passed over.
Value Assv(Value item, Value alist);
Value Assoc(Value item, Value alist, Value key, Value test);
// The first element, not the tail, whose keyed value matches item; NIL when none.
Value Find(Value item, Value list, Value key, Value test);
// The list without its first matching element: the rest when the first matches, else the list
// with that pair unlinked.
Value RemoveInPlace(Value item, Value list, Value key, Value test);
