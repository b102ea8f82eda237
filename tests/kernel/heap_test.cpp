// Handles and NewPtr blocks: free-list order, growth, purging, sizes, locks, and the memory budget.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/exceptions.h"
#include "kernel/heap.h"
#include "kernel/kstring.h"
#include "kernel/memory.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/pointer_type.h"
#include "kernel/printer.h"
#include "kernel/symbol.h"
#include "start/module_list.h"
#include "storage/settings.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/number_support.h"

namespace {

// Starts every case from no handle table at all.
class HandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    DisposeAllHandles();
  }
  void TearDown() override { DisposeAllHandles(); }

  // Byte i holds first + i, cut to 8 bits, so FilledHandle(100, 9) ends in 108. The lock ends with
  // the function, so callers get an unlocked handle that can be moved or purged.
  static Handle FilledHandle(int32_t size, uint8_t first) {
    Handle h = NewHandle(size);
    HandleLock lock(h);
    for (int32_t i = 0; i < size; i++) static_cast<uint8_t*>(lock.Address())[i] = static_cast<uint8_t>(first + i);
    return h;
  }
  // The temporary lock lives until the end of the full expression, so the byte is read before the
  // block is unlocked.
  static uint8_t ByteAt(Handle h, int32_t i) { return static_cast<uint8_t*>(HandleLock(h).Address())[i]; }
  // A request no budget can satisfy, so compaction always purges.
  static uint32_t PurgeEverything() { return CompactMem(UINT32_MAX); }
};

// The first table has 32 entries and hands them out from 31 down to 1. Growth to 64 entries starts
// again at 63. Entries 12 and 20 are freed in that order and come back as 20, then 12, before the
// untouched run goes on at 62.
TEST_F(HandleTest, HighestNewEntryIsHandedOutFirst) {
  EXPECT_EQ(NewHandle(4), 31);
  EXPECT_EQ(NewHandle(0), 30);
  for (Handle expected = 29; expected >= 1; expected--) EXPECT_EQ(NewHandle(0), expected);
  EXPECT_EQ(NewHandle(0), 63);  // the table grew to 64 entries; entry 0 is never handed out
  DisposeHandle(12);
  DisposeHandle(20);
  DisposeHandle(40);  // never handed out: still on the list, and left there once
  EXPECT_EQ(NewHandle(0), 20);  // a freed entry goes on the head of the list
  EXPECT_EQ(NewHandle(0), 12);
  EXPECT_EQ(NewHandle(0), 62);
}

// An entry linked into the free list twice would be handed out twice, so a and b would be the same
// handle. Entry 0 and number 5000, which lies beyond the table, must be ignored as well.
TEST_F(HandleTest, DisposingTwiceLeavesTheFreeListWhole) {
  Handle h = NewHandle(8);
  DisposeHandle(h);
  DisposeHandle(h);
  DisposeHandle(0);
  DisposeHandle(5000);
  EXPECT_FALSE(IsLiveHandle(h));
  Handle a = NewHandle(8);
  Handle b = NewHandle(8);
  EXPECT_EQ(a, h);
  EXPECT_NE(b, h);
}

// Size 0 is a valid request and gives a handle that is live but empty. A negative size fails, and
// failure is reported as handle 0.
TEST_F(HandleTest, ZeroBytesGiveALiveEmptyHandle) {
  Handle h = NewHandle(0);
  EXPECT_TRUE(IsLiveHandle(h));
  EXPECT_TRUE(IsHandleEmpty(h));
  EXPECT_EQ(GetHandleSize(h), 0);
  EXPECT_EQ(NewHandle(-1), 0);
}

TEST_F(HandleTest, CompactMemPurgesOnlyPurgeableUnlockedBlocks) {
  Handle purged = NewHandle(1000);
  Handle locked = NewHandle(2000);
  Handle kept = NewHandle(4000);
  HPurge(purged);
  HPurge(locked);
  // Taken after all three allocations, so the only change left to measure is the 1000 bytes of the
  // purged block.
  int32_t freeBefore = FreeMem();
  HandleLock lock(locked);
  EXPECT_EQ(PurgeEverything(), static_cast<uint32_t>(freeBefore) + 1000);
  EXPECT_TRUE(IsLiveHandle(purged));
  EXPECT_TRUE(IsHandleEmpty(purged));
  EXPECT_EQ(GetHandleSize(purged), 0);
  EXPECT_EQ(GetHandleSize(locked), 2000);
  EXPECT_EQ(GetHandleSize(kept), 4000);
  EXPECT_EQ(FreeMem(), freeBefore + 1000);
  lock.Unlock();
  // Cleared before the second purge, so that from here the missing purge flag alone keeps the
  // block, where before it was the lock.
  HNoPurge(locked);
  PurgeEverything();
  EXPECT_EQ(GetHandleSize(locked), 2000);
}

// A request smaller than the free space is met without purging, so the purgeable block keeps its
// 100 bytes and the result is simply FreeMem().
TEST_F(HandleTest, CompactMemBelowFreeMemPurgesNothing) {
  Handle h = NewHandle(100);
  HPurge(h);
  EXPECT_EQ(CompactMem(10), static_cast<uint32_t>(FreeMem()));
  EXPECT_EQ(GetHandleSize(h), 100);
}

TEST_F(HandleTest, FreeMemIsWhatTheBudgetLeaves) {
  MemoryBudget = 1000000;
  EXPECT_EQ(FreeMem(), 1000000);
  Handle h = NewHandle(300000);
  EXPECT_EQ(FreeMem(), 700000);
  SetHandleSize(h, 100000);
  EXPECT_EQ(FreeMem(), 900000);
  Handle big = NewHandle(1500000);  // the budget is no hard limit
  ASSERT_NE(big, 0);
  // The blocks now hold 100000 + 1500000 bytes against a budget of 1000000. FreeMem stops at 0 and
  // does not report the overdraft of 600000 as a negative number.
  EXPECT_EQ(FreeMem(), 0);
  DisposeHandle(big);
  DisposeHandle(h);
  EXPECT_EQ(FreeMem(), 1000000);
}

TEST_F(HandleTest, SetHandleSizeKeepsTheBytes) {
  Handle h = FilledHandle(16, 1);
  // SetHandleSize returns true on failure and false on success, so EXPECT_FALSE here means that
  // the resize worked.
  EXPECT_FALSE(SetHandleSize(h, 100000));
  EXPECT_EQ(GetHandleSize(h), 100000);
  EXPECT_EQ(ByteAt(h, 15), 16);
  EXPECT_FALSE(SetHandleSize(h, 4));
  EXPECT_EQ(ByteAt(h, 3), 4);
  // A refused size leaves the block as it was: still 4 bytes long.
  EXPECT_TRUE(SetHandleSize(h, -1));
  EXPECT_EQ(GetHandleSize(h), 4);
  EXPECT_FALSE(SetHandleSize(h, 0));
  EXPECT_TRUE(IsHandleEmpty(h));
  // An emptied handle stays live and can be given a block again.
  EXPECT_FALSE(SetHandleSize(h, 8));
  EXPECT_EQ(GetHandleSize(h), 8);
}

TEST_F(HandleTest, ALockedBlockIsResizedInPlace) {
  Handle h = FilledHandle(64, 0);
  HandleLock lock(h);
  void* at = lock.Address();
  EXPECT_FALSE(SetHandleSize(h, 16));
  // HLock returns the block's address, which shows whether the block moved. Locks nest: the
  // HUnlock below undoes only this one, and the block stays locked by the HandleLock above.
  EXPECT_EQ(HLock(h), at);
  HUnlock(h);
  bool failed = SetHandleSize(h, 1 << 20);  // grows only where it stands, or not at all
  // Growing a locked block may fail, depending on what lies behind it in memory, so both outcomes
  // pass. What must hold either way is the address, the old bytes and a size that agrees with the
  // returned flag.
  EXPECT_EQ(GetHandleSize(h), failed ? 16 : 1 << 20);
  EXPECT_EQ(HLock(h), at);
  HUnlock(h);
  EXPECT_EQ(static_cast<uint8_t*>(at)[15], 15);
}

TEST_F(HandleTest, ResizingAPurgeableHandleDoesNotPurgeIt) {
  // With a budget of one byte, each further allocation has to look for something to purge.
  MemoryBudget = 1;
  Handle other = FilledHandle(10, 0);
  Handle h = FilledHandle(10, 7);
  HPurge(other);
  HPurge(h);
  EXPECT_FALSE(SetHandleSize(h, 20));
  // The other purgeable block was given up to make room, while the one being resized kept its
  // bytes: its last is 7 + 9 = 16.
  EXPECT_TRUE(IsHandleEmpty(other));
  EXPECT_EQ(ByteAt(h, 9), 16);
}

TEST_F(HandleTest, CopyAndCompareHandles) {
  Handle a = FilledHandle(32, 3);
  Handle b = CopyHandle(a);
  ASSERT_NE(b, 0);
  EXPECT_NE(a, b);
  EXPECT_TRUE(EqualHandles(a, b));
  // Only the last byte changes, from 3 + 31 = 34 to 0, so the comparison has to run to the very
  // end of the block to notice it.
  static_cast<uint8_t*>(HandleLock(b).Address())[31] = 0;
  EXPECT_FALSE(EqualHandles(a, b));
  EXPECT_TRUE(EqualHandles(NewHandle(0), CopyHandle(NewHandle(0))));
  EXPECT_FALSE(EqualHandles(a, NewHandle(31)));
  EXPECT_EQ(CopyHandle(5000), 0);
}

// Making room for the copy may purge other blocks, and under this budget the source itself would
// be a candidate. It must survive until its bytes are copied; the last one is 3 + 31 = 34.
TEST_F(HandleTest, CopyingAPurgeableHandleKeepsItsBytes) {
  MemoryBudget = 1;
  Handle a = FilledHandle(32, 3);
  HPurge(a);
  Handle b = CopyHandle(a);
  EXPECT_EQ(GetHandleSize(a), 32);
  EXPECT_EQ(ByteAt(b, 31), 34);
}

// Detaching ends the handle and takes its bytes off the budget without freeing the block. Adopting
// puts the same block under a handle and counts it again.
TEST_F(HandleTest, DetachAndAdoptMoveTheBlock) {
  MemoryBudget = 1000000;
  Handle h = FilledHandle(100, 9);
  void* block = DetachHandle(h);
  EXPECT_FALSE(IsLiveHandle(h));
  EXPECT_EQ(FreeMem(), 1000000);
  Handle adopted = AdoptGlobal(block);
  // The system may round a global block up, so the adopted size can exceed the 100 bytes asked
  // for. The free-memory check below therefore uses the actual size.
  EXPECT_GE(GetHandleSize(adopted), 100);
  EXPECT_EQ(FreeMem(), 1000000 - GetHandleSize(adopted));
  EXPECT_EQ(ByteAt(adopted, 99), 108);
  EXPECT_EQ(AdoptGlobal(nullptr), 0);
}

// The handle is purgeable throughout, so the lock is all that protects it. The same purge that
// does nothing inside the scope empties the handle after it.
TEST_F(HandleTest, HandleLockUnlocksAtTheEndOfItsScope) {
  Handle h = NewHandle(50);
  HPurge(h);
  {
    HandleLock lock(h);
    PurgeEverything();
    EXPECT_EQ(GetHandleSize(h), 50);
  }
  PurgeEverything();
  EXPECT_TRUE(IsHandleEmpty(h));
}

// Locks do not hold the table back: a block locked twice and a NewPtr block, which is locked for
// good, both go. The next handle is 31 again, as from a new table.
TEST_F(HandleTest, DisposeAllHandlesStartsAfresh) {
  Handle h = NewHandle(10);
  HLock(h);
  HLock(h);
  NewPtr(100);
  DisposeAllHandles();
  EXPECT_FALSE(IsLiveHandle(h));
  EXPECT_EQ(NewHandle(1), 31);
}

bool reloadCalled;
// A reloader returns true on success, the reverse of SetHandleSize, hence the negation. The flag
// tells whether it was called at all.
bool ReloadTen(Handle h) {
  reloadCalled = true;
  return !SetHandleSize(h, 10);
}

// Three cases: an owned handle that still has its data succeeds without calling the reloader, an
// owned and purged one is refilled by it, and a purged handle without an owner stays empty and
// reports false.
TEST_F(HandleTest, OwnersReloadTheirPurgedHandles) {
  SetHandleReloader(kResourceOwner, ReloadTen);
  Handle owned = NewHandle(10);
  Handle plain = NewHandle(10);
  SetHandleOwner(owned, kResourceOwner);
  HPurge(owned);
  HPurge(plain);
  reloadCalled = false;
  EXPECT_TRUE(ReloadPurgedHandle(owned));
  EXPECT_FALSE(reloadCalled);  // it still holds its data
  PurgeEverything();
  EXPECT_TRUE(ReloadPurgedHandle(owned));
  EXPECT_TRUE(reloadCalled);
  EXPECT_EQ(GetHandleSize(owned), 10);
  EXPECT_FALSE(ReloadPurgedHandle(plain));
  EXPECT_TRUE(IsHandleEmpty(plain));
  // Unregisters ReloadTen, so that no later case finds it set for this owner.
  SetHandleReloader(kResourceOwner, nullptr);
}

// NewPtr puts a 4-byte word with the handle number in front of the bytes it returns. The first
// handle is 31, so the word reads 31, and the handle's size is 10 + 4 = 14 while the pointer's
// size is 10.
TEST_F(HandleTest, NewPtrBlockStartsWithItsHandle) {
  uint8_t* p = static_cast<uint8_t*>(NewPtr(10));
  ASSERT_NE(p, nullptr);
  uint32_t word;
  memcpy(&word, p - 4, 4);
  EXPECT_EQ(word, 31u);
  EXPECT_EQ(PtrHandle(p), 31);
  EXPECT_EQ(GetHandleSize(31), 14);
  EXPECT_EQ(GetPtrSize(p), 10);
  HPurge(31);
  PurgeEverything();  // locked for good
  EXPECT_EQ(GetPtrSize(p), 10);
  DisposePtr(p);
  EXPECT_FALSE(IsLiveHandle(31));
  DisposePtr(nullptr);
}

TEST_F(HandleTest, NewPtrRefusesSizesItCannotHold) {
  EXPECT_EQ(NewPtr(-1), nullptr);
  EXPECT_EQ(NewPtr(INT32_MAX), nullptr);
  // With the 4-byte handle word added, INT32_MAX - 3 passes INT32_MAX by one. The sum must be
  // refused, not wrapped to a negative or tiny size.
  EXPECT_EQ(NewPtr(INT32_MAX - 3), nullptr);
}

// The word before buffer + 4 is a live handle number, just as in a real NewPtr block. Checking
// that number alone would accept the address, so PtrHandle must also see that the handle's own
// block is the one here.
TEST_F(HandleTest, PtrHandleKnowsOnlyNewPtrAddresses) {
  uint8_t buffer[16] = {};
  uint32_t word = NewHandle(8);
  memcpy(buffer, &word, 4);
  EXPECT_EQ(PtrHandle(buffer + 4), 0);  // names a live handle, but not one whose block this is
  EXPECT_EQ(GetPtrSize(buffer + 4), 0);
  EXPECT_EQ(PtrHandle(nullptr), 0);
}

TEST_F(HandleTest, SetPtrSizeShrinksInPlaceAndGrowsWithTheBytes) {
  const int32_t big = 8 << 20;
  uint8_t* p = static_cast<uint8_t*>(NewPtr(big));
  ASSERT_NE(p, nullptr);
  p[0] = 0x5A;
  // The last byte that survives the shrink to half the size; the byte at 0 marks the other end.
  p[big / 2 - 1] = 0xA5;
  EXPECT_EQ(SetPtrSize(p, big / 2), p);
  EXPECT_EQ(GetPtrSize(p), big / 2);
  // Growing may move the block, so from here only the returned address is used, not p.
  uint8_t* grown = static_cast<uint8_t*>(SetPtrSize(p, big));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(GetPtrSize(grown), big);
  EXPECT_EQ(grown[0], 0x5A);
  EXPECT_EQ(grown[big / 2 - 1], 0xA5);
  // A failed resize returns null but leaves the old block valid and at its old size.
  EXPECT_EQ(SetPtrSize(grown, -1), nullptr);
  EXPECT_EQ(GetPtrSize(grown), big);
}

TEST(HandleSwapTest, SwapsBetweenByteOrders) {
  EXPECT_EQ(SwapShort(0x0102), 0x0201);
  // The result has its top bit set and is negative as a short, so the swap must work on the bits
  // and not drag the sign along.
  EXPECT_EQ(SwapShort(static_cast<int16_t>(0x00FF)), static_cast<int16_t>(0xFF00));
  EXPECT_EQ(SwapUShort(0xFF00), 0x00FF);
  EXPECT_EQ(SwapLong(0x01020304), 0x04030201);
  EXPECT_EQ(SwapULong(0xFF000000u), 0x000000FFu);
}

// Errors need the kernel block: the error alert prints its culprit.
class HandleErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    InitMemory();
  }
  void TearDown() override { DisposeMemory(); }
};

// Three ways to have no data give the same error: a handle of size 0, one that was purged, and a
// number that no table entry stands behind.
TEST_F(HandleErrorTest, LockingAnEmptyHandleRaisesError60) {
  ExpectKernelError([] { HLock(NewHandle(0)); }, kErrPurgedHandle);
  ExpectKernelError([] {
    Handle h = NewHandle(10);
    HPurge(h);
    CompactMem(UINT32_MAX);
    HLock(h);
  }, kErrPurgedHandle);
  ExpectKernelError([] { HLock(4000); }, kErrPurgedHandle);
}

// Where the plain calls report failure by null, 0 or true, these variants raise the memory error,
// so callers need no check of their own.
TEST_F(HandleErrorTest, OrErrorVariantsRaiseError9) {
  ExpectKernelError([] { NewPtrOrError(-1); }, kErrMemory);
  ExpectKernelError([] { NewHandleOrError(-1); }, kErrMemory);
  ExpectKernelError([] { SetHandleSizeOrError(NewHandle(1), -1); }, kErrMemory);
}

TEST_F(HandleErrorTest, AFullTableRaisesError9) {
  int made = 0;
  ExpectKernelError([&] {
    // The loop has no exit of its own; the error raised by the full table leaves it. The count
    // then stands at the number of successful calls, as the failing one never reaches the
    // increment.
    for (;; made++) NewHandle(0);
  }, kErrMemory);
  EXPECT_EQ(made, 32735 - 1);  // entries 1 to 32735 of 32736, less the kernel block's
}

TEST_F(HandleErrorTest, TheKernelBlockIsANewPtrBlock) {
  Handle h = PtrHandle(KernelBlock);
  ASSERT_NE(h, 0);
  EXPECT_EQ(GetPtrSize(KernelBlock), static_cast<int32_t>(KernelBlockSize));
}

// --- primitives ---

class HeapPrimitiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    InitMemory();
    ResetModuleFramework();
    InterfacHeapModule.Init();
  }
  void TearDown() override {
    // The reverse of the set-up order: the module framework is reset while the kernel memory is
    // still there.
    ResetModuleFramework();
    DisposeMemory();
  }

  // A memory pointer value over 8 bytes, filled from bytes.
  static Value Block(std::vector<uint8_t> bytes) {
    // The block is 8 bytes long whatever is passed, so bytes must hold no more than 8. With fewer,
    // the rest stays unset, and Block({}) suits only tests that write before they read.
    Value p = PointerTypeAt(kMemoryPointerType).NewPointer(NewPtr(8));
    memcpy(Raw(p), bytes.data(), bytes.size());
    return p;
  }
  static uint8_t* Raw(Value p) { return static_cast<uint8_t*>(PointerType::GetRawPointer(p)); }
};

template <typename F, typename... Args>
Value Call(const char* name, Args... args) {
  // Finds the primitive through its symbol, as Lisp code would, and calls the native function
  // behind it. F must match the function's real signature, because the cast hides a mismatch from
  // the compiler.
  Value primitive = SymbolEntryOf(FindSymbol(name))->value;
  return reinterpret_cast<F>(PrimitiveFunction(primitive))(args...);
}

// A read or write at pointer + the offsets, given as two rest arguments to exercise their sum.
Value Mref(const char* name, int32_t code, Value p, int32_t offset) {
  // The halves always add up to the offset: 5 becomes 3 and 2, -1 becomes -1 and 0. END closes the
  // rest list.
  Value offsets[] = {MakeFixnum(offset - offset / 2), MakeFixnum(offset / 2), END};
  return Call<Prim2Rest>(name, MakeFixnum(code), p, offsets);
}

// Unlike a read, the value comes before the pointer, which makes the pointer the first of the rest
// arguments.
Value Mset(const char* name, int32_t code, Value value, Value p, int32_t offset) {
  Value rest[] = {p, MakeFixnum(offset), END};
  return Call<Prim2Rest>(name, MakeFixnum(code), value, rest);
}

struct ReadCase {
  const char* name;
  int32_t code;
  int32_t offset;
  int32_t expected;
};

TEST_F(HeapPrimitiveTest, MrefReadsInEveryByteOrder) {
  // The size code gives the width, and for mref its sign the byte order. At offset 0, code 4 reads
  // 00 00 01 00 from the low byte up as 65536, and -4 from the high byte down as 256. Code 3 is a
  // signed 16-bit read: FF FE gives 0xFEFF, or -257, where code 2 gives the same bits unsigned.
  // The -mac names read high byte first and the -ibm names low byte first.
  Value p = Block({0x00, 0x00, 0x01, 0x00, 0xFF, 0xFE, 0x00, 0x80});
  const ReadCase cases[] = {
      {"mref", -4, 0, 256},           {"mref-ibm", 4, 0, 65536},    {"mref", 4, 0, 65536},
      {"mref-mac", 4, 0, 256},        {"mref", 1, 2, 1},            {"mref", 2, 2, 1},
      {"mref", -2, 2, 256},           {"mref-mac", 2, 2, 256},      {"mref-ibm", 2, 2, 1},
      {"mref", 2, 4, 0xFEFF},         {"mref", 3, 4, -257},         {"mref", -3, 4, -2},
      {"mref-mac", 3, 4, -2},         {"mref-ibm", 3, 4, -257},     {"mref-mac", 1, 5, 0xFE},
      {"mref", 4, 4, static_cast<int32_t>(0x8000FEFF)},  // beyond a small integer
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.code) + " @" + std::to_string(c.offset));
    EXPECT_EQ(ValueToLong(Mref(c.name, c.code, p, c.offset)), c.expected);
  }
  EXPECT_TRUE(IsBigInteger(Mref("mref", 4, p, 4)));
}

// The four bytes expected at offset 2 after the write. 0xEE is the filler and marks bytes that the
// write must leave alone.
struct WriteCase {
  const char* name;
  int32_t code;
  int32_t value;
  uint8_t expected[4];
};

TEST_F(HeapPrimitiveTest, MsetWritesInEveryByteOrder) {
  Value p = Block({});
  const WriteCase cases[] = {
      {"mset", 1, 0x1FF, {0xFF, 0xEE, 0xEE, 0xEE}},
      {"mset", 2, 0x1234, {0x34, 0x12, 0xEE, 0xEE}},
      {"mset", -2, 0x1234, {0x12, 0x34, 0xEE, 0xEE}},
      {"mset", 4, 0x010203, {0x03, 0x02, 0x01, 0x00}},
      {"mset", -4, 0x010203, {0x00, 0x01, 0x02, 0x03}},
      {"mset", 4, -1, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"mset", 2, -1, {0xFF, 0xFF, 0xEE, 0xEE}},
      {"mset-mac", 2, 0x1234, {0x12, 0x34, 0xEE, 0xEE}},
      {"mset-mac", 4, 0x010203, {0x00, 0x01, 0x02, 0x03}},
      {"mset-ibm", 2, 0x1234, {0x34, 0x12, 0xEE, 0xEE}},
      {"mset-ibm", 4, 0x010203, {0x03, 0x02, 0x01, 0x00}},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.code));
    // Refilled for each case, so a write that is wider than its code says shows up as a lost 0xEE.
    // In the first case only the low byte of 0x1FF may be stored.
    memset(Raw(p), 0xEE, 8);
    Value value = MakeFixnum(c.value);
    // The primitive returns the very value it was given, not the truncated number it stored.
    EXPECT_EQ(Mset(c.name, c.code, value, p, 2), value);
    EXPECT_EQ(memcmp(Raw(p) + 2, c.expected, 4), 0);
  }
}

TEST_F(HeapPrimitiveTest, Mset32BitTakesBigIntegers) {
  Value p = Block({});
  // INT32_MIN + 1 is 0x80000001, whose bytes from the high end are 80 00 00 01.
  Mset("mset-mac", 4, LongToValue(INT32_MIN + 1), p, 0);
  const uint8_t expected[] = {0x80, 0x00, 0x00, 0x01};
  EXPECT_EQ(memcmp(Raw(p), expected, 4), 0);
}

// Each primitive has its own set of codes: 3 and -3 can be read but not written, and the -mac and
// -ibm names take no negative code, since their byte order is fixed. The error names the code, not
// the pointer.
TEST_F(HeapPrimitiveTest, SizeCodesOutsideTheTableRaiseError2) {
  Value p = Block({});
  const ReadCase reads[] = {{"mref", 0, 0, 0}, {"mref", -1, 0, 0}, {"mref-mac", -2, 0, 0}};
  for (const ReadCase& c : reads) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.code));
    ExpectKernelError([&] { Mref(c.name, c.code, p, 0); }, kErrBadArgument, MakeFixnum(c.code));
  }
  const ReadCase writes[] = {{"mset", 3, 0, 0}, {"mset", -3, 0, 0}, {"mset-ibm", -2, 0, 0}};
  for (const ReadCase& c : writes) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.code));
    ExpectKernelError([&] { Mset(c.name, c.code, MakeFixnum(1), p, 0); }, kErrBadArgument, MakeFixnum(c.code));
  }
}

TEST_F(HeapPrimitiveTest, AccessOutsideABlockRaisesError2) {
  Value p = Block({1, 2, 3, 4, 5, 6, 7, 8});
  // Four bytes at offset 4 end exactly at the block's end and are allowed. At offset 5 they would
  // end at 9, one past it.
  EXPECT_EQ(ValueToLong(Mref("mref-mac", 4, p, 4)), 0x05060708);
  ExpectKernelError([&] { Mref("mref", 4, p, 5); }, kErrBadArgument, p);
  ExpectKernelError([&] { Mref("mref", 1, p, -1); }, kErrBadArgument, p);
  ExpectKernelError([&] { Mset("mset", 2, MakeFixnum(0), p, 7); }, kErrBadArgument, p);
  // The refused write would have covered bytes 7 and 8. Nothing may be stored before the check, so
  // byte 7 still holds its old value.
  EXPECT_EQ(Raw(p)[7], 8);

  Value h = PointerTypeAt(kHandleType).NewHandlePointer(NewHandle(4));
  ExpectKernelError([&] { Mref("mref", 4, h, 1); }, kErrBadArgument, h);
  ExpectKernelError([&] { Mref("mref", 1, MakeFixnum(5), 0); }, kErrBadArgument, MakeFixnum(5));

  Call<Prim1>("dispose-ptr", p);
  ExpectKernelError([&] { Mref("mref", 1, p, 0); }, kErrBadArgument, p);
}

// A read-only page followed by a reserved one: a plain pointer reads the first, writes neither, and
// a read that runs into the second is refused whole.
TEST_F(HeapPrimitiveTest, PlainPointersReachOnlyMemoryThatMayBeUsed) {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const int32_t page = static_cast<int32_t>(system.dwPageSize);
  // Reserves both pages but commits only the first, so the address right behind it is certain not
  // to be usable.
  auto* region = static_cast<uint8_t*>(VirtualAlloc(nullptr, 2 * page, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(region, nullptr);
  ASSERT_NE(VirtualAlloc(region, page, MEM_COMMIT, PAGE_READWRITE), nullptr);
  region[page - 2] = 0x12;
  region[page - 1] = 0x34;
  DWORD old;
  // Protected only after the two marker bytes are in place, because writing them later would
  // fault.
  ASSERT_TRUE(VirtualProtect(region, page, PAGE_READONLY, &old));
  Value p = NewGenericPointer(region);
  EXPECT_EQ(Mref("mref-mac", 2, p, page - 2), MakeFixnum(0x1234));
  ExpectKernelError([&] { Mset("mset", 1, MakeFixnum(0), p, 0); }, kErrBadArgument, p);
  ExpectKernelError([&] { Mref("mref", 4, p, page - 2); }, kErrBadArgument, p);
  ExpectKernelError([&] { Mref("mref", 1, p, page); }, kErrBadArgument, p);
  EXPECT_TRUE(IsMemoryAccessible(region, page, false));
  EXPECT_FALSE(IsMemoryAccessible(region, page, true));
  EXPECT_FALSE(IsMemoryAccessible(region + page - 1, 2, false));
  // Adding 4 to this address runs past the top of the address space and ends near 0, so a plain
  // comparison of start and end would be fooled.
  EXPECT_FALSE(IsMemoryAccessible(reinterpret_cast<void*>(UINTPTR_MAX - 1), 4, false));  // wraps
  VirtualFree(region, 0, MEM_RELEASE);
}

TEST_F(HeapPrimitiveTest, HandleValuesReachTheirData) {
  Handle h = NewHandle(4);
  Value v = PointerTypeAt(kHandleType).NewHandlePointer(h);
  Mset("mset-mac", 4, MakeFixnum(0x102030), v, 0);
  EXPECT_EQ(static_cast<uint8_t*>(HandleLock(h).Address())[3], 0x30);
  // The write left 00 10 20 30. Two bytes from offset 2, low byte first, give 0x3020.
  EXPECT_EQ(ValueToLong(Mref("mref-ibm", 2, v, 2)), 0x3020);
  HPurge(h);
  CompactMem(UINT32_MAX);  // no lock is left behind
  ExpectKernelError([&] { Mref("mref", 1, v, 0); }, kErrPurgedHandle);
}

TEST_F(HeapPrimitiveTest, BlockMoveAndEqualBlock) {
  Value p = Block({1, 2, 3, 4, 5, 6, 7, 8});
  Value q = Block({1, 2, 3, 4, 0, 0, 0, 0});
  Value four = MakeFixnum(4);
  EXPECT_EQ(Call<Prim3>("equal-block?", p, q, four), T);
  EXPECT_EQ(Call<Prim3>("equal-block?", p, q, MakeFixnum(5)), NIL);
  Value offsets[] = {MakeFixnum(2), END};
  Value p2 = Call<Prim1Rest>("add-ptr", p, offsets);
  EXPECT_EQ(Call<Prim3>("block-move", p, p2, four), NO_VALUE);  // overlapping
  // Bytes 1 2 3 4 move two places up within the same block. A plain forward copy would overwrite 3
  // and 4 before reading them and leave 1 2 1 2 1 2 7 8.
  const uint8_t moved[] = {1, 2, 1, 2, 3, 4, 7, 8};
  EXPECT_EQ(memcmp(Raw(p), moved, 8), 0);
  ExpectKernelError([&] { Call<Prim3>("block-move", p, q, MakeFixnum(9)); }, kErrBadArgument, p);
  ExpectKernelError([&] { Call<Prim3>("equal-block?", p, q, MakeFixnum(9)); }, kErrBadArgument, p);
  ExpectKernelError([&] { Call<Prim3>("block-move", p, q, MakeFixnum(-1)); }, kErrBadArgument, MakeFixnum(-1));
}

TEST_F(HeapPrimitiveTest, HandlePrimitives) {
  Value h = Call<Prim1>("new-handle", MakeFixnum(6));
  EXPECT_EQ(GetTag(h), TAG_POINTER);
  EXPECT_EQ(PointerTypeOf(h).Index(), kHandleType);
  EXPECT_EQ(Call<Prim1>("pure-handle?", h), T);
  // Handles of another pointer type, here a resource, do not count as pure.
  EXPECT_EQ(Call<Prim1>("pure-handle?", PointerTypeAt(kResourceType).NewHandlePointer(NewHandle(1))), NIL);
  EXPECT_EQ(Call<Prim1>("get-handle-size", h), MakeFixnum(6));
  EXPECT_EQ(Call<Prim2>("set-handle-size", h, MakeFixnum(10)), NO_VALUE);
  EXPECT_EQ(Call<Prim1>("get-handle-size", h), MakeFixnum(10));
  Value copy = Call<Prim1>("copy-handle", h);
  EXPECT_NE(GetRawHandle(copy), GetRawHandle(h));
  EXPECT_TRUE(EqualHandles(GetRawHandle(copy), GetRawHandle(h)));
  EXPECT_EQ(Call<Prim1>("hpurge", h), NO_VALUE);
  EXPECT_EQ(Call<Prim1>("hnopurge", h), NO_VALUE);
  CompactMem(UINT32_MAX);
  EXPECT_EQ(Call<Prim1>("get-handle-size", h), MakeFixnum(10));
  // Kept aside because dispose-handle sets the pointer inside the value to null, after which the
  // number could not be read from it.
  Handle number = GetRawHandle(h);
  EXPECT_EQ(Call<Prim1>("dispose-handle", h), NO_VALUE);
  EXPECT_FALSE(IsLiveHandle(number));
  EXPECT_EQ(PointerType::GetRawPointer(h), nullptr);
  EXPECT_EQ(Call<Prim1>("dispose-handle", h), NO_VALUE);  // the second time finds no handle
}

TEST_F(HeapPrimitiveTest, HandleNumbersThatNameNoHandleRaiseError2) {
  Value disposed = PointerTypeAt(kHandleType).NewHandlePointer(NewHandle(1));
  // A second value over the same handle number. Disposing through the first clears only that one,
  // so this one goes on naming a handle that is dead.
  Value stale = PointerTypeAt(kHandleType).NewHandlePointer(GetRawHandle(disposed));
  Call<Prim1>("dispose-handle", disposed);
  Value outOfRange = PointerTypeAt(kHandleType).NewHandlePointer(5000);
  Value wide = PointerTypeAt(kHandleType).NewPointer(reinterpret_cast<void*>(0x12345678));
  for (Value v : {stale, outOfRange, wide, disposed})
    ExpectKernelError([&] { Call<Prim1>("get-handle-size", v); }, kErrBadArgument, v);
  ExpectKernelError([&] { Call<Prim1>("dispose-handle", stale); }, kErrBadArgument, stale);
  ExpectKernelError([&] { Call<Prim1>("get-handle-size", NIL); }, kErrBadArgument, NIL);
}

TEST_F(HeapPrimitiveTest, PointerPrimitives) {
  Value null = Call<Prim0>("null-ptr");
  EXPECT_EQ(PointerTypeOf(null).Index(), kGenericPointerType);
  EXPECT_EQ(Call<Prim1>("null-ptr?", null), T);
  EXPECT_EQ(Call<Prim1>("null-ptr?", NIL), T);
  Value p = Call<Prim1>("number->pointer", MakeFixnum(0x1000));
  EXPECT_EQ(Call<Prim1>("null-ptr?", p), NIL);
  Value offsets[] = {MakeFixnum(16), MakeFixnum(-1), END};
  Value q = Call<Prim1Rest>("add-ptr", p, offsets);
  // 0x1000 + 16 - 1 = 0x100F.
  EXPECT_EQ(Call<Prim1>("pointer->number", q), MakeFixnum(0x100F));
  EXPECT_EQ(Call<Prim2>("ptr-equal?", p, Call<Prim1>("number->pointer", MakeFixnum(0x1000))), T);
  EXPECT_EQ(Call<Prim2>("ptr-equal?", p, q), NIL);
  // An address in the upper half must come back as the same unsigned number and not as a negative
  // one.
  Value high = Call<Prim1>("number->pointer", ULongToValue(0xFFFFFFF0u));
  EXPECT_EQ(ValueToULong(Call<Prim1>("pointer->number", high)), 0xFFFFFFF0u);
  EXPECT_EQ(Call<Prim0>("reset-stack-flag"), NO_VALUE);
  ExpectKernelError([&] { Call<Prim1>("null-ptr?", MakeFixnum(0)); }, kErrBadArgument, MakeFixnum(0));
}

TEST_F(HeapPrimitiveTest, NewPtrAndDisposePtr) {
  Value p = Call<Prim1>("new-ptr", MakeFixnum(12));
  EXPECT_EQ(PointerTypeOf(p).Index(), kMemoryPointerType);
  Handle h = PtrHandle(PointerType::GetRawPointer(p));
  EXPECT_EQ(GetPtrSize(PointerType::GetRawPointer(p)), 12);
  EXPECT_EQ(Call<Prim1>("dispose-ptr", p), NO_VALUE);
  EXPECT_FALSE(IsLiveHandle(h));
  EXPECT_EQ(Call<Prim1>("dispose-ptr", p), NO_VALUE);
  // A refused size gives a pointer value that holds null; the primitive raises no error.
  EXPECT_EQ(PointerType::GetRawPointer(Call<Prim1>("new-ptr", MakeFixnum(-5))), nullptr);

  uint8_t buffer[16] = {};
  // Points into the middle of the buffer, so the 4 bytes in front, where a handle number would be,
  // can be read. They hold 0, which names no handle.
  Value foreign = NewGenericPointer(buffer + 8);
  ExpectKernelError([&] { Call<Prim1>("dispose-ptr", foreign); }, kErrBadArgument, foreign);
}

TEST_F(HeapPrimitiveTest, CompactMemoryAndSpaceAvailable) {
  // The kernel block is added on top, so exactly 1000000 bytes are free before h and 999000 after
  // it.
  MemoryBudget = GetHandleSize(PtrHandle(KernelBlock)) + 1000000;
  Handle h = NewHandle(1000);
  HPurge(h);
  EXPECT_EQ(Call<Prim1>("space-available?", MakeFixnum(900000)), T);
  EXPECT_EQ(Call<Prim1>("space-available?", MakeFixnum(999000)), NIL);
  EXPECT_EQ(Call<Prim1>("compact-memory", MakeFixnum(10)), MakeFixnum(999000));
  EXPECT_EQ(GetHandleSize(h), 1000);
  // A request equal to the free space already purges, which gives back the 1000 bytes. Neither
  // space-available? nor the small request before it touched the handle.
  EXPECT_EQ(Call<Prim1>("compact-memory", MakeFixnum(999000)), MakeFixnum(1000000));
  EXPECT_TRUE(IsHandleEmpty(h));
}

Value probePointer;
Value probeSize;
// Records its arguments for the test to look at. The odd result 77 shows that the caller passes on
// what the function returned.
Value Probe(Value pointer, Value size) {
  probePointer = pointer;
  probeSize = size;
  return MakeFixnum(77);
}
Value Thrower(Value, Value) { throw KEr_Thrower{NIL, NIL}; }

TEST_F(HeapPrimitiveTest, WithLockedHandleLendsTheDataToAFunction) {
  Module testModule("Test/Heap");
  testModule.DefinePrimitive2("heap-test-probe", Probe);
  testModule.DefinePrimitive2("heap-test-thrower", Thrower);
  Value probe = SymbolEntryOf(FindSymbol("heap-test-probe"))->value;
  Value thrower = SymbolEntryOf(FindSymbol("heap-test-thrower"))->value;

  Handle h = NewHandle(24);
  // Made purgeable so that a lock left behind would be noticed: the purge after the throw could
  // then not empty the handle.
  HPurge(h);
  Value v = PointerTypeAt(kHandleType).NewHandlePointer(h);
  probePointer = NIL;
  EXPECT_EQ(Call<Prim2>("with-locked-handle", v, probe), MakeFixnum(77));
  ASSERT_EQ(GetTag(probePointer), TAG_POINTER);
  EXPECT_EQ(PointerTypeOf(probePointer).Index(), kGenericPointerType);
  EXPECT_EQ(probeSize, MakeFixnum(24));
  {
    HandleLock lock(h);
    EXPECT_EQ(PointerType::GetRawPointer(probePointer), lock.Address());
  }
  EXPECT_THROW(Call<Prim2>("with-locked-handle", v, thrower), KEr_Thrower);
  CompactMem(UINT32_MAX);  // unlocked also after the throw
  EXPECT_TRUE(IsHandleEmpty(h));

  probePointer = NIL;
  // The purge above left the handle empty. With no data to lend, as with NIL and a null handle,
  // the result is NIL and the function is not called, which probePointer confirms at the end.
  EXPECT_EQ(Call<Prim2>("with-locked-handle", v, probe), NIL);  // size 0
  EXPECT_EQ(Call<Prim2>("with-locked-handle", NIL, probe), NIL);
  EXPECT_EQ(Call<Prim2>("with-locked-handle", PointerTypeAt(kHandleType).NewPointer(nullptr), probe), NIL);
  EXPECT_EQ(probePointer, NIL);
}

class HeapPrinterTest : public KernelTest {};

// Addresses print in lower-case hex, and a null one prints by its type's name. WriteValue raises
// an error instead, as such text could not be read back into the same pointer.
TEST_F(HeapPrinterTest, PointerValuesPrintButAreNotReadable) {
  Value v = NewGenericPointer(reinterpret_cast<void*>(0x12ab));
  EXPECT_STREQ(StringText(PrintToString(v)), "<pointer 12ab>");
  EXPECT_STREQ(StringText(PrintToString(PointerTypeAt(kHandleType).NewPointer(nullptr))), "<null handle>");
  ExpectKernelError([&] { WriteValue(v); }, kErrBadArgument, v);
}

}  // namespace
