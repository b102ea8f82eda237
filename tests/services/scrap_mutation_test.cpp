// Private clipboard blocks of several entries, mutated (cut short, counts and sizes past the block,
// a count whose times eight wraps 32 bits, bytes changed), each put on the clipboard by a window of
// the test's own: scrap-available?, get-scrap and an appending put-scrap answer what a reading
// bounded by the block's GlobalSize finds, or nothing, and never read past the block.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "kernel/send.h"
#include "kernel/symbol.h"
#include "services/scrap.h"
#include "tests/support/mutant_count.h"
#include "tests/support/window_support.h"

namespace {

constexpr int kDefaultMutants = 300;
constexpr uint32_t kSeed = 38;

struct Entry {
  std::string type;
  std::string data;
};

std::string Little32(uint32_t n) { return std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)}; }
uint32_t Little32At(const std::string& bytes, size_t offset) {
  uint32_t n = 0;
  for (int i = 3; i >= 0; i--) n = n << 8 | static_cast<uint8_t>(bytes[offset + i]);
  return n;
}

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

std::string Mutant(std::mt19937& random) {
  std::string block = Block(kWhole);
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  const uint32_t kWords[] = {0x20000000, 0x20000001, 0x1FFFFFFF, 0xFFFFFFFF, 0xFFFFFFF8, 0x80000000};
  auto word = [&]() { return pick(2) ? kWords[pick(6)] : pick(2) ? pick(64) : static_cast<uint32_t>(random()); };
  switch (pick(5)) {
    case 0:  // cut short, keeping at least one byte (the clipboard takes no empty block)
      block.resize(1 + pick(static_cast<uint32_t>(block.size() - 1)));
      break;
    case 1:
      block.replace(0, 4, Little32(word()));
      break;
    case 2:
      block.replace(8 + 8 * pick(static_cast<uint32_t>(kWhole.size())), 4, Little32(word()));
      break;
    case 3:
      for (uint32_t n = 1 + pick(4); n > 0; n--) block[pick(static_cast<uint32_t>(block.size()))] = static_cast<char>(random());
      break;
    default:  // bytes after the last entry
      block += std::string(1 + pick(16), 'x');
      break;
  }
  return block;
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
  std::mt19937 random(kSeed);
  const int mutants = MutantCount(kDefaultMutants);
  int whole = 0;
  for (int i = 0; i < mutants; i++) {
    const std::string mutant = Mutant(random);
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
