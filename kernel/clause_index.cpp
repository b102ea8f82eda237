// The clauses of a predicate that a call may match, picked by an argument bound at the call and
// kept in a table beside the predicate's clause list.
#include "kernel/clause_index.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <unordered_map>

#include "kernel/collector.h"
#include "kernel/list.h"
#include "kernel/logic_terms.h"

namespace {

constexpr size_t kIndexedFrom = 8;  // clauses; fewer are tried in turn sooner than an index is read
constexpr Value kAnyPair = END;     // the key of every pair: no argument and no head element is END
constexpr Value kListEnd = END | 1;  // the key of a list's end, met where a shorter list ends
constexpr uint32_t kNoClause = UINT32_MAX;
constexpr size_t kElementsWeighed = 4;  // the first elements of a list, of which the best is keyed

}  // namespace

// The clauses of one argument place: by the key of the head element there, and those that may
// match any value there. Clause numbers count from 0 in the order of the list.
//
// The clauses that may match a list there (those under kAnyPair and the open ones) are indexed
// once more, in byElement, by the key of one element of that list: the element, among the first
// kElementsWeighed, that leaves a call the fewest clauses to try. A head whose list is shorter is
// filed under kListEnd; one whose list has a variable there or before it (a rest variable) is
// open. The choice is made at the first call with a list there, and made again while none pays
// each time the predicate has doubled.
struct ArgumentIndex {
  std::unordered_map<Value, std::vector<uint32_t>> keyed;
  std::vector<uint32_t> open;
  std::unique_ptr<ArgumentIndex> byElement;
  size_t element = 0;  // the element byElement keys
  size_t weighedAt = 0;  // the clauses there were when the elements were last weighed; 0 for never
};

struct PredicateIndex {
  Value last;                  // the last pair of the clause list indexed
  std::vector<Value> clauses;  // in the order of the list
  std::vector<std::unique_ptr<ArgumentIndex>> places;  // null until a call needs the place
  int users = 0;                                       // calls running over it
};

namespace {

// By the offset of the first pair of the clause list.
std::unordered_map<uint32_t, std::unique_ptr<PredicateIndex>> indexes;

// The clause list appended to last and its last pair; NIL once the list is dead.
Value lastAppendedList = NIL;
Value lastAppendedPair = NIL;

// The key of a value equal to nothing but itself (symbols aside, which equal strings of their
// name, and small integers, which equal numbers of other kinds: strings and those numbers are
// open in the heads, never keys), or of a pair; NO_VALUE for any other value.
Value KeyOf(Value v) {
  if (IsPair(v)) return kAnyPair;
  Value tag = GetTag(v);
  return v == NIL || tag == TAG_SYMBOL || tag == TAG_INTEGER ? v : NO_VALUE;
}

// The key of a piece of head text: a variable is open.
Value HeadKey(Value text) { return GetTag(text) == TAG_VARIABLE ? NO_VALUE : KeyOf(text); }

// A clause: (count (name . head arguments) . body).
Value HeadElement(Value clause, size_t place) {
  Value head = RestOf(FirstOf(RestOf(clause)));
  for (; place > 0 && IsPair(head); place--) head = Cdr(head);
  return IsPair(head) ? Car(head) : NO_VALUE;
}

// The key of the element of a head's list: kListEnd past its end, NO_VALUE (open) at or past a
// variable or a dotted tail.
Value ElementKey(Value list, size_t element) {
  for (; element > 0 && IsPair(list); element--) list = Cdr(list);
  if (list == NIL) return kListEnd;
  return IsPair(list) ? HeadKey(Car(list)) : NO_VALUE;
}

void File(ArgumentIndex& at, Value key, uint32_t number) {
  if (key == NO_VALUE)
    at.open.push_back(number);
  else
    at.keyed[key].push_back(number);
}

// A clause whose head may match a list at the place is filed by its element there too.
void AddClause(ArgumentIndex& at, size_t place, Value clause, uint32_t number) {
  Value element = HeadElement(clause, place);
  Value key = HeadKey(element);
  File(at, key, number);
  if (at.byElement && (key == kAnyPair || key == NO_VALUE))
    File(*at.byElement, key == kAnyPair ? ElementKey(element, at.element) : NO_VALUE, number);
}

// Indexes the clauses appended since the last look; false when there were none.
bool CatchUp(PredicateIndex& index) {
  bool grew = false;
  for (Value next = Cdr(index.last); IsPair(next); next = Cdr(next)) {
    uint32_t number = static_cast<uint32_t>(index.clauses.size());
    index.clauses.push_back(Car(next));
    for (size_t place = 0; place < index.places.size(); place++)
      if (index.places[place]) AddClause(*index.places[place], place, Car(next), number);
    index.last = next;
    grew = true;
  }
  return grew;
}

PredicateIndex& IndexOf(Value list) {
  std::unique_ptr<PredicateIndex>& entry = indexes[GetPayload(list)];
  if (!entry) {
    entry.reset(new PredicateIndex);
    entry->last = list;
    entry->clauses.push_back(Car(list));
  }
  CatchUp(*entry);
  return *entry;
}

ArgumentIndex& PlaceOf(PredicateIndex& index, size_t place) {
  if (place >= index.places.size()) index.places.resize(place + 1);
  std::unique_ptr<ArgumentIndex>& at = index.places[place];
  if (!at) {
    at.reset(new ArgumentIndex);
    for (size_t number = 0; number < index.clauses.size(); number++)
      AddClause(*at, place, index.clauses[number], static_cast<uint32_t>(number));
  }
  return *at;
}

const std::vector<uint32_t>* ClausesUnder(const ArgumentIndex& at, Value key) {
  auto found = at.keyed.find(key);
  return found == at.keyed.end() ? nullptr : &found->second;
}

// The clauses a call with a list at the place tries, in clause order.
std::vector<uint32_t> ListCandidates(const ArgumentIndex& at) {
  std::vector<uint32_t> numbers = at.open;
  if (const std::vector<uint32_t>* pairs = ClausesUnder(at, kAnyPair)) {
    numbers.insert(numbers.end(), pairs->begin(), pairs->end());
    std::sort(numbers.begin(), numbers.end());
  }
  return numbers;
}

// Weighs the first elements of the heads' lists by the clauses a call would try on average, and
// keys byElement by the best one when it leaves fewer than half of them.
void WeighElements(const PredicateIndex& index, size_t place, ArgumentIndex& at) {
  std::vector<uint32_t> candidates = ListCandidates(at);
  at.weighedAt = index.clauses.size();
  double best = candidates.size() / 2.0;
  for (size_t element = 0; element < kElementsWeighed; element++) {
    std::unordered_map<Value, double> counts;
    double open = 0;
    for (uint32_t number : candidates) {
      Value text = HeadElement(index.clauses[number], place);
      Value key = IsPair(text) ? ElementKey(text, element) : NO_VALUE;
      if (key == NO_VALUE) open++; else counts[key]++;
    }
    double tried = open;  // a call whose element has a key tries the clauses under it and the open ones
    for (const auto& count : counts) tried += count.second * count.second / candidates.size();
    if (tried >= best) continue;
    best = tried;
    at.element = element;
    at.byElement.reset(new ArgumentIndex);
  }
  if (!at.byElement) return;
  for (uint32_t number : candidates) {
    Value text = HeadElement(index.clauses[number], place);
    File(*at.byElement, IsPair(text) ? ElementKey(text, at.element) : NO_VALUE, number);
  }
}

// The key of the element of a call's list, read through the bindings; NO_VALUE when the element
// or the list before it is unbound, or the list ends in a dotted tail before it.
Value CallElementKey(Term list, size_t element) {
  uint32_t cells = 0;
  for (;; element--) {
    if (list.slot) return NO_VALUE;
    if (list.value == NIL) return kListEnd;
    if (!IsPair(list.value)) return NO_VALUE;
    if (element == 0) break;
    list = Deref(Cdr(list.value), list.frame, &cells);
  }
  Term t = Deref(Car(list.value), list.frame, &cells);
  return t.slot ? NO_VALUE : KeyOf(t.value);
}

bool HasAtLeast(Value list, size_t count) {
  for (; count > 0; count--, list = Cdr(list))
    if (!IsPair(list)) return false;
  return true;
}

}  // namespace

ClauseCandidates::ClauseCandidates(Value predicate, const Value* args, LambdaFrame* goalFrame)
    : pair_(NIL), first_(TAG_LIST | GetPayload(predicate)) {
  uint32_t cells = 0;
  if (!HasAtLeast(first_, kIndexedFrom)) {
    if (args[1] == END) return;
    Term t = Deref(args[0], goalFrame, &cells);
    if (!t.slot) firstKey_ = KeyOf(t.value);
    return;
  }
  PredicateIndex* index = nullptr;
  for (size_t place = 0; args[place + 1] != END; place++) {  // the final tail is no argument
    Term t = Deref(args[place], goalFrame, &cells);
    Value key = t.slot ? NO_VALUE : KeyOf(t.value);
    if (key == NO_VALUE) continue;
    if (!index) index = &IndexOf(first_);
    ArgumentIndex* at = &PlaceOf(*index, place);
    if (at->keyed.empty()) continue;
    if (key == kAnyPair) {
      if (!at->byElement && index->clauses.size() >= 2 * at->weighedAt) WeighElements(*index, place, *at);
      Value elementKey = at->byElement ? CallElementKey(t, at->element) : NO_VALUE;
      if (elementKey != NO_VALUE) {
        at = at->byElement.get();
        key = elementKey;
      }
    }
    index_ = index;
    place_ = at;
    key_ = key;
    keyed_ = ClausesUnder(*at, key);
    index_->users++;
    return;
  }
}

ClauseCandidates::~ClauseCandidates() {
  if (index_) index_->users--;
}

Value ClauseCandidates::Next() {
  if (!index_) {
    for (Value next = pair_ == NIL ? first_ : Cdr(pair_); IsPair(next); next = Cdr(next)) {
      pair_ = next;
      Value key = firstKey_ == NO_VALUE ? NO_VALUE : HeadKey(HeadElement(Car(next), 0));
      if (key == NO_VALUE || key == firstKey_) return Car(next);
    }
    return NIL;
  }
  for (;;) {
    uint32_t keyed = keyed_ && nextKeyed_ < keyed_->size() ? (*keyed_)[nextKeyed_] : kNoClause;
    uint32_t open = nextOpen_ < place_->open.size() ? place_->open[nextOpen_] : kNoClause;
    if (keyed < open) {
      nextKeyed_++;
      return index_->clauses[keyed];
    }
    if (open != kNoClause) {
      nextOpen_++;
      return index_->clauses[open];
    }
    // Clauses appended meanwhile: this call indexes them, or another call over the predicate
    // did, which may also have made the first list under this key.
    bool grew = CatchUp(*index_);
    if (!keyed_ && (keyed_ = ClausesUnder(*place_, key_))) continue;
    if (!grew) return NIL;
  }
}

Value AppendClause(Value clauses, Value clause) {
  Value pair = Cons(clause, NIL);
  if (clauses == NIL)
    clauses = pair;
  else if (clauses == lastAppendedList && Cdr(lastAppendedPair) == NIL)
    SetCdr(lastAppendedPair, pair);
  else
    NConc(clauses, pair);
  lastAppendedList = clauses;
  lastAppendedPair = pair;
  return clauses;
}

void MarkClauseIndexesInUse() {
  for (const auto& entry : indexes)
    if (entry.second->users > 0) MarkValue(TAG_LIST | entry.first);
}

void DropDeadClauseIndexes() {
  if (lastAppendedList != NIL && !NodeSurvivesCollection(GetPayload(lastAppendedList)))
    lastAppendedList = lastAppendedPair = NIL;
  for (auto entry = indexes.begin(); entry != indexes.end();)
    entry = NodeSurvivesCollection(entry->first) ? std::next(entry) : indexes.erase(entry);
}

void ForwardClauseIndexes(Value (*forwarded)(Value)) {
  std::unordered_map<uint32_t, std::unique_ptr<PredicateIndex>> rekeyed;
  rekeyed.reserve(indexes.size());
  for (auto& entry : indexes) {
    PredicateIndex& index = *entry.second;
    index.last = forwarded(index.last);
    for (Value& clause : index.clauses) clause = forwarded(clause);
    rekeyed.emplace(GetPayload(forwarded(TAG_LIST | entry.first)), std::move(entry.second));
  }
  indexes.swap(rekeyed);
  lastAppendedList = forwarded(lastAppendedList);
  lastAppendedPair = forwarded(lastAppendedPair);
}

void ForgetClauseIndexes() {
  indexes.clear();
  lastAppendedList = lastAppendedPair = NIL;
}
