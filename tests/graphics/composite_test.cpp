// Software compositing: each transfer mode's pixel rule, 16-bit destinations, clipping and row
// order, and the blend through a mask.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/composite.h"
#include "graphics/dib.h"

namespace {

// A DIB in memory; height negative for top-down rows.
struct TestDib {
  BITMAPINFOHEADER header;
  std::vector<uint8_t> bits;

  // The pixels come row by row in memory order without padding, and the constructor spreads them
  // over the padded rows. Bytes not given stay 0, so an empty list makes an image of zeros.
  TestDib(int32_t width, int32_t height, int32_t bitCount, std::vector<uint8_t> pixels) {
    FillBitmapInfoHeader(&header, width, height, bitCount, 0, 0, 0);
    // Three 24-bit pixels take 9 bytes, but their row takes 12.
    int64_t rowBytes = DibRowBytes(width, bitCount);
    int32_t rows = height < 0 ? -height : height;
    // Whole bytes only, so this helper serves depths of 8 bits and more.
    int32_t pixelBytes = bitCount / 8;
    bits.assign(static_cast<size_t>(rowBytes * rows), 0);
    for (int32_t r = 0; r < rows; r++)
      for (int32_t i = 0; i < width * pixelBytes; i++)
        if (static_cast<size_t>(r * width * pixelBytes + i) < pixels.size())
          bits[static_cast<size_t>(r * rowBytes + i)] = pixels[static_cast<size_t>(r * width * pixelBytes + i)];
  }
  // The pointers are made afresh at each call, so a TestDib copied into a case table refers to its
  // own header and pixels. They must not outlive the object.
  DibBits Bits() { return DibBits{&header, bits.data()}; }
  // The bytes of the pixels in memory order, row padding left out.
  std::vector<uint8_t> Pixels() const {
    int32_t rows = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    int32_t pixelBytes = header.biBitCount / 8;
    int64_t rowBytes = DibRowBytes(header.biWidth, header.biBitCount);
    std::vector<uint8_t> out;
    for (int32_t r = 0; r < rows; r++)
      out.insert(out.end(), bits.begin() + r * rowBytes, bits.begin() + r * rowBytes + header.biWidth * pixelBytes);
    return out;
  }
};

struct ModeCase {
  const char* name;
  int32_t mode;
  TestDib source;
  TestDib destination;
  // What Pixels gives for the destination afterwards, lowest address first: blue, green, red for
  // 24 bits, and the low byte first for 16 bits.
  std::vector<uint8_t> expected;
};

const Rect kOnePixel = MakeRect(0, 0, 1, 1);
// The channels have 16 bits. Their high bytes are FF, 80 and 10, which appear in memory as 10, 80,
// FF where the colourise cases take the full colour.
const RGBColor kOrange = {0xFF00, 0x8000, 0x1000};

TEST(CompositeBitsTest, ModesOnOnePixel) {
  // The colour and level are not arguments of CompositeBits, so they are set before the calls that
  // depend on them. At 1.0 the mask alone decides the weight.
  SetAlphaParameters(kOrange, 1.0);
  // Results are cut down to whole numbers. Mode 42: (128 × 128 + 255 × 127) / 255 = 191. Mode 43
  // adds the source unweighted: 64 + 255 × 127 / 255 = 191, held at 255 when the sum is larger.
  // Mode 44 with mask 127 gives the colour 128 parts: (16 × 128 + 255 × 127) / 255 = 135. Mode 41:
  // 200 + 100 - 200 × 100 / 255 = 221. The 16-bit result 0x7EEF is red 31, green 23, blue 15.
  std::vector<ModeCase> cases = {
      // Mode 42 with alpha 128 over white: 127 for a source channel of 0, 191 for 128; 43: 127 and 255.
      {"alpha blend 128", 42, TestDib(1, -1, 32, {0, 128, 255, 128}), TestDib(1, -1, 24, {255, 255, 255}), {127, 191, 255}},
      {"premultiplied 128", 43, TestDib(1, -1, 32, {0, 128, 64, 128}), TestDib(1, -1, 24, {255, 255, 255}), {127, 255, 191}},
      {"premultiplied past full", 43, TestDib(1, -1, 32, {255, 255, 255, 128}), TestDib(1, -1, 24, {255, 255, 255}), {255, 255, 255}},
      {"alpha 0 is skipped", 42, TestDib(1, -1, 32, {1, 2, 3, 0}), TestDib(1, -1, 32, {9, 9, 9, 9}), {9, 9, 9, 9}},
      {"alpha 255 replaces alpha too", 42, TestDib(1, -1, 32, {1, 2, 3, 255}), TestDib(1, -1, 32, {9, 9, 9, 9}), {1, 2, 3, 255}},
      {"32-bit destination blends its alpha", 42, TestDib(1, -1, 32, {0, 0, 0, 128}), TestDib(1, -1, 32, {255, 255, 255, 0}), {127, 127, 127, 64}},
      // 16-bit white (0x7FFF) under blue 0, green 128, red 255 at alpha 128: 15, 23, 31 in 5 bits.
      {"16-bit destination", 42, TestDib(1, -1, 32, {0, 128, 255, 128}), TestDib(1, -1, 16, {0xFF, 0x7F}), {0xEF, 0x7E}},
      {"16-bit at alpha 255", 42, TestDib(1, -1, 32, {0xFF, 0, 0x80, 255}), TestDib(1, -1, 16, {0, 0}), {0x1F, 0x40}},
      {"alpha on 8 bits does nothing", 42, TestDib(1, -1, 32, {1, 2, 3, 255}), TestDib(1, -1, 8, {9}), {9}},
      {"alpha needs a 32-bit source", 42, TestDib(1, -1, 24, {1, 2, 3}), TestDib(1, -1, 24, {9, 9, 9}), {9, 9, 9}},
      {"colourise, mask 0", 44, TestDib(1, -1, 8, {0}), TestDib(1, -1, 24, {1, 2, 3}), {0x10, 0x80, 0xFF}},
      {"colourise, mask 255", 44, TestDib(1, -1, 8, {255}), TestDib(1, -1, 32, {1, 2, 3, 4}), {1, 2, 3, 4}},
      {"colourise, mask 127", 44, TestDib(1, -1, 8, {127}), TestDib(1, -1, 32, {255, 255, 255, 4}), {135, 191, 255, 4}},
      {"colourise, 16-bit", 44, TestDib(1, -1, 8, {0}), TestDib(1, -1, 16, {0, 0}), {0x02, 0x7E}},
      {"maximum", 39, TestDib(1, -1, 24, {10, 200, 30}), TestDib(1, -1, 24, {100, 100, 100}), {100, 200, 100}},
      {"screen", 41, TestDib(1, -1, 8, {200}), TestDib(1, -1, 8, {100}), {221}},
      {"red", 50, TestDib(1, -1, 32, {10, 20, 30, 40}), TestDib(1, -1, 8, {0}), {30}},
      {"green", 51, TestDib(1, -1, 32, {10, 20, 30, 40}), TestDib(1, -1, 8, {0}), {20}},
      {"blue", 52, TestDib(1, -1, 32, {10, 20, 30, 40}), TestDib(1, -1, 8, {0}), {10}},
      {"alpha", 53, TestDib(1, -1, 32, {10, 20, 30, 40}), TestDib(1, -1, 8, {0}), {40}},
      {"channel into 24 bits does nothing", 50, TestDib(1, -1, 32, {10, 20, 30, 40}), TestDib(1, -1, 24, {0, 0, 0}), {0, 0, 0}},
      {"copy modes do nothing here", 0xCC0020, TestDib(1, -1, 24, {1, 2, 3}), TestDib(1, -1, 24, {9, 9, 9}), {9, 9, 9}},
  };
  // The cases are taken by plain reference because compositing writes into each one's own
  // destination.
  for (ModeCase& c : cases) {
    CompositeBits(c.source.Bits(), c.destination.Bits(), kOnePixel, kOnePixel, c.mode);
    EXPECT_EQ(c.destination.Pixels(), c.expected) << c.name;
  }
}

TEST(CompositeBitsTest, ColouriseWeighsTheMaskByTheLevel) {
  SetAlphaParameters(RGBColor{0, 0, 0}, 0.5);  // level 128: mask 0 weighs 127
  TestDib source(1, -1, 8, {0}), destination(1, -1, 24, {255, 255, 255});
  CompositeBits(source.Bits(), destination.Bits(), kOnePixel, kOnePixel, kModeColourise);
  // Black takes 127 parts of 255 and the white keeps the other 128: 255 × 128 / 255 = 128.
  EXPECT_EQ(destination.Pixels(), (std::vector<uint8_t>{128, 128, 128}));
  SetAlphaParameters(RGBColor{0, 0, 0}, 40.0);  // beyond 1, the level is full
  // This runs over the 128s left by the first call. At full level the colour replaces whatever is
  // there, so the earlier result does not matter.
  CompositeBits(source.Bits(), destination.Bits(), kOnePixel, kOnePixel, kModeColourise);
  EXPECT_EQ(destination.Pixels(), (std::vector<uint8_t>{0, 0, 0}));
}

TEST(CompositeBitsTest, ANegativeDestinationLeftStartsFurtherRightInTheSource) {
  TestDib source(10, -1, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  TestDib destination(10, -1, 8, {});
  // Destination column -5 pairs with source column 0, so column 0 gets source column 5, whose
  // value is 6. Columns 5 to 9 lie outside the rect and stay 0. Over zeros the maximum acts as a
  // plain copy, so the values show where each pixel came from.
  CompositeBits(source.Bits(), destination.Bits(), MakeRect(0, 0, 10, 1), MakeRect(-5, 0, 5, 1), kModeMaximum);
  EXPECT_EQ(destination.Pixels(), (std::vector<uint8_t>{6, 7, 8, 9, 10, 0, 0, 0, 0, 0}));
}

TEST(CompositeBitsTest, RectsAreClippedToBothImages) {
  TestDib source(4, -2, 8, {1, 2, 3, 4, 5, 6, 7, 8});
  TestDib destination(3, -2, 8, {});
  // A source rect that starts left of its image and runs past both images copies what both hold.
  CompositeBits(source.Bits(), destination.Bits(), MakeRect(-1, 0, 9, 9), MakeRect(1, 1, 9, 9), kModeMaximum);
  // Source (-1, 0) pairs with destination (1, 1), so the first source column that exists falls on
  // column 2. Only that pixel of the bottom row is inside both images, and it gets the value 1.
  EXPECT_EQ(destination.Pixels(), (std::vector<uint8_t>{0, 0, 0, 0, 0, 1}));
  // Wholly outside: nothing.
  TestDib untouched(3, -2, 8, {});
  // The destination rect starts at column 3, just past the last column of an image three wide.
  CompositeBits(source.Bits(), untouched.Bits(), MakeRect(0, 0, 4, 2), MakeRect(3, 0, 7, 2), kModeMaximum);
  EXPECT_EQ(untouched.Pixels(), std::vector<uint8_t>(6, 0));
}

TEST(CompositeBitsTest, BottomUpRowsAreReadFromTheEnd) {
  // Bottom-up: the first row in memory is the image's last.
  TestDib source(1, 2, 8, {20, 10});
  TestDib destination(1, -2, 8, {});
  CompositeBits(source.Bits(), destination.Bits(), MakeRect(0, 0, 1, 2), MakeRect(0, 0, 1, 2), kModeMaximum);
  // The source's top row is 10, though it lies second in memory, and a top-down destination stores
  // it first.
  EXPECT_EQ(destination.Pixels(), (std::vector<uint8_t>{10, 20}));
  TestDib bottomUp(1, 2, 8, {});
  // Row 1 of the source is its bottom row, 20. It goes to the destination's top row, which a
  // bottom-up image keeps last in memory.
  CompositeBits(source.Bits(), bottomUp.Bits(), MakeRect(0, 1, 1, 2), MakeRect(0, 0, 1, 1), kModeMaximum);
  EXPECT_EQ(bottomUp.Pixels(), (std::vector<uint8_t>{0, 20}));
}

TEST(CompositeBitsTest, BlendThroughMaskByteByByte) {
  TestDib source(3, -1, 24, {200, 200, 200, 200, 200, 200, 200, 200, 200});
  TestDib mask(3, -1, 24, {255, 255, 255, 0, 0, 0, 51, 51, 51});
  TestDib destination(3, -1, 24, {100, 100, 100, 100, 100, 100, 100, 100, 100});
  // The mask is passed as bare bytes without a header, so nothing in the call describes its
  // layout. Here it has the width, depth and row padding of the source, 12 bytes a row.
  BlendThroughMask(source.Bits(), mask.bits.data(), destination.Bits(), MakeRect(0, 0, 3, 1), MakeRect(0, 0, 3, 1));
  // 255 keeps the destination, 0 takes the source, 51 gives (100 × 51 + 200 × 204) / 255 = 180.
  EXPECT_EQ(destination.Pixels(), (std::vector<uint8_t>{100, 100, 100, 200, 200, 200, 180, 180, 180}));
}

}  // namespace
