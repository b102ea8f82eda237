// The collector: survival through native locals, compaction, finalisation, permanent nodes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kernel/collector.h"
#include "kernel/cpp_object.h"
#include "kernel/hash.h"
#include "kernel/heap.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/memory.h"
#include "kernel/pointer_type.h"
#include "kernel/restore.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "tests/support/kernel_fixture.h"

namespace {

using CollectorTest = KernelTest;

TEST_F(CollectorTest, StringHeldByALocalSurvivesAndItsBlockMoves) {
  NewStringCopy("garbage that dies first");
  volatile Value kept = NewStringCopy("kept alive by a native local");
  uint32_t before = GetNodeData(kept);
  CollectGarbage(true);
  EXPECT_STREQ(StringText(kept), "kept alive by a native local");
  EXPECT_NE(GetNodeData(kept), before);
}

__attribute__((noinline)) void MakeGarbage() {
  for (int i = 0; i < 1000; i++) Cons(NIL, NIL);
}

TEST_F(CollectorTest, UnreferencedCellsReturnToTheFreeList) {
  CollectGarbage(true);
  int32_t freeBefore = FreeCellCount;
  MakeGarbage();
  EXPECT_LE(FreeCellCount, freeBefore - 1000);
  ScrubStack();
  CollectGarbage(true);
  EXPECT_GE(FreeCellCount, freeBefore - 16);  // a stray stack word may keep a few cells
}

// Every free cell is on the list once, empty, and the cells above the highest one ever taken end
// it in address order, as they were first chained.
void ExpectFreeListWhole() {
  std::vector<bool> seen(static_cast<size_t>(CellCount) + 1);
  int32_t count = 0;
  int32_t nextUntaken = HighestCellTaken + 1;
  for (uint32_t offset = FreeListHead; offset; count++) {
    const int32_t cell = static_cast<int32_t>(offset / 8);
    ASSERT_TRUE(offset % 8 == 0 && cell >= 1 && cell <= CellCount) << offset;
    ASSERT_FALSE(seen[cell]) << cell;
    seen[cell] = true;
    const Node* n = reinterpret_cast<const Node*>(NodeSpaceBase + offset);
    ASSERT_EQ(n->first, NIL) << cell;
    if (cell > HighestCellTaken)
      ASSERT_EQ(cell, nextUntaken++);
    else
      ASSERT_EQ(nextUntaken, HighestCellTaken + 1) << "cell " << cell << " after an untaken one";
    offset = n->second;
  }
  EXPECT_EQ(nextUntaken, CellCount + 1);
  EXPECT_EQ(count, FreeCellCount);
}

// A list of so many cells, held by a symbol only, so that no stray copy on the stack keeps it.
__attribute__((noinline)) void KeepCells(const char* name, int32_t count) {
  Value list = NIL;
  for (int32_t i = 0; i < count; i++) list = Cons(NIL, list);
  SetSymbolValue(InternSymbol(name), list);
}

// The sweep walks only the cells ever taken; the list goes on into the others in address order,
// and the node space's growth follows them.
TEST_F(CollectorTest, CellsNeverTakenStayChainedAtTheEndOfTheFreeList) {
  const Value kept = InternSymbol("kept-cells");
  CollectGarbage(true);
  const int32_t highest = HighestCellTaken;
  ASSERT_LT(highest, CellCount);
  ExpectFreeListWhole();
  const int32_t freeBelow = FreeCellCount - (CellCount - highest);
  KeepCells("kept-cells", freeBelow + 1000);
  EXPECT_EQ(HighestCellTaken, highest + 1000);
  CollectGarbage(true);
  ExpectFreeListWhole();
  EXPECT_EQ(ListLength(GetSymbolValue(kept)), freeBelow + 1000);
  ASSERT_TRUE(GrowNodes(10));
  ExpectFreeListWhole();
  SetSymbolValue(kept, NIL);
  CollectGarbage(true);
  ExpectFreeListWhole();
}

TEST_F(CollectorTest, LongListIsMarkedWithoutDeepRecursion) {
  volatile Value list = NIL;
  for (int i = 0; i < 200000; i++) list = Cons(NIL, list);
  CollectGarbage(true);
  EXPECT_EQ(ListLength(list), 200000);
}

struct CountingPeer : CppObject {
  static int destroyed;
  void Destroy() override { destroyed++; }
};
int CountingPeer::destroyed = 0;

__attribute__((noinline)) void MakeDeadPointers(CountingPeer* peer) {
  NewCppObjectValue(peer);
  Value block = PointerTypeAt(kMemoryPointerType).NewPointer(NewPtr(16));
  DisposePtrValue(block);
}

TEST_F(CollectorTest, DeadPeerIsDestroyedOnceAndDisposedPointerNotAgain) {
  CountingPeer::destroyed = 0;
  CountingPeer peer;
  MakeDeadPointers(&peer);
  ScrubStack();
  CollectGarbage(true);
  CollectGarbage(true);
  EXPECT_EQ(CountingPeer::destroyed, 1);
}

__attribute__((noinline)) uint32_t MakePermanentCell() {
  Value cell = Cons(NIL, NIL);
  NodeOf(cell)->first |= kPermanentBit;
  return GetPayload(cell);
}

// The scan takes bare node offsets and node addresses for references too: the test keeps the
// cell's offset in a form that is neither.
TEST_F(CollectorTest, OrdinaryCollectionsKeepPermanentNodes) {
  volatile uint32_t hidden = MakePermanentCell() | 1;
  ScrubStack();
  CollectGarbage(false);
  EXPECT_TRUE(reinterpret_cast<Node*>(NodeSpaceBase + (hidden & ~1u))->first & kPermanentBit);
  CollectGarbage(true);
  EXPECT_EQ(reinterpret_cast<Node*>(NodeSpaceBase + (hidden & ~1u))->first, NIL);  // freed by a full collection
}

// In torture mode each collection moves every block and poisons the bytes it left, whether the
// blocks go up past the old allocation pointer or back down.
TEST_F(CollectorTest, TortureModeMovesEveryBlockAndPoisonsWhatItLeft) {
  Restore<bool> torture(Collector.torture, true);
  const char* const texts[] = {"first", "second block", "third"};
  volatile Value strings[3];
  for (int i = 0; i < 3; i++) strings[i] = NewStringCopy(texts[i]);
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    const char* before[3];
    for (int i = 0; i < 3; i++) before[i] = StringText(strings[i]);
    CollectGarbage();
    for (int i = 0; i < 3; i++) {
      EXPECT_NE(StringText(strings[i]), before[i]);
      EXPECT_EQ(static_cast<uint8_t>(before[i][0]), 0xDB);
      EXPECT_STREQ(StringText(strings[i]), texts[i]);
    }
  }
}

// Marks its object's peer by asking for a collection, as a peer's Mark must never do.
struct CollectingPeer : CppObject {
  void Mark() override {
    CppObject::Mark();
    CollectGarbage();
  }
};

TEST_F(CollectorTest, ACollectionAskedForDuringOneIsRefused) {
  CollectingPeer* peer = new CollectingPeer;
  volatile Value pointer = NewCppObjectValue(peer);
  volatile Value kept = NewStringCopy("still readable");
  uint32_t refused = Collector.refused;
  CollectGarbage(true);
  EXPECT_EQ(Collector.refused, refused + 1);
  EXPECT_STREQ(StringText(kept), "still readable");
  EXPECT_EQ(CppObjectOf(pointer), peer);
  FinalizeForeignPointer(pointer);
}

// A finaliser that allocates and collects while the language is asked to run.
struct BusyPeer : CppObject {
  static int destroyed;
  static bool languageAllowed;
  void Destroy() override {
    destroyed++;
    languageAllowed = languageAllowed || LanguageCallbacksAllowed();
    for (int i = 0; i < 100; i++) Cons(NIL, NIL);
    CollectGarbage(true);
    delete this;
  }
};
int BusyPeer::destroyed = 0;
bool BusyPeer::languageAllowed = false;

__attribute__((noinline)) void MakeDeadNativeOwners(int peers) {
  for (int i = 0; i < peers; i++) NewCppObjectValue(new BusyPeer);
  NewHashTable();
  PointerTypeAt(kMemoryPointerType).NewPointer(NewPtr(16));
}

// Each dead owner gives its native entry back once, even when a finaliser collects again: a
// second release would be an error, and a hash table's slots or a block disposed twice a crash.
TEST_F(CollectorTest, DeadNativeOwnersAreFinalisedOnceAfterTheCollectionWithoutTheLanguage) {
  BusyPeer::destroyed = 0;
  BusyPeer::languageAllowed = false;
  MakeDeadNativeOwners(3);
  ScrubStack();
  CollectGarbage(true);
  EXPECT_EQ(BusyPeer::destroyed, 3);
  EXPECT_FALSE(BusyPeer::languageAllowed);
  CollectGarbage(true);
  EXPECT_EQ(BusyPeer::destroyed, 3);
}

}  // namespace
