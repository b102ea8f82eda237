// Style resources of every version (with pictures from version 8 on) and old edit resources of both
// modes, mutated (cut short, bytes changed, counts, sizes and indexes set to edge values, bytes
// added), each read from a handle of its own: decoded with every start, offset and picture inside
// the stretch and the bytes, or refused with error 13; never a read past the handle.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/heap.h"
#include "kernel/heap_blocks.h"
#include "tests/support/mutation.h"
#include "tests/support/resource_support.h"
#include "tests/support/style_resource_support.h"
#include "text/old_edit_resource.h"
#include "text/style_resource_reader.h"

namespace {

constexpr int kDefaultMutants = 3000;
// A fixed seed makes the same mutants each time, so the number shown with a failure is enough to
// find that mutant again.
constexpr uint32_t kSeed = 40;
// The length of the text the styles are read for: element starts may go up to 12, object offsets
// up to 11.
constexpr uint32_t kStretch = 12;
// One resource for each mode, with edge cases built in: an entry without data and an entry
// numbered with the largest 32-bit value.
const std::vector<std::string> kOldEdits = {OldEditBytes(true, {{0, "ABC"}, {5, "PICTURE"}, {99, ""}}),
                                             OldEditBytes(false, {{0, "AB"}, {2, "CDE"}, {0xFFFFFFFF, "F"}})};

class StyleResourceMutationTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    QuietErrors();
  }
};

// What a decoded resource must hold whatever its bytes.
void ExpectSound(const StyleResourceContents& c, int32_t size) {
  // Starts may repeat but never go back, and a start at the very end of the stretch is allowed.
  uint32_t previous = 0;
  for (const StyleElement& e : c.elements) {
    ASSERT_GE(e.start, previous);
    ASSERT_LE(e.start, kStretch);
    // strnlen stops at the array's size, so a name without a terminating NUL fails here instead of
    // being read past its end.
    ASSERT_LT(strnlen(e.fontName, sizeof e.fontName), sizeof e.fontName);
    previous = e.start;
  }
  for (size_t k = 0; k < c.objects.size(); k++) {
    const StyleObject& o = c.objects[k];
    ASSERT_LT(o.offset, kStretch);
    // A repeat refers to an earlier object, so following repeats always comes to an end. A
    // negative value marks an object with data of its own, and only then are its size and place
    // checked.
    ASSERT_LT(o.repeatOf, static_cast<int32_t>(k));
    if (o.repeatOf < 0) {
      ASSERT_GE(o.dataSize, 0);
      // Added in 64 bits: an offset and a size near 2147483647 would overflow an int32_t sum.
      ASSERT_LE(int64_t{o.dataOffset} + o.dataSize, size);
    }
  }
}

TEST_F(StyleResourceMutationTest, MutantsAreDecodedOrRefused) {
  Mutator mutator(kSeed);
  const std::vector<std::string> originals = StyleResourceOriginals();
  int decoded = 0, refused = 0, pictures = 0;
  const int mutants = MutantCount(kDefaultMutants);
  const auto begin = std::chrono::steady_clock::now();
  // A failed ASSERT inside ExpectSound leaves only that function; HasFailure is what ends the
  // loop, with the failing mutant as the last one tried.
  for (int i = 0; i < mutants && !HasFailure() && !MutationBudgetSpent("the style resource loop", i, mutants); i++) {
    const std::string bytes = MutatedResource(mutator, originals[i % originals.size()]);
    SCOPED_TRACE(testing::Message() << "mutant " << i);
    Handle h = HandleWith(bytes);
    StyleResourceContents contents;
    const ErrorRecord error = QuietErrorOf([&] { contents = ReadStyleResource(h, kStretch); });
    // Disposed before the outcome is looked at, so that refused and decoded mutants both free
    // their handle.
    DisposeHandle(h);
    if (error.code != 0) {
      ASSERT_EQ(error.code, 13);
      refused++;
      continue;
    }
    decoded++;
    pictures += static_cast<int>(contents.objects.size());
    ExpectSound(contents, static_cast<int32_t>(bytes.size()));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  printf("%d style resource mutants (seed %u) in %.1f s: %d decoded with %d pictures, %d refused with 13; guard %s\n",
         mutants, kSeed, seconds, decoded, pictures, refused, HeapGuardMode() ? "on" : "off");
  // Both outcomes must occur, or the run would have tested only one path of the reader.
  EXPECT_GT(decoded, 0);
  EXPECT_GT(refused, 0);
}

TEST_F(StyleResourceMutationTest, OldEditMutantsStopAtTheEnd) {
  Mutator mutator(kSeed);
  int entries = 0;
  const int mutants = MutantCount(kDefaultMutants);
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < mutants && !HasFailure() && !MutationBudgetSpent("the old edit loop", i, mutants); i++) {
    const std::string bytes = MutatedResource(mutator, kOldEdits[i % kOldEdits.size()]);
    SCOPED_TRACE(testing::Message() << "mutant " << i);
    Handle h = HandleWith(bytes);
    OldEditContents contents;
    // An empty handle is not decoded and leaves no entries. The lock object lives until the end of
    // the whole expression, so the address stays valid during decoding. No error is expected here:
    // damaged bytes just yield fewer or other entries.
    if (!bytes.empty()) contents = DecodeOldEditResource(static_cast<const uint8_t*>(HandleLock(h).Address()), GetHandleSize(h));
    DisposeHandle(h);
    entries += static_cast<int>(contents.entries.size());
    const uint32_t lineStarts[] = {0, 6};
    for (uint32_t k = 0; k < contents.entries.size(); k++) {
      const OldEditEntry& e = contents.entries[k];
      ASSERT_GE(e.dataSize, 0);
      ASSERT_LE(int64_t{e.dataOffset} + e.dataSize, static_cast<int64_t>(bytes.size()));
      // Whatever the entry says, the caret must not pass the limit handed in: for entry 2 that is
      // 12.
      ASSERT_LE(OldEditCaret(contents, k, 10 + k, 2, [&](uint32_t line) { return lineStarts[line]; }), 10 + k);
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  printf("%d old edit resource mutants (seed %u) in %.1f s: %d entries read; guard %s\n", mutants, kSeed, seconds,
         entries, HeapGuardMode() ? "on" : "off");
}

}  // namespace
