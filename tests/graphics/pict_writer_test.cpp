// The PICT writer: PackBits rows, the layout of what it writes, its limits, and packed DIBs that
// come back from their PICT through the picture walk.
#include <gtest/gtest.h>

#include <random>

#include "graphics/dib.h"
#include "graphics/grafport.h"
#include "graphics/pict_writer.h"
#include "graphics/picture.h"
#include "tests/support/graphics_support.h"
#include "tests/support/image_support.h"

namespace {

// 54 bytes come before the image: size, frame, version, header opcode and clip. The 2122 are the
// opcode (2), the pixel map (46), a table of 256 entries (8 + 2048), two rects and the mode (18).
constexpr size_t kIndexedRows = 54 + 2122;  // the first row of an 8-bit picture
// A direct image has no table but a 4-byte base address: 2 + 4 + 46 + 18 = 70.
constexpr size_t kDirectRows = 54 + 70;     // the first row of a 16-bit one
constexpr uint8_t kRowBytesFlag = 0x80;

class PictWriterTest : public GraphicsTest {};

uint16_t WordAt(const Bytes& b, size_t at) { return static_cast<uint16_t>(b.at(at) << 8 | b.at(at + 1)); }

std::vector<RGBQUAD> RandomTable(std::mt19937& random, size_t count) {
  std::vector<RGBQUAD> table;
  for (size_t i = 0; i < count; i++)
    table.push_back(RGBQUAD{static_cast<BYTE>(random()), static_cast<BYTE>(random()), static_cast<BYTE>(random()), 0});
  return table;
}

// Rows come without DIB padding. A small modulo keeps bytes inside a short colour table or, at 2,
// gives the packer runs to find. The seeded generator is shared, so the order of calls decides the
// data.
std::vector<Bytes> RandomRows(std::mt19937& random, int32_t width, int32_t height, int bytesPerPixel, int modulo = 256) {
  std::vector<Bytes> rows;
  for (int32_t y = 0; y < height; y++) {
    Bytes row;
    for (int32_t i = 0; i < width * bytesPerPixel; i++) row.push_back(static_cast<uint8_t>(random() % modulo));
    rows.push_back(row);
  }
  return rows;
}

// The picture drawn into a white 24-bit offscreen of its size.
std::vector<COLORREF> Drawn(const Bytes& pict, int32_t width, int32_t height) {
  TestOffscreen offscreen(width, height, 24);
  Handle h = ToHandle(pict);
  {
    PortSaver saver(offscreen.Get());
    DrawImage(h, MakeRect(0, 0, width, height), -1, RGBColor{0, 0, 0});
  }
  DisposeHandle(h);
  std::vector<COLORREF> pixels;
  for (int32_t y = 0; y < height; y++)
    for (int32_t x = 0; x < width; x++) pixels.push_back(offscreen.Pixel(x, y));
  return pixels;
}

std::vector<COLORREF> DibPixels(const Bytes& dib, int32_t width, int32_t height, bool quantised) {
  // Cuts a component to 5 bits and widens it again by repeating the top bits, as a 16-bit picture
  // does: 200 gives 25, then 25 × 8 + 6 = 206, while 255 stays 255.
  auto five = [](int c) { return static_cast<BYTE>((c >> 3) << 3 | (c >> 3) >> 2); };
  std::vector<COLORREF> pixels;
  for (int32_t y = 0; y < height; y++)
    for (int32_t x = 0; x < width; x++) {
      COLORREF c = DibPixel(dib.data(), dib.size(), x, y);
      pixels.push_back(quantised ? RGB(five(GetRValue(c)), five(GetGValue(c)), five(GetBValue(c))) : c);
    }
  return pixels;
}

// A run of n units has the header 257 - n, a literal n - 1. So 300 equal bytes become 129 (0x80),
// 129 (0x80) and 42 (0xD7).
TEST(PackRowTest, RunsOfThreeTo129AndLiteralsOfUpTo128) {
  auto sequence = [](int n) {
    Bytes b;
    for (int i = 0; i < n; i++) b.push_back(static_cast<uint8_t>(i));
    return b;
  };
  Bytes distinct129 = sequence(129);
  Bytes literal129{127};
  literal129.insert(literal129.end(), distinct129.begin(), distinct129.end() - 1);
  // The 129th byte does not fit the first literal and gets one of its own: header 0 for one unit,
  // then the value 128.
  literal129.insert(literal129.end(), {0, 128});
  Bytes literal128{127};
  Bytes distinct128 = sequence(128);
  literal128.insert(literal128.end(), distinct128.begin(), distinct128.end());
  struct Case {
    const char* name;
    Bytes row;
    int unit;
    Bytes packed;
  } cases[] = {
      {"300 equal bytes", Bytes(300, 7), 1, {0x80, 7, 0x80, 7, 0xD7, 7}},
      {"128 distinct bytes", distinct128, 1, literal128},
      {"129 distinct bytes", distinct129, 1, literal129},
      {"a literal stops before a run", {1, 2, 3, 3, 3}, 1, {0x01, 1, 2, 0xFE, 3}},
      {"two equal bytes are no run", {5, 5, 6}, 1, {0x02, 5, 5, 6}},
      {"a run at the end", {4, 9, 9, 9, 9}, 1, {0x00, 4, 0xFD, 9}},
      {"16-bit units", {1, 2, 1, 2, 1, 2, 1, 3}, 2, {0xFE, 1, 2, 0x00, 1, 3}},
      {"16-bit units whose bytes repeat across them", {1, 1, 1, 1, 2, 2}, 2, {0x02, 1, 1, 1, 1, 2, 2}},
  };
  for (const Case& c : cases) {
    const int32_t units = static_cast<int32_t>(c.row.size()) / c.unit;
    // Room for the worst case, literals throughout: the row plus one header per 128 units begun,
    // so 129 units of one byte get 131. PackRow answers how many it used.
    Bytes out(c.row.size() + (units + 127) / 128);
    out.resize(PackRow(c.row.data(), units, c.unit, out.data()));
    EXPECT_EQ(out, c.packed) << c.name;
  }
}

TEST_F(PictWriterTest, EightBitPicturesCarryTheirTableAndTheRectsOfTheDib) {
  const Bytes pict = PictOfDib(MakeDib(2, 1, 8, {RGBQUAD{0x30, 0x20, 0x10, 0}}, {{0, 0}}));
  // Rows of 2 bytes are stored without packing or count, so the picture ends with 2 pixels and the
  // 2-byte end opcode.
  ASSERT_EQ(pict.size(), kIndexedRows + 2 * 1 + 2);
  EXPECT_EQ(WordAt(pict, 0), pict.size());
  EXPECT_EQ(Bytes(pict.begin() + 2, pict.begin() + 22),
            (Bytes{0, 0, 0, 0, 0, 1, 0, 2, 0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00, 0xFF, 0xFE, 0, 0, 0, 0x48}));
  EXPECT_EQ(WordAt(pict, 40), 0x001E);
  EXPECT_EQ(Bytes(pict.begin() + 42, pict.begin() + 54), (Bytes{0, 1, 0, 10, 0, 0, 0, 0, 0, 1, 0, 2}));
  EXPECT_EQ(WordAt(pict, 54), 0x0098);
  EXPECT_EQ(WordAt(pict, 56), 0x8002);
  // The table word holds the count less one: 256 entries are written though the DIB has one.
  // Components go red first, widened from 0x10 to 0x1010.
  EXPECT_EQ(WordAt(pict, 54 + 54), 255);
  const size_t entries = 54 + 56;
  EXPECT_EQ(Bytes(pict.begin() + entries, pict.begin() + entries + 16),
            (Bytes{0, 0, 0x10, 0x10, 0x20, 0x20, 0x30, 0x30, 0, 1, 0, 0, 0, 0, 0, 0}));  // entry 1 lies beyond the DIB's
  EXPECT_EQ(WordAt(pict, pict.size() - 2), 0x00FF);
}

TEST_F(PictWriterTest, ThreeByTwo24BitPixelsAreUnpacked16BitRows) {
  // DIB pixels are stored blue, green, red. 8, 16, 24 becomes 3 << 10 | 2 << 5 | 1 = 0x0C41, and 7
  // falls to 0.
  const Bytes pict = PictOfDib(MakeDib(3, 2, 24, {}, {{0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0}, {8, 16, 24, 0xFF, 0xFF, 0xFF, 7, 7, 7}}));
  EXPECT_EQ(Bytes(pict.begin() + 14, pict.begin() + 40),
            (Bytes{0x0C, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(WordAt(pict, 54), 0x009A);
  EXPECT_EQ(WordAt(pict, 60), 0x8006);
  EXPECT_EQ(WordAt(pict, 72), 3);  // pack type
  EXPECT_EQ(Bytes(pict.begin() + kDirectRows, pict.end()),
            (Bytes{0x7C, 0x00, 0x03, 0xE0, 0x00, 0x1F, 0x0C, 0x41, 0x7F, 0xFF, 0x00, 0x00, 0x00, 0xFF}));
}

TEST_F(PictWriterTest, RowsOfMoreThan250BytesCountInTwoBytes) {
  struct Case {
    int32_t width;
    size_t countBytes;
  } cases[] = {{250, 1}, {252, 2}};
  std::mt19937 random(5);
  for (const Case& c : cases) {
    const Bytes dib = MakeDib(c.width, 2, 8, RandomTable(random, 256), RandomRows(random, c.width, 2, 1));
    const Bytes pict = PictOfDib(dib);
    EXPECT_EQ(pict[56], kRowBytesFlag) << c.width;
    EXPECT_EQ(pict[57], c.width & 0xFF) << c.width;
    const size_t count = c.countBytes == 1 ? pict[kIndexedRows] : WordAt(pict, kIndexedRows);
    // Two literals cost two header bytes, which holds while the seeded rows have no three equal
    // neighbours; another seed could change the count.
    EXPECT_EQ(count, static_cast<size_t>(c.width + 2)) << c.width;  // random bytes: two literals
    EXPECT_EQ(Drawn(pict, c.width, 2), DibPixels(dib, c.width, 2, false)) << c.width;
  }
  const Bytes runs = PictOfDib(MakeDib(300, 1, 8, std::vector<RGBQUAD>(256), {Bytes(300, 0)}));
  EXPECT_EQ(Bytes(runs.begin() + kIndexedRows, runs.begin() + kIndexedRows + 8), (Bytes{0, 6, 0x80, 0, 0x80, 0, 0xD7, 0}));
}

TEST_F(PictWriterTest, PicturesOfMoreThan65535BytesKeepTheLow16BitsOfTheirSize) {
  std::mt19937 random(11);
  const Bytes pict = PictOfDib(MakeDib(300, 300, 8, RandomTable(random, 256), RandomRows(random, 300, 300, 1)));
  // Without this the size would fit the word and the test would prove nothing.
  ASSERT_GT(pict.size(), 65535u);
  EXPECT_EQ(WordAt(pict, 0), pict.size() & 0xFFFF);
}

TEST_F(PictWriterTest, DibsComeBackFromTheirPictureExactOr5BitQuantised) {
  std::mt19937 random(29);
  struct Case {
    const char* name;
    int bits;
    int32_t width;
    int32_t height;
    bool quantised;
  } cases[] = {
      {"8 bits, odd width", 8, 13, 7, false},       {"8 bits, top-down", 8, 13, -7, false},
      {"8 bits, 40 colours", 8, 20, 3, false},      {"8 bits, runs", 8, 40, 5, false},
      {"24 bits, odd width", 24, 13, 7, true},      {"24 bits, top-down, runs", 24, 40, -5, true},
      {"16 bits", 16, 9, 4, false},                  {"4 bits, through an offscreen", 4, 10, 3, true},
      {"32 bits, through an offscreen", 32, 10, 3, true},
  };
  for (const Case& c : cases) {
    const int32_t rows = std::abs(c.height);
    // Width doubles as a switch: 20 means a table of 40 colours and 40 means bytes of 0 and 1. A
    // new case with one of these widths takes on that meaning.
    const size_t colours = c.bits <= 8 ? (c.width == 20 ? 40 : size_t{1} << c.bits) : 0;
    const bool runs = c.width == 40;
    std::vector<Bytes> pixels = RandomRows(random, c.width, rows, c.bits >= 8 ? c.bits / 8 : 1,
                                           runs ? 2 : c.bits == 4 ? 256 : c.bits == 8 ? static_cast<int>(colours) : 256);
    // The top bit of a 5-5-5 pixel is no colour; it sits in the odd bytes, as the words are
    // little-endian.
    if (c.bits == 16)
      for (Bytes& row : pixels)
        for (size_t i = 1; i < row.size(); i += 2) row[i] &= 0x7F;
    if (c.bits == 4)
      for (Bytes& row : pixels) row.resize((c.width + 1) / 2);
    const Bytes dib = MakeDib(c.width, c.height, c.bits, RandomTable(random, colours), pixels);
    EXPECT_EQ(Drawn(PictOfDib(dib), c.width, rows), DibPixels(dib, c.width, rows, c.quantised)) << c.name;
  }
}

// Row bytes must be even and stay below 0x8000: 32,767 pixels of 8 bits would need 32,768, as
// would 16,384 of 16 bits. A 24-bit DIB is written with 16, so its limit is the same. Heights end
// at 32,767, the largest signed word.
TEST_F(PictWriterTest, ImagesAPictureCannotHoldGiveNoPicture) {
  struct Case {
    int bits;
    int32_t width;
    int32_t height;
    bool written;
  } cases[] = {
      {8, 32766, 1, true},  {8, 32767, 1, false}, {8, 1, 32767, true}, {8, 1, 32768, false},
      {16, 16383, 1, true}, {16, 16384, 1, false}, {24, 16384, 1, false},
  };
  for (const Case& c : cases) {
    const Bytes dib = MakeDib(c.width, c.height, c.bits, std::vector<RGBQUAD>(c.bits == 8 ? 256 : 0), {});
    PackedDibLayout layout;
    // Asserted first, so that a missing picture can come from the writer alone.
    ASSERT_TRUE(ReadPackedDibLayout(dib.data(), dib.size(), &layout));
    Handle pict = BuildPictFromDib(dib.data(), layout);
    EXPECT_EQ(pict != 0, c.written) << c.bits << " bits, " << c.width << " × " << c.height;
    DisposeHandle(pict);
  }
}

}  // namespace
