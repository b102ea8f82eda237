// The kernel block: zone sizes from the settings and the budget, the start-up alert, node growth.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "kernel/collector.h"
#include "kernel/eval.h"
#include "kernel/frame.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/memory.h"
#include "kernel/memory_growth.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "start/entry.h"
#include "start/module_table.h"
#include "storage/settings.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/kernel_fixture.h"

namespace {

// The zone sizes the start-up must give, worked out from the settings by hand: symbols beyond
// 1,048,576 are not laid out, and the cells, counted in full in the surplus, are capped at as many.
struct ExpectedZones {
  int64_t symbols, cells, indirect, reserve;
};

ExpectedZones FromFormulas(const PrefSettingsBlock& s, int64_t budget) {
  const int64_t S = std::min<int64_t>(s.symbolEntries, 1 << 20), L = s.lispStackWords, Q = s.prologStackWords;
  const int64_t N = s.cells, I = s.minIndirectBytes, R = s.handleReserve;
  int64_t surplus = budget - (R + 16 * S + 4 * L + 32 + 8 * N + I + 4 * Q);
  int64_t cells = std::min<int64_t>(N + (surplus / 800) * s.cellSurplusPercent, 0x100000);
  int64_t reserve = R + (surplus / 100) * s.handleSurplusPercent;
  int64_t block = budget - reserve;
  return {S, cells, block - (16 * S + 4 * L + 32 + 8 * cells + 4 * Q), reserve};
}

Value Global(const char* name) { return SymbolEntryOf(FindSymbol(name))->value; }

using MemoryPrimitives = KernelTest;

TEST_F(MemoryPrimitives, SpaceFiguresFollowTheSettingsAndTheBudget) {
  ExpectedZones z = FromFormulas(kDefaultSettings, 30000000);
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

// Each figure is taken after the stack below is cleared, as the evaluator's loops clear it: words an
// unoptimised call left there would keep what they name alive through the collection that follows.
TEST_F(MemoryPrimitives, FreeSpaceReturnsToItsFiguresAfterEachCollection) {
  ClearStackBelow();
  CollectGarbage(true);
  Value before = CallFunction(Global("free-space-subr"), END);
  int32_t cellsBefore = ValueToLong(Nth(before, 3));
  int32_t heapBefore = ValueToLong(Nth(before, 4));
  // Each round builds and drops a million strings, pairs and boxed numbers in all.
  for (int round = 0; round < 3; round++) {
    for (int i = 0; i < 350000; i++) Cons(NewStringCopy("dropped"), NewReal(i));
    ClearStackBelow();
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

// A node space that live data nearly fill collects each time its free cells run out, each
// collection marking all that lives: grown 5,000 cells at a time, holding a million pairs took some
// 140 collections. After two collections in a row that leave less than half of the space free, the
// space now grows until as many cells are free as live, up to the ceiling; data that take less than half of it
// leave it as it is. Each case holds a list, then makes a million cells that die at once (none beside a list
// that reaches the ceiling); the free list and `free-space-subr` count every free cell.
TEST_F(MemoryPrimitives, TheCellsGrowInProportionToWhatLives) {
  struct Case {
    int32_t held, dropped;
    bool grows;
    uint32_t mostCollections;
  } cases[] = {{100000, 1000000, false, 10}, {200000, 1000000, true, 10}, {1000000, 1000000, true, 10},
               {2080000, 0, true, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    const int32_t cells = CellCount;
    const uint32_t collections = Collector.collections;
    Value list = NIL;
    for (int32_t i = 0; i < c.held; i++) list = Cons(NIL, list);
    for (int32_t i = 0; i < c.dropped; i++) Cons(NIL, NIL);
    EXPECT_EQ(CellCount > cells, c.grows);
    EXPECT_LE(CellCount, 0x200000 - 1);
    EXPECT_LE(Collector.collections - collections, c.mostCollections);
    EXPECT_EQ(ListLength(list), c.held);
    int32_t chained = 0;
    for (uint32_t cell = FreeListHead; cell; cell = reinterpret_cast<Node*>(NodeSpaceBase + cell)->second)
      chained++;
    EXPECT_EQ(chained, FreeCellCount);
    EXPECT_EQ(ValueToLong(Nth(CallFunction(Global("free-space-subr"), END), 3)), chained);
  }
}

// The amount grown: two collections in a row that leave less than half of the cells free make the
// space twice the cells in use, or, when half of the heap's free bytes cannot hold that growth, its
// half, quarter, ... as long as that is more than 5,000 cells; no growth at all once it is not. Each
// case holds 200,000 cells and leaves the heap, by a block held beside them, as many free bytes as
// twice 8 bytes for so many cells: the growth whole, one cell less (its half), the last part above
// 5,000 tried, and one cell less than that (none, though 5,000 would fit).
TEST_F(MemoryPrimitives, AGrowthInProportionMakesTheSpaceTwiceWhatLives) {
  enum Room { kWhole, kWholeLessOne, kLastTried, kLastTriedLessOne };
  for (Room room : {kWhole, kWholeLessOne, kLastTried, kLastTriedLessOne}) {
    SCOPED_TRACE(room);
    if (room != kWhole) {
      TearDown();
      SetUp();
    }
    const Value heldCells = InternSymbol("held-cells"), heldBlock = InternSymbol("held-block");
    Value list = NIL;
    for (int32_t i = 0; i < 200000; i++) list = Cons(NIL, list);
    SetSymbolValue(heldCells, list);
    list = NIL;
    CollectGarbage();
    // The growth wanted once the block is made (it takes a cell), and the last part the halving tries.
    const int32_t cells = CellCount;
    const int32_t wanted = 2 * (CellCount - FreeCellCount + 1) - cells;
    int32_t lastTried = wanted;
    while (lastTried / 2 > 5000) lastTried /= 2;
    ASSERT_GT(lastTried, 5000);
    ASSERT_LT(lastTried, wanted);
    const int32_t roomCells[] = {wanted, wanted - 1, lastTried, lastTried - 1};
    const int32_t grown[] = {wanted, wanted / 2, lastTried, 0};
    const int64_t taken = (IndirectEnd - TempString - 16LL * roomCells[room]) & ~int64_t{1};
    SetSymbolValue(heldBlock, NewRawBlock(static_cast<uint32_t>(taken - 4)));
    ASSERT_EQ(2 * (CellCount - FreeCellCount) - cells, wanted);
    ForgetCollectionHistory();
    FitNodeSpace(0, true, false);
    EXPECT_EQ(CellCount, cells);
    FitNodeSpace(0, true, false);
    EXPECT_EQ(CellCount - cells, grown[room]);
  }
}

// A heap block the heap cannot hold takes back the free cells at the end of the node space, all but
// 5,000 free, or none when fewer than it asks for would be left; the heap's blocks move down with
// its start and read the same.
TEST_F(MemoryPrimitives, ShrinkNodesGivesTheFreeCellsAtTheEndBackToTheHeap) {
  Value text = NewStringCopy("kept across the slide");
  ASSERT_TRUE(GrowNodes(100000));
  const int32_t cells = CellCount;
  const int64_t heapFree = IndirectEnd - TempString;
  EXPECT_FALSE(ShrinkNodes(FreeCellCount - 4999, kMinNodeGrowth));
  EXPECT_EQ(CellCount, cells);
  EXPECT_TRUE(ShrinkNodes(FreeCellCount - 5000, kMinNodeGrowth));
  EXPECT_EQ(FreeCellCount, 5000);
  EXPECT_EQ(IndirectEnd - TempString, heapFree + 8LL * (cells - CellCount));
  EXPECT_STREQ(StringText(text), "kept across the slide");
  int32_t chained = 0;
  for (uint32_t cell = FreeListHead; cell; cell = reinterpret_cast<Node*>(NodeSpaceBase + cell)->second)
    chained++;
  EXPECT_EQ(chained, 5000);
  EXPECT_FALSE(ShrinkNodes(1, kMinNodeGrowth));
  for (int i = 0; i < 100000; i++) Cons(NIL, NIL);
  EXPECT_STREQ(StringText(text), "kept across the slide");
}

// Near the ceiling each collection marks some two million cells and frees only what was made since
// the last. Keeping one cell in eight, the allocations ran on until fewer than 2 cells were free,
// some 100 collections after the cells stopped growing; keeping strings, hundreds of collections
// each freed a few bytes of heap. Once two collections in a row leave less than a sixteenth of the
// cells free, or of the heap less than 8 bytes for each such cell, the alert comes (here about 40
// collections into each case), its OK throwing to toplevel; each case stops, failing, past its
// bound. A program that holds 1,900,000 cells makes garbage at the ceiling with no alert shown.
TEST_F(MemoryPrimitives, NearTheCeilingTheAlertComesOnceCollectionsFreeTooLittle) {
  struct Case {
    const char* what;
    int32_t heldAtMost;  // the cells or strings kept before the case stops keeping
    bool strings;
    bool alert;
    uint32_t collectionsAtMost;
  } cases[] = {{"cells, one kept in eight", 3000000, false, true, 60},
               {"strings, one kept in eight", 3000000, true, true, 60},
               {"1,900,000 cells kept, then garbage", 1900000, false, false, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    std::optional<DialogDriver> driver;
    if (c.alert) driver.emplace(1);
    else driver.emplace();
    // What is kept hangs from a symbol: the scan of the native stack stops at the test's frame.
    const Value held = InternSymbol("held");
    SetSymbolValue(held, NIL);
    int32_t kept = 0;
    const uint32_t collections = Collector.collections;
    TopLevelScope top;
    CatchFrame frame(InternSymbol("toplevel"));
    frame.MakeCurrent();
    const KEr_Thrower thrown = ThrowOf([&] {
      while (Collector.collections - collections <= c.collectionsAtMost) {
        if (kept < c.heldAtMost) {
          SetSymbolValue(held, Cons(c.strings ? NewStringCopy("a line of a log, kept") : NIL, GetSymbolValue(held)));
          kept++;
        }
        for (int i = 0; i < 7; i++) c.strings ? NewStringCopy("a line of a log, dropped") : Cons(NIL, NIL);
      }
    });
    driver->Wait();
    EXPECT_EQ(thrown.tag, c.alert ? InternSymbol("toplevel") : NIL)
        << Collector.collections - collections << " collections, " << kept << " kept";
    if (c.alert) {
      EXPECT_EQ(driver->Text(3), "Out of Memory");
    }
    EXPECT_EQ(ListLength(GetSymbolValue(held)), kept);
    // Not before the program was starved: past the 1,900,000 cells that fit.
    if (!c.strings) {
      EXPECT_GE(kept, 1900000);
    }
  }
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

// Settings that no budget would make usable are kernel error 2 naming them, shown before anything
// is laid out; the program then quits.
TEST(MemoryStartUp, SettingsNoLayoutCanUseAreRefusedByName) {
  struct Case {
    const char* culprit;
    void (*spoil)(PrefSettingsBlock&);
  } cases[] = {
      {"(:symbols 0)", [](PrefSettingsBlock& s) { s.symbolEntries = 0; }},
      {"(:prolog-stack -1)", [](PrefSettingsBlock& s) { s.prologStackWords = -1; }},
      {"(:cells 1)", [](PrefSettingsBlock& s) { s.cells = 1; }},
      {"(:handle-reserve -1)", [](PrefSettingsBlock& s) { s.handleReserve = -1; }},
      {"(:native-stack -1)", [](PrefSettingsBlock& s) { s.nativeStackBytes = -1; }},
      {"(:handle-surplus 101)", [](PrefSettingsBlock& s) { s.handleSurplusPercent = 101; }},
      {"(:cell-surplus 71 :handle-surplus 30)", [](PrefSettingsBlock& s) { s.cellSurplusPercent = 71; }},
  };
  ResetSettings();
  BuildModuleTable();
  ResetModuleFramework();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.culprit);
    ResetSettings();
    c.spoil(PrefSettings);
    DialogDriver driver({3, 1});  // Details, then OK
    RunTopLevel();
    driver.Wait();
    ASSERT_EQ(driver.Seen().size(), 2u);
    EXPECT_EQ(driver.Seen()[1].Text(3), std::string("Error: 1010-2, ") + c.culprit + ", nil, nil, nil");
    EXPECT_EQ(InitedModules, nullptr);
    EXPECT_EQ(KernelBlock, nullptr);
  }
  ResetSettings();
}

// Counts beyond what the values can name are capped, not refused, on both sides of the limits;
// a handle reserve and a native stack of 0 lay out too.
TEST(MemoryStartUp, TheLayoutCapsWhatValuesCannotName) {
  struct Case {
    const char* what;
    int32_t budget;
    void (*change)(PrefSettingsBlock&);
  } cases[] = {
      {"a large program's cells and heap", 120000000, [](PrefSettingsBlock& s) { s.cells = 2500000; s.minIndirectBytes = 30000000; }},
      {"the most cells values name", kDefaultBudget, [](PrefSettingsBlock& s) { s.cells = 0x1FFFFF; }},
      {"one cell more", kDefaultBudget, [](PrefSettingsBlock& s) { s.cells = 0x200000; }},
      {"the most symbols values name", kDefaultBudget, [](PrefSettingsBlock& s) { s.symbolEntries = 1 << 20; }},
      {"one symbol more", kDefaultBudget, [](PrefSettingsBlock& s) { s.symbolEntries = (1 << 20) + 1; }},
      {"four million symbols", kDefaultBudget, [](PrefSettingsBlock& s) { s.symbolEntries = 4000000; }},
      {"no handle reserve, no native stack", kDefaultBudget,
       [](PrefSettingsBlock& s) { s.handleReserve = 0; s.nativeStackBytes = 0; }},
      {"the whole surplus shared", kDefaultBudget, [](PrefSettingsBlock& s) { s.cellSurplusPercent = 70; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSettings();
    MemoryBudget = c.budget;
    c.change(PrefSettings);
    const ExpectedZones z = FromFormulas(PrefSettings, c.budget);
    DialogDriver noAlert;
    ASSERT_NO_THROW(InitMemory());
    noAlert.Wait();
    ASSERT_NE(KernelBlock, nullptr);
    EXPECT_EQ(SymbolTableSize, z.symbols);
    EXPECT_EQ(PrefSettings.symbolEntries, z.symbols);
    EXPECT_EQ(CellCount, z.cells);
    EXPECT_EQ(IndirectEnd - IndirectStart, z.indirect);
    EXPECT_EQ(PrefSettings.handleReserve, z.reserve);
    const Value interned = InternSymbol("after-the-start");
    EXPECT_EQ(FindSymbol("after-the-start"), interned);
    DisposeMemory();
  }
  // Two cells start a program: the node space grows as soon as it runs short.
  ResetSettings();
  PrefSettings.cells = 2;
  ASSERT_NO_THROW(InitMemory());
  EXPECT_GT(CellCount, 2);
  EXPECT_EQ(reinterpret_cast<Node*>(NodeSpaceBase)->first, 0xFFFFFFFFu);
  DisposeMemory();
  ResetSettings();
}

}  // namespace
