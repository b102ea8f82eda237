// Sorting lists: a quicksort over a per-call working array of items and keys outside the language heap,
// taking its comparisons from ranks that a merge sort by the predicate gives the keys.
#include "kernel/sort.h"

#include <algorithm>
#include <cstdint>

#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/heap.h"
#include "kernel/list.h"
#include "kernel/rank_quicksort.h"

namespace {

struct SortEntry {
  Value item;
  Value key;
};

class SortRun;
SortRun* innermostSort = nullptr;

// The bytes of one sort's working block for count entries: the entries, then the order and the
// ranks (one int each per entry) and the rank tree; more than one block can hold is kernel error 9.
int32_t WorkingBytes(int32_t count) {
  int64_t ints = 2 * static_cast<int64_t>(count) + RankTreeInts(count);
  int64_t bytes = static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(SortEntry)) +
                  ints * static_cast<int64_t>(sizeof(int32_t));
  if (bytes > INT32_MAX) RaiseError(kErrMemory, NIL);
  return static_cast<int32_t>(bytes);
}

// The working state of one sort. It lives in the frame of its call and is chained to the sorts
// it runs inside, so a predicate may itself sort; leaving the call in any way frees its block.
//
// The order is the quicksort's over the entries' ranks (kernel/rank_quicksort.h): a merge sort of
// the entries' positions by the predicate, then one call for each pair of neighbours in that order,
// give every entry the count of distinct keys before its own, so that for a predicate that is a
// consistent order, before(a, b) is rank(a) < rank(b), and the quicksort gives the order the same
// steps with the predicate would. The predicate is called at most n log2 n + 2n times for any list.
class SortRun {
 public:
  SortRun(Value list, Value predicate) : predicate_(predicate) {
    count_ = ListLength(list);
    if (count_ > 0) entries_ = static_cast<SortEntry*>(NewPtrOrError(WorkingBytes(count_)));
    for (int32_t i = 0; i < count_; i++, list = Cdr(list)) entries_[i] = SortEntry{Car(list), Car(list)};
    outer_ = innermostSort;
    innermostSort = this;
  }
  ~SortRun() {
    innermostSort = outer_;
    DisposePtr(entries_);
  }
  SortRun(const SortRun&) = delete;
  SortRun& operator=(const SortRun&) = delete;

  // Keys are made once per element, in list order, before sorting starts.
  void MakeKeys(Value key) {
    if (key == NIL) return;
    for (int32_t i = 0; i < count_; i++) entries_[i].key = CallFunction(key, entries_[i].key, END);
  }

  void Sort() {
    if (count_ < 2) return;
    int32_t* order = reinterpret_cast<int32_t*>(entries_ + count_);
    int32_t* ranks = order + count_;
    for (int32_t p = 0; p < count_; p++) order[p] = p;
    MergeSort(order, ranks, 0, count_);
    ranks[order[0]] = 0;
    for (int32_t k = 1; k < count_; k++) ranks[order[k]] = ranks[order[k - 1]] + (Before(order[k - 1], order[k]) ? 1 : 0);
    // Keys all distinct have one order only, the one the merge sort found: the steps over the
    // ranks would give it again.
    if (ranks[order[count_ - 1]] < count_ - 1) SortByRank(ranks, order, count_, ranks + count_, DirectScanBudget(count_));
    Reorder(order);
  }

  int32_t Count() const { return count_; }
  Value Item(int32_t i) const { return entries_[i].item; }
  // Entry i is dropped when unique calls its key equal to the key of entry i - 1.
  bool IsDropped(int32_t i, Value unique) const {
    return i > 0 && unique != NIL && IsTrue(CallFunction(unique, entries_[i - 1].key, entries_[i].key, END));
  }

  void Mark() const {
    for (int32_t i = 0; i < count_; i++) {
      MarkValue(entries_[i].item);
      MarkValue(entries_[i].key);
    }
  }
  const SortRun* Outer() const { return outer_; }

 private:
  bool Before(int32_t a, int32_t b) const {
    return IsTrue(CallFunction(predicate_, entries_[a].key, entries_[b].key, END));
  }

  // Sorts the positions order[lo, hi) by the predicate (an entry moves ahead of an earlier one
  // only when it comes before it); buffer holds half of them. Halves already in order are left
  // with one call, so a sorted list costs n - 1 calls.
  void MergeSort(int32_t* order, int32_t* buffer, int32_t lo, int32_t hi) const {
    if (hi - lo < 2) return;
    int32_t mid = lo + (hi - lo) / 2;
    MergeSort(order, buffer, lo, mid);
    MergeSort(order, buffer, mid, hi);
    if (!Before(order[mid], order[mid - 1])) return;
    std::copy(order + lo, order + mid, buffer);
    int32_t a = 0, aEnd = mid - lo, b = mid, out = lo;
    while (a < aEnd && b < hi) order[out++] = Before(order[b], buffer[a]) ? order[b++] : buffer[a++];
    while (a < aEnd) order[out++] = buffer[a++];
  }

  // Puts at every position p the entry that stood at order[p], one cycle of the permutation at a
  // time; order ends as the identity.
  void Reorder(int32_t* order) {
    for (int32_t p = 0; p < count_; p++) {
      if (order[p] == p) continue;
      SortEntry held = entries_[p];
      for (int32_t q = p;;) {
        int32_t from = order[q];
        order[q] = q;
        if (from == p) {
          entries_[q] = held;
          break;
        }
        entries_[q] = entries_[from];
        q = from;
      }
    }
  }

  Value predicate_;
  SortEntry* entries_ = nullptr;
  int32_t count_ = 0;
  SortRun* outer_ = nullptr;
};

}  // namespace

// --- native operations ---

Value SortList(Value predicate, Value list, Value key, Value unique) {
  SortRun run(list, predicate);
  run.MakeKeys(key);
  run.Sort();
  Value head = NIL, tail = NIL;
  for (int32_t i = 0; i < run.Count(); i++) {
    if (run.IsDropped(i, unique)) continue;
    Value pair = Cons(run.Item(i), NIL);
    if (tail == NIL) head = pair; else SetCdr(tail, pair);
    tail = pair;
  }
  return head;
}

// Pairs are written only after the quicksort, so a failing predicate leaves the list as it was.
// A list that the functions shortened meanwhile is written as far as its pairs reach.
Value SortListInPlace(Value predicate, Value list, Value key, Value unique) {
  if (!IsPair(list)) return list;
  SortRun run(list, predicate);
  run.MakeKeys(key);
  run.Sort();
  Value current = list;
  SetCar(current, run.Item(0));
  for (int32_t i = 1; i < run.Count(); i++) {
    bool dropped = run.IsDropped(i, unique);
    Value next = Cdr(current);
    if (!IsPair(next)) break;
    if (dropped) {
      SetCdr(current, Cdr(next));
    } else {
      SetCar(next, run.Item(i));
      current = next;
    }
  }
  return list;
}

void MarkSortsInProgress() {
  for (const SortRun* run = innermostSort; run; run = run->Outer()) run->Mark();
}
