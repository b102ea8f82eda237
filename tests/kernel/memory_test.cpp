// The kernel block: zone sizes from the settings and the budget, the start-up alert, node growth.
#include <gtest/gtest.h>

#include "kernel/collector.h"
#include "kernel/eval.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/memory.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/symbol.h"
#include "start/entry.h"
#include "start/module_table.h"
#include "storage/settings.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/kernel_fixture.h"

namespace {

// The zone sizes the start-up must give, worked out from the settings by hand.
struct ExpectedZones {
  int64_t cells, indirect, reserve;
};

ExpectedZones FromFormulas(int64_t budget) {
  const int64_t S = 22000, L = 32000, Q = 8192, N = 300000, I = 1500000, R = 1000000, pc = 0, pr = 30;
  int64_t surplus = budget - (R + 16 * S + 4 * L + 32 + 8 * N + I + 4 * Q);
  int64_t cells = N + (surplus / 800) * pc;
  int64_t reserve = R + (surplus / 100) * pr;
  int64_t block = budget - reserve;
  return {cells, block - (16 * S + 4 * L + 32 + 8 * cells + 4 * Q), reserve};
}

Value Global(const char* name) { return SymbolEntryOf(FindSymbol(name))->value; }

using MemoryPrimitives = KernelTest;

TEST_F(MemoryPrimitives, SpaceFiguresFollowTheSettingsAndTheBudget) {
  ExpectedZones z = FromFormulas(30000000);
  Value space = CallFunction(Global("space-subr"), END);
  const int64_t expected[] = {22000, 32000, 8192, z.cells, z.indirect, z.reserve, 700000 - 2000};
  for (int i = 0; i < 7; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ValueToLong(Nth(space, i)), expected[i]);
  }
  Value sizes = CallFunction(Global("space-size-subr"), END);
  const int32_t unit[] = {16, 4, 4, 8, 1, 1, 1};
  for (int i = 0; i < 7; i++) EXPECT_EQ(ValueToLong(Nth(sizes, i)), unit[i]);
}

TEST_F(MemoryPrimitives, FreeSpaceReturnsToItsFiguresAfterEachCollection) {
  CollectGarbage(true);
  Value before = CallFunction(Global("free-space-subr"), END);
  int32_t cellsBefore = ValueToLong(Nth(before, 3));
  int32_t heapBefore = ValueToLong(Nth(before, 4));
  // Each round builds and drops a million strings, pairs and boxed numbers in all.
  for (int round = 0; round < 3; round++) {
    for (int i = 0; i < 350000; i++) Cons(NewStringCopy("dropped"), NewReal(i));
    CollectGarbage(true);
    Value after = CallFunction(Global("free-space-subr"), END);
    EXPECT_NEAR(ValueToLong(Nth(after, 3)), cellsBefore, 64);
    EXPECT_NEAR(ValueToLong(Nth(after, 4)), heapBefore, 256);
  }
}

TEST_F(MemoryPrimitives, GrowNodesAddsAtLeastFiveThousandCellsUnlessForbidden) {
  int32_t cells = CellCount;
  EXPECT_TRUE(GrowNodes(10));
  EXPECT_EQ(CellCount, cells + 5000);
  MemoryGrowable = false;
  EXPECT_FALSE(GrowNodes(10));
  MemoryGrowable = true;
  EXPECT_FALSE(GrowNodes(0x200000 - CellCount));
  EXPECT_EQ(CellCount, cells + 5000);
}

TEST(MemoryStartUp, BudgetTooSmallShowsAlert5000AndInitsNoModule) {
  ResetSettings();
  BuildModuleTable();
  ResetModuleFramework();
  const int64_t zones = 1000000 + 16 * 22000 + 4 * 32000 + 32 + 8 * 300000 + 1500000 + 4 * 8192;
  struct Case {
    int64_t shortBy;
    const char* missing;
  } cases[] = {{1, "1"}, {1024, "2"}};
  for (const Case& c : cases) {
    ResetSettings();
    MemoryBudget = static_cast<int32_t>(zones - c.shortBy);
    DialogDriver driver(1);
    RunTopLevel();
    driver.Wait();
    EXPECT_EQ(driver.Text(99), std::string("There is not enougth RAM memory : ") + c.missing + " K");
    EXPECT_EQ(InitedModules, nullptr);
    EXPECT_EQ(KernelBlock, nullptr);
  }
  ResetSettings();
}

TEST(MemoryStartUp, UnsoundSettingsAreRefusedBeforeAnyBlockIsLaidOut) {
  struct Case {
    const char* what;
    void (*spoil)(PrefSettingsBlock&);
  } cases[] = {
      {"no symbol entries", [](PrefSettingsBlock& s) { s.symbolEntries = 0; }},
      {"symbol offsets beyond the payload", [](PrefSettingsBlock& s) { s.symbolEntries = 1 << 21; }},
      {"percentages over 100", [](PrefSettingsBlock& s) { s.cellSurplusPercent = 80; s.handleSurplusPercent = 30; }},
      {"negative cells", [](PrefSettingsBlock& s) { s.cells = -5; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSettings();
    c.spoil(PrefSettings);
    DialogDriver driver(1);
    RunTopLevel();
    driver.Wait();
    EXPECT_EQ(KernelBlock, nullptr);
  }
  ResetSettings();
}

}  // namespace
