// Memory ending at a no-access page, in slots protected once and then kept for reuse.
#include "kernel/guard_pages.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <vector>

namespace {

constexpr int kClasses = 8;           // 0, 1, 2, 4 ... 64 data pages
constexpr SIZE_T kChunkBytes = 1 << 16;  // Windows reserves address space in 64 KB steps

std::atomic<uint64_t> PageCalls{0};
SRWLOCK PoolLock = SRWLOCK_INIT;
std::deque<uint8_t*> FreeSlots[kClasses];  // each slot by the address of its guard page

SIZE_T PageSize() {
  static SIZE_T size = [] {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return static_cast<SIZE_T>(info.dwPageSize);
  }();
  return size;
}

SIZE_T DataPages(SIZE_T bytes) { return (bytes + PageSize() - 1) / PageSize(); }

// The class of a block of so many data pages, or -1 when it gets pages of its own.
int ClassOf(SIZE_T pages) {
  int c = 0;
  for (SIZE_T held = 0; c < kClasses; c++, held = held ? 2 * held : 1)
    if (pages <= held) return c;
  return -1;
}

SIZE_T ClassPages(int c) { return c ? SIZE_T{1} << (c - 1) : 0; }

// Pages for `count` slots of `dataPages` data pages each, every slot's last page protected; returns
// the guard page of each slot through `guards`, or false when the memory is exhausted.
bool MakeSlots(SIZE_T dataPages, SIZE_T count, uint8_t** guards) {
  const SIZE_T slot = (dataPages + 1) * PageSize();
  auto* base = static_cast<uint8_t*>(VirtualAlloc(nullptr, count * slot, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  PageCalls++;
  if (!base) return false;
  for (SIZE_T i = 0; i < count; i++) {
    guards[i] = base + i * slot + dataPages * PageSize();
    DWORD old;
    VirtualProtect(guards[i], PageSize(), PAGE_NOACCESS, &old);
    PageCalls++;
  }
  return true;
}

}  // namespace

uint8_t* GuardedTake(SIZE_T bytes) {
  const SIZE_T pages = DataPages(bytes);
  const int c = ClassOf(pages);
  uint8_t* guard = nullptr;
  if (c < 0) {
    if (!MakeSlots(pages, 1, &guard)) return nullptr;
    return guard - bytes;
  }
  AcquireSRWLockExclusive(&PoolLock);
  if (FreeSlots[c].empty()) {
    const SIZE_T slot = (ClassPages(c) + 1) * PageSize();
    std::vector<uint8_t*> made(slot < kChunkBytes ? kChunkBytes / slot : 1);
    if (MakeSlots(ClassPages(c), made.size(), made.data())) FreeSlots[c].insert(FreeSlots[c].end(), made.begin(), made.end());
  }
  if (!FreeSlots[c].empty()) {
    guard = FreeSlots[c].front();
    FreeSlots[c].pop_front();
  }
  ReleaseSRWLockExclusive(&PoolLock);
  return guard ? guard - bytes : nullptr;
}

void GuardedGive(uint8_t* data, SIZE_T bytes) {
  if (!data) return;
  uint8_t* guard = data + bytes;
  const SIZE_T pages = DataPages(bytes);
  const int c = ClassOf(pages);
  if (c < 0) {
    VirtualFree(guard - pages * PageSize(), 0, MEM_RELEASE);
    PageCalls++;
    return;
  }
  memset(data, kGuardFreedByte, bytes);
  AcquireSRWLockExclusive(&PoolLock);
  FreeSlots[c].push_back(guard);
  ReleaseSRWLockExclusive(&PoolLock);
}

uint64_t GuardedPageCalls() { return PageCalls; }
