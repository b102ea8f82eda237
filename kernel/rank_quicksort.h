// The sort's quicksort carried out over ranks, with no predicate calls: entries whose keys the
// predicate does not separate share a rank. The scans of a partition read positions one by one
// while a budget of 3 n log2 n reads lasts, which most lists never spend; then they find where they
// stop through a tree of the least and greatest rank of every block of entries, so that lists the
// steps sort in a number of comparisons quadratic in n (long runs of equal ranks, a pivot that is
// the least of its range again and again) cost O(n log^2 n) steps in all. Either way the order is
// the one the steps below give entry by entry.
#pragma once

#include <cstdint>

// The ints of working space SortByRank needs for count entries, beside the ranks and the order.
int32_t RankTreeInts(int32_t count);

// Reorders the entries [0, count) by the steps of the sort's quicksort, with "a before b" meaning
// ranks[a] < ranks[b]. On a range [lo, hi) of two entries or more: the middle entry
// lo + (hi - lo) / 2 is swapped to lo and is the pivot; i rises from lo past the entries before the
// pivot and j falls from hi to the last one before it (or to lo), i and j swap while i < j; when j
// is lo the range continues at lo + 1, else the pivot is swapped to j and the smaller part is sorted
// first. ranks is reordered with the entries; order[p] receives the first position of the entry
// that ends at p. tree is the working space of RankTreeInts(count) ints; directSteps the positions
// the scans read one by one before they build the tree (DirectScanBudget: 0 builds it at once).
void SortByRank(int32_t* ranks, int32_t* order, int32_t count, int32_t* tree, int64_t directSteps);
// The budget of positions read one by one that the sort gives count entries.
int64_t DirectScanBudget(int32_t count);
