// Indices handed to native code for native addresses and pinned Values: each owned once.
#include <gtest/gtest.h>

#include <functional>

#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/kstring.h"
#include "kernel/native_table.h"
#include "kernel/number.h"
#include "kernel/pin_table.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/number_support.h"

namespace {

using IndexTableTest = KernelTest;

// A second release is an error, and the index does not go to two later owners.
TEST_F(IndexTableTest, ReleasingAnIndexTwiceIsError2AndGivesItToNoSecondOwner) {
  int dummy = 0;
  struct Table {
    const char* name;
    std::function<uint32_t()> take;
    std::function<void(uint32_t)> release;
  };
  // Both tables must keep the same rule, so each is reduced to a take and a release function and
  // run through one loop.
  const Table tables[] = {
      {"native table", [&] { return NewNativeRef(&dummy); }, FreeNativeRef},
      {"pin table", [] { return PinValue(T); }, UnpinValue},
  };
  for (const Table& t : tables) {
    SCOPED_TRACE(t.name);
    uint32_t index = t.take();
    t.release(index);
    ExpectKernelError([&] { t.release(index); }, kErrBadArgument, MakeFixnum(static_cast<int32_t>(index)));
    uint32_t first = t.take();
    // Had the second release put the index on the free list again, these two takes would return
    // the same one.
    EXPECT_NE(t.take(), first);
  }
}

// Kept out of line so that the string's address stays in this function's frame and the test itself
// holds only the pin index.
__attribute__((noinline)) uint32_t PinFreshString() { return PinValue(NewStringCopy("pinned and nothing else")); }

TEST_F(IndexTableTest, APinnedValueIsARootUntilItIsUnpinned) {
  TopLevelScope top;
  uint32_t pin = PinFreshString();
  // Clears leftover copies of the address from the stack, so that only the pin can keep the string
  // alive through the collection.
  ScrubStack();
  CollectGarbage(true);
  // Would overwrite the string's memory had the collection freed it, so the comparison below could
  // not pass by luck.
  NewStringCopy("made where a freed block would lie");
  EXPECT_STREQ(StringText(PinnedValue(pin)), "pinned and nothing else");
  UnpinValue(pin);
  ExpectKernelError([&] { PinnedValue(pin); }, kErrBadArgument, MakeFixnum(static_cast<int32_t>(pin)));
}

}  // namespace
