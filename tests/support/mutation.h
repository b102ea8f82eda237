// The harness of the seeded mutation loops: mutants of byte strings made by six kinds of edit with
// values at the edges of the formats' checks, the number of mutants a loop runs, a time budget that
// stops a loop that cannot finish and fails naming it, and copies of bytes that end right before a
// page no access is allowed to (the heap's guard mode, KAVREL_HEAP_GUARD, puts every handle so).
//
// Counts: a loop runs KAVREL_MUTANTS mutants when set (the bench/ scripts run the full counts), else
// its own count for CI, which still finds the faults the full count found. Budget: a test process
// stops its loops once KAVREL_TEST_BUDGET seconds (default kTestBudgetSeconds, below CTest's limit
// of 300 s; 0 for none) have passed since it started, and fails saying so; on a machine in working
// order every loop ends long before. The main program of the tests (test_main.cpp) ends a program
// still running 30 s after its budget.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/bytes.h"

int MutantCount(int countInCI);

constexpr double kTestBudgetSeconds = 240;
// KAVREL_TEST_BUDGET, else kTestBudgetSeconds; 0 for none.
double TestBudgetSeconds();

// True once the process's budget is spent, after failing the test once with a message that names
// the budget, the loop and how far it came. Loops call it before each mutant.
bool MutationBudgetSpent(const char* loop, int done, int count);

// The six kinds of edit.
enum class Edit {
  kSet,          // a byte set to any value
  kFlip,         // one bit of a byte flipped
  kValue,        // one of the plan's values written over the bytes at a place
  kInsert,       // a run of one byte, or a copy of a range of the bytes, put in at a place
  kErase,        // a run of bytes taken out
  kResize,       // the end cut at a place, a run cut off the end, or the end grown by a run
};

// A place of the bytes where most edits fall: `length` bytes from `from`.
struct MutationFocus {
  size_t from;
  size_t length;
};

// What a loop's mutants are made of.
struct MutationPlan {
  std::vector<Edit> edits{Edit::kSet, Edit::kFlip, Edit::kValue, Edit::kInsert, Edit::kErase, Edit::kResize};
  int mostEdits = 4;                 // each mutant gets one to this many edits
  std::vector<std::string> values;   // written whole by kValue; DefaultMutationValues() when empty
  std::vector<MutationFocus> focus;  // three edits in four fall in one of them, when given
  size_t longestRun = 16;            // the longest run inserted, erased or grown by
  size_t shortest = 0;               // a mutant keeps at least so many bytes
  // An edit of the loop's own, drawn as one more kind when set.
  std::function<void(std::string& bytes, class Mutator& mutator)> own;
};

// Values at the edges of counts, sizes and offsets: bytes, 16 and 32-bit words, big-endian.
const std::vector<std::string>& DefaultMutationValues();

class Mutator {
 public:
  explicit Mutator(uint32_t seed) : random_(seed) {}
  uint32_t Next() { return static_cast<uint32_t>(random_()); }
  uint32_t Below(size_t n) { return n ? static_cast<uint32_t>(random_() % n) : 0; }
  std::mt19937& Random() { return random_; }

  std::string Mutate(const std::string& bytes, const MutationPlan& plan);
  std::vector<uint8_t> Mutate(const std::vector<uint8_t>& bytes, const MutationPlan& plan);
  // One edit of the kind at a place drawn by the plan.
  void Apply(Edit edit, std::string& bytes, const MutationPlan& plan);

 private:
  size_t Place(const std::string& bytes, const MutationPlan& plan);
  std::mt19937 random_;
};

// A copy of bytes whose last byte lies right before a page that may not be read or written.
class GuardedBytes {
 public:
  explicit GuardedBytes(const std::vector<uint8_t>& bytes);
  explicit GuardedBytes(const std::string& bytes);
  ~GuardedBytes();
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  uint8_t* data_;
  size_t size_;
};
