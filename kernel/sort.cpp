// Sorting lists: a quicksort over a per-call working array of items and keys outside the language heap.
#include "kernel/sort.h"

#include <cstdint>
#include <utility>

#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/heap.h"
#include "kernel/list.h"

namespace {

struct SortEntry {
  Value item;
  Value key;
};

class SortRun;
SortRun* innermostSort = nullptr;

// The working state of one sort. It lives in the frame of its call and is chained to the sorts
// it runs inside, so a predicate may itself sort; leaving the call in any way frees its array.
class SortRun {
 public:
  SortRun(Value list, Value predicate) : predicate_(predicate) {
    count_ = ListLength(list);
    int64_t bytes = static_cast<int64_t>(count_) * static_cast<int64_t>(sizeof(SortEntry));
    if (bytes > INT32_MAX) RaiseError(kErrMemory, NIL);
    if (count_ > 0) entries_ = static_cast<SortEntry*>(NewPtrOrError(static_cast<int32_t>(bytes)));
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

  void Sort() { Quicksort(0, count_); }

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
  void Swap(int32_t a, int32_t b) { std::swap(entries_[a], entries_[b]); }

  // The pivot is the middle entry, moved to lo; the smaller part is sorted by recursion and the
  // larger one by the loop, so the native stack grows with the logarithm of the count.
  void Quicksort(int32_t lo, int32_t hi) {
    while (hi - lo > 1) {
      Swap(lo + (hi - lo) / 2, lo);
      int32_t i = lo, j = hi;
      for (;;) {
        do i++; while (i < hi && Before(i, lo));
        do j--; while (j > lo && !Before(j, lo));
        if (i >= j) break;
        Swap(i, j);
      }
      if (j == lo) {
        lo++;
        continue;
      }
      Swap(lo, j);
      if (j - lo < hi - (j + 1)) {
        Quicksort(lo, j);
        lo = j + 1;
      } else {
        Quicksort(j + 1, hi);
        hi = j;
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
