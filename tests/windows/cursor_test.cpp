// Cursors read back with GetCursorInfo and GetIconInfo (screenshots leave the pointer out): the
// standard cursors by number, 'CURS' resources turned into AND and XOR planes, a missing or short
// resource giving the arrow, the one-step showing and hiding, and a mutation loop over resources.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "graphics/resource_data.h"
#include "tests/support/graphics_support.h"
#include "tests/support/mutation.h"
#include "tests/support/window_support.h"
#include "windows/cursors.h"

namespace {

using CursorTest = WindowTest;

constexpr uint32_t kCursorType = FourCharCode("CURS");

HCURSOR CurrentCursor() {
  CURSORINFO info = {};
  info.cbSize = sizeof info;
  GetCursorInfo(&info);
  return info.hCursor;
}

bool CursorShowing() {
  CURSORINFO info = {};
  info.cbSize = sizeof info;
  GetCursorInfo(&info);
  return info.flags & CURSOR_SHOWING;
}

// A resource whose rows all hold one image word and one mask word, with a hot spot.
std::string CursorResource(uint16_t image, uint16_t mask, int16_t v, int16_t h) {
  std::string bytes;
  for (int row = 0; row < 16; row++) bytes += Big16(image);
  for (int row = 0; row < 16; row++) bytes += Big16(mask);
  return bytes + Big16(static_cast<uint16_t>(v)) + Big16(static_cast<uint16_t>(h));
}

// Black, white, transparent and inverting pixels: mask and image bit by bit.
TEST(CursorPlanesTest, MaskAndImageGiveTheFourKindsOfPixelAtBothSizes) {
  const struct {
    uint16_t image, mask;
    uint8_t andHigh, xorHigh;
  } cases[] = {
      {0xFFFF, 0xFFFF, 0x00, 0x00},  // black
      {0x0000, 0xFFFF, 0x00, 0xFF},  // white
      {0x0000, 0x0000, 0xFF, 0x00},  // transparent
      {0xFFFF, 0x0000, 0xFF, 0xFF},  // inverted
      {0xA5F0, 0x0FF0, 0xF0, 0xAA},  // mixed, bit by bit
  };
  for (int side : {16, 32}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(side);
      std::string bytes = CursorResource(c.image, c.mask, 3, 5);
      int rowBytes = side / 8;
      std::vector<uint8_t> andPlane(rowBytes * side, 0x55), xorPlane(rowBytes * side, 0x55);
      POINT hot = {};
      ASSERT_TRUE(CursorPlanes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), side, andPlane.data(),
                               xorPlane.data(), &hot));
      EXPECT_EQ(hot.x, 5);
      EXPECT_EQ(hot.y, 3);
      uint16_t andBits = static_cast<uint16_t>(~c.mask), xorBits = static_cast<uint16_t>(c.image ^ c.mask);
      EXPECT_EQ(andPlane[0], andBits >> 8);
      EXPECT_EQ(andPlane[1], andBits & 0xFF);
      EXPECT_EQ(xorPlane[0], xorBits >> 8);
      EXPECT_EQ(xorPlane[1], xorBits & 0xFF);
      EXPECT_EQ(andPlane[0] & 0xF0, c.andHigh & 0xF0);
      EXPECT_EQ(xorPlane[0] & 0xF0, c.xorHigh & 0xF0);
      // Outside the resource's 16 x 16 pixels everything is transparent.
      for (int row = 0; row < side; row++)
        for (int byte = 0; byte < rowBytes; byte++)
          if (row >= 16 || byte >= 2) {
            EXPECT_EQ(andPlane[row * rowBytes + byte], 0xFF);
            EXPECT_EQ(xorPlane[row * rowBytes + byte], 0x00);
          }
    }
  }
  std::string shortBytes = CursorResource(0, 0, 0, 0).substr(0, 67);
  std::vector<uint8_t> planes(32, 0x55);
  POINT hot = {};
  EXPECT_FALSE(CursorPlanes(reinterpret_cast<const uint8_t*>(shortBytes.data()), shortBytes.size(), 16, planes.data(),
                            planes.data() + 16, &hot));
  EXPECT_EQ(planes[0], 0x55);
}

TEST_F(CursorTest, StandardNumbersGiveTheSystemCursors) {
  const struct {
    int32_t number;
    LPCSTR cursor;
  } cases[] = {{0, IDC_ARROW},      {1, IDC_IBEAM},      {2, IDC_CROSS},        {4, IDC_WAIT},
               {1060, IDC_SIZENS},  {1061, IDC_SIZEWE},  {1062, IDC_SIZENESW},  {1063, IDC_SIZENWSE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    Run("(set-cursor " + std::to_string(c.number) + ")");
    EXPECT_EQ(CurrentCursor(), LoadCursorA(nullptr, c.cursor));
  }
  Run("(show-watch)");
  EXPECT_EQ(CurrentCursor(), LoadCursorA(nullptr, IDC_WAIT));
  Run("(show-arrow)");
  EXPECT_EQ(CurrentCursor(), LoadCursorA(nullptr, IDC_ARROW));
}

// The cursor made from a resource holds the planes byte for byte in the system's size, with the
// hot spot; the same number again keeps it; a missing or short resource shows the arrow.
TEST_F(CursorTest, AResourceCursorHoldsItsPlanesAndHotSpot) {
  TestResources resources;
  std::string bytes = CursorResource(0xF00F, 0xFF00, 7, 9);
  resources.Add(kCursorType, 300, bytes);
  resources.Add(kCursorType, 301, bytes.substr(0, 40));
  Run("(set-cursor 300)");
  HCURSOR cursor = CurrentCursor();
  ASSERT_NE(cursor, LoadCursorA(nullptr, IDC_ARROW));
  ICONINFO info = {};
  ASSERT_TRUE(GetIconInfo(cursor, &info));
  EXPECT_FALSE(info.fIcon);
  EXPECT_EQ(info.xHotspot, 9u);
  EXPECT_EQ(info.yHotspot, 7u);
  int side = GetSystemMetrics(SM_CXCURSOR);
  BITMAP bitmap = {};
  GetObjectA(info.hbmMask, sizeof bitmap, &bitmap);
  ASSERT_EQ(bitmap.bmWidth, side);
  ASSERT_EQ(bitmap.bmHeight, 2 * side);  // a monochrome cursor: the AND plane above the XOR plane
  std::vector<uint8_t> bits(bitmap.bmWidthBytes * bitmap.bmHeight);
  ASSERT_EQ(GetBitmapBits(info.hbmMask, static_cast<LONG>(bits.size()), bits.data()), static_cast<LONG>(bits.size()));
  std::vector<uint8_t> andPlane(side * side / 8), xorPlane(side * side / 8);
  POINT hot;
  ASSERT_TRUE(CursorPlanes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), side, andPlane.data(),
                           xorPlane.data(), &hot));
  for (int row = 0; row < side; row++)
    for (int byte = 0; byte < side / 8; byte++) {
      SCOPED_TRACE(row);
      EXPECT_EQ(bits[row * bitmap.bmWidthBytes + byte], andPlane[row * side / 8 + byte]);
      EXPECT_EQ(bits[(row + side) * bitmap.bmWidthBytes + byte], xorPlane[row * side / 8 + byte]);
    }
  DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  Run("(set-cursor 300)");
  EXPECT_EQ(CurrentCursor(), cursor);
  for (const char* n : {"301", "302"}) {
    Run(std::string("(set-cursor ") + n + ")");
    EXPECT_EQ(CurrentCursor(), LoadCursorA(nullptr, IDC_ARROW));
  }
  EXPECT_EQ(Log(), "()");
}

// The pointer moves one step at most: shown twice and hidden once, it is hidden.
TEST_F(CursorTest, ShowShowHideHides) {
  Run("(show-cursor)");
  Run("(show-cursor)");
  Run("(hide-cursor)");
  EXPECT_EQ(Run("(get-cursor-visible?)"), "()");
  EXPECT_FALSE(CursorShowing());
  Run("(set-cursor-visible? t)");
  EXPECT_EQ(Run("(get-cursor-visible?)"), "t");
  EXPECT_TRUE(CursorShowing());
}

// Resources of every length up to a little more than a cursor, with random bytes: the cursor is
// made or the arrow shown, and nothing reads past the handle (every handle ends at a no-access
// page in this test's environment).
TEST_F(CursorTest, RandomResourcesNeverReadPastTheirHandle) {
  TestResources resources;
  Mutator mutator(27);
  for (int16_t id = 2000; id < 2200; id++) {
    std::string bytes(mutator.Below(80), '\0');
    for (char& c : bytes) c = static_cast<char>(mutator.Next());
    resources.Add(kCursorType, id, bytes);
    Run("(set-cursor " + std::to_string(id) + ")");
    bool made = CurrentCursor() != LoadCursorA(nullptr, IDC_ARROW);
    EXPECT_EQ(made, bytes.size() >= kCursorResourceBytes) << bytes.size();
  }
  Run("(show-arrow)");
}

}  // namespace
