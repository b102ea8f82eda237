// Pairs and the native list operations; long lists are walked by loops, never by recursion.
#include "kernel/list.h"

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/frame.h"
#include "kernel/list_primitives.h"
#include "kernel/logical.h"
#include "kernel/memory.h"
#include "kernel/module.h"
#include "kernel/sort.h"

// --- native operations ---

Value Cons(Value a, Value b) { return NewNode(TAG_LIST, a, b); }

Value NthCdr(Value list, int32_t n) {
  for (; n > 0 && IsPair(list); n--) list = Cdr(list);
  return list;
}

Value Nth(Value list, int32_t n) {
  if (n < 0) return NIL;
  list = NthCdr(list, n);
  return IsPair(list) ? Car(list) : NIL;
}

Value NthFromEnd(Value list, int32_t n) {
  Value ahead = NthCdr(list, n);
  if (!IsPair(ahead)) return NIL;
  for (; IsPair(Cdr(ahead)); ahead = Cdr(ahead)) list = Cdr(list);
  return Car(list);
}

// The element of the last pair, also of an improper list.
Value Last(Value list) {
  if (!IsPair(list)) return NIL;
  while (IsPair(Cdr(list))) list = Cdr(list);
  return Car(list);
}

Value LastPair(Value v) {
  while (IsPair(v) && Cdr(v) != NIL) v = Cdr(v);
  return v;
}

// Builds front to back, hanging each new pair on the previous one; the last pair and an improper
// tail are dropped, so (1 2 . 3) gives (1 2).
Value ButLast(Value list) {
  Value head = NIL, tail = NIL;
  for (; IsPair(list) && Cdr(list) != NIL; list = Cdr(list)) {
    Value pair = Cons(Car(list), NIL);
    if (tail == NIL) head = pair; else SetCdr(tail, pair);
    tail = pair;
  }
  return head;
}

// The pair whose rest is to be replaced: the last pair, also of an improper list, whose non-list
// tail is then replaced. A value that is no list has no such pair.
static Value HangingPair(Value list) {
  if (!IsPair(list)) RaiseError(kErrBadArgument, list);
  while (IsPair(Cdr(list))) list = Cdr(list);
  return list;
}

Value NConc(Value a, Value b) {
  if (a == NIL) return b;
  SetCdr(HangingPair(a), b);
  return a;
}

Value NConcAll(const Value* values) {
  Value first = NIL, previous = NIL;
  for (; *values != END; values++) {
    if (*values == NIL) continue;
    if (first == NIL) first = *values; else SetCdr(HangingPair(previous), *values);
    previous = *values;
  }
  return first;
}

Value MakeList(const Value* values) {
  const Value* end = values;
  while (*end != END) end++;
  Value list = NIL;
  while (end != values) list = Cons(*--end, list);
  return list;
}

Value Append(const Value* values) {
  const Value* end = values;
  while (*end != END) end++;
  while (end != values && end[-1] == NIL) end--;
  if (end == values) return NIL;
  Value result = end[-1];
  for (const Value* p = end - 1; p != values;) {
    --p;
    Value copy = CopyList(*p);
    if (copy != NIL) result = NConc(copy, result);
  }
  return result;
}

int32_t ListLength(Value list) {
  int32_t n = 0;
  for (; IsPair(list); list = Cdr(list)) n++;
  return n;
}

Value MemberEq(Value item, Value list) {
  for (; IsPair(list); list = Cdr(list))
    if (Car(list) == item) return list;
  return NIL;
}

Value Assq(Value item, Value alist) {
  for (; IsPair(alist); alist = Cdr(alist)) {
    Value entry = Car(alist);
    if (IsPair(entry) && Car(entry) == item) return entry;
  }
  return NIL;
}

Value ReverseInPlace(Value list) {
  Value previous = NIL;
  while (IsPair(list)) {
    Value next = Cdr(list);
    SetCdr(list, previous);
    previous = list;
    list = next;
  }
  return previous;
}

Value Reverse(Value list) {
  if (!IsPair(list) || Cdr(list) == NIL) return list;
  Value result = NIL;
  for (; IsPair(list); list = Cdr(list)) result = Cons(Car(list), result);
  return result;
}

Value CopyList(Value list) {
  Value head = NIL, tail = NIL;
  for (; IsPair(list); list = Cdr(list)) {
    Value pair = Cons(Car(list), NIL);
    if (tail == NIL) head = pair; else SetCdr(tail, pair);
    tail = pair;
  }
  return head;
}

// Copies along the rests by a loop and into the elements by recursion, so only nesting depth
// costs native stack, and nesting too deep for it is an orderly error.
Value CopyTree(Value v) {
  if (GetTag(v) == TAG_VARIABLE) return NewNode(TAG_VARIABLE, NodeOf(v)->first, NodeOf(v)->second);
  if (!IsPair(v)) return v;
  CheckNativeStack();
  Value head = NIL, tail = NIL;
  for (; IsPair(v); v = Cdr(v)) {
    Value pair = Cons(NIL, NIL);
    if (tail == NIL) head = pair; else SetCdr(tail, pair);
    tail = pair;
    Value element = CopyTree(Car(v));
    SetCar(tail, element);
  }
  SetCdr(tail, CopyTree(v));
  return head;
}

Value DeleteEq(Value item, Value list) {
  if (!IsPair(list)) return list;
  if (Car(list) == item) return Cdr(list);
  for (Value p = list; IsPair(Cdr(p)); p = Cdr(p)) {
    if (Car(Cdr(p)) == item) {
      SetCdr(p, Cdr(Cdr(p)));
      break;
    }
  }
  return list;
}

Value FindPlistKey(Value key, Value plist) {
  for (; IsPair(plist); plist = RestOf(Cdr(plist)))
    if (Car(plist) == key) return plist;
  return NIL;
}

Value KeyedValue(Value key, Value element) { return key == NIL ? element : CallFunction(key, element, END); }

bool KeyMatches(Value test, Value item, Value keyed) {
  return test == NIL ? EqualValue(item, keyed) : IsTrue(CallFunction(test, item, keyed, END));
}

Value MemberEqv(Value item, Value list) {
  for (; IsPair(list); list = Cdr(list))
    if (EqvValue(Car(list), item)) return list;
  return NIL;
}

Value FindMember(Value item, Value list, Value key, Value test) {
  for (; IsPair(list); list = Cdr(list))
    if (KeyMatches(test, item, KeyedValue(key, Car(list)))) return list;
  return NIL;
}

Value Assv(Value item, Value alist) {
  for (; IsPair(alist); alist = Cdr(alist)) {
    Value entry = Car(alist);
    if (IsPair(entry) && EqvValue(Car(entry), item)) return entry;
  }
  return NIL;
}

Value Assoc(Value item, Value alist, Value key, Value test) {
  for (; IsPair(alist); alist = Cdr(alist)) {
    Value entry = Car(alist);
    if (IsPair(entry) && KeyMatches(test, item, KeyedValue(key, Car(entry)))) return entry;
  }
  return NIL;
}

Value Find(Value item, Value list, Value key, Value test) {
  Value tail = FindMember(item, list, key, test);
  return tail == NIL ? NIL : Car(tail);
}

Value RemoveInPlace(Value item, Value list, Value key, Value test) {
  if (!IsPair(list)) return list;
  if (KeyMatches(test, item, KeyedValue(key, Car(list)))) return Cdr(list);
  for (Value p = list; IsPair(Cdr(p)); p = Cdr(p)) {
    if (KeyMatches(test, item, KeyedValue(key, Car(Cdr(p))))) {
      SetCdr(p, Cdr(Cdr(p)));
      break;
    }
  }
  return list;
}

// --- module ---

namespace {
// A sort keeps its working array per call and frees it when the call is left, by an error, a
// throw or a return; the collector hook marks the arrays of the sorts in progress, and no error
// hook is needed.
class ListModule : public Module {
 public:
  ListModule() : Module("Kernel/List") {}
  void Init() override {
    Module::Init();
    RegisterListPrimitives(*this);
  }
  void MarkRoots() override { MarkSortsInProgress(); }
};
ListModule module;
}  // namespace
Module& KernelListModule = module;
