// Guarded memory: every size ends right before a no-access page, a slot given back is handed out
// again without another page call, freed bytes are overwritten, and large blocks go back whole.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <vector>

#include "kernel/guard_pages.h"

namespace {

DWORD Protection(const void* at) {
  MEMORY_BASIC_INFORMATION info;
  if (!VirtualQuery(at, &info, sizeof info) || info.State != MEM_COMMIT) return PAGE_NOACCESS;
  return info.Protect;
}

SIZE_T Page() {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  return system.dwPageSize;
}

TEST(GuardPages, EverySizeEndsBeforeANoAccessPage) {
  const SIZE_T page = Page();
  for (SIZE_T bytes : {SIZE_T{0}, SIZE_T{1}, page - 1, page, page + 1, 3 * page, 64 * page, 64 * page + 1, 300 * page + 7}) {
    uint8_t* data = GuardedTake(bytes);
    ASSERT_NE(data, nullptr) << bytes;
    EXPECT_EQ(Protection(data + bytes), static_cast<DWORD>(PAGE_NOACCESS)) << bytes;
    if (bytes) {
      EXPECT_EQ(Protection(data), static_cast<DWORD>(PAGE_READWRITE)) << bytes;
      EXPECT_EQ(Protection(data + bytes - 1), static_cast<DWORD>(PAGE_READWRITE)) << bytes;
      data[0] = 1;
      data[bytes - 1] = 2;
    }
    GuardedGive(data, bytes);
  }
}

TEST(GuardPages, SlotsGivenBackAreReusedWithoutPageCalls) {
  std::vector<uint8_t*> held;
  for (int i = 0; i < 40; i++) held.push_back(GuardedTake(100));
  for (uint8_t* data : held) GuardedGive(data, 100);
  const uint64_t calls = GuardedPageCalls();
  for (int round = 0; round < 1000; round++) {
    uint8_t* data = GuardedTake(100 + round % 3000);
    data[0] = 7;
    GuardedGive(data, 100 + round % 3000);
  }
  EXPECT_EQ(GuardedPageCalls(), calls);
}

TEST(GuardPages, FreedBytesAreOverwrittenAndLargeBlocksGoBack) {
  const SIZE_T page = Page();
  uint8_t* small = GuardedTake(10);
  memset(small, 'x', 10);
  GuardedGive(small, 10);
  EXPECT_EQ(small[0], kGuardFreedByte);  // the slot stays in the pool, readable
  EXPECT_EQ(small[9], kGuardFreedByte);

  uint8_t* large = GuardedTake(100 * page);
  ASSERT_NE(large, nullptr);
  GuardedGive(large, 100 * page);
  EXPECT_EQ(Protection(large), static_cast<DWORD>(PAGE_NOACCESS));  // released
}

}  // namespace
