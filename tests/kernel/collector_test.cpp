// The collector: survival through native locals, compaction, finalisation, permanent nodes.
#include <algorithm>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kernel/cells_out_of_use.h"
#include "kernel/collector.h"
#include "kernel/cpp_object.h"
#include "kernel/frame.h"
#include "kernel/hash.h"
#include "kernel/heap.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/logical.h"
#include "kernel/memory.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/pin_table.h"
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

bool IsOutOfUse(int32_t cell) {
  return std::binary_search(CellsOutOfUse().begin(), CellsOutOfUse().end(), cell);
}

// Every free cell is on the list once, empty, and the list runs in address order, the lowest free
// cell first: the cells above the highest one ever taken end it, as they were first chained,
// passing over those kept out of use.
void ExpectFreeListWhole() {
  std::vector<bool> seen(static_cast<size_t>(CellCount) + 1);
  int32_t count = 0, previous = 0;
  int32_t nextUntaken = HighestCellTaken + 1;
  auto passOutOfUse = [&] {
    while (nextUntaken <= CellCount && IsOutOfUse(nextUntaken)) nextUntaken++;
  };
  passOutOfUse();
  bool untakenBegun = false;
  for (uint32_t offset = FreeListHead; offset; count++) {
    const int32_t cell = static_cast<int32_t>(offset / 8);
    ASSERT_TRUE(offset % 8 == 0 && cell >= 1 && cell <= CellCount) << offset;
    ASSERT_FALSE(seen[cell]) << cell;
    ASSERT_FALSE(IsOutOfUse(cell)) << cell;
    ASSERT_GT(cell, previous) << "cell " << cell << " after a higher one";
    previous = cell;
    seen[cell] = true;
    const Node* n = reinterpret_cast<const Node*>(NodeSpaceBase + offset);
    ASSERT_EQ(n->first, NIL) << cell;
    if (cell > HighestCellTaken) {
      untakenBegun = true;
      ASSERT_EQ(cell, nextUntaken++);
      passOutOfUse();
    } else {
      ASSERT_FALSE(untakenBegun) << "cell " << cell << " after an untaken one";
    }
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
  // A stray native word may have kept a cell above the highest out of use: the list passes it over.
  const int32_t freeBelow = FreeCellCount - (CellCount - highest - CellsOutOfUseAbove(highest));
  KeepCells("kept-cells", freeBelow + 1000);
  int32_t highestAfter = highest;
  for (int32_t taken = 0; taken < 1000;)
    if (!IsOutOfUse(++highestAfter)) taken++;
  EXPECT_EQ(HighestCellTaken, highestAfter);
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

// A list of so many cells that nothing references: the offset of a cell past its middle whose
// offset has bit 14 or 15 set (see the split Value below).
__attribute__((noinline)) uint32_t CellInADroppedList(int32_t count) {
  Value list = NIL;
  for (int32_t i = 0; i < count; i++) list = Cons(NIL, list);
  for (int32_t i = 0; i < count / 2; i++) list = Cdr(list);
  while ((GetPayload(list) & 0xC000) == 0) list = Cdr(list);
  return GetPayload(list);
}

// Native words that hold no Value keep nothing alive, whatever node they seem to name: a number
// that reads as a node's bare offset (as a native address below 16 MB does, the C runtime's and
// Wine's heaps lie there), 32 or pointer-sized, and a Value read across two words, each the half
// of another (its first word has a bit above the tag set, the second is such a number).
TEST_F(CollectorTest, WordsThatHoldNoValueKeepNothing) {
  struct Case {
    const char* what;
    void (*write)(volatile uint32_t* words, uint32_t offset);
  } cases[] = {
      {"a bare offset", [](volatile uint32_t* words, uint32_t offset) { words[0] = offset; }},
      {"a pointer-sized bare offset",
       [](volatile uint32_t* words, uint32_t offset) {
         uintptr_t word = offset;
         memcpy(const_cast<uint32_t*>(words), &word, sizeof word);
       }},
      {"a Value across two words",
       [](volatile uint32_t* words, uint32_t offset) {
         Value v = TAG_LIST | offset;
         words[0] = (v & 0xFFFF) << 16;
         words[1] = v >> 16;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    alignas(8) volatile uint32_t words[4] = {0, 0, 0, 0};
    ScrubStack();
    CollectGarbage(true);
    const int32_t freeBefore = FreeCellCount;
    c.write(words, CellInADroppedList(20000));
    ScrubStack();
    CollectGarbage(true);
    EXPECT_GE(FreeCellCount, freeBefore - 16);
    words[0] = words[1] = words[2] = words[3] = 0;
  }
}

// Conses a list that nothing keeps until a cell above index is taken; answers whether the list
// took any of the cells given.
__attribute__((noinline)) bool DropListPast(int32_t index, const std::vector<int32_t>& cells) {
  Value list = NIL;
  bool tookOne = false;
  while (HighestCellTaken <= index) {
    list = Cons(NIL, list);
    tookOne |= std::find(cells.begin(), cells.end(), static_cast<int32_t>(GetPayload(list) / 8)) != cells.end();
  }
  return tookOne;
}

// A native word that reads as a Value naming a cell no node has taken yet (a timestamp, a length,
// the half of a pointer) stays where it is, as in a frame that lives the whole run: the cell it
// names is never handed out, so the word keeps nothing alive. The cells named lie at the start of
// the chain of cells never taken, one after another, further on, and past the node space's end.
TEST_F(CollectorTest, AWordNamingACellNeverTakenKeepsNothingLater) {
  const std::vector<std::vector<int32_t>> cases = {{1}, {2, 3}, {700}, {0}};
  for (const std::vector<int32_t>& distances : cases) {
    CollectGarbage(true);
    const int32_t highest = HighestCellTaken;
    std::vector<int32_t> cells;
    for (int32_t distance : distances) cells.push_back(distance ? highest + distance : CellCount + 10);
    SCOPED_TRACE(::testing::Message() << "cell " << cells[0] - highest << " above the highest taken");
    alignas(8) volatile Value words[2] = {0, 0};
    for (size_t i = 0; i < cells.size(); i++) words[i] = TAG_LIST | CellOffset(cells[i]);
    ScrubStack();
    CollectGarbage(true);
    ExpectFreeListWhole();
    if (cells[0] > CellCount) {
      ASSERT_TRUE(GrowNodes(5000));
      ExpectFreeListWhole();
    }
    const int32_t freeBefore = FreeCellCount;
    EXPECT_FALSE(DropListPast(cells.back(), cells));
    ScrubStack();
    CollectGarbage(true);
    EXPECT_GE(FreeCellCount, freeBefore - 16);
    ExpectFreeListWhole();
    words[0] = words[1] = 0;
  }
}

// The address of a word of the first cell of a new list 1, 2, ... count, which nothing else holds.
__attribute__((noinline)) uintptr_t NewNumberedListAddress(int32_t count, int word) {
  Value list = NIL;
  for (int32_t i = count; i > 0; i--) list = Cons(MakeFixnum(i), list);
  return reinterpret_cast<uintptr_t>(NodeOf(list)) + 4 * word;
}

// What a compiler derives from a Value and keeps across a call is the node's address, or the
// address of its second word: either keeps the node, and all it leads to, alive.
TEST_F(CollectorTest, ANodeAddressKeepsTheNodeAndWhatItLeadsTo) {
  for (int word = 0; word < 2; word++) {
    SCOPED_TRACE(word);
    volatile uintptr_t address = NewNumberedListAddress(5000, word);
    ScrubStack();
    CollectGarbage(true);
    for (int i = 0; i < 200; i++) Cons(NIL, NIL);
    Value list = TAG_LIST | static_cast<uint32_t>((address & ~uintptr_t{7}) - reinterpret_cast<uintptr_t>(NodeSpaceBase));
    ASSERT_EQ(ListLength(list), 5000);
    for (int32_t i = 1; i <= 5000; i++, list = Cdr(list)) ASSERT_EQ(Car(list), MakeFixnum(i)) << i;
    address = 0;
  }
}

__attribute__((noinline)) uint32_t MakePermanentCell() {
  Value cell = Cons(NIL, NIL);
  NodeOf(cell)->first |= kPermanentBit;
  return GetPayload(cell);
}

// The test keeps the cell's offset in a form that the scan takes for no reference.
TEST_F(CollectorTest, OrdinaryCollectionsKeepPermanentNodes) {
  volatile uint32_t hidden = MakePermanentCell() | 1;
  ScrubStack();
  CollectGarbage(false);
  EXPECT_TRUE(reinterpret_cast<Node*>(NodeSpaceBase + (hidden & ~1u))->first & kPermanentBit);
  CollectGarbage(true);
  EXPECT_EQ(reinterpret_cast<Node*>(NodeSpaceBase + (hidden & ~1u))->first, NIL);  // freed by a full collection
}

// Garbage first, then cells above it held by a global (a list of a string, a bignum, a vector and a
// real), a hash table and the LispStack; made in a frame of their own, so that no native word
// names them.
__attribute__((noinline)) void MakeCellsAboveGarbage() {
  for (int i = 0; i < 20; i++) MakeGarbage();
  EvalText("(define moved (list 1 \"text\" 123456789012345678901234567890 (vector 'a (list 'b 'c)) 2.5))");
  EvalText("(define table (new-hash))");
  EvalText("(hash-set! table 'key (list 'in 'the 'table))");
  PushLisp(EvalText("(list 'on 'the 'lisp 'stack)"));
}

// Where the values made above lie, read in frames of their own: the offsets alone name no cell.
__attribute__((noinline)) uint32_t OffsetOfGlobal() { return GetPayload(SymbolEntryOf(Sym("moved"))->value); }
__attribute__((noinline)) uint32_t OffsetInTable() { return GetPayload(EvalText("(hash-ref table 'key nil)")); }
__attribute__((noinline)) uint32_t OffsetOnLispStack(const StackFrame& slots) { return GetPayload(slots.base[0]); }

// A collection that moves cells slides them into the free cells below and rewrites what names them
// (nodes, vectors, hash tables, globals, the LispStack), and keeps in place a cell that a native
// word or a pin names. What moved reads as before, also through the heap's chain (a string, a
// real and a bignum moved) after later collections compact the heap.
TEST_F(CollectorTest, MovingCellsSlidesThemDownAndRewritesWhatNamesThem) {
  CollectGarbage(true);
  StackFrame slots;
  MakeCellsAboveGarbage();
  volatile Value named = Cons(MakeFixnum(7), NIL);
  const uint32_t namedAt = GetPayload(named);
  ValuePin pinned;
  pinned.Set(Cons(MakeFixnum(8), NIL));
  const uint32_t pinnedAt = GetPayload(pinned.Get());
  const uint32_t listAt = OffsetOfGlobal(), stackListAt = OffsetOnLispStack(slots);
  const uint32_t tableListAt = OffsetInTable();
  ScrubStack();
  CollectAndMoveCells();
  EXPECT_LT(OffsetOfGlobal(), listAt);
  EXPECT_LT(OffsetOnLispStack(slots), stackListAt);
  EXPECT_LT(OffsetInTable(), tableListAt);
  EXPECT_EQ(GetPayload(named), namedAt);
  EXPECT_EQ(Car(named), MakeFixnum(7));
  EXPECT_EQ(GetPayload(pinned.Get()), pinnedAt);
  EXPECT_EQ(Car(pinned.Get()), MakeFixnum(8));
  CollectGarbage(true);
  NewStringCopy("a block after the moved ones");
  CollectGarbage(true);
  EXPECT_STREQ(StringText(EvalText("(string-append (cadr moved) \"!\")")), "text!");
  EXPECT_EQ(EvalText("(= (caddr moved) 123456789012345678901234567890)"), T);
  EXPECT_EQ(EvalText("(equal? (vector-ref (cadddr moved) 1) '(b c))"), T);
  EXPECT_EQ(EvalText("(= (car (cddddr moved)) 2.5)"), T);
  EXPECT_EQ(EvalText("(equal? (hash-ref table 'key nil) '(in the table))"), T);
  EXPECT_TRUE(EqualValue(slots.base[0], EvalText("'(on the lisp stack)")));
}

// The cells of the list `everywhere`, of each element that lies in one, and of the instance's
// class, read in a frame of its own: the offsets alone name no cell.
__attribute__((noinline)) std::vector<uint32_t> CellsOfEverywhere() {
  std::vector<uint32_t> cells;
  for (Value l = SymbolEntryOf(Sym("everywhere"))->value; IsPair(l); l = Cdr(l)) {
    cells.push_back(GetPayload(l));
    cells.push_back(GetPayload(Car(l)));
    if (GetTag(Car(l)) == TAG_INSTANCE) cells.push_back(GetPayload(BlockWord(Car(l), kObjectClass)));
  }
  return cells;
}

// With every cell moved at every collection (KAVREL_GC_MOVE_ALL), each cell of a list of every
// kind of value lies elsewhere after each collection, and reads as before: a native word naming a
// cell by its bare offset goes stale at the next collection.
TEST_F(CollectorTest, MovingEveryCellMovesEachOneAtEveryCollection) {
  Restore<bool> moveAll(Collector.moveAll, true);
  EvalText("(define crate (new-class 'crate))");
  EvalText("(crate (defslot contents :default nil))");
  EvalText("(define (filled _x) (put! _x contents (list 'in 'the 'crate)) _x)");
  EvalText("(define (held _h) (hash-set! _h 'key (list 'in 'the 'table)) _h)");
  EvalText("(define everywhere (list (list 1 2) \"text\" (vector 'a 'b) 2.5 123456789012345678901234567890 "
           "(held (new-hash)) (filled (make-instance crate))))");
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    const std::vector<uint32_t> before = CellsOfEverywhere();
    ScrubStack();
    CollectGarbage();
    const std::vector<uint32_t> after = CellsOfEverywhere();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); i++) EXPECT_NE(after[i], before[i]) << i;
  }
  EXPECT_EQ(EvalText("(equal? (list (car everywhere) (cadr everywhere) (vector-ref (caddr everywhere) 1) "
                     "(hash-ref (list-ref everywhere 5) 'key nil)) '((1 2) \"text\" b (in the table)))"),
            T);
  EXPECT_EQ(EvalText("(= (car (cddddr everywhere)) 123456789012345678901234567890)"), T);
  EXPECT_EQ(EvalText("(equal? ((list-ref everywhere 6) contents) '(in the crate))"), T);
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
