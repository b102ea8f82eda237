// Lists as sets: inclusion, equality, intersection, union, difference and the removal of duplicates.
#include "kernel/set.h"

#include "kernel/list.h"
#include "kernel/module.h"

// --- native operations ---

// The key applies to both sides; the test receives the side of x first.
static bool IsMember(Value x, Value list, Value key, Value test) {
  return FindMember(KeyedValue(key, x), list, key, test) != NIL;
}

// Each pass unlinks the later pairs that match the current one; the outer walk goes on from the
// pair that followed the current one before its pass, even when that pass unlinked it.
Value MakeSetInPlace(Value list, Value key, Value test) {
  for (Value x = list; IsPair(x);) {
    Value k = KeyedValue(key, Car(x));
    Value next = Cdr(x);
    Value previous = x;
    for (Value y = Cdr(x); IsPair(y); y = Cdr(y)) {
      if (KeyMatches(test, k, KeyedValue(key, Car(y)))) SetCdr(previous, Cdr(y)); else previous = y;
    }
    x = next;
  }
  return list;
}

// --- primitives ---

static Value PrimInclude(Value list1, Value list2, Value key, Value test) {
  for (; IsPair(list1); list1 = Cdr(list1))
    if (!IsMember(Car(list1), list2, key, test)) return NIL;
  return T;
}

// Elements of list1 that are (or, with keep false, are not) members of list2, in list1's order.
static Value Select(Value list1, Value list2, Value key, Value test, bool keep) {
  Value head = NIL, tail = NIL;
  for (; IsPair(list1); list1 = Cdr(list1)) {
    if (IsMember(Car(list1), list2, key, test) != keep) continue;
    Value pair = Cons(Car(list1), NIL);
    if (tail == NIL) head = pair; else SetCdr(tail, pair);
    tail = pair;
  }
  return head;
}

static Value PrimIntersection(Value list1, Value list2, Value key, Value test) {
  return Select(list1, list2, key, test, true);
}

static Value PrimUnion(Value list1, Value list2, Value key, Value test) {
  Value copy = CopyList(list1);
  return MakeSetInPlace(NConc(copy, CopyList(list2)), key, test);
}

static Value PrimDifference(Value list1, Value list2, Value key, Value test) {
  if (!IsPair(list2)) return list1;
  return Select(list1, list2, key, test, false);
}

static Value PrimMakeSet(Value list, Value key, Value test, Value inPlace) {
  return MakeSetInPlace(IsTrue(inPlace) ? list : CopyList(list), key, test);
}

static Value PrimEqualSet(Value list1, Value list2, Value key, Value test) {
  return Bool(IsTrue(PrimInclude(list1, list2, key, test)) && IsTrue(PrimInclude(list2, list1, key, test)));
}

// --- module ---

namespace {
class SetModule : public Module {
 public:
  SetModule() : Module("Kernel/Set") {}
  void Init() override {
    Module::Init();
    DefinePrimitive4("include?", PrimInclude);
    DefinePrimitive4("intersection", PrimIntersection);
    DefinePrimitive4("union", PrimUnion);
    DefinePrimitive4("difference", PrimDifference);
    DefinePrimitive4("make-set", PrimMakeSet);
    DefinePrimitive4("equal-set?", PrimEqualSet);
  }
};
SetModule module;
}  // namespace
Module& KernelSetModule = module;
