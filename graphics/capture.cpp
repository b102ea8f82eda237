// Bitmaps into packed DIBs, with the system palette for colour tables.
#include "graphics/capture.h"

#include <cstring>
#include <new>

#include "graphics/dc_state.h"
#include "graphics/dib.h"

namespace {
constexpr int kDefaultPaletteEntries = 256;
constexpr WORD kPaletteVersion = 0x300;
constexpr int64_t kMaxPackedBytes = INT32_MAX;  // global blocks are sized in 32 bits on the shipped build

// Moves a bottom-up image of width × height pixels into the rotated block: source column x,
// top-down row y goes to column y, top-down row width - 1 - x.
void RotateRows(const uint8_t* from, int32_t width, int32_t height, int32_t cell, uint8_t* to) {
  int64_t fromRowBytes = DibRowBytes(width, cell * 8), toRowBytes = DibRowBytes(height, cell * 8);
  for (int32_t y = 0; y < height; y++)
    for (int32_t x = 0; x < width; x++) {
      const uint8_t* source = from + (height - 1 - y) * fromRowBytes + x * cell;
      int32_t toRow = width - 1 - x;  // top-down row of the result, whose height is width
      memcpy(to + (width - 1 - toRow) * toRowBytes + y * cell, source, cell);
    }
}
}  // namespace

HPALETTE GetSystemPalette() {
  int entries;
  {
    ScreenDC screen;
    entries = GetDeviceCaps(screen.Get(), SIZEPALETTE);
    if (entries == 0) entries = GetDeviceCaps(screen.Get(), NUMCOLORS);
    if (!(GetDeviceCaps(screen.Get(), RASTERCAPS) & RC_PALETTE) || entries <= 0) entries = kDefaultPaletteEntries;
  }
  size_t size = sizeof(LOGPALETTE) + static_cast<size_t>(entries) * sizeof(PALETTEENTRY);
  LOGPALETTE* logical = static_cast<LOGPALETTE*>(::operator new(size, std::nothrow));
  if (!logical) return nullptr;
  logical->palVersion = kPaletteVersion;
  logical->palNumEntries = static_cast<WORD>(entries);
  for (int i = 0; i < entries; i++)
    logical->palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(i), static_cast<BYTE>(i >> 8), 0, PC_EXPLICIT};
  HPALETTE palette = CreatePalette(logical);
  ::operator delete(logical);
  return palette;
}

HBITMAP CopyDCRectToBitmap(HDC dc, const Rect& r) {
  if (EmptyRect(r)) return nullptr;
  Rect area = SectRect(r, MakeRect(0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)));
  if (EmptyRect(area)) return nullptr;
  ScreenDC screen;
  HBITMAP bitmap = CreateCompatibleBitmap(screen.Get(), area.right - area.left, area.bottom - area.top);
  HDC memory = CreateCompatibleDC(screen.Get());
  if (bitmap && memory) {
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, area.right - area.left, area.bottom - area.top, dc, area.left, area.top, SRCCOPY);
    SelectObject(memory, previous);
  }
  if (memory) DeleteDC(memory);
  return bitmap;
}

HGLOBAL BitmapToPackedDib(HBITMAP bitmap, bool rotate) {
  BITMAP image;
  if (!GetObject(bitmap, sizeof image, &image)) return nullptr;
  int32_t bits = image.bmPlanes * image.bmBitsPixel;
  if (rotate && bits < 8) return nullptr;
  ScreenDC screen(bits <= 8 ? GetSystemPalette() : nullptr, true);
  BITMAPINFOHEADER read, result;
  InitBitmapInfoHeader(&read, image.bmWidth, image.bmHeight, bits);
  InitBitmapInfoHeader(&result, rotate ? image.bmHeight : image.bmWidth, rotate ? image.bmWidth : image.bmHeight, bits);
  uint32_t tableBytes = DibPaletteSize(&read);
  int64_t readSize = kDibHeaderSize + tableBytes + int64_t{read.biSizeImage};
  int64_t resultSize = kDibHeaderSize + tableBytes + int64_t{result.biSizeImage};
  if (readSize > kMaxPackedBytes || resultSize > kMaxPackedBytes) return nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(resultSize));
  if (!block) return nullptr;
  uint8_t* target = static_cast<uint8_t*>(GlobalLock(block));
  uint8_t* source = rotate ? static_cast<uint8_t*>(::operator new(static_cast<size_t>(readSize), std::nothrow)) : target;
  bool done = source != nullptr;
  if (done) {
    memcpy(source, &read, sizeof read);
    done = GetDIBits(screen.Get(), bitmap, 0, static_cast<UINT>(image.bmHeight), source + kDibHeaderSize + tableBytes,
                     reinterpret_cast<BITMAPINFO*>(source), DIB_RGB_COLORS) != 0;
  }
  if (done && rotate) {
    memcpy(target + kDibHeaderSize, source + kDibHeaderSize, tableBytes);
    memcpy(target, &result, sizeof result);
    RotateRows(source + kDibHeaderSize + tableBytes, image.bmWidth, image.bmHeight, bits / 8,
               target + kDibHeaderSize + tableBytes);
  }
  if (rotate) ::operator delete(source);
  GlobalUnlock(block);
  if (done) return block;
  GlobalFree(block);
  return nullptr;
}
