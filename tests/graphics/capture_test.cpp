// Bitmaps into packed DIBs (the system palette, quarter turns, rects of a DC), the packed-DIB
// routines, and StretchDIBits with its retry.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <vector>

#include "graphics/capture.h"
#include "graphics/dib.h"
#include "tests/support/graphics_support.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);

// A DIB section of the depth with top-down rows; 8-bit ones have entry i = (i, 255 - i, 0).
struct Section {
  HBITMAP bitmap = nullptr;
  uint8_t* bits = nullptr;
  // BITMAPINFO itself declares room for one colour only, so the header and a full table of 256 are
  // laid out together here.
  Section(int width, int height, int depth) {
    struct {
      BITMAPINFOHEADER header;
      RGBQUAD colours[256];
    } info = {};
    // The negative height makes the rows top-down, so bits points to the top-left pixel.
    FillBitmapInfoHeader(&info.header, width, -height, depth, 0, 0, depth == 8 ? 256 : 0);
    // RGBQUAD lists blue, green, red: entry 7 is {0, 248, 7}, which is RGB(7, 248, 0).
    for (int i = 0; i < 256; i++) info.colours[i] = RGBQUAD{0, static_cast<BYTE>(255 - i), static_cast<BYTE>(i), 0};
    HDC screen = GetDC(nullptr);
    void* pixels = nullptr;
    bitmap = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
    ReleaseDC(nullptr, screen);
    bits = static_cast<uint8_t*>(pixels);
  }
  // The pixel memory belongs to the bitmap, so bits must not be used after this.
  ~Section() { DeleteObject(bitmap); }
};

// A packed DIB locked for the scope.
struct Packed {
  HGLOBAL block;
  BITMAPINFOHEADER* header;
  // Takes ownership of the block. Locking a null block gives a null header, which is what the
  // tests check before they read anything through it.
  explicit Packed(HGLOBAL b) : block(b), header(static_cast<BITMAPINFOHEADER*>(GlobalLock(b))) {}
  ~Packed() {
    GlobalUnlock(block);
    GlobalFree(block);
  }
  // Rows count from the bottom as they lie in memory: with two rows, Row(1) is the top one. It
  // holds for DIBs of positive height.
  const uint8_t* Row(int bottomUpRow) const {
    return FindDibBits(header) + bottomUpRow * DibRowBytes(header->biWidth, header->biBitCount);
  }
  // The colour table starts straight after the header, and the index is a pixel's byte in an 8-bit
  // DIB.
  RGBQUAD Colour(uint8_t index) const { return reinterpret_cast<const RGBQUAD*>(header + 1)[index]; }
};

TEST(SystemPaletteTest, AScreenWithoutPaletteGets256Entries) {
  HPALETTE palette = GetSystemPalette();
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 256u);
  PALETTEENTRY entry;
  // An entry marked PC_EXPLICIT holds a hardware palette index in its low word instead of a
  // colour, so entry 2 has 2 in peRed.
  GetPaletteEntries(palette, 258 % 256, 1, &entry);
  EXPECT_EQ(entry.peFlags, PC_EXPLICIT);
  EXPECT_EQ(entry.peRed, 2);
  DeleteObject(palette);
}

TEST(BitmapToPackedDibTest, EightBitsCarryAFullColourTable) {
  Section section(3, 2, 8);
  section.bits[0] = 7;
  // GDI may batch its calls, so they are flushed where the test mixes direct access to the pixels
  // with GDI's use of the bitmap.
  GdiFlush();
  HGLOBAL block = BitmapToPackedDib(section.bitmap, false);
  ASSERT_NE(block, nullptr);
  Packed packed(block);
  EXPECT_EQ(packed.header->biBitCount, 8);
  EXPECT_GT(packed.header->biHeight, 0);  // bottom-up
  // 256 entries of four bytes make 1024, and each row of three one-byte pixels is padded to four.
  EXPECT_EQ(GlobalSize(block), kDibHeaderSize + 1024 + 2 * 4u);
  // The pixel written at the top left is looked up through the table, so the test holds even if
  // the indexes were renumbered.
  RGBQUAD top = packed.Colour(packed.Row(1)[0]);
  EXPECT_EQ(RGB(top.rgbRed, top.rgbGreen, top.rgbBlue), RGB(7, 248, 0));
}

TEST(BitmapToPackedDibTest, QuarterTurns) {
  Section mono(2, 1, 1);
  // A turn of a 1-bit bitmap is refused with null.
  EXPECT_EQ(BitmapToPackedDib(mono.bitmap, true), nullptr);
  // 8 bits, 2 × 1 with pixels A, B: 1 × 2 with B above A.
  Section pair(2, 1, 8);
  pair.bits[0] = 10;
  pair.bits[1] = 20;
  GdiFlush();
  {
    Packed turned(BitmapToPackedDib(pair.bitmap, true));
    ASSERT_NE(turned.header, nullptr);
    EXPECT_EQ(turned.header->biWidth, 1);
    EXPECT_EQ(turned.header->biHeight, 2);
    EXPECT_EQ(turned.Colour(turned.Row(1)[0]).rgbRed, 20);  // top
    EXPECT_EQ(turned.Colour(turned.Row(0)[0]).rgbRed, 10);
  }
  // 32 bits, 3 × 2: every byte of a pixel moves; the top-right pixel becomes the top-left.
  Section wide(3, 2, 32);
  for (uint32_t i = 0; i < 6; i++) {
    uint32_t p = 0x11223300 + i;  // alpha 0x11: all four bytes are checked
    memcpy(wide.bits + 4 * i, &p, 4);
  }
  GdiFlush();
  Packed turned(BitmapToPackedDib(wide.bitmap, true));
  ASSERT_NE(turned.header, nullptr);
  EXPECT_EQ(turned.header->biWidth, 2);
  EXPECT_EQ(turned.header->biHeight, 3);
  // Reads a pixel by its top-down row, turning the row round for the bottom-up DIB: of three rows,
  // top-down 0 is memory row 2. Taking off the base leaves the source pixel's number i.
  auto pixel = [&](int x, int topDownY) {
    uint32_t p;
    memcpy(&p, turned.Row(2 - topDownY) + 4 * x, 4);
    return p - 0x11223300;
  };
  // Source pixel i sits at column i % 3, top-down row i / 3.
  EXPECT_EQ(pixel(0, 0), 2u);
  // The turn is counter-clockwise: source (x, y) goes to (y, 2 - x). Pixel 5, at (2, 1), therefore
  // lands at (1, 0), and pixel 0 at (0, 2).
  EXPECT_EQ(pixel(1, 0), 5u);
  EXPECT_EQ(pixel(0, 2), 0u);
  EXPECT_EQ(pixel(1, 1), 4u);
}

using CopyDCRectTest = GraphicsTest;

TEST_F(CopyDCRectTest, TheRectIsClippedToTheDevice) {
  TestOffscreen offscreen(8, 8, 24);
  SetPixel(offscreen->hdc, 0, 0, kRed);
  // Left and right are both 3, so the rect is empty and gives no bitmap.
  EXPECT_EQ(CopyDCRectToBitmap(offscreen->hdc, MakeRect(3, 3, 3, 9)), nullptr);
  // Clipping cuts the range -5 to 5 down to 0 to 5 both ways, which leaves 5 × 5 pixels. The red
  // pixel at the device's origin must then be at the bitmap's origin.
  HBITMAP bitmap = CopyDCRectToBitmap(offscreen->hdc, MakeRect(-5, -5, 5, 5));
  ASSERT_NE(bitmap, nullptr);
  BITMAP info;
  GetObject(bitmap, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 5);
  EXPECT_EQ(info.bmHeight, 5);
  HDC dc = CreateCompatibleDC(offscreen->hdc);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  EXPECT_EQ(GetPixel(dc, 0, 0), kRed);
  // The bitmap is taken out of the DC first, since GDI does not delete one that is still selected.
  SelectObject(dc, previous);
  DeleteDC(dc);
  DeleteObject(bitmap);
}

TEST(PackedDibTest, ColourTablesAndHeaders) {
  struct Case {
    uint32_t headerSize;
    uint16_t bitCount;
    uint32_t coloursUsed;
    uint32_t colours;
    uint32_t tableBytes;
  } cases[] = {
      {40, 1, 0, 2, 8}, {40, 4, 0, 16, 64}, {40, 8, 0, 256, 1024}, {40, 24, 0, 0, 0}, {40, 8, 7, 7, 28},
      {12, 8, 0, 256, 768},  // a core header: three bytes an entry
      {12, 24, 0, 0, 0},
  };
  for (const Case& c : cases) {
    uint8_t header[40] = {};
    // The first four bytes give the header's size, which tells the two header kinds apart.
    memcpy(header, &c.headerSize, 4);
    if (c.headerSize == 40) {
      BITMAPINFOHEADER* info = reinterpret_cast<BITMAPINFOHEADER*>(header);
      info->biBitCount = c.bitCount;
      info->biClrUsed = c.coloursUsed;
    } else {
      // In a core header the bit count follows the size (4 bytes) and the width, height and planes
      // (2 bytes each), hence offset 10.
      memcpy(header + 10, &c.bitCount, 2);
    }
    EXPECT_EQ(DibNumColors(header), c.colours) << c.headerSize << "/" << c.bitCount;
    EXPECT_EQ(DibPaletteSize(header), c.tableBytes) << c.headerSize << "/" << c.bitCount;
    EXPECT_EQ(FindDibBits(header), header + c.headerSize + c.tableBytes);
  }
  BITMAPINFOHEADER header;
  // Pairs of the depth asked for and the depth stored: a depth between two valid ones goes up to
  // the next, so 2 becomes 4 and 5 becomes 8.
  const int rounded[][2] = {{0, 1}, {2, 4}, {5, 8}, {8, 8}, {16, 16}, {24, 24}, {32, 32}};
  for (const auto& r : rounded) {
    InitBitmapInfoHeader(&header, 5, 3, r[0]);
    EXPECT_EQ(header.biBitCount, r[1]) << r[0];
    EXPECT_EQ(header.biSizeImage, DibRowBytes(5, r[1]) * 3) << r[0];
  }
  // Rows are padded to four bytes: 5 × 24 bits are 15 bytes, stored as 16, and 33 bits need 5
  // bytes, stored as 8.
  EXPECT_EQ(DibRowBytes(5, 24), 16);
  EXPECT_EQ(DibRowBytes(33, 1), 8);
}

using StretchTest = GraphicsTest;

TEST_F(StretchTest, StretchDIBitsRetryAnswers0WhenItDraws) {
  TestOffscreen offscreen(4, 4, 24);
  BITMAPINFOHEADER header;
  FillBitmapInfoHeader(&header, 1, 1, 24, 0, 0, 0);
  // One pixel in blue, green, red order, with a fourth byte to pad the row.
  const uint8_t red[4] = {0, 0, 255, 0};
  EXPECT_EQ(StretchDIBitsRetry(offscreen->hdc, 0, 0, 4, 4, 0, 0, 1, 1, red, reinterpret_cast<BITMAPINFO*>(&header),
                               DIB_RGB_COLORS, SRCCOPY),
            0);
  // The far corner is red only if the single source pixel was stretched over the whole 4 × 4
  // target.
  EXPECT_EQ(offscreen.Pixel(3, 3), kRed);
  // Without a DC nothing can be drawn, so the answer must not be 0.
  EXPECT_NE(StretchDIBitsRetry(nullptr, 0, 0, 4, 4, 0, 0, 1, 1, red, reinterpret_cast<BITMAPINFO*>(&header),
                               DIB_RGB_COLORS, SRCCOPY),
            0);
}

}  // namespace
