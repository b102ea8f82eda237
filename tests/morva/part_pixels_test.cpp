// The portrait module's pixel work on the bytes of 8-bit offscreens: trimming and storing parts,
// placing them back (clipped, scaled, mirrored), line art, and silhouette masks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/error_codes.h"
#include "morva/line_art.h"
#include "morva/morva.h"
#include "morva/part_bitmap.h"
#include "morva/silhouette_mask.h"
#include "tests/support/bytes.h"
#include "tests/support/graphics_support.h"

namespace {

using PartPixelsTest = KernelTest;

PixelBytes Bytes(const TestOffscreen& offscreen) { return EightBitPixels(offscreen.Get(), NIL); }

void FillBytes(const PixelBytes& image, uint8_t value) {
  for (int32_t y = 0; y < image.height; y++) memset(image.Row(y), value, static_cast<size_t>(image.rowBytes));
}

void FillArea(const PixelBytes& image, int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t value) {
  for (int32_t y = top; y < bottom; y++) memset(image.Row(y) + left, value, static_cast<size_t>(right - left));
}

std::string BoundsText(const PartBounds& b) {
  return std::to_string(b.top) + " " + std::to_string(b.left) + " " + std::to_string(b.bottom) + " " +
         std::to_string(b.right);
}

// A row's bytes (filler included) as characters: '.' for 255, '_' for 0, 'a' to 'z' for 1 to 26.
std::string RowText(const PixelBytes& image, int32_t y) {
  std::string text;
  for (int32_t x = 0; x < image.rowBytes; x++) {
    const uint8_t b = image.Row(y)[x];
    text += b == 255 ? '.' : b == 0 ? '_' : b <= 26 ? static_cast<char>('a' + b - 1) : '?';
  }
  return text;
}

std::string ImageText(const PixelBytes& image) {
  std::string text;
  for (int32_t y = 0; y < image.height; y++) text += RowText(image, y) + "\n";
  return text;
}

// A part bitmap of the rect whose pixels are 1, 2, 3, ... row after row.
std::vector<uint8_t> CountingPart(int16_t top, int16_t left, int16_t bottom, int16_t right) {
  ByteWriter part;
  part.Big16(top).Big16(left).Big16(bottom).Big16(right);
  for (int i = 0; i < (bottom - top) * (right - left); i++) part.U8(i + 1);
  return part.Vector();
}

TEST_F(PartPixelsTest, ACapturedPartIsItsInkTrimmedAndStoredInverted) {
  TestOffscreen offscreen(64, 32, 8);
  const PixelBytes image = Bytes(offscreen);
  FillBytes(image, 255);
  for (int32_t y = 10; y < 20; y++)
    for (int32_t x = 30; x < 50; x++) image.Row(y)[x] = static_cast<uint8_t>(x + y);
  const PartBounds bounds = FindPartBounds(image, 64, 32, 0, BackgroundRule{});
  EXPECT_EQ(BoundsText(bounds), "10 30 20 50");
  ASSERT_EQ(PartByteSize(bounds), 8 + 200);
  std::vector<uint8_t> part(static_cast<size_t>(PartByteSize(bounds)));
  StorePart(image, bounds, part.data());
  EXPECT_EQ(std::vector<uint8_t>(part.begin(), part.begin() + 8), (std::vector<uint8_t>{0, 10, 0, 30, 0, 20, 0, 50}));
  for (int32_t y = 10; y < 20; y++)
    for (int32_t x = 30; x < 50; x++)
      ASSERT_EQ(part[static_cast<size_t>(8 + (y - 10) * 20 + (x - 30))], 255 - (x + y)) << x << "," << y;
}

// Ink (value 0 on 255, or 100 on 0) in rows 4-7 at columns 5-9 and 40-45 of a 64 x 16 image;
// `right` leaves out the right block, `left` the left one.
TEST_F(PartPixelsTest, TrimmingFollowsTheSideTheBackgroundAndTheMask) {
  struct Case {
    const char* name;
    bool leftInk, rightInk, dark, masked;
    int32_t side;
    const char* bounds;
  };
  const Case cases[] = {
      {"whole", true, true, false, false, 0, "4 5 8 46"},
      {"left half trims from the middle", true, true, false, false, 1, "4 5 8 10"},
      {"right half starts at the middle", true, true, false, false, 2, "4 40 8 46"},
      {"a blank right half keeps its last pixel", true, false, false, false, 2, "4 63 8 64"},
      {"a blank left half keeps its last pixel", false, true, false, false, 1, "4 31 8 32"},
      {"a blank image keeps its bottom-right pixel", false, false, false, false, 0, "15 63 16 64"},
      {"dark background", true, true, true, false, 0, "4 5 8 46"},
      // The mask (255 in rows 2-11, columns 0-19, of a smaller 30 x 12 mask) hides the right block.
      {"through a smaller mask", true, true, false, true, 0, "4 5 8 10"},
  };
  TestOffscreen offscreen(64, 16, 8);
  TestOffscreen maskOffscreen(30, 12, 8);
  const PixelBytes image = Bytes(offscreen);
  const PixelBytes mask = Bytes(maskOffscreen);
  FillBytes(mask, 0);
  FillArea(mask, 0, 2, 20, 12, 255);
  for (const Case& c : cases) {
    FillBytes(image, c.dark ? 0 : 255);
    const uint8_t ink = c.dark ? 100 : 0;
    if (c.leftInk) FillArea(image, 5, 4, 10, 8, ink);
    if (c.rightInk) FillArea(image, 40, 4, 46, 8, ink);
    const BackgroundRule rule{c.dark, c.masked ? &mask : nullptr};
    EXPECT_EQ(BoundsText(FindPartBounds(image, 64, 16, c.side, rule)), c.bounds) << c.name;
  }
}

TEST_F(PartPixelsTest, AHeaderIsReadOnlyWhenTheBytesHoldItsPixels) {
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t size;
    bool read;
  };
  const std::vector<uint8_t> twoByThree = CountingPart(1, 2, 3, 5);  // 6 pixels
  const std::vector<uint8_t> inverted = {0, 5, 0, 0, 0, 4, 0, 2};   // bottom above top
  const std::vector<uint8_t> negativeWidth = {0, 0, 0, 5, 0, 1, 0, 4};
  const std::vector<uint8_t> empty = {0xFF, 0xF0, 0xFF, 0xF0, 0xFF, 0xF0, 0xFF, 0xF0};  // -16 each: no pixels
  const Case cases[] = {{twoByThree, 14, true},   {twoByThree, 13, false},   {twoByThree, 7, false},
                        {inverted, 8, false},     {negativeWidth, 8, false}, {empty, 8, true}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = c.bytes;
    bytes.resize(64);
    PartBounds b;
    EXPECT_EQ(ReadPartHeader(bytes.data(), c.size, &b), c.read) << c.size;
  }
  PartBounds b;
  ASSERT_TRUE(ReadPartHeader(twoByThree.data(), 14, &b));
  EXPECT_EQ(BoundsText(b), "1 2 3 5");
}

// A 10 x 4 target (rows of 12 bytes: two filler bytes) and parts whose pixels count from 'a'.
TEST_F(PartPixelsTest, APartIsPlacedClippedScaledAndMirrored) {
  struct Case {
    const char* name;
    std::vector<uint8_t> part;
    Rect frame;
    bool mirror;
    uint8_t fill;
    const char* image;
  };
  const Case cases[] = {
      {"same size: where it was captured", CountingPart(1, 2, 3, 5), {0, 0, 10, 4}, false, 255,
       "............\n"
       "..abc.......\n"
       "..def.......\n"
       "............\n"},
      {"same size: moved by the frame", CountingPart(1, 2, 3, 5), {-3, 1, 7, 5}, false, 0,
       "_____abc____\n"
       "_____def____\n"
       "____________\n"
       "____________\n"},
      {"crossing the top and left edges", CountingPart(-1, -1, 2, 2), {0, 0, 10, 4}, false, 255,
       "ef..........\n"
       "hi..........\n"
       "............\n"
       "............\n"},
      // Columns 8-11 and rows 2-4 of a part from column 8, row 2: only columns 8 and 9 land.
      {"crossing the right and bottom edges", CountingPart(2, 8, 5, 12), {0, 0, 10, 4}, false, 255,
       "............\n"
       "............\n"
       "........ab..\n"
       "........ef..\n"},
      {"mirrored: whole rows with their filler", CountingPart(1, 2, 3, 5), {0, 0, 10, 4}, true, 255,
       "............\n"
       ".......cba..\n"
       ".......fed..\n"
       "............\n"},
      {"a frame twice the target's size: half size", CountingPart(0, 0, 4, 4), {0, 0, 20, 8}, false, 255,
       "ac..........\n"
       "ik..........\n"
       "............\n"
       "............\n"},
      {"a frame half the target's size: double size", CountingPart(0, 0, 2, 2), {0, 0, 5, 2}, false, 255,
       "aabb........\n"
       "aabb........\n"
       "ccdd........\n"
       "ccdd........\n"},
      {"scaled, from above and left of the frame", CountingPart(-1, -1, 2, 2), {0, 0, 5, 2}, false, 0,
       "eeff________\n"
       "eeff________\n"
       "hhii________\n"
       "hhii________\n"},
      {"scaled and mirrored", CountingPart(0, 0, 1, 2), {0, 0, 5, 2}, true, 255,
       "........bbaa\n"
       "........bbaa\n"
       "............\n"
       "............\n"},
      {"an inverted frame shows nothing", CountingPart(0, 0, 2, 2), {5, 0, 0, 4}, false, 0,
       "____________\n"
       "____________\n"
       "____________\n"
       "____________\n"},
      {"an empty frame shows nothing", CountingPart(0, 0, 2, 2), {0, 0, 0, 0}, false, 255,
       "............\n"
       "............\n"
       "............\n"
       "............\n"},
  };
  TestOffscreen offscreen(10, 4, 8);
  const PixelBytes target = Bytes(offscreen);
  ASSERT_EQ(target.rowBytes, 12);
  for (const Case& c : cases) {
    FillBytes(target, 77);
    PartBounds bounds;
    ASSERT_TRUE(ReadPartHeader(c.part.data(), static_cast<int32_t>(c.part.size()), &bounds)) << c.name;
    PlacePart(target, c.part.data() + kPartHeaderSize, bounds, c.frame, c.mirror, c.fill);
    EXPECT_EQ(ImageText(target), c.image) << c.name;
  }
}

TEST_F(PartPixelsTest, LineArtComparesEachPixelWithItsThreshold) {
  TestOffscreen offscreen(40, 20, 8);
  const PixelBytes image = Bytes(offscreen);
  FillBytes(image, 60);
  ApplyLineArt(image, MakeRect(0, 0, 2, 1));
  EXPECT_EQ(image.Row(0)[0], 255);  // threshold 60
  EXPECT_EQ(image.Row(0)[1], 0);    // threshold 142
  EXPECT_EQ(image.Row(0)[2], 60);   // outside the rect
  // Thresholds repeat every 16 pixels: (17, 1) has the threshold 59 of (1, 1); (18, 18) the 58 of (2, 2).
  FillBytes(image, 59);
  ApplyLineArt(image, MakeRect(-5, -5, 100, 100));
  EXPECT_EQ(image.Row(1)[17], 255);
  EXPECT_EQ(image.Row(0)[16], 0);
  FillBytes(image, 58);
  ApplyLineArt(image, MakeRect(0, 0, 40, 20));
  EXPECT_EQ(image.Row(18)[18], 255);
  EXPECT_EQ(image.Row(18)[19], 0);
}

// A 20 x 4 view whose row 0 has ink in columns 5-9, row 1 in columns 2-3, rows 2-3 none.
TEST_F(PartPixelsTest, MaskSpansWidenByTheInkOfEachView) {
  TestOffscreen offscreen(20, 4, 8);
  const PixelBytes view = Bytes(offscreen);
  FillBytes(view, 0);
  FillArea(view, 5, 0, 10, 1, 200);
  FillArea(view, 2, 1, 4, 2, 200);
  std::vector<uint8_t> block(60 * kMaskSpanSize + 3);
  const MaskSpans mask(block.data(), 60);
  InitMask(mask);
  for (int32_t row = 0; row < 60; row++) ASSERT_EQ(mask.Get(row).left, 10000);
  WidenMask(mask, view, MakeRect(0, 0, 20, 4), MakeRect(100, 50, 120, 54));
  EXPECT_EQ(mask.Get(50).left, 105);
  EXPECT_EQ(mask.Get(50).right, 109);
  EXPECT_EQ(mask.Get(51).left, 102);
  EXPECT_EQ(mask.Get(51).right, 103);
  EXPECT_EQ(mask.Get(49).left, 10000);
  // A second view to the left and lower: row 0 of it is mask row 51, its ink at columns 5-9 is
  // columns 85-89 of the parent.
  WidenMask(mask, view, MakeRect(0, 0, 20, 4), MakeRect(80, 51, 100, 55));
  EXPECT_EQ(mask.Get(51).left, 85);
  EXPECT_EQ(mask.Get(51).right, 103);
  EXPECT_EQ(mask.Get(50).left, 105);
  // A view above and left of the parent's corner: its rows and columns before 0 are left out.
  InitMask(mask);
  WidenMask(mask, view, MakeRect(0, 0, 20, 4), MakeRect(-3, -1, 17, 3));
  EXPECT_EQ(mask.Get(0).left, 0);   // view row 1: its ink column 3 is the parent's column 0
  EXPECT_EQ(mask.Get(0).right, 0);
  EXPECT_EQ(mask.Get(3).left, 10000);
  // A view past the mask's last row widens none.
  InitMask(mask);
  WidenMask(mask, view, MakeRect(0, 0, 20, 4), MakeRect(0, 60, 20, 64));
  for (int32_t row = 0; row < 60; row++) ASSERT_EQ(mask.Get(row).left, 10000);
}

TEST_F(PartPixelsTest, AMaskClearsWhatLiesOutsideItsSpans) {
  TestOffscreen offscreen(10, 4, 8);
  const PixelBytes image = Bytes(offscreen);
  std::vector<uint8_t> block(4 * kMaskSpanSize);
  MaskSpans mask(block.data(), 4);
  InitMask(mask);
  FillBytes(image, 5);
  ApplyMask(image, mask, MakeRect(1, 1, 9, 3));
  EXPECT_EQ(ImageText(image),
            "eeeeeeeeeeee\n"
            "e________eee\n"
            "e________eee\n"
            "eeeeeeeeeeee\n");
  mask.Set(0, MaskSpan{3, 6});
  mask.Set(1, MaskSpan{0, 0});
  FillBytes(image, 5);
  ApplyMask(image, mask, MakeRect(2, -4, 50, 50));
  EXPECT_EQ(ImageText(image),
            "ee_eeee___ee\n"
            "ee________ee\n"
            "ee________ee\n"
            "ee________ee\n");
  // A mask of two spans for four rows changes rows 0 and 1 only.
  FillBytes(image, 5);
  ApplyMask(image, MaskSpans(block.data(), 2), MakeRect(0, 0, 10, 4));
  EXPECT_EQ(ImageText(image),
            "___eeee___ee\n"
            "e_________ee\n"
            "eeeeeeeeeeee\n"
            "eeeeeeeeeeee\n");
}

TEST_F(PartPixelsTest, OnlyEightBitOffscreensHaveTheirBytesTaken) {
  TestOffscreen deep(4, 4, 32);
  EXPECT_EQ(QuietErrorOf([&] { EightBitPixels(deep.Get(), NIL); }).code, kErrBadArgument);
  EXPECT_EQ(QuietErrorOf([&] { EightBitPixels(nullptr, NIL); }).code, kErrBadArgument);
  TestOffscreen eight(5, 3, 8);
  const PixelBytes bytes = Bytes(eight);
  EXPECT_EQ(bytes.width, 5);
  EXPECT_EQ(bytes.height, 3);
  EXPECT_EQ(bytes.rowBytes, 8);
}

}  // namespace
