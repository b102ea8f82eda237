// The 'clut' and 'PAT#' readers: their layouts, their bounds, missing resources, and a seeded
// mutation loop that reads every mutant from just before an unreadable page.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "graphics/offscreen.h"
#include "graphics/pen.h"
#include "graphics/resource_data.h"
#include "kernel/number.h"
#include "tests/support/graphics_support.h"
#include "tests/support/mutation.h"

namespace {

// A 'clut' of the declared size word with `present` entries: entry i has red i × 257, green
// 0x8000 + i, blue 0xFF00 - i × 256.
std::string ColorTable(uint16_t sizeWord, int present) {
  std::string bytes = std::string(4, '\0') + Big16(0) + Big16(sizeWord);
  for (int i = 0; i < present; i++)
    bytes += Big16(static_cast<uint16_t>(i)) + Big16(static_cast<uint16_t>(i * 257)) +
             Big16(static_cast<uint16_t>(0x8000 + i)) + Big16(static_cast<uint16_t>(0xFF00 - i * 256));
  return bytes;
}

// A 'PAT#' of the count with `present` patterns; pattern n (from 1) is eight bytes of n.
std::string PatternList(uint16_t count, int present) {
  std::string bytes = Big16(count);
  for (int n = 1; n <= present; n++) bytes += std::string(kPatternBytes, static_cast<char>(n));
  return bytes;
}

const uint8_t* BytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(ColorTableTest, CountsAndEntries) {
  struct Case {
    uint16_t sizeWord;
    int present;
    uint32_t count;
    int filled;
  } cases[] = {
      {300, 257, 256, 256},  // beyond 256 entries: 256
      {15, 16, 16, 16},
      {15, 10, 16, 10},      // a short resource: the entries it holds, the count it declares
      {0xFFFF, 3, 0, 0},     // size -1: no entry
      {0x8000, 3, 0, 0},     // a negative size
  };
  for (const Case& c : cases) {
    std::string bytes = ColorTable(c.sizeWord, c.present);
    RGBQUAD entries[kMaxColorTableEntries] = {};
    EXPECT_EQ(ReadColorTable(BytesOf(bytes), bytes.size(), entries), c.count) << c.sizeWord;
    for (int i = 0; i < c.filled; i++) {
      EXPECT_EQ(entries[i].rgbRed, i) << i;
      EXPECT_EQ(entries[i].rgbGreen, 0x80) << i;
      EXPECT_EQ(entries[i].rgbBlue, static_cast<uint8_t>(0xFF - i)) << i;
    }
    if (c.filled < static_cast<int>(kMaxColorTableEntries)) {
      EXPECT_EQ(entries[c.filled].rgbGreen, 0) << c.sizeWord;
    }
  }
  RGBQUAD entries[kMaxColorTableEntries] = {};
  EXPECT_EQ(ReadColorTable(BytesOf(ColorTable(15, 0)), 7, entries), 0u);  // no room for the size word
}

TEST(PatternListTest, IndexesWithinCountAndData) {
  struct Case {
    uint16_t count;
    int present;
    int index;
    bool found;
  } cases[] = {
      {3, 3, 1, true}, {3, 3, 3, true}, {3, 3, 4, false},  // a count of 3 asked for 4
      {3, 3, 0, false}, {3, 3, -1, false},
      {5, 2, 3, false},  // the count claims more than the data holds
      {0, 0, 1, false},
  };
  for (const Case& c : cases) {
    std::string bytes = PatternList(c.count, c.present);
    uint8_t pattern[kPatternBytes];
    memset(pattern, 0xEE, sizeof pattern);
    EXPECT_EQ(ReadIndPattern(BytesOf(bytes), bytes.size(), c.index, pattern), c.found) << c.index;
    EXPECT_EQ(pattern[7], c.found ? c.index : 0xEE) << c.index;
  }
}

using PatternResourceTest = GraphicsTest;

TEST_F(PatternResourceTest, GetIndPatternReadsBuiltInsAndResources) {
  TestResources resources;
  resources.Add(kPatternListResource, 128, PatternList(3, 3));
  resources.Add(kPatternListResource, 129, "");
  struct Case {
    int16_t id;
    int16_t index;
    uint8_t row0;
    uint8_t row1;
  } cases[] = {
      {0, 1, 0xFF, 0xFF}, {0, 4, 0xAA, 0x55}, {0, 20, 0x00, 0x00},
      {0, 2, 0xEE, 0xEE},     // no built-in 2: the buffer is left
      {128, 2, 2, 2}, {128, 4, 0xEE, 0xEE},
      {129, 1, 0xEE, 0xEE},   // an empty resource
      {130, 1, 0xEE, 0xEE},   // a missing one
      {128, 0, 0xEE, 0xEE},
  };
  for (const Case& c : cases) {
    uint8_t pattern[kPatternBytes];
    memset(pattern, 0xEE, sizeof pattern);
    GetIndPattern(pattern, c.id, c.index);
    EXPECT_EQ(pattern[0], c.row0) << c.id << " " << c.index;
    EXPECT_EQ(pattern[1], c.row1) << c.id << " " << c.index;
  }
}

// Cut short, bytes set, the count or size word set to an extreme, a random tail added.
std::string Mutate(const std::string& bytes, Mutator& mutator) {
  MutationPlan plan;
  plan.edits = {Edit::kResize, Edit::kSet, Edit::kValue};
  plan.values = {Big16(0x7FFF), Big16(0xFFFF)};
  plan.focus = {{0, 1}, {6, 1}};
  return mutator.Mutate(bytes, plan);
}

TEST(ResourceMutationTest, ReadersStayWithinTheirBytes) {
  Mutator mutator(22);
  const std::string seeds[] = {ColorTable(15, 16), ColorTable(300, 40), PatternList(3, 3), PatternList(40, 2)};
  for (int round = 0; round < 20000 && !MutationBudgetSpent("the reader loop", round, 20000); round++) {
    const std::string bytes = Mutate(seeds[round % 4], mutator);
    GuardedBytes guarded(bytes);
    const uint8_t* data = guarded.Data();
    RGBQUAD entries[kMaxColorTableEntries];
    EXPECT_LE(ReadColorTable(data, bytes.size(), entries), kMaxColorTableEntries);
    uint8_t pattern[kPatternBytes];
    ReadIndPattern(data, bytes.size(), static_cast<int32_t>(mutator.Below(50)) - 2, pattern);
  }
}

using ResourceHandleMutationTest = GraphicsTest;

// Through the resource handles: 8-bit offscreens take their colours from mutated 'clut' data, and
// with-pattern-style reads take mutated 'PAT#' data.
TEST_F(ResourceHandleMutationTest, MutatedResourcesThroughHandles) {
  Mutator mutator(2022);
  for (int round = 0; round < 300; round++) {
    TestResources resources;
    std::string clut = Mutate(ColorTable(static_cast<uint16_t>(mutator.Below(300)), 1 + mutator.Below(40)), mutator);
    resources.Add(kColorTableResource, 1, clut);
    resources.Add(kPatternListResource, 1, Mutate(PatternList(static_cast<uint16_t>(mutator.Below(9)), mutator.Below(9)), mutator));
    if (!clut.empty()) {
      OffscreenPort* offscreen = NewOffscreen(MakeRect(0, 0, 2, 2), 8, nullptr, 1, MakeFixnum(1));
      EXPECT_LE(offscreen->bitmapInfo->bmiHeader.biClrUsed, kMaxColorTableEntries);
      DeleteOffscreen(offscreen);
    }
    uint8_t pattern[kPatternBytes] = {};
    GetIndPattern(pattern, 1, static_cast<int16_t>(mutator.Below(10)));
  }
}

}  // namespace
