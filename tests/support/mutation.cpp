// The harness of the seeded mutation loops.
#include "tests/support/mutation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "kernel/guard_pages.h"

namespace {

// Makes mutants of byte strings from a seed, limits how long a process spends on them, and holds
// bytes in guarded memory. Mutate draws the number of edits and the kind of each; Apply draws a
// place and a run length, then changes the string in place. Every draw comes from the Mutator's
// one generator, so a seed and a plan repeat the same mutants, and an added or reordered draw
// changes those that follow. This clock starts as the program's statics are set up.
const auto ProcessStart = std::chrono::steady_clock::now();

}  // namespace

double TestBudgetSeconds() {
  const char* budget = getenv("KAVREL_TEST_BUDGET");
  // Text that is not a number reads as 0, which means no limit.
  return budget ? atof(budget) : kTestBudgetSeconds;
}

int MutantCount(int countInCI) {
  const char* count = getenv("KAVREL_MUTANTS");
  return count ? atoi(count) : countInCI;
}

bool MutationBudgetSpent(const char* loop, int done, int count) {
  static const double budget = TestBudgetSeconds();
  static bool spent = false;
  // Later loops stop here without a second failure.
  if (spent) return true;
  if (budget <= 0) return false;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - ProcessStart).count();
  if (seconds < budget) return false;
  spent = true;
  ADD_FAILURE() << "the test's time budget of " << budget << " s (KAVREL_TEST_BUDGET) is spent: " << loop
                << " stopped after " << done << " of " << count << " mutants";
  return true;
}

const std::vector<std::string>& DefaultMutationValues() {
  static const std::vector<std::string> values = [] {
    std::vector<std::string> v;
    // The explicit length of 1 keeps the zero byte, which a C string would lose.
    for (uint32_t b : {0x00, 0x01, 0x7F, 0x80, 0xFF}) v.push_back(std::string(1, static_cast<char>(b)));
    for (uint32_t w : {0u, 1u, 0x7FFFu, 0x8000u, 0xFFFEu, 0xFFFFu}) v.push_back(Big16(w));
    for (uint32_t l : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFu, 0xFFFFFFFFu}) v.push_back(Big32(l));
    return v;
  }();
  return values;
}

size_t Mutator::Place(const std::string& bytes, const MutationPlan& plan) {
  // Below(4) is nonzero three times in four. A focus place past the end falls through to the even
  // draw, which includes the end itself so that an insert can append.
  if (!plan.focus.empty() && Below(4)) {
    const MutationFocus& f = plan.focus[Below(plan.focus.size())];
    const size_t at = f.from + Below(f.length);
    if (at < bytes.size()) return at;
  }
  return Below(bytes.size() + 1);
}

void Mutator::Apply(Edit edit, std::string& m, const MutationPlan& plan) {
  const size_t at = Place(m, plan);
  const size_t run = 1 + Below(plan.longestRun);
  switch (edit) {
    case Edit::kSet:
      if (at < m.size()) m[at] = static_cast<char>(Next());
      break;
    case Edit::kFlip:
      if (at < m.size()) m[at] ^= static_cast<char>(1 << Below(8));
      break;
    case Edit::kValue: {
      const std::vector<std::string>& values = plan.values.empty() ? DefaultMutationValues() : plan.values;
      std::string value = values[Below(values.size())];
      // Changes the first or last byte of a 4-byte value half the time: 0x7FFFFFFF with 5 drawn
      // for the last byte becomes 0x7FFFFFFA.
      if (value.size() == 4 && Below(2)) value[Below(2) ? 3 : 0] ^= static_cast<char>(Below(64));  // near the edge
      if (at + value.size() <= m.size()) m.replace(at, value.size(), value);
      break;
    }
    case Edit::kInsert:
      if (Below(2) && !m.empty()) {
        const size_t from = Below(m.size());
        m.insert(std::min(at, m.size()), m.substr(from, run));
      } else {
        m.insert(std::min(at, m.size()), run, static_cast<char>(Below(3) ? Below(0x20) : Next()));
      }
      break;
    case Edit::kErase:
      if (at < m.size()) m.erase(at, std::min(run, m.size() - std::max(at, plan.shortest)));
      break;
    case Edit::kResize: {
      const size_t keep = std::min(plan.shortest, m.size());
      switch (Below(3)) {
        // With 10 bytes, a shortest of 4 and a place of 2, the cut leaves 4.
        case 0: m.resize(std::max(std::min(at, m.size()), keep)); break;
        case 1: m.resize(std::max(m.size() - std::min(run, m.size()), keep)); break;
        default: m.append(run, static_cast<char>(Next())); break;
      }
      break;
    }
  }
}

std::string Mutator::Mutate(const std::string& bytes, const MutationPlan& plan) {
  std::string m = bytes;
  // The loop's own edit takes the index after the listed kinds. A plan with no kinds must set it,
  // since Below(0) gives 0 and the else branch runs.
  const size_t kinds = plan.edits.size() + (plan.own ? 1 : 0);
  for (uint32_t n = 1 + Below(plan.mostEdits); n > 0; n--) {
    const size_t kind = Below(kinds);
    if (kind < plan.edits.size())
      Apply(plan.edits[kind], m, plan);
    else
      plan.own(m, *this);
  }
  return m;
}

std::vector<uint8_t> Mutator::Mutate(const std::vector<uint8_t>& bytes, const MutationPlan& plan) {
  const std::string m = Mutate(std::string(bytes.begin(), bytes.end()), plan);
  return std::vector<uint8_t>(m.begin(), m.end());
}

GuardedBytes::GuardedBytes(const std::vector<uint8_t>& bytes) : data_(GuardedTake(bytes.size())), size_(bytes.size()) {
  if (!data_) throw std::runtime_error("no guarded memory left");
  // An empty vector's data may be null, so nothing is copied for size 0.
  if (size_) memcpy(data_, bytes.data(), size_);
}

GuardedBytes::GuardedBytes(const std::string& bytes) : data_(GuardedTake(bytes.size())), size_(bytes.size()) {
  if (!data_) throw std::runtime_error("no guarded memory left");
  if (size_) memcpy(data_, bytes.data(), size_);
}

GuardedBytes::~GuardedBytes() { GuardedGive(data_, size_); }
