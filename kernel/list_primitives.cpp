// The list primitives of the language: accessors, constructors, searches, rearrangements, property lists, loops.
#include "kernel/list_primitives.h"

#include <cstdint>

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/list.h"
#include "kernel/logical.h"
#include "kernel/number.h"
#include "kernel/sort.h"

namespace {

// Values whose node is a pair of two Values, and NIL (tag list), whose element and rest are NIL.
bool IsPairKind(Value v) {
  switch (GetTag(v)) {
    case TAG_VARIABLE: case TAG_SYNTAX: case TAG_FUNCTION: case TAG_PREDICATE: case TAG_LEXICAL:
    case TAG_GAMMA: case TAG_RATIONAL: case TAG_CLOSED: case TAG_LINK: case TAG_COMPLEX:
    case TAG_METHOD_SLOT: case TAG_LIST: return true;
    default: return false;
  }
}

// Any other value would be read at an offset that names no pair: kernel error 2.
Value CarOf(Value v) {
  if (!IsPairKind(v)) RaiseError(kErrBadArgument, v);
  return Car(v);
}

Value CdrOf(Value v) {
  if (!IsPairKind(v)) RaiseError(kErrBadArgument, v);
  return Cdr(v);
}

// Only cons cells are changed in place; NIL's cell 0 and the nodes of other kinds never.
Value MutablePair(Value v) {
  if (!IsPair(v)) RaiseError(kErrBadArgument, v);
  return v;
}

// A position: a non-negative integer (kernel error 2 otherwise); beyond any list length counts alike.
int32_t PositionArgument(Value v) {
  uint32_t n = ValueToULong(v);
  // The clamp keeps the cast from going negative: 3000000000 becomes 2147483647, and a walk by
  // that count simply ends where the list ends.
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

// Builds a list front to back.
class ListBuilder {
 public:
  // Appends without walking the list, because tail_ keeps the last pair. A NIL tail_ means nothing
  // has been added yet, so the first pair also becomes the head.
  void Add(Value element) {
    Value pair = Cons(element, NIL);
    if (tail_ == NIL) head_ = pair; else SetCdr(tail_, pair);
    tail_ = pair;
  }
  Value Head() const { return head_; }
  // Lets a caller hang an existing rest on the built part, as PrimRemove does; NIL while the
  // builder is empty.
  Value Tail() const { return tail_; }

 private:
  Value head_ = NIL;
  Value tail_ = NIL;
};

}  // namespace

// --- primitives ---

static Value PrimIsPair(Value x) { return Bool(IsPair(x)); }
static Value PrimIsList(Value x) { return Bool(GetTag(x) == TAG_LIST); }
static Value PrimIsAtom(Value x) { return Bool(!IsPair(x)); }
static Value PrimCar(Value x) { return CarOf(x); }
static Value PrimCdr(Value x) { return CdrOf(x); }

namespace {
// The steps are given as the letters between c and r and taken from right to left.
template <char... steps>
Value PrimCxr(Value x) {
  // For caddr the path is a, d, d, and on (1 2 3) the loop goes from index 2 down to 0: (2 3),
  // then (3), then 3. Every step goes through the checked accessors, so running past the end of a
  // proper list gives NIL, while stepping into a number raises kernel error 2.
  constexpr char path[] = {steps...};
  for (int i = sizeof...(steps) - 1; i >= 0; i--) x = path[i] == 'a' ? PrimCar(x) : PrimCdr(x);
  return x;
}

// The position counts from 0. Unlike PrimCxr, this raises no error for a value that is no list:
// Nth gives NIL for it, as it does for a list that is too short.
template <int32_t n>
Value PrimNth(Value list) { return Nth(list, n); }
}  // namespace

static Value PrimSetCar(Value pair, Value value) {
  SetCar(MutablePair(pair), value);
  return value;
}

static Value PrimSetCdr(Value pair, Value value) {
  SetCdr(MutablePair(pair), value);
  return value;
}

namespace {
// The pair at position n must exist: kernel error 2 with the list otherwise.
template <int32_t n>
Value PrimSetNth(Value list, Value value) {
  // NthCdr stops early on a short list, so the result has to be tested before it is written to.
  // With n = 2 and the list (1 2) it returns NIL, and the error carries the whole list rather than
  // that NIL.
  Value pair = NthCdr(list, n);
  if (!IsPair(pair)) RaiseError(kErrBadArgument, list);
  SetCar(pair, value);
  return value;
}
}  // namespace

static Value PrimCons(Value a, Value b) { return Cons(a, b); }
static Value PrimList(Value* rest) { return MakeList(rest); }

// The last argument becomes the tail of the result and is not copied: 1, 2 and (3 4) give (1 2 3
// 4). A single argument is returned as it is.
static Value PrimConsList(Value* rest) {
  // Without this test the step back from END below would leave the front of the array when there
  // are no arguments.
  if (*rest == END) return NIL;
  const Value* end = rest;
  while (*end != END) end++;
  Value result = *--end;
  while (end != rest) result = Cons(*--end, result);
  return result;
}

// Append copies the arguments before the last one that is not NIL and shares that last one, so a
// later change in place to the result can show in that argument.
static Value PrimAppend(Value* rest) { return Append(rest); }
// No pairs are allocated here: the last pair of each non-NIL argument is relinked to the next such
// argument, so the arguments themselves change.
static Value PrimAppendInPlace(Value* rest) { return NConcAll(rest); }
static Value PrimAssq(Value item, Value alist) { return Assq(item, alist); }
static Value PrimAssv(Value item, Value alist) { return Assv(item, alist); }
static Value PrimAssoc(Value item, Value alist, Value key, Value test) { return Assoc(item, alist, key, test); }

// An entry that is found is changed in place, which everyone holding the list sees. A new entry
// goes in front of the old list, so the caller has to keep the returned value.
static Value PrimAssociate(Value item, Value value, Value alist) {
  Value entry = Assv(item, alist);
  if (entry == NIL) return Cons(Cons(item, value), alist);
  SetCdr(entry, value);
  return alist;
}

// Groups (class item...) in the order of the classes; an item joins the first group whose class
// is equal to its keyed value, and items of no class are dropped.
static Value PrimPartition(Value items, Value classes, Value key) {
  // Each class starts as a group (class) without items, so a class that nothing matches still
  // appears in the result. If a class is given twice, the second group stays empty, because Assoc
  // finds the first.
  ListBuilder groups;
  for (; IsPair(classes); classes = Cdr(classes)) groups.Add(Cons(Car(classes), NIL));
  for (; IsPair(items); items = Cdr(items)) {
    // The key function is applied once per item, here. The two NILs tell Assoc to use the class as
    // it stands and to compare by EqualValue.
    Value group = Assoc(KeyedValue(key, Car(items)), groups.Head(), NIL, NIL);
    // Pushing right behind the class takes constant time but leaves the items of a group in
    // reverse order; the loop below turns them round again.
    if (group != NIL) SetCdr(group, Cons(Car(items), Cdr(group)));
  }
  for (Value g = groups.Head(); g != NIL; g = Cdr(g)) SetCdr(Car(g), ReverseInPlace(Cdr(Car(g))));
  return groups.Head();
}

static Value PrimReverse(Value list) { return Reverse(list); }
static Value PrimReverseInPlace(Value list) { return ReverseInPlace(list); }

// Columns as new lists; the outer list is copied and its pairs advance along the rows. A row
// shorter than the first gives NIL in the columns it does not reach.
static Value PrimTranspose(Value rows) {
  // The rows ((1 2 3) (4 5)) give ((1 4) (2 5) (3 NIL)). The first row sets the number of columns,
  // so elements of longer rows beyond that number are left out.
  Value cursors = CopyList(rows);
  Value columns = NIL;
  while (IsPair(FirstOf(cursors))) {
    ListBuilder column;
    for (Value r = cursors; IsPair(r); r = Cdr(r)) {
      column.Add(FirstOf(Car(r)));
      // This writes to a pair of the copied outer list, so the caller's rows stay as they were.
      SetCar(r, RestOf(Car(r)));
    }
    columns = Cons(column.Head(), columns);
  }
  // Columns were pushed in front as they were finished, so the last one stands first until this
  // reversal.
  return ReverseInPlace(columns);
}

// Columns made of the rows' own pairs, relinked; the outer pairs advance along the rows. A row
// shorter than the first adds nothing to the columns it does not reach.
static Value PrimTransposeInPlace(Value rows) {
  // The rows ((1 2 3) (4 5)) give ((1 4) (2 5) (3)). The argument is used up: its outer pairs end
  // up holding what is left of the rows, so only the returned list is of use afterwards.
  Value columns = NIL;
  while (IsPair(FirstOf(rows))) {
    Value column = Car(rows);
    // The rest of the row must be saved in the outer pair before the column is linked, since
    // SetCdr on previous overwrites the link that leads to it. The same order holds for the other
    // rows below.
    SetCar(rows, Cdr(column));
    Value previous = column;
    for (Value r = Cdr(rows); IsPair(r); r = Cdr(r)) {
      Value pair = Car(r);
      if (!IsPair(pair)) continue;
      SetCar(r, Cdr(pair));
      SetCdr(previous, pair);
      previous = pair;
    }
    // The last pair of the column still points to the remainder of its own row, which would
    // otherwise become part of the column.
    SetCdr(previous, NIL);
    columns = Cons(column, columns);
  }
  return ReverseInPlace(columns);
}

static Value PrimLast(Value list) { return Last(list); }
static Value PrimLastPair(Value x) { return LastPair(x); }
// Position 0 is the first element. A position past the end gives NIL, and only a bad position
// argument is an error.
static Value PrimListRef(Value list, Value n) { return Nth(list, PositionArgument(n)); }
// Position 0 is the last element: NthFromEnd keeps two places n pairs apart and moves both until
// the leading one is at the last pair. For (1 2 3) and 1 the result is 2.
static Value PrimReversedRef(Value list, Value n) { return NthFromEnd(list, PositionArgument(n)); }
static Value PrimListTail(Value list, Value n) { return NthCdr(list, PositionArgument(n)); }
static Value PrimButLast(Value list) { return ButLast(list); }

// The new item goes in front; when a match is already there, the same list comes back and nothing
// is allocated.
static Value PrimAdd(Value item, Value list, Value key, Value test) {
  return FindMember(item, list, key, test) != NIL ? list : Cons(item, list);
}

static Value PrimLength(Value list) { return LongToValue(ListLength(list)); }
static Value PrimMemq(Value item, Value list) { return MemberEq(item, list); }
static Value PrimMemv(Value item, Value list) { return MemberEqv(item, list); }
static Value PrimMember(Value item, Value list, Value key, Value test) { return FindMember(item, list, key, test); }

// Counting begins at start, after skipping start pairs, so the answer is the position in the whole list.
static Value PrimListPosition(Value item, Value list, Value key, Value test, Value start) {
  int64_t position = 0;
  if (start != NIL) {
    int32_t first = ValueToLong(start);
    position = first;
    // With start 2, the list (a b a c a) is searched from its third pair on, and a match for a
    // there is reported as 2, not 0. A start past the end leaves nothing to search and gives NIL.
    list = NthCdr(list, first);
  }
  for (; IsPair(list); list = Cdr(list), position++)
    if (KeyMatches(test, item, KeyedValue(key, Car(list)))) return LongToValue(static_cast<int32_t>(position));
  return NIL;
}

static Value PrimSort(Value predicate, Value list, Value key, Value unique) {
  return SortList(predicate, list, key, unique);
}

static Value PrimSortInPlace(Value predicate, Value list, Value key, Value unique) {
  return SortListInPlace(predicate, list, key, unique);
}

// Copies the elements before the first match and shares the rest after it; no match gives the
// list itself.
static Value PrimRemove(Value item, Value list, Value key, Value test) {
  // Removing 2 from (1 2 3 2) copies the 1 and links it to the caller's own (3 2), giving (1 3 2).
  // Later matches stay, and the argument is not changed.
  ListBuilder copy;
  for (Value p = list; IsPair(p); p = Cdr(p)) {
    if (KeyMatches(test, item, KeyedValue(key, Car(p)))) {
      // A match in the first pair means nothing has been copied, so there is no tail to link and
      // the shared rest is the whole answer.
      if (copy.Tail() == NIL) return Cdr(p);
      SetCdr(copy.Tail(), Cdr(p));
      return copy.Head();
    }
    copy.Add(Car(p));
  }
  return list;
}

// When the first element matches, the result is the rest of the list and the old head is left
// untouched, so callers must go on with the returned value.
static Value PrimRemoveInPlace(Value item, Value list, Value key, Value test) {
  return RemoveInPlace(item, list, key, test);
}

// Removes one particular pair, compared by identity, not an element with an equal value. A value
// that is no pair matches nothing, because the loop compares only rests that are pairs. When the
// pair is the head, only the returned value shows the removal.
static Value PrimRemoveTail(Value pair, Value list) {
  if (!IsPair(list)) return list;
  if (pair == list) return Cdr(list);
  for (Value p = list; IsPair(Cdr(p)); p = Cdr(p)) {
    if (Cdr(p) == pair) {
      SetCdr(p, Cdr(pair));
      break;
    }
  }
  return list;
}

// Changes only the first equal element, and looks at the elements of this list without searching
// inside them.
static Value PrimReplace(Value old, Value replacement, Value list) {
  for (Value p = list; IsPair(p); p = Cdr(p)) {
    if (EqualValue(old, Car(p))) {
      SetCar(p, replacement);
      break;
    }
  }
  return list;
}

static Value PrimCopyList(Value list) { return CopyList(list); }
static Value PrimCopyTree(Value x) { return CopyTree(x); }

// The predicate sees the keyed value, while the callers below collect, count or return the element
// itself.
static bool Satisfies(Value predicate, Value key, Value element) {
  return IsTrue(CallFunction(predicate, KeyedValue(key, element), END));
}

static Value PrimCollectIf(Value predicate, Value list, Value key) {
  ListBuilder result;
  for (; IsPair(list); list = Cdr(list))
    if (Satisfies(predicate, key, Car(list))) result.Add(Car(list));
  return result.Head();
}

static Value PrimCountIf(Value predicate, Value list, Value key) {
  int32_t count = 0;
  for (; IsPair(list); list = Cdr(list))
    if (Satisfies(predicate, key, Car(list))) count++;
  return LongToValue(count);
}

static Value PrimFindIf(Value predicate, Value list, Value key) {
  for (; IsPair(list); list = Cdr(list))
    if (Satisfies(predicate, key, Car(list))) return Car(list);
  return NIL;
}

static Value PrimFind(Value item, Value list, Value key, Value test) { return Find(item, list, key, test); }

// (better best-key key) not NIL makes the candidate the best; on ties the earlier element stays.
static Value PrimFindBestIf(Value better, Value list, Value key, Value filter) {
  Value best = NIL, bestKey = NIL;
  // A flag of its own is needed because NIL can be a real element or key, so best or bestKey being
  // NIL does not tell that nothing has been chosen yet.
  bool found = false;
  for (; IsPair(list); list = Cdr(list)) {
    Value element = Car(list);
    // The filter gets the element itself, before the key is applied, so the key function is not
    // called for elements that are filtered out.
    if (filter != NIL && !IsTrue(CallFunction(filter, element, END))) continue;
    Value k = KeyedValue(key, element);
    // The first element that passes the filter is taken without calling better. With a less-than
    // test, the keys 3 5 5 move the best from 3 to the first 5, and 5 against 5 keeps it, so
    // less-than selects the largest.
    if (!found || IsTrue(CallFunction(better, bestKey, k, END))) {
      best = element;
      bestKey = k;
      found = true;
    }
  }
  return best;
}

// Returns what the predicate gave, not the element, and stops at the first result that is not NIL.
static Value PrimSome(Value predicate, Value list) {
  for (; IsPair(list); list = Cdr(list)) {
    Value result = CallFunction(predicate, Car(list), END);
    if (result != NIL) return result;
  }
  return NIL;
}

// An empty list gives T; otherwise the walk ends at the first NIL result, and success is reported
// as T, not as the last result.
static Value PrimEvery(Value predicate, Value list) {
  for (; IsPair(list); list = Cdr(list))
    if (CallFunction(predicate, Car(list), END) == NIL) return NIL;
  return T;
}

// Returns the rest of the property list from the key on, so (a 1 b 2) and b give (b 2). This keeps
// an absent key apart from one whose value is NIL.
static Value PrimGetProp(Value key, Value plist) { return FindPlistKey(key, plist); }

static Value PrimGetF(Value key, Value plist, Value dflt) {
  Value tail = FindPlistKey(key, plist);
  // The default is for an absent key only: a key stored with NIL, or one at the end with no value
  // after it, gives NIL.
  return tail == NIL ? dflt : FirstOf(Cdr(tail));
}

// Unlinks the key and its value: the value pair of the key before it is linked past them.
static Value PrimRemProp(Value key, Value plist) {
  // For b in (a 1 b 2 c 3) this holds the pair of the 1 when b is reached, and linking that pair
  // to (c 3) leaves (a 1 c 3).
  Value previousValue = NIL;
  for (Value p = plist; IsPair(p);) {
    Value valuePair = Cdr(p);
    if (Car(p) == key) {
      Value after = RestOf(valuePair);
      // The first key has no pair before it to relink, so the shortened list exists only as the
      // return value.
      if (previousValue == NIL) return after;
      SetCdr(previousValue, after);
      return plist;
    }
    // A key without a value pair ends the list; going on would take the rest of something that is
    // not a pair.
    if (!IsPair(valuePair)) break;
    previousValue = valuePair;
    p = Cdr(valuePair);
  }
  return plist;
}

static Value PrimForEachProperty(Value function, Value plist) {
  // The step to the next key is taken after the call returns, so links changed by the function
  // affect the walk. A last key without a value is passed with NIL.
  for (Value p = plist; IsPair(p); p = RestOf(Cdr(p))) CallFunction(function, Car(p), FirstOf(Cdr(p)), END);
  return NO_VALUE;
}

// start NIL counts as 0 and end NIL as the end of the list; a negative start skips nothing but
// still counts from below 0.
static Value PrimSublist(Value list, Value start, Value end) {
  int64_t position = start == NIL ? 0 : ValueToLong(start);
  int64_t stop = end == NIL ? INT64_MAX : ValueToLong(end);
  ListBuilder result;
  // The end is exclusive: positions 1 to 3 of (a b c d) give (b c). With start -1 and end 2,
  // counting begins at -1 on the first element, so three elements are taken: (a b c).
  for (list = NthCdr(list, position > 0 ? static_cast<int32_t>(position) : 0);
       IsPair(list) && position < stop; list = Cdr(list), position++)
    result.Add(Car(list));
  return result.Head();
}

// Moves the element at from to stand before the element at to (or last when to is the length).
static Value PrimChangeRank(Value list, Value from, Value to) {
  int32_t length = ListLength(list);
  int32_t f = PositionArgument(from);
  if (f >= length) RaiseError(kErrBadArgument, from);
  int32_t t = to == NIL ? length : PositionArgument(to);
  if (t > length) t = length;
  // In both cases the element already stands where it should. Going on with t equal to f + 1 would
  // make before the moved pair itself, and linking it behind itself would form a cycle.
  if (t == f || t == f + 1) return list;
  // All three pairs are looked up before any link changes, because the positions refer to the list
  // as it was given.
  Value moved = NthCdr(list, f);
  Value previous = f > 0 ? NthCdr(list, f - 1) : NIL;
  Value before = t > 0 ? NthCdr(list, t - 1) : NIL;
  // Moving from 0 to 3 in (a b c d) first leaves (b c d); the pair of a is then linked between c
  // and d, which gives (b c a d).
  if (previous == NIL) list = Cdr(moved); else SetCdr(previous, Cdr(moved));
  // The target is position 0, so the moved pair becomes the new head and the caller must keep the
  // returned value.
  if (before == NIL) {
    SetCdr(moved, list);
    return moved;
  }
  SetCdr(moved, Cdr(before));
  SetCdr(before, moved);
  return list;
}

namespace {
// The counter is 64 bits wide, so a loop that ends at the largest integer still ends.
template <typename Visit>
void CountLoop(Value from, Value to, Value down, Visit visit) {
  // Both bounds are included and are converted once, before the first visit. From 1 to 3 visits 1,
  // 2, 3; when from is already past to in the chosen direction, nothing is visited.
  int64_t i = ValueToLong(from), last = ValueToLong(to);
  if (down == NIL) {
    for (; i <= last; i++) visit(LongToValue(static_cast<int32_t>(i)));
  } else {
    for (; i >= last; i--) visit(LongToValue(static_cast<int32_t>(i)));
  }
}
}  // namespace

static Value PrimFor(Value from, Value to, Value function, Value down) {
  CountLoop(from, to, down, [function](Value i) { CallFunction(function, i, END); });
  return NO_VALUE;
}

static Value PrimForCollect(Value from, Value to, Value function, Value down) {
  ListBuilder results;
  // The builder is captured by reference, so each call adds to the same list and the results keep
  // the order of the counter.
  CountLoop(from, to, down, [function, &results](Value i) { results.Add(CallFunction(function, i, END)); });
  return results.Head();
}

// --- registration ---

void RegisterListPrimitives(Module& m) {
  m.DefinePrimitive1("pair?", PrimIsPair);
  m.DefinePrimitive1("list?", PrimIsList);
  m.DefinePrimitive1("atom?", PrimIsAtom);
  // Besides being defined, car, cdr and first are handed to DefineUnaryOp with a matching UnaryOp,
  // so a change to PrimCar or PrimCdr must stay in agreement with kCar and kCdr.
  DefineUnaryOp(m.DefinePrimitive("car", reinterpret_cast<NativeFunction>(PrimCar), 1), UnaryOp::kCar);
  DefineUnaryOp(m.DefinePrimitive("cdr", reinterpret_cast<NativeFunction>(PrimCdr), 1), UnaryOp::kCdr);
  // The template letters repeat those between c and r in the name, in the same order; PrimCxr does
  // the reversing.
  m.DefinePrimitive1("caar", PrimCxr<'a', 'a'>);
  m.DefinePrimitive1("cadr", PrimCxr<'a', 'd'>);
  m.DefinePrimitive1("cdar", PrimCxr<'d', 'a'>);
  m.DefinePrimitive1("cddr", PrimCxr<'d', 'd'>);
  m.DefinePrimitive1("caaar", PrimCxr<'a', 'a', 'a'>);
  m.DefinePrimitive1("caadr", PrimCxr<'a', 'a', 'd'>);
  m.DefinePrimitive1("cadar", PrimCxr<'a', 'd', 'a'>);
  m.DefinePrimitive1("caddr", PrimCxr<'a', 'd', 'd'>);
  m.DefinePrimitive1("cdaar", PrimCxr<'d', 'a', 'a'>);
  m.DefinePrimitive1("cdadr", PrimCxr<'d', 'a', 'd'>);
  m.DefinePrimitive1("cddar", PrimCxr<'d', 'd', 'a'>);
  m.DefinePrimitive1("cdddr", PrimCxr<'d', 'd', 'd'>);
  m.DefinePrimitive1("caaaar", PrimCxr<'a', 'a', 'a', 'a'>);
  m.DefinePrimitive1("caaadr", PrimCxr<'a', 'a', 'a', 'd'>);
  m.DefinePrimitive1("caadar", PrimCxr<'a', 'a', 'd', 'a'>);
  m.DefinePrimitive1("caaddr", PrimCxr<'a', 'a', 'd', 'd'>);
  m.DefinePrimitive1("cadaar", PrimCxr<'a', 'd', 'a', 'a'>);
  m.DefinePrimitive1("cadadr", PrimCxr<'a', 'd', 'a', 'd'>);
  m.DefinePrimitive1("caddar", PrimCxr<'a', 'd', 'd', 'a'>);
  m.DefinePrimitive1("cadddr", PrimCxr<'a', 'd', 'd', 'd'>);
  m.DefinePrimitive1("cdaaar", PrimCxr<'d', 'a', 'a', 'a'>);
  m.DefinePrimitive1("cdaadr", PrimCxr<'d', 'a', 'a', 'd'>);
  m.DefinePrimitive1("cdadar", PrimCxr<'d', 'a', 'd', 'a'>);
  m.DefinePrimitive1("cdaddr", PrimCxr<'d', 'a', 'd', 'd'>);
  m.DefinePrimitive1("cddaar", PrimCxr<'d', 'd', 'a', 'a'>);
  m.DefinePrimitive1("cddadr", PrimCxr<'d', 'd', 'a', 'd'>);
  m.DefinePrimitive1("cdddar", PrimCxr<'d', 'd', 'd', 'a'>);
  m.DefinePrimitive1("cddddr", PrimCxr<'d', 'd', 'd', 'd'>);
  DefineUnaryOp(m.DefinePrimitive("first", reinterpret_cast<NativeFunction>(PrimCar), 1), UnaryOp::kCar);
  m.DefinePrimitive1("second", PrimCxr<'a', 'd'>);
  // From here on the argument is one less than the ordinal in the name, since Nth counts from 0;
  // the setters below follow the same rule.
  m.DefinePrimitive1("third", PrimNth<2>);
  m.DefinePrimitive1("fourth", PrimNth<3>);
  m.DefinePrimitive1("fifth", PrimNth<4>);
  m.DefinePrimitive1("sixth", PrimNth<5>);
  m.DefinePrimitive1("seventh", PrimNth<6>);
  m.DefinePrimitive1("eighth", PrimNth<7>);
  m.DefinePrimitive1("ninth", PrimNth<8>);
  m.DefinePrimitive1("tenth", PrimNth<9>);
  m.DefinePrimitive2("set-car!", PrimSetCar);
  m.DefinePrimitive2("set-cdr!", PrimSetCdr);
  m.DefinePrimitive2("set-first!", PrimSetCar);
  m.DefinePrimitive2("set-second!", PrimSetNth<1>);
  m.DefinePrimitive2("set-third!", PrimSetNth<2>);
  m.DefinePrimitive2("set-fourth!", PrimSetNth<3>);
  m.DefinePrimitive2("set-fifth!", PrimSetNth<4>);
  m.DefinePrimitive2("set-sixth!", PrimSetNth<5>);
  m.DefinePrimitive2("set-seventh!", PrimSetNth<6>);
  m.DefinePrimitive2("set-eighth!", PrimSetNth<7>);
  m.DefinePrimitive2("set-ninth!", PrimSetNth<8>);
  m.DefinePrimitive2("set-tenth!", PrimSetNth<9>);
  m.DefinePrimitive2("cons", PrimCons);
  // Primitives defined with DefinePrimitiveRest take their arguments as one array, which the
  // functions here read up to END.
  m.DefinePrimitiveRest("list", PrimList);
  m.DefinePrimitiveRest("cons-list", PrimConsList);
  m.DefinePrimitiveRest("append", PrimAppend);
  m.DefinePrimitive2("assq", PrimAssq);
  m.DefinePrimitive2("assv", PrimAssv);
  m.DefinePrimitive4("assoc", PrimAssoc);
  m.DefinePrimitive3("associate", PrimAssociate);
  m.DefinePrimitive3("partition", PrimPartition);
  m.DefinePrimitive1("reverse", PrimReverse);
  m.DefinePrimitive1("reverse!", PrimReverseInPlace);
  m.DefinePrimitive1("transpose", PrimTranspose);
  m.DefinePrimitive1("transpose!", PrimTransposeInPlace);
  m.DefinePrimitive1("last", PrimLast);
  m.DefinePrimitive1("last-pair", PrimLastPair);
  m.DefinePrimitive2("list-ref", PrimListRef);
  m.DefinePrimitive2("reversed-ref", PrimReversedRef);
  m.DefinePrimitive2("list-tail", PrimListTail);
  m.DefinePrimitive1("butlast", PrimButLast);
  m.DefinePrimitive4("add", PrimAdd);
  m.DefinePrimitiveRest("append!", PrimAppendInPlace);
  m.DefinePrimitive1("length", PrimLength);
  m.DefinePrimitive2("memq", PrimMemq);
  m.DefinePrimitive2("memv", PrimMemv);
  m.DefinePrimitive4("member", PrimMember);
  m.DefinePrimitive5("list-position", PrimListPosition);
  m.DefinePrimitive4("sort", PrimSort);
  m.DefinePrimitive4("sort!", PrimSortInPlace);
  m.DefinePrimitive4("remove", PrimRemove);
  m.DefinePrimitive4("remove!", PrimRemoveInPlace);
  m.DefinePrimitive2("remove-tail!", PrimRemoveTail);
  m.DefinePrimitive3("replace!", PrimReplace);
  m.DefinePrimitive1("copy-list", PrimCopyList);
  m.DefinePrimitive1("copy-tree", PrimCopyTree);
  m.DefinePrimitive3("collect-if", PrimCollectIf);
  m.DefinePrimitive3("count-if", PrimCountIf);
  m.DefinePrimitive3("find-if", PrimFindIf);
  m.DefinePrimitive4("find", PrimFind);
  m.DefinePrimitive4("find-best-if", PrimFindBestIf);
  m.DefinePrimitive2("some", PrimSome);
  m.DefinePrimitive2("every", PrimEvery);
  m.DefinePrimitive2("getprop", PrimGetProp);
  m.DefinePrimitive3("getf", PrimGetF);
  m.DefinePrimitive2("remprop!", PrimRemProp);
  m.DefinePrimitive2("for-each-property", PrimForEachProperty);
  m.DefinePrimitive3("sublist", PrimSublist);
  m.DefinePrimitive3("change-rank!", PrimChangeRank);
  m.DefinePrimitive4("for", PrimFor);
  m.DefinePrimitive4("for-collect", PrimForCollect);
}
