// The clauses of a predicate that a call may match, picked by an argument bound at the call and
// kept in a table beside the predicate's clause list.
#include "kernel/clause_index.h"

#include <iterator>
#include <memory>
#include <unordered_map>

#include "kernel/collector.h"
#include "kernel/list.h"
#include "kernel/logic_terms.h"

namespace {

constexpr size_t kIndexedFrom = 8;  // clauses; fewer are tried in turn sooner than an index is read
constexpr Value kAnyPair = END;     // the key of every pair: no argument and no head element is END
constexpr uint32_t kNoClause = UINT32_MAX;

}  // namespace

// The clauses of one argument place: by the key of the head element there, and those that may
// match any value there. Clause numbers count from 0 in the order of the list.
struct ArgumentIndex {
  std::unordered_map<Value, std::vector<uint32_t>> keyed;
  std::vector<uint32_t> open;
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

// The key of a value equal to nothing but itself (symbols aside, which equal strings of their
// name, and small integers, which equal numbers of other kinds: strings and those numbers are
// open in the heads, never keys), or of a pair; NO_VALUE for any other value.
Value KeyOf(Value v) {
  if (IsPair(v)) return kAnyPair;
  Value tag = GetTag(v);
  return v == NIL || tag == TAG_SYMBOL || tag == TAG_INTEGER ? v : NO_VALUE;
}

// A clause: (count (name . head arguments) . body).
Value HeadElement(Value clause, size_t place) {
  Value head = RestOf(FirstOf(RestOf(clause)));
  for (; place > 0 && IsPair(head); place--) head = Cdr(head);
  return IsPair(head) ? Car(head) : NO_VALUE;
}

void AddClause(ArgumentIndex& at, size_t place, Value clause, uint32_t number) {
  Value element = HeadElement(clause, place);
  Value key = GetTag(element) == TAG_VARIABLE ? NO_VALUE : KeyOf(element);
  if (key == NO_VALUE)
    at.open.push_back(number);
  else
    at.keyed[key].push_back(number);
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

bool HasAtLeast(Value list, size_t count) {
  for (; count > 0; count--, list = Cdr(list))
    if (!IsPair(list)) return false;
  return true;
}

}  // namespace

ClauseCandidates::ClauseCandidates(Value predicate, const Value* args, LambdaFrame* goalFrame)
    : pair_(NIL), first_(TAG_LIST | GetPayload(predicate)) {
  if (!HasAtLeast(first_, kIndexedFrom)) return;
  PredicateIndex* index = nullptr;
  uint32_t cells = 0;
  for (size_t place = 0; args[place + 1] != END; place++) {  // the final tail is no argument
    Term t = Deref(args[place], goalFrame, &cells);
    Value key = t.slot ? NO_VALUE : KeyOf(t.value);
    if (key == NO_VALUE) continue;
    if (!index) index = &IndexOf(first_);
    ArgumentIndex& at = PlaceOf(*index, place);
    if (at.keyed.empty()) continue;
    index_ = index;
    place_ = &at;
    key_ = key;
    keyed_ = ClausesUnder(at, key);
    index_->users++;
    return;
  }
}

ClauseCandidates::~ClauseCandidates() {
  if (index_) index_->users--;
}

Value ClauseCandidates::Next() {
  if (!index_) {
    Value next = pair_ == NIL ? first_ : Cdr(pair_);
    if (!IsPair(next)) return NIL;
    pair_ = next;
    return Car(next);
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

void MarkClauseIndexesInUse() {
  for (const auto& entry : indexes)
    if (entry.second->users > 0) MarkValue(TAG_LIST | entry.first);
}

void DropDeadClauseIndexes() {
  for (auto entry = indexes.begin(); entry != indexes.end();)
    entry = NodeSurvivesCollection(entry->first) ? std::next(entry) : indexes.erase(entry);
}

void ForgetClauseIndexes() { indexes.clear(); }
