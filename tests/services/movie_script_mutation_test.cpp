// Seeded mutants of the script action's parameter, the only bytes from outside that the movie
// module reads, each in a handle of its own that (with KAVREL_HEAP_GUARD) ends at a page that
// faults when read past: a block is as long as its count says whenever that count is in range,
// so every read at the block's end lands beside the guard. The reader answers nothing, or two
// texts without NULs, each of at most 255 characters, that fit in the block. KAVREL_MUTANTS sets
// the count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/byte_order.h"
#include "kernel/heap.h"
#include "services/movie_script_action.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/mutation.h"
#include "tests/support/resource_support.h"

namespace {

constexpr int kDefaultMutants = 20000;
constexpr uint32_t kSeed = 78;

std::string Block(const std::string& command, const std::string& arguments) {
  const std::string texts = command + std::string(1, '\0') + arguments + std::string(1, '\0');
  return Little32(static_cast<uint32_t>(4 + texts.size())) + texts;
}

class MovieScriptMutationTest : public KernelTest {};

TEST_F(MovieScriptMutationTest, EveryMutantGivesNothingOrBoundedTexts) {
  const std::vector<std::string> originals = {Block("chapter", "two words"), Block("", ""),
                                              Block(std::string(255, 'c'), std::string(255, 'a')),
                                              Block("go", std::string(40, 'x'))};
  // Bytes set, set to zero, runs taken out, runs of 'z' or zero put in, the count set to an edge.
  MutationPlan plan;
  plan.edits = {Edit::kSet, Edit::kValue, Edit::kErase, Edit::kInsert};
  plan.values = {std::string(1, '\0')};
  plan.longestRun = 300;
  plan.shortest = 4;
  plan.own = [](std::string& m, Mutator& mutator) {
    static const uint32_t kCounts[] = {0, 3, 4, 5, 6, 7, 260, 515, 516, 517, 0x7FFFFFFF, 0xFFFFFFFF};
    m.replace(0, 4, Little32(kCounts[mutator.Below(12)] + (mutator.Below(2) ? 0 : mutator.Below(8))));
  };
  Mutator mutator(kSeed);
  const int count = MutantCount(kDefaultMutants);
  int read = 0;
  for (int n = 0; n < count && !MutationBudgetSpent("the script loop", n, count); n++) {
    std::string m = mutator.Mutate(originals[static_cast<size_t>(n) % originals.size()], plan);
    if (m.size() < 4) m.resize(4, '\0');
    // The handle holds exactly the bytes the count names, when it names a block the reader takes.
    const uint32_t claimed = ReadLittle32(reinterpret_cast<const uint8_t*>(m.data()));
    if (claimed >= kScriptBlockMin && claimed <= kScriptBlockMax) m.resize(claimed, 'q');
    Handle h = HandleWith(m);
    ScriptAction action;
    bool ok;
    {
      HandleLock lock(h);
      ok = ReadScriptAction(static_cast<const uint8_t*>(lock.Address()), &action);
    }
    DisposeHandle(h);
    if (!ok) continue;
    read++;
    ASSERT_LE(action.command.size(), kScriptTextMax) << n;
    ASSERT_LE(action.arguments.size(), kScriptTextMax) << n;
    ASSERT_EQ(action.command.find('\0'), std::string::npos) << n;
    ASSERT_EQ(action.arguments.find('\0'), std::string::npos) << n;
    ASSERT_LE(4 + action.command.size() + 1 + action.arguments.size() + 1, claimed) << n;
    ASSERT_EQ(m.substr(4, action.command.size()), action.command) << n;
  }
  EXPECT_GT(read, count / 20);  // the loop reaches the texts, not only the count
}

}  // namespace
