// The sort's quicksort over ranks: its partition scans answered by a tree of block minima and maxima.
#include "kernel/rank_quicksort.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace {

// Ranks a leaf of the tree covers, read one by one: 16 ints fill one 64-byte cache line, and the
// tree takes about half an int for each entry at most.
constexpr int32_t kBlockShift = 4;
constexpr int32_t kBlock = 1 << kBlockShift;

// Positions a scan reads one by one (on to the end of a block) before it asks the tree: most
// scans of a partition stop within a few, and reading them costs less than a walk of the tree.
constexpr int32_t kDirectScan = 32;

// The scans' budget, in positions read one by one, is this many times n log2 n: the steps sort a
// list in random order with about 1.4 n log2 n, and a list they would take more for is left to the
// tree after a bounded waste.
constexpr int64_t kDirectStepsPerLog = 3;

int32_t BlockCount(int32_t count) { return (count + kBlock - 1) >> kBlockShift; }

// Leaves of the tree: a power of two, at least one.
int32_t LeafCount(int32_t count) {
  int32_t leaves = 1;
  while (leaves < BlockCount(count)) leaves <<= 1;
  return leaves;
}

// Node 1 is the root and node v has children 2v and 2v + 1; leaf b (node leaves + b) covers the
// ranks of block b. Every node holds the least and the greatest rank under it; leaves past the last
// block hold an empty range (least INT32_MAX, greatest INT32_MIN), which no search stops at.
class RankQuicksort {
 public:
  RankQuicksort(int32_t* ranks, int32_t* order, int32_t count, int32_t* tree, int64_t directSteps)
      : ranks_(ranks), order_(order), count_(count), blocks_(BlockCount(count)), leaves_(LeafCount(count)),
        least_(tree), greatest_(tree + 2 * leaves_), directSteps_(directSteps) {
    for (int32_t p = 0; p < count_; p++) order_[p] = p;
    if (directSteps_ <= 0) BuildTree();
  }

  void Sort(int32_t lo, int32_t hi) {
    while (hi - lo > 1) {
      Swap(lo + (hi - lo) / 2, lo);
      int32_t pivot = ranks_[lo];
      int32_t i = lo, j = hi;
      for (;;) {
        i = FirstAtLeast(i + 1, hi, pivot);
        j = LastBelow(lo + 1, j - 1, pivot);
        if (i >= j) break;
        Swap(i, j);
      }
      if (j == lo) {
        lo++;
        continue;
      }
      Swap(lo, j);
      if (j - lo < hi - (j + 1)) {
        Sort(lo, j);
        lo = j + 1;
      } else {
        Sort(j + 1, hi);
        hi = j;
      }
    }
  }

 private:
  // The tree of the ranks as they stand; from then on every swap keeps it current.
  void BuildTree() {
    treeBuilt_ = true;
    for (int32_t b = 0; b < leaves_; b++) SetLeaf(b);
    for (int32_t v = leaves_ - 1; v >= 1; v--) {
      least_[v] = std::min(least_[2 * v], least_[2 * v + 1]);
      greatest_[v] = std::max(greatest_[2 * v], greatest_[2 * v + 1]);
    }
  }

  void SetLeaf(int32_t b) {
    int32_t least = INT32_MAX, greatest = INT32_MIN;
    if (b < blocks_) {
      int32_t end = std::min(count_, (b + 1) << kBlockShift);
      for (int32_t p = b << kBlockShift; p < end; p++) {
        least = std::min(least, ranks_[p]);
        greatest = std::max(greatest, ranks_[p]);
      }
    }
    least_[leaves_ + b] = least;
    greatest_[leaves_ + b] = greatest;
  }
  // Answers whether node v changed.
  bool Combine(int32_t v) {
    int32_t least = std::min(least_[2 * v], least_[2 * v + 1]);
    int32_t greatest = std::max(greatest_[2 * v], greatest_[2 * v + 1]);
    if (least == least_[v] && greatest == greatest_[v]) return false;
    least_[v] = least;
    greatest_[v] = greatest;
    return true;
  }
  // After a rank of block b changed from left to entered: its leaf, read again only when the
  // rank that left was its least or its greatest, and the nodes above it up to the first that
  // keeps its values (the ones above that one cannot change either).
  void Replaced(int32_t b, int32_t left, int32_t entered) {
    int32_t leaf = leaves_ + b;
    if (left == least_[leaf] || left == greatest_[leaf]) {
      SetLeaf(b);
    } else if (entered < least_[leaf] || entered > greatest_[leaf]) {
      least_[leaf] = std::min(least_[leaf], entered);
      greatest_[leaf] = std::max(greatest_[leaf], entered);
    } else {
      return;
    }
    for (int32_t v = leaf >> 1; v >= 1 && Combine(v); v >>= 1) {
    }
  }

  void Swap(int32_t a, int32_t b) {
    if (a == b) return;
    std::swap(order_[a], order_[b]);
    if (ranks_[a] == ranks_[b]) return;
    std::swap(ranks_[a], ranks_[b]);
    if (!treeBuilt_ || (a >> kBlockShift) == (b >> kBlockShift)) return;
    Replaced(a >> kBlockShift, ranks_[b], ranks_[a]);
    Replaced(b >> kBlockShift, ranks_[a], ranks_[b]);
  }

  // The first block at or after b with a rank >= rank, or blocks_ when none.
  int32_t NextBlockReaching(int32_t b, int32_t rank) const {
    int32_t v = leaves_ + b;
    while (greatest_[v] < rank) {
      while (v & 1) v >>= 1;  // up while v is a right child
      if (v == 0) return blocks_;
      v++;  // its right sibling
    }
    while (v < leaves_) {
      v = 2 * v;
      if (greatest_[v] < rank) v++;
    }
    return v - leaves_;
  }
  // The last block at or before b with a rank < rank, or -1 when none.
  int32_t PreviousBlockUnder(int32_t b, int32_t rank) const {
    int32_t v = leaves_ + b;
    while (least_[v] >= rank) {
      while ((v & 1) == 0) v >>= 1;  // up while v is a left child
      if (v == 1) return -1;
      v--;  // its left sibling
    }
    while (v < leaves_) {
      v = 2 * v + 1;
      if (least_[v] >= rank) v--;
    }
    return v - leaves_;
  }

  // The first position in [from, to) whose rank is >= rank, or to when none.
  int32_t FirstAtLeast(int32_t from, int32_t to, int32_t rank) {
    if (!treeBuilt_) {
      int32_t end = from + static_cast<int32_t>(std::min<int64_t>(to - from, directSteps_));
      for (int32_t p = from; p < end; p++) {
        if (ranks_[p] >= rank) {
          directSteps_ -= p - from + 1;
          return p;
        }
      }
      directSteps_ -= end - from;
      if (end >= to) return to;
      BuildTree();
      from = end;
    }
    int32_t end = std::min(to, ((from + kDirectScan) | (kBlock - 1)) + 1);
    for (int32_t p = from; p < end; p++) {
      if (ranks_[p] >= rank) return p;
    }
    if (end >= to) return to;
    int32_t b = NextBlockReaching(end >> kBlockShift, rank);
    if (b >= blocks_) return to;
    end = std::min(to, (b + 1) << kBlockShift);
    for (int32_t p = b << kBlockShift; p < end; p++) {
      if (ranks_[p] >= rank) return p;
    }
    return to;
  }
  // The last position in [first, last] whose rank is < rank, or first - 1 when none.
  int32_t LastBelow(int32_t first, int32_t last, int32_t rank) {
    if (!treeBuilt_) {
      int32_t start = last + 1 - static_cast<int32_t>(std::min<int64_t>(last + 1 - first, directSteps_));
      for (int32_t p = last; p >= start; p--) {
        if (ranks_[p] < rank) {
          directSteps_ -= last - p + 1;
          return p;
        }
      }
      directSteps_ -= last + 1 - start;
      if (start <= first) return first - 1;
      BuildTree();
      last = start - 1;
    }
    int32_t start = std::max(first, (last - kDirectScan) & ~(kBlock - 1));
    for (int32_t p = last; p >= start; p--) {
      if (ranks_[p] < rank) return p;
    }
    if (start <= first) return first - 1;
    int32_t b = PreviousBlockUnder((start >> kBlockShift) - 1, rank);
    if (b < 0) return first - 1;
    start = std::max(first, b << kBlockShift);
    for (int32_t p = ((b + 1) << kBlockShift) - 1; p >= start; p--) {
      if (ranks_[p] < rank) return p;
    }
    return first - 1;
  }

  int32_t* ranks_;
  int32_t* order_;
  int32_t count_;
  int32_t blocks_;
  int32_t leaves_;
  int32_t* least_;
  int32_t* greatest_;
  // Positions the scans may still read one by one before the tree is built.
  int64_t directSteps_;
  bool treeBuilt_ = false;
};

}  // namespace

int32_t RankTreeInts(int32_t count) { return 4 * LeafCount(count); }

int64_t DirectScanBudget(int32_t count) {
  int64_t log2 = 1;
  while ((int64_t{1} << log2) < count) log2++;
  return kDirectStepsPerLog * count * log2;
}

void SortByRank(int32_t* ranks, int32_t* order, int32_t count, int32_t* tree, int64_t directSteps) {
  RankQuicksort(ranks, order, count, tree, directSteps).Sort(0, count);
}
