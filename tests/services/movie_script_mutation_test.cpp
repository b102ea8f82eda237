// Seeded mutants of the script action's parameter, the only bytes from outside that the movie
// module reads, each in a handle of its own that (with KAVREL_HEAP_GUARD) ends at a page that
// faults when read past: a block is as long as its count says whenever that count is in range,
// so every read at the block's end lands beside the guard. The reader answers nothing, or two
// texts without NULs, each of at most 255 characters, that fit in the block. KAVREL_MUTANTS sets
// the count.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kernel/byte_order.h"
#include "kernel/heap.h"
#include "services/movie_script_action.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/mutant_count.h"
#include "tests/support/resource_support.h"

namespace {

constexpr int kDefaultMutants = 20000;
constexpr uint32_t kSeed = 78;

std::string Little32(uint32_t v) {
  std::string bytes(4, '\0');
  WriteLittle32(reinterpret_cast<uint8_t*>(&bytes[0]), v);
  return bytes;
}

std::string Block(const std::string& command, const std::string& arguments) {
  const std::string texts = command + std::string(1, '\0') + arguments + std::string(1, '\0');
  return Little32(static_cast<uint32_t>(4 + texts.size())) + texts;
}

class MovieScriptMutationTest : public KernelTest {};

TEST_F(MovieScriptMutationTest, EveryMutantGivesNothingOrBoundedTexts) {
  const std::vector<std::string> originals = {Block("chapter", "two words"), Block("", ""),
                                              Block(std::string(255, 'c'), std::string(255, 'a')),
                                              Block("go", std::string(40, 'x'))};
  std::mt19937 random(kSeed);
  auto below = [&](uint32_t n) { return n ? static_cast<uint32_t>(random() % n) : 0u; };
  const int count = MutantCount(kDefaultMutants);
  int read = 0;
  for (int n = 0; n < count; n++) {
    std::string m = originals[static_cast<size_t>(n) % originals.size()];
    for (uint32_t changes = 1 + below(4); changes > 0; changes--) {
      const uint32_t at = below(static_cast<uint32_t>(m.size()));
      switch (below(5)) {
        case 0: m[at] = static_cast<char>(random()); break;
        case 1: m[at] = '\0'; break;
        case 2: m.erase(at, 1 + below(8)); break;
        case 3: m.insert(at, std::string(1 + below(300), static_cast<char>(below(2) ? 'z' : '\0'))); break;
        default: {
          static const uint32_t kCounts[] = {0, 3, 4, 5, 6, 7, 260, 515, 516, 517, 0x7FFFFFFF, 0xFFFFFFFF};
          m.replace(0, 4, Little32(kCounts[below(12)] + (below(2) ? 0 : below(8))));
        }
      }
      if (m.size() < 4) m.resize(4, '\0');
    }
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
