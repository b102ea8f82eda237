// The quicksort over ranks against the partition steps taken entry by entry, over many rank patterns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "kernel/rank_quicksort.h"

namespace {

// The sort's quicksort as its steps read, one comparison a step, over (rank, first position) pairs.
void StepByStep(std::vector<std::pair<int32_t, int32_t>>& v, int32_t lo, int32_t hi) {
  auto before = [&](int32_t a, int32_t b) { return v[a].first < v[b].first; };
  while (hi - lo > 1) {
    std::swap(v[lo + (hi - lo) / 2], v[lo]);
    int32_t i = lo, j = hi;
    for (;;) {
      do i++; while (i < hi && before(i, lo));
      do j--; while (j > lo && !before(j, lo));
      if (i >= j) break;
      std::swap(v[i], v[j]);
    }
    if (j == lo) {
      lo++;
      continue;
    }
    std::swap(v[lo], v[j]);
    if (j - lo < hi - (j + 1)) {
      StepByStep(v, lo, j);
      lo = j + 1;
    } else {
      StepByStep(v, j + 1, hi);
      hi = j;
    }
  }
}

// Expects SortByRank to put the same entries where the steps do, and the ranks in ascending order,
// whether the scans use the tree from the start, from some point on, or not at all.
void ExpectSameOrder(const std::vector<int32_t>& given, int64_t directSteps) {
  int32_t n = static_cast<int32_t>(given.size());
  std::vector<std::pair<int32_t, int32_t>> steps;
  for (int32_t p = 0; p < n; p++) steps.emplace_back(given[p], p);
  StepByStep(steps, 0, n);
  std::vector<int32_t> ranks = given, order(n), tree(RankTreeInts(n));
  SortByRank(ranks.data(), order.data(), n, tree.data(), directSteps);
  for (int32_t p = 0; p < n; p++) {
    ASSERT_EQ(order[p], steps[p].second) << "position " << p << " of " << n << ", " << directSteps << " direct steps";
    ASSERT_EQ(ranks[p], steps[p].first) << "position " << p << " of " << n;
    if (p > 0) {
      ASSERT_LE(ranks[p - 1], ranks[p]);
    }
  }
}

TEST(RankQuicksortTest, SmallCasesGiveTheOrderOfTheSteps) {
  struct Case {
    std::vector<int32_t> ranks;
    std::vector<int32_t> order;
  };
  const Case cases[] = {
      {{}, {}},
      {{0}, {0}},
      {{1, 0}, {1, 0}},
      {{0, 0, 0}, {1, 2, 0}},              // equal keys: each range's middle entry moves to its front
      {{1, 0, 1, 0}, {1, 3, 2, 0}},        // ((1 a) (0 b) (1 c) (0 d)) by car
      {{2, 0, 1}, {1, 2, 0}},
  };
  for (const Case& c : cases) {
    int32_t n = static_cast<int32_t>(c.ranks.size());
    for (int64_t directSteps : {int64_t{0}, DirectScanBudget(n)}) {
      std::vector<int32_t> ranks = c.ranks, order(n), tree(RankTreeInts(n));
      SortByRank(ranks.data(), order.data(), n, tree.data(), directSteps);
      EXPECT_EQ(order, c.order);
    }
  }
}

// Random lists of every length up to many blocks of the tree, with from one to many distinct ranks,
// and the shapes that take the steps a number of comparisons quadratic in n; the tree is built at
// once, after a random number of positions read, or (mostly) never.
TEST(RankQuicksortTest, RandomRankPatternsGiveTheOrderOfTheSteps) {
  std::mt19937 random(114);
  const int32_t distinct[] = {1, 2, 3, 10, 50, 1 << 30};
  for (int round = 0; round < 3000; round++) {
    int32_t n = static_cast<int32_t>(random() % (round % 4 == 0 ? 700 : 70));
    int32_t keys = distinct[random() % 6];
    std::vector<int32_t> ranks(n);
    switch (round % 5) {
      case 0:
      case 1:
        for (int32_t& r : ranks) r = static_cast<int32_t>(random() % keys);
        break;
      case 2:  // organ pipe
        for (int32_t p = 0; p < n; p++) ranks[p] = std::min(p, n - 1 - p) % keys;
        break;
      case 3: {  // two ascending runs, the second starting anywhere
        int32_t cut = n ? static_cast<int32_t>(random() % n) : 0;
        for (int32_t p = 0; p < n; p++) ranks[p] = (p < cut ? p : p - cut) / (1 + keys % 7);
        break;
      }
      default: {  // runs of one rank
        int32_t run = 1 + static_cast<int32_t>(random() % 40);
        for (int32_t p = 0; p < n; p++) ranks[p] = static_cast<int32_t>((p / run + random() % 2) % keys);
        break;
      }
    }
    int64_t budget = DirectScanBudget(n);
    int64_t directSteps = round % 3 == 0 ? 0 : round % 3 == 1 ? static_cast<int64_t>(random() % (budget + 1)) : budget;
    ExpectSameOrder(ranks, directSteps);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
