// Pixel images of pictures: PackBits rows, checked headers and the rows that BitsProc receives.
#include "graphics/pict_pixels.h"

#include <gtest/gtest.h>

#include "tests/support/pict_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Log = std::vector<std::string>;

// Plays a version 2 picture holding one pixel image; the recording table keeps its rows.
Log PlayImage(const PixelImageSpec& spec, const Bytes& rows) {
  PictBuilder pict(2, RECT{0, 0, 100, 100});
  AppendPixelImage(pict, spec, rows);
  pict.AlignEven().End();
  // The log is shared between calls, so it is emptied before each picture. LastBits and Rows then
  // refer to the latest image played.
  ClearPictLog();
  GuardedBytes guarded(pict.Data());
  PlayPicture(guarded.Data(), pict.Size(), RECT{0, 0, 100, 100}, RecordingProcs());
  return PictLog();
}

// The converted rows, each cut to `bytes` of its stride.
std::vector<Bytes> Rows(int bytes) {
  // Reads the image recorded by the last PlayImage, so that must come first. Rows lie a stride
  // apart, and `bytes` may not exceed the stride; passing all of it shows the padding too.
  const RecordedBits& last = LastBits();
  std::vector<Bytes> rows;
  for (int y = 0; y < last.bits.height; y++) {
    auto start = last.rows.begin() + y * last.bits.stride;
    rows.emplace_back(start, start + bytes);
  }
  return rows;
}

PixelImageSpec PixMap(int pixelSize, int rowBytes, int width, int height = 1) {
  PixelImageSpec spec;
  spec.opcode = pixelSize > 8 ? 0x9A : 0x98;
  spec.pixelSize = pixelSize;
  spec.rowBytes = rowBytes;
  spec.bounds = spec.dest = RECT{0, 0, width, height};
  spec.componentCount = pixelSize > 8 ? 3 : 1;
  // At most four colours, even at 8 bits, so rows may hold indexes past the table. The tests
  // expect such bytes to arrive unchanged.
  if (pixelSize <= 8) spec.colors.assign(std::min(1 << pixelSize, 4), RGBColor{0x1234, 0x5678, 0x9ABC});
  return spec;
}

TEST(UnpackRow, ExpandsRunsAndLiteralsWithinBothLimits) {
  struct Case {
    const char* name;
    Bytes packed;
    int pixelSize;
    int rowBytes;
    Bytes expected;
  };
  // A flag of 128 or more repeats the next unit 257 - flag times: 0x80 gives 129, 0xFE gives 3,
  // and 0xF0 asks for 17 but is cut to 10. A smaller flag n copies n + 1 units, so 5 asks for six
  // bytes and gets the two that are left.
  const Case cases[] = {
      {"flag 128 repeats 129 times", {0x80, 7}, 8, 200, Bytes(129, 7)},
      {"16-bit flag 0xFE repeats a pair 3 times", {0xFE, 0x12, 0x34}, 16, 20, {0x12, 0x34, 0x12, 0x34, 0x12, 0x34}},
      {"a run is cut at the row's end", {0xF0, 9}, 8, 10, Bytes(10, 9)},
      {"a literal is cut at the row's end", {3, 1, 2, 3, 4}, 8, 2, {1, 2}},
      {"literal and run", {1, 9, 8, 0xFF, 5}, 8, 20, {9, 8, 5, 5}},
      {"a literal stops at the byte count", {5, 1, 2}, 8, 20, {1, 2}},
      {"a run without its unit produces nothing", {0x80}, 8, 20, {}},
      {"a 16-bit run needs both bytes", {0xFE, 0x12}, 16, 20, {}},
  };
  for (const Case& c : cases) {
    // Four marker bytes follow the row; the last check finds them changed if a run or literal
    // writes past rowBytes.
    Bytes out(c.rowBytes + 4, 0xEE);
    int32_t produced = UnpackRow(c.packed.data(), out.data(), static_cast<int32_t>(c.packed.size()),
                                 static_cast<int16_t>(c.pixelSize), c.rowBytes);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + produced), c.expected) << c.name;
    EXPECT_EQ(Bytes(out.begin() + c.rowBytes, out.end()), Bytes(4, 0xEE)) << c.name;
  }
}

TEST(PictPixels, RowCountsTakeTwoBytesAbove250RowBytes) {
  for (bool pixMap : {false, true}) {
    // 250 is the last size with a one-byte count. The next size is 251 for a bitmap but 252 for a
    // pixel map, whose row bytes must be even.
    for (int rowBytes : {250, pixMap ? 252 : 251}) {
      PixelImageSpec spec = pixMap ? PixMap(8, rowBytes, rowBytes, 2) : PixelImageSpec{};
      if (!pixMap) {
        spec.pixMap = false;
        spec.rowBytes = rowBytes;
        spec.bounds = spec.dest = RECT{0, 0, rowBytes * 8, 2};
      }
      Bytes first(rowBytes), second(rowBytes, 0x3C);
      for (int i = 0; i < rowBytes; i++) first[i] = static_cast<uint8_t>(i);
      Bytes rows = CountedRow(rowBytes, PackLiteral(first));
      // Two runs, since one repeats at most 129 times. 0x81 gives 128 bytes and the second flag
      // the rest: for 250 that is 122 bytes, flag 135.
      Bytes packedSecond = CountedRow(rowBytes, {0x81, 0x3C, static_cast<uint8_t>(257 - (rowBytes - 128)), 0x3C});
      rows.insert(rows.end(), packedSecond.begin(), packedSecond.end());
      ASSERT_EQ(PlayImage(spec, rows).size(), 3u) << rowBytes;
      EXPECT_EQ(Rows(rowBytes), std::vector<Bytes>({first, second})) << rowBytes;
    }
  }
}

TEST(PictPixels, TwoBitPixelsArriveAsFourBitIndexes) {
  PixelImageSpec spec = PixMap(2, 8, 32);
  spec.packType = 1;
  Bytes row = {0x1B, 0xE4, 0, 0, 0, 0, 0, 0};  // 0 1 2 3, 3 2 1 0
  ASSERT_EQ(PlayImage(spec, row), Log({"begin", "bits 0 2 32 1", "end"}));
  // 32 pixels of 4 bits take 16 bytes, twice the stored row. The recorded pixel size is still 2
  // and the table keeps four colours.
  EXPECT_EQ(LastBits().bits.stride, 16);
  EXPECT_EQ(Rows(4), std::vector<Bytes>({{0x01, 0x23, 0x32, 0x10}}));
  EXPECT_EQ(LastBits().colors.size(), 4u);
}

TEST(PictPixels, SixteenBitPixelsArriveAsBlueGreenRed) {
  // Red, green, blue, the top bit with 1 in each channel, and 16 in each channel.
  const Bytes pixels = {0x7C, 0x00, 0x03, 0xE0, 0x00, 0x1F, 0x84, 0x21, 0x42, 0x10};
  // Five bits widen to eight by repeating their top bits below: 31 gives 0xFF, 1 gives 8 and 16
  // gives 0x84. The top bit of 0x8421 has no effect.
  const Bytes expected = {0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 8, 8, 8, 0x84, 0x84, 0x84};
  PixelImageSpec spec = PixMap(16, 10, 5);
  Bytes packed = PackLiteral(pixels, 2);
  ASSERT_EQ(PlayImage(spec, CountedRow(10, packed)), Log({"begin", "bits 0 16 5 1", "end"}));
  // Five pixels of three bytes make 15, rounded up to a multiple of four.
  EXPECT_EQ(LastBits().bits.stride, 16);
  EXPECT_EQ(LastBits().bits.componentCount, 3);
  EXPECT_EQ(Rows(15), std::vector<Bytes>({expected}));
  // Unpacked rows convert alike.
  spec.packType = 1;
  ASSERT_EQ(PlayImage(spec, pixels).size(), 3u);
  EXPECT_EQ(Rows(15), std::vector<Bytes>({expected}));
}

TEST(PictPixels, ThirtyTwoBitPixelsArriveAsBlueGreenRedAndAlpha) {
  struct Case {
    int packType;
    int components;
    Bytes stored;  // one row of two pixels (1, 2, 3 with alpha 9) and (4, 5, 6 with alpha 8)
    Bytes expected;
  };
  // Pack type 4 stores a row as planes, alpha first if there are four, then red, green and blue.
  // Pack type 1 stores whole pixels led by an alpha byte, which is dropped for three components.
  // Both must arrive as the same bytes.
  const Case cases[] = {
      {4, 3, {1, 4, 2, 5, 3, 6, 0, 0}, {3, 2, 1, 6, 5, 4}},
      {4, 4, {9, 8, 1, 4, 2, 5, 3, 6}, {3, 2, 1, 9, 6, 5, 4, 8}},
      {1, 3, {9, 1, 2, 3, 8, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
      {1, 4, {9, 1, 2, 3, 8, 4, 5, 6}, {3, 2, 1, 9, 6, 5, 4, 8}},
  };
  for (const Case& c : cases) {
    PixelImageSpec spec = PixMap(32, 8, 2);
    spec.packType = c.packType;
    spec.componentCount = c.components;
    // Packed planes hold 2 × components bytes, so three components leave out the two padding zeros
    // of `stored`.
    Bytes rows = c.packType == 1 ? c.stored : CountedRow(8, PackLiteral(Bytes(c.stored.begin(), c.stored.begin() + 2 * c.components)));
    ASSERT_EQ(PlayImage(spec, rows), Log({"begin", "bits 0 32 2 1", "end"})) << c.packType << c.components;
    // Six bytes round up to 8 and eight stay 8.
    EXPECT_EQ(LastBits().bits.stride, (2 * c.components + 3) & ~3);
    EXPECT_EQ(Rows(2 * c.components), std::vector<Bytes>({c.expected})) << c.packType << c.components;
  }
}

TEST(PictPixels, IndexedRowsKeepTheirBytesOnARoundedStride) {
  PixelImageSpec spec = PixMap(8, 10, 9, 2);
  Bytes first = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, second(10, 3);
  Bytes rows = CountedRow(10, PackLiteral(first));
  // 257 - 0xF7 is 10, so one run fills the row.
  Bytes packedSecond = CountedRow(10, {0xF7, 3});
  rows.insert(rows.end(), packedSecond.begin(), packedSecond.end());
  ASSERT_EQ(PlayImage(spec, rows), Log({"begin", "bits 0 8 9 2", "end"}));
  // Ten stored bytes round up to 12. The tenth byte lies past the width of 9 but is kept, and the
  // two added bytes are zero.
  EXPECT_EQ(LastBits().bits.stride, 12);
  EXPECT_EQ(Rows(12), std::vector<Bytes>({{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0}, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0, 0}}));
}

TEST(PictPixels, NarrowPixelMapRowsAreStoredUnpacked) {
  PixelImageSpec spec = PixMap(8, 6, 6);  // pack type 0, but rows below 8 bytes are never packed
  ASSERT_EQ(PlayImage(spec, {6, 5, 4, 3, 2, 1}), Log({"begin", "bits 0 8 6 1", "end"}));
  EXPECT_EQ(Rows(6), std::vector<Bytes>({{6, 5, 4, 3, 2, 1}}));
}

TEST(PictPixels, BitmapsComeWithWhiteAndBlack) {
  PixelImageSpec spec;
  spec.pixMap = false;
  spec.rowBytes = 2;
  spec.bounds = spec.dest = RECT{0, 0, 16, 1};
  // Unlike the narrow pixel map above, this two-byte bitmap row is stored packed: a count, then
  // flag 1 for two literal bytes.
  ASSERT_EQ(PlayImage(spec, CountedRow(2, {0x01, 0xF0, 0x0F})), Log({"begin", "bits 0 1 16 1", "end"}));
  EXPECT_EQ(Rows(2), std::vector<Bytes>({{0xF0, 0x0F}}));
  ASSERT_EQ(LastBits().colors.size(), 2u);
  // Index 0 is white and index 1 black, so a set bit is a black pixel.
  EXPECT_EQ(LastBits().colors[0].red, 0xFFFF);
  EXPECT_EQ(LastBits().colors[1].red, 0);
}

TEST(PictPixels, ImpossibleHeadersEndTheWalkWithCode5) {
  struct Case {
    const char* name;
    PixelImageSpec spec;
  };
  // Takes the spec by value, so each change applies to a fresh copy of `base`.
  auto with = [](PixelImageSpec spec, auto change) {
    change(spec);
    return spec;
  };
  const PixelImageSpec base = PixMap(8, 8, 8);
  const Case cases[] = {
      {"no width", with(base, [](PixelImageSpec& s) { s.bounds.right = 0; })},
      {"negative height", with(base, [](PixelImageSpec& s) { s.bounds.top = 5; })},
      {"rows narrower than the width", with(base, [](PixelImageSpec& s) { s.bounds.right = 9; })},
      {"odd row bytes", with(base, [](PixelImageSpec& s) { s.rowBytes = 9; })},
      {"pixel size 3", with(base, [](PixelImageSpec& s) { s.pixelSize = 3; })},
      {"more colours than 2 bits hold", with(PixMap(2, 8, 8), [](PixelImageSpec& s) { s.colors.resize(5); })},
      {"pack type 2", with(PixMap(32, 8, 2), [](PixelImageSpec& s) { s.packType = 2; })},
      {"pack type 7", with(base, [](PixelImageSpec& s) { s.packType = 7; })},
      {"planes of 16-bit pixels", with(PixMap(16, 8, 4), [](PixelImageSpec& s) { s.packType = 4; })},
      {"32 bits of 1 component", with(PixMap(32, 8, 2), [](PixelImageSpec& s) { s.componentCount = 1; })},
      {"32 bits of 5 components", with(PixMap(32, 8, 2), [](PixelImageSpec& s) { s.componentCount = 5; })},
      {"more than 2 GB of pixels", PixMap(16, 32764, 16382, 0)},
  };
  for (Case c : cases) {
    // A height of 0 marks the last case, which gets its real bounds here: 65535 rows of 16382
    // pixels. At three bytes a pixel the stride is 49148, about 3.2 billion bytes in all, past
    // what a signed 32-bit size can hold.
    if (c.spec.bounds.bottom == 0) c.spec.bounds = RECT{0, -32768, 16382, 32767};
    // No bits entry appears, so the header is refused before an image is handed on.
    EXPECT_EQ(PlayImage(c.spec, Bytes(64, 0)), Log({"begin", "error 5 0", "end"})) << c.name;
  }
  // A colour-table size word of -2.
  PictBuilder pict(2, RECT{0, 0, 100, 100});
  // Written by hand to reach the table's size word, which holds the number of colours less one: -2
  // would mean -1 colours. The set top bit in 0x8008 marks a pixel map with row bytes of 8.
  pict.Op(0x0098).Word(0x8008).Rect(RECT{0, 0, 8, 1}).Word(0).Word(0).Long(0).Long(0).Long(0);
  pict.Word(0).Word(8).Word(1).Word(8).Long(0).Long(0).Long(0).Long(0).Word(0).Word(-2).End();
  ClearPictLog();
  PlayPicture(pict.Data().data(), pict.Size(), RECT{0, 0, 100, 100}, RecordingProcs());
  EXPECT_EQ(PictLog(), Log({"begin", "error 5 0", "end"}));
}

TEST(PictPixels, MissingRowsEndTheWalkWithCode1) {
  for (int packType : {0, 1}) {
    // The header is sound but promises 1000 rows. Nine bytes cover neither the counts of packed
    // rows nor the 8000 bytes of unpacked ones, so the walk reports code 1 and records no partial
    // image.
    PixelImageSpec spec = PixMap(8, 8, 8, 1000);
    spec.packType = packType;
    EXPECT_EQ(PlayImage(spec, Bytes(9, 0)), Log({"begin", "error 1 0", "end"})) << packType;
  }
}

}  // namespace
