// The icon a packaged program's frame and windows take, drawn by the system and compared with the
// application's Mac icon.
#include "tests/support/program_icon.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The Mac's sixteen colours, red, green and blue.
constexpr COLORREF kMacColours[16] = {
    RGB(255, 255, 255), RGB(252, 243, 5), RGB(255, 100, 2),  RGB(221, 8, 6),   RGB(242, 8, 132),  RGB(70, 0, 165),
    RGB(0, 0, 212),     RGB(2, 171, 234), RGB(31, 183, 20),  RGB(0, 100, 17),  RGB(86, 44, 5),    RGB(144, 113, 58),
    RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64), RGB(0, 0, 0)};

// The icon that the program's frame and windows take, drawn by the system over a background of
// one colour; the pixels top row first.
std::vector<COLORREF> DrawnIcon(const std::string& program, COLORREF background) {
  HMODULE module = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) return {};
  HICON icon = static_cast<HICON>(LoadImageA(module, "IDDF_KAVREL", IMAGE_ICON, 32, 32, 0));
  BITMAPINFO info = {};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 32, -32, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  HBRUSH brush = CreateSolidBrush(background);
  RECT all = {0, 0, 32, 32};
  FillRect(dc, &all, brush);
  bool drawn = icon && DrawIconEx(dc, 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL);
  GdiFlush();
  std::vector<COLORREF> pixels;
  for (int i = 0; drawn && i < 32 * 32; i++) {
    uint32_t p = static_cast<const uint32_t*>(bits)[i];
    pixels.push_back(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
  }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteObject(brush);
  DeleteDC(dc);
  if (icon) DestroyIcon(icon);
  FreeLibrary(module);
  return pixels;
}

}  // namespace

// The icon shows the Mac icon's colours where its mask is set, and the background elsewhere.
void ExpectProgramIcon(const std::string& program, const std::string& colourIcon, const std::string& iconList) {
  for (COLORREF background : {RGB(0, 128, 255), RGB(255, 0, 128)}) {
    std::vector<COLORREF> pixels = DrawnIcon(program, background);
    ASSERT_EQ(pixels.size(), 32u * 32u) << program;
    int mismatches = 0;
    for (int y = 0; y < 32; y++)
      for (int x = 0; x < 32; x++) {
        uint8_t byte = static_cast<uint8_t>(colourIcon[y * 16 + x / 2]);
        bool opaque = (static_cast<uint8_t>(iconList[128 + y * 4 + x / 8]) >> (7 - x % 8)) & 1;
        COLORREF expected = opaque ? kMacColours[x % 2 ? byte & 0x0F : byte >> 4] : background;
        mismatches += pixels[y * 32 + x] != expected;
      }
    EXPECT_EQ(mismatches, 0) << program;
  }
}
