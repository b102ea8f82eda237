// The one byte cursor under the binary readers: reads in both byte orders at the position and at an
// offset, and ByteDataEnd for every read or skip that damaged data would take past the end. Also
// the four-character code's one order.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "kernel/byte_cursor.h"
#include "kernel/four_char_code.h"

namespace {

// Runs a byte cursor over eight distinct bytes, so that a wrong byte order, width or offset shows
// up in the value read. Reads at an offset count from the current position and leave it alone,
// while consuming reads advance it. The four-character code is checked as a number, as bytes and
// through the cursor.
const uint8_t kBytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};

TEST(ByteCursor, ReadsBothOrdersAtThePositionAndAtOffsets) {
  ByteCursor in(kBytes, sizeof kBytes);
  EXPECT_EQ(in.U16At(0), 0x1234);
  EXPECT_EQ(in.Little16At(0), 0x3412);
  EXPECT_EQ(in.U32At(4), 0x9ABCDEF0u);
  EXPECT_EQ(in.Little32At(4), 0xF0DEBC9Au);
  EXPECT_EQ(in.S16At(4), static_cast<int16_t>(0x9ABC));
  EXPECT_EQ(in.Position(), 0) << "reads at an offset leave the position";
  EXPECT_EQ(in.U8(), 0x12);
  EXPECT_EQ(in.S8(), 0x34);
  EXPECT_EQ(in.Little16(), 0x7856);
  EXPECT_EQ(in.U8At(0), 0x9A) << "offsets count from the position";
  // Four bytes are consumed from position 4, which reaches the end exactly.
  EXPECT_EQ(in.S32(), static_cast<int32_t>(0x9ABCDEF0u));
  EXPECT_EQ(in.Remaining(), 0);
}

TEST(ByteCursor, AlignsToEvenOffsetsFromTheStart) {
  ByteCursor in(kBytes, sizeof kBytes, 3);
  in.AlignEven();
  EXPECT_EQ(in.Position(), 4);
  in.AlignEven();
  EXPECT_EQ(in.Position(), 4);
}

TEST(ByteCursor, DamageIsByteDataEndAndMovesNothing) {
  struct Case {
    const char* name;
    std::function<void(ByteCursor&)> read;
    // Cases start at position 2 with six bytes left, and a refused read leaves the position there.
    // In the last case Skip(4) succeeds first, so the position is 6 when Little32 finds two bytes.
    // The size 2^33 would become 0 if cut to 32 bits.
    int64_t positionAfter;
  } cases[] = {
      {"a word past the end", [](ByteCursor& in) { in.U32At(5); }, 2},
      {"a negative offset", [](ByteCursor& in) { in.U8At(-1); }, 2},
      {"an offset past the end", [](ByteCursor& in) { in.At(7, 0); }, 2},
      {"a negative size", [](ByteCursor& in) { in.Skip(-2); }, 2},
      {"a size past 32 bits", [](ByteCursor& in) { in.Take(int64_t{1} << 33); }, 2},
      {"a skip past the end", [](ByteCursor& in) { in.Skip(7); }, 2},
      {"a consuming read past the end", [](ByteCursor& in) { in.Skip(4), in.Little32(); }, 6},
  };
  for (const Case& c : cases) {
    ByteCursor in(kBytes, sizeof kBytes, 2);
    EXPECT_THROW(c.read(in), ByteDataEnd) << c.name;
    EXPECT_EQ(in.Position(), c.positionAfter) << c.name;
  }
  ByteCursor in(kBytes, sizeof kBytes, 2);
  // Offset 6 is the end itself: an empty range fits there, one byte does not.
  EXPECT_TRUE(in.Holds(6, 0));
  EXPECT_FALSE(in.Holds(6, 1));
  EXPECT_TRUE(in.Has(6));
  EXPECT_FALSE(in.Has(7));
}

TEST(FourCharCode, IsItsCharactersInOrderHighByteFirst) {
  constexpr OSType code = FourCharCode("PICT");
  // P is 0x50 and lands in the highest byte, whatever the machine's own byte order.
  EXPECT_EQ(code, 0x50494354u);
  uint8_t bytes[4];
  WriteFourCharCode(bytes, code);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 4), "PICT");
  EXPECT_EQ(ReadFourCharCode(bytes), code);
  EXPECT_TRUE(ByteCursor(bytes, 4).IsCodeAt(0, "PICT"));
  EXPECT_FALSE(ByteCursor(bytes, 4).IsCodeAt(0, "PICS"));
}

}  // namespace
