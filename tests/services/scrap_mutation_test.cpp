// Private clipboard blocks of several entries, mutated (cut short, counts and sizes past the block,
// a count whose times eight wraps 32 bits, bytes changed), each put on the clipboard by a window of
// the test's own: scrap-available?, get-scrap and an appending put-scrap answer what a reading
// bounded by the block's GlobalSize finds, or nothing, and never read past the block.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kernel/send.h"
#include "kernel/symbol.h"
#include "services/scrap.h"
#include "tests/support/mutation.h"
#include "tests/support/window_support.h"

namespace {

constexpr int kDefaultMutants = 300;
constexpr uint32_t kSeed = 38;

struct Entry {
  std::string type;
  std::string data;
};

std::string Block(const std::vector<Entry>& entries) {
  std::string pairs = Little32(static_cast<uint32_t>(entries.size())), data;
  for (const Entry& entry : entries) {
    pairs += entry.type + Little32(static_cast<uint32_t>(entry.data.size()));
    data += entry.data;
  }
  return pairs + data;
}

// The reference reading: the entries when the count, the pairs and every entry's data lie within
// the bytes, else none.
std::optional<std::vector<Entry>> ReferenceEntries(const std::string& block) {
  if (block.size() < 4) return std::nullopt;
  const uint32_t count = Little32At(block, 0);
  if (count > (block.size() - 4) / 8) return std::nullopt;
  std::vector<Entry> entries;
  size_t position = 4 + size_t{8} * count;
  for (uint32_t i = 0; i < count; i++) {
    const uint32_t size = Little32At(block, 8 + size_t{8} * i);
    if (size > block.size() - position) return std::nullopt;
    entries.push_back(Entry{block.substr(4 + size_t{8} * i, 4), block.substr(position, size)});
    position += size;
  }
  return entries;
}

std::optional<std::string> FirstOfType(const std::optional<std::vector<Entry>>& entries, const std::string& type) {
  if (!entries) return std::nullopt;
  for (const Entry& entry : *entries)
    if (entry.type == type) return entry.data;
  return std::nullopt;
}

const std::vector<Entry> kWhole = {{"styl", "abcde"}, {"edst", ""}, {"abcd", "1234567"}, {"styl", "second"}};

// Edits of the whole block: cut short (keeping at least one byte: the clipboard takes no empty
// block) or made longer, bytes set, and the entry count or an entry's offset or size set to an edge.
MutationPlan ScrapPlan() {
  MutationPlan plan;
  plan.edits = {Edit::kResize, Edit::kValue, Edit::kValue, Edit::kSet};
  plan.shortest = 1;
  plan.values.clear();
  for (uint32_t w : {0x20000000u, 0x20000001u, 0x1FFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFF8u, 0x80000000u, 0u, 1u, 7u, 8u, 63u})
    plan.values.push_back(Little32(w));
  plan.focus = {{0, 1}};
  for (size_t k = 0; k < kWhole.size(); k++) plan.focus.push_back({8 + 8 * k, 1});
  return plan;
}

class ScrapMutationTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    owner_ = CreateWindowA("STATIC", "scrap mutants", 0, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(owner_);
    format_ = RegisterClipboardFormatA(kPrivateScrapFormatName);
  }
  void TearDown() override {
    DestroyWindow(owner_);
    WindowTest::TearDown();
  }

  // Empties the clipboard and puts the block as the private format; answers the bytes the
  // clipboard then gives back, as many as GlobalSize tells.
  std::string Put(const std::string& block) {
    EXPECT_TRUE(OpenClipboard(owner_));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, block.size());
    memcpy(GlobalLock(memory), block.data(), block.size());
    GlobalUnlock(memory);
    EXPECT_TRUE(SetClipboardData(format_, memory));
    CloseClipboard();
    return Private();
  }
  std::string Private() {
    std::string bytes;
    EXPECT_TRUE(OpenClipboard(owner_));
    if (HGLOBAL memory = GetClipboardData(format_)) {
      bytes.assign(static_cast<const char*>(GlobalLock(memory)), GlobalSize(memory));
      GlobalUnlock(memory);
    }
    CloseClipboard();
    return bytes;
  }
  std::optional<std::string> Get(const std::string& type) {
    Run("(define got (get-scrap \"" + type + "\"))");
    return HandleBytesOrNothing(GetSymbolValue(InternSymbol("got")));
  }
  bool Available(const std::string& type) { return Run("(scrap-available? \"" + type + "\")") == "t"; }

  HWND owner_ = nullptr;
  UINT format_ = 0;
};

TEST_F(ScrapMutationTest, MutatedBlocksAnswerTheirBoundedReadingOrNothing) {
  Mutator mutator(kSeed);
  const MutationPlan plan = ScrapPlan();
  const std::string block = Block(kWhole);
  const int mutants = MutantCount(kDefaultMutants);
  int whole = 0;
  for (int i = 0; i < mutants && !MutationBudgetSpent("the scrap loop", i, mutants); i++) {
    const std::string mutant = mutator.Mutate(block, plan);
    const std::string stored = Put(mutant);
    const std::optional<std::vector<Entry>> reference = ReferenceEntries(stored);
    whole += reference.has_value();
    for (const char* type : {"abcd", "styl", "none"}) {
      EXPECT_EQ(Available(type), FirstOfType(reference, type).has_value()) << "mutant " << i << " " << type;
      EXPECT_EQ(Get(type), FirstOfType(reference, type)) << "mutant " << i << " " << type;
    }
    Run("(put-scrap \"zzzz\" \"new\" t)");
    std::vector<Entry> expected = reference.value_or(std::vector<Entry>());
    expected.push_back(Entry{"zzzz", "new"});
    EXPECT_EQ(Private(), Block(expected)) << "mutant " << i;
    if (HasFailure()) break;
  }
  // The mutants must take both roads.
  EXPECT_GT(whole, 0);
  EXPECT_LT(whole, mutants);
}

}  // namespace
