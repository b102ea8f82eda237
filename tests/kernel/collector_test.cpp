// The collector: survival through native locals, compaction, finalisation, permanent nodes.
#include <gtest/gtest.h>

#include <cstring>

#include "kernel/collector.h"
#include "kernel/cpp_object.h"
#include "kernel/heap.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/memory.h"
#include "kernel/pointer_type.h"
#include "tests/support/kernel_fixture.h"

namespace {

using CollectorTest = KernelTest;

// Values made in a frame of their own and a stack wiped afterwards leave no stray copy that the
// conservative scan of the native stack would take for a reference.
__attribute__((noinline)) void ScrubStack() {
  volatile char area[16384];
  for (size_t i = 0; i < sizeof area; i++) area[i] = 0;  // volatile stores: the compiler keeps them
}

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

}  // namespace
