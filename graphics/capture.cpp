// Bitmaps into packed DIBs, with the system palette for colour tables; captures of offscreens and
// of the current DC.
#include "graphics/capture.h"

#include <cstring>
#include <new>

#include "graphics/dc_state.h"
#include "graphics/dib.h"
#include "graphics/grafport.h"
#include "graphics/offscreen.h"
#include "graphics/pict_writer.h"

namespace {
constexpr int kDefaultPaletteEntries = 256;
constexpr WORD kPaletteVersion = 0x300;
constexpr int64_t kMaxPackedBytes = INT32_MAX;  // global blocks are sized in 32 bits on the shipped build
constexpr uint32_t kIndexedTableBytes = 256 * sizeof(RGBQUAD);

// Moves a bottom-up image of width × height pixels into the rotated block: source column x,
// top-down row y goes to column y, top-down row width - 1 - x.
void RotateRows(const uint8_t* from, int32_t width, int32_t height, int32_t cell, uint8_t* to) {
  // Both row sizes come from DibRowBytes, because the result's rows hold height pixels instead of
  // width.
  int64_t fromRowBytes = DibRowBytes(width, cell * 8), toRowBytes = DibRowBytes(height, cell * 8);
  for (int32_t y = 0; y < height; y++)
    for (int32_t x = 0; x < width; x++) {
      // Stored rows run from the bottom up, so top-down row y is found at height - 1 - y.
      const uint8_t* source = from + (height - 1 - y) * fromRowBytes + x * cell;
      // With width 3 and height 2, source pixel (2, 0) gets toRow 0 and column 0, the result's top
      // left; pixel (0, 0) gets toRow 2, its bottom row.
      int32_t toRow = width - 1 - x;  // top-down row of the result, whose height is width
      memcpy(to + (width - 1 - toRow) * toRowBytes + y * cell, source, cell);
    }
}
}  // namespace

// Builds a palette whose entries refer to the system palette by index and hold no colours of their
// own. Without a palette device, or with no usable count, it has 256 entries. Null when memory
// runs out.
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

// Copies the part of r that lies within the device's resolution, so the bitmap can be smaller than
// r. Null when nothing is left; otherwise the caller deletes the bitmap.
HBITMAP CopyDCRectToBitmap(HDC dc, const Rect& r) {
  if (EmptyRect(r)) return nullptr;
  Rect area = SectRect(r, MakeRect(0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)));
  if (EmptyRect(area)) return nullptr;
  ScreenDC screen;
  // Made to match the screen, because a memory DC with its initial bitmap would yield a monochrome
  // one.
  HBITMAP bitmap = CreateCompatibleBitmap(screen.Get(), area.right - area.left, area.bottom - area.top);
  HDC memory = CreateCompatibleDC(screen.Get());
  if (bitmap && memory) {
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, area.right - area.left, area.bottom - area.top, dc, area.left, area.top, SRCCOPY);
    // The bitmap must leave the DC here: GetDIBits requires one that is not selected into any DC.
    SelectObject(memory, previous);
  }
  if (memory) DeleteDC(memory);
  return bitmap;
}

// Answers a movable block of header, colour table and rows that the caller frees, or null on
// failure. GDI always writes the image unrotated; a quarter turn is a second pass from a scratch
// buffer.
HGLOBAL BitmapToPackedDib(HBITMAP bitmap, bool rotate) {
  BITMAP image;
  if (!GetObject(bitmap, sizeof image, &image)) return nullptr;
  int32_t bits = image.bmPlanes * image.bmBitsPixel;
  // Below 8 bits several pixels share a byte, and RotateRows moves whole bytes.
  if (rotate && bits < 8) return nullptr;
  // For indexed images GetDIBits takes the colour table from the palette selected into this DC.
  ScreenDC screen(bits <= 8 ? GetSystemPalette() : nullptr, true);
  BITMAPINFOHEADER read, result;
  InitBitmapInfoHeader(&read, image.bmWidth, image.bmHeight, bits);
  InitBitmapInfoHeader(&result, rotate ? image.bmHeight : image.bmWidth, rotate ? image.bmWidth : image.bmHeight, bits);
  uint32_t tableBytes = DibPaletteSize(&read);
  int64_t readSize = kDibHeaderSize + tableBytes + int64_t{read.biSizeImage};
  // Rotation swaps the sides and thus the row padding, so the two images can differ in size and
  // both are checked.
  int64_t resultSize = kDibHeaderSize + tableBytes + int64_t{result.biSizeImage};
  if (readSize > kMaxPackedBytes || resultSize > kMaxPackedBytes) return nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(resultSize));
  if (!block) return nullptr;
  uint8_t* target = static_cast<uint8_t*>(GlobalLock(block));
  // Unrotated, source is the block itself and GetDIBits fills it in place.
  uint8_t* source = rotate ? static_cast<uint8_t*>(::operator new(static_cast<size_t>(readSize), std::nothrow)) : target;
  bool done = source != nullptr;
  if (done) {
    // GetDIBits reads the wanted size and depth from this header, so it has to be there before the
    // call.
    memcpy(source, &read, sizeof read);
    done = GetDIBits(screen.Get(), bitmap, 0, static_cast<UINT>(image.bmHeight), source + kDibHeaderSize + tableBytes,
                     reinterpret_cast<BITMAPINFO*>(source), DIB_RGB_COLORS) != 0;
  }
  if (done && rotate) {
    // Turning the image leaves pixel values alone, so the colour table carries over as it is; only
    // the header changes.
    memcpy(target + kDibHeaderSize, source + kDibHeaderSize, tableBytes);
    memcpy(target, &result, sizeof result);
    RotateRows(source + kDibHeaderSize + tableBytes, image.bmWidth, image.bmHeight, bits / 8,
               target + kDibHeaderSize + tableBytes);
  }
  // Only the scratch buffer is deleted; without rotation source points into the block being
  // returned.
  if (rotate) ::operator delete(source);
  GlobalUnlock(block);
  if (done) return block;
  GlobalFree(block);
  return nullptr;
}

HGLOBAL CaptureDCRectToDib(HDC dc, const Rect& r, bool rotate) {
  HBITMAP bitmap = CopyDCRectToBitmap(dc, r);
  if (!bitmap) return nullptr;
  HGLOBAL dib = BitmapToPackedDib(bitmap, rotate);
  DeleteObject(bitmap);
  return dib;
}

// Unrotated, rows are copied whole from the area's left; rotated, the area turns a quarter turn
// counter-clockwise: its top-right pixel becomes the result's top-left one.
Handle CaptureOffscreenRect(const OffscreenPort* offscreen, const Rect& r, bool rotate) {
  const BITMAPINFOHEADER& source = offscreen->bitmapInfo->bmiHeader;
  // Clipping keeps the direct reads of the pixel memory below inside the offscreen.
  const Rect area = SectRect(r, MakeRect(0, 0, GetOffscreenWidth(offscreen), GetOffscreenHeight(offscreen)));
  if (EmptyRect(area)) return 0;
  const int32_t width = area.right - area.left, height = area.bottom - area.top;
  const int32_t resultWidth = rotate ? height : width, resultHeight = rotate ? width : height;
  const int32_t cell = source.biBitCount / 8;
  const int64_t rowBytes = DibRowBytes(resultWidth, source.biBitCount);
  const uint32_t tableBytes = source.biBitCount == 8 ? kIndexedTableBytes : 0;
  const int64_t size = kDibHeaderSize + tableBytes + rowBytes * resultHeight;
  if (size > kMaxPackedBytes) return 0;
  Handle dib = NewHandle(static_cast<int32_t>(size));
  HandleLock lock(dib);
  uint8_t* out = static_cast<uint8_t*>(lock.Address());
  // Clears the padding at the row ends too, which the pixel copies never write.
  memset(out, 0, static_cast<size_t>(size));
  // The colour table directly follows the header, so one copy takes both; the size fields are then
  // set for the captured area.
  memcpy(out, offscreen->bitmapInfo, kDibHeaderSize + tableBytes);
  BITMAPINFOHEADER* header = reinterpret_cast<BITMAPINFOHEADER*>(out);
  header->biWidth = resultWidth;
  header->biHeight = resultHeight;
  header->biSizeImage = static_cast<DWORD>(rowBytes * resultHeight);
  if (tableBytes) header->biClrUsed = 256;
  // GDI batches drawing calls, so pending ones must reach the bitmap before its memory is read
  // directly.
  GdiFlush();
  const uint8_t* bits = static_cast<const uint8_t*>(offscreen->bits);
  const int64_t sourceRowBytes = GetOffscreenRowBytes(offscreen);
  // Takes coordinates relative to the area, with y counted down from the top.
  auto pixel = [&](int32_t x, int32_t y) { return bits + (area.top + y) * sourceRowBytes + (area.left + x) * cell; };
  uint8_t* rows = out + kDibHeaderSize + tableBytes;
  for (int32_t y = 0; y < resultHeight; y++) {
    // The result is stored bottom-up, so its top row y = 0 goes last.
    uint8_t* row = rows + (resultHeight - 1 - y) * rowBytes;
    if (!rotate) {
      memcpy(row, pixel(0, y), static_cast<size_t>(width) * cell);
      continue;
    }
    // Result row y is source column width - 1 - y, read downwards. For an area 3 wide and 2 high,
    // row 0 takes pixels (2, 0) and (2, 1).
    for (int32_t x = 0; x < resultWidth; x++) memcpy(row + x * cell, pixel(width - 1 - y, x), static_cast<size_t>(cell));
  }
  return dib;
}

// Offscreens of 8 bits or more are read straight from memory; shallower ones and the current DC go
// through GDI. Any format but kCapturePict yields the DIB, and 0 means nothing was captured.
Handle CaptureImage(const OffscreenPort* offscreen, const Rect& r, int16_t format, bool rotate) {
  Handle dib;
  if (offscreen && offscreen->bitmapInfo && offscreen->bitmapInfo->bmiHeader.biBitCount >= 8) {
    dib = CaptureOffscreenRect(offscreen, r, rotate);
  } else {
    HGLOBAL block = CaptureDCRectToDib(offscreen ? offscreen->hdc : CurrentDC(), r, rotate);
    if (!block) return 0;
    dib = AdoptGlobal(block);
    if (!dib) {
      // When no handle could be made the block still belongs to this function, so it is freed
      // here.
      GlobalFree(block);
      return 0;
    }
  }
  if (format != kCapturePict || !dib) return dib;
  // The DIB is only an intermediate for the picture; owned holds it until DibToPict has returned.
  OwnedHandle owned(dib);
  return DibToPict(dib);
}
