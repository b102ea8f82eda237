// Transparent drawing through a 1-bit mask, and packed DIBs drawn into a rect of the current DC.
#include "graphics/transparent_draw.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "graphics/composite.h"
#include "graphics/dc_state.h"
#include "graphics/dib.h"
#include "graphics/grafport.h"
#include "kernel/heap.h"

namespace {

constexpr int32_t kPixelsPerMeter = 2834;  // 72 dpi
constexpr uint8_t kNoWhiteIndex = 255;
// Larger rows are refused, so narrowing rowsSize to int32_t for the allocation loses nothing.
constexpr int64_t kMaxDibBytes = INT32_MAX;

// A 5-5-5 channel widened to 8 bits.
uint8_t Widen5(int c) { return static_cast<uint8_t>(c << 3 | c >> 2); }

// Gives a pixel in the form the key has: a table index for 4 and 8 bits, a COLORREF otherwise.
// 1-bit rows do not come here, since DrawTransparentMask copies them whole.
int64_t PixelKey(const uint8_t* row, int32_t x, int32_t bitCount) {
  switch (bitCount) {
    // The left pixel of a pair lies in the high half: x = 5 reads the low half of byte 2.
    case 4: return row[x / 2] >> (x % 2 ? 0 : 4) & 0x0F;
    case 8: return row[x];
    case 16: {
      const int p = row[2 * x] | row[2 * x + 1] << 8;
      return RGB(Widen5(p >> 10 & 31), Widen5(p >> 5 & 31), Widen5(p & 31));
    }
    default: {
      const uint8_t* pixel = row + static_cast<size_t>(x) * (bitCount / 8);
      // DIB pixels store blue, green, red, while RGB takes red first.
      return RGB(pixel[2], pixel[1], pixel[0]);
    }
  }
}

// BITMAPINFO declares a single colour entry; a 1-bit DIB uses two, so this gives room for both.
struct MaskInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colors[2];
};

}  // namespace

void DrawTransparentMask(const DibRows& image, int64_t key, const Rect& destination) {
  const int32_t maskStride = static_cast<int32_t>(DibRowBytes(image.width, 1));
  std::unique_ptr<uint8_t, PtrDisposer> mask(
      static_cast<uint8_t*>(NewPtr(static_cast<int32_t>(int64_t{maskStride} * image.height))));
  if (!mask) return;
  // Key pixels keep this 0, drawn black, and SRCPAINT with black leaves the destination as it is.
  memset(mask.get(), 0, static_cast<size_t>(maskStride) * image.height);
  for (int32_t y = 0; y < image.height; y++) {
    // The mask is top-down, hence the negative height in its header, so a bottom-up image is read
    // from its far end: with 10 rows, y = 0 takes stored row 9.
    const uint8_t* row = image.rows + static_cast<size_t>(image.bottomUp ? image.height - 1 - y : y) * image.stride;
    uint8_t* out = mask.get() + static_cast<size_t>(y) * maskStride;
    if (image.bitCount == 1) {
      memcpy(out, row, static_cast<size_t>(std::min(maskStride, image.stride)));
      continue;
    }
    // The leftmost pixel is the high bit: x = 10 sets 0x20 in byte 1.
    for (int32_t x = 0; x < image.width; x++)
      if (PixelKey(row, x, image.bitCount) != key) out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  }
  MaskInfo info{};
  FillBitmapInfoHeader(&info.header, image.width, -image.height, 1, kPixelsPerMeter, kPixelsPerMeter, 2);
  info.colors[1] = RGBQUAD{255, 255, 255, 0};
  StretchMode mode(CurrentDC(), COLORONCOLOR);
  StretchDIBitsRetry(CurrentDC(), destination.left, destination.top, destination.right - destination.left,
                     destination.bottom - destination.top, 0, 0, image.width, image.height, mask.get(),
                     reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCPAINT);
}

int64_t FindColorEntry(const RGBQUAD* table, uint32_t count, COLORREF colour) {
  for (uint32_t i = 0; i < count; i++)
    if (RGB(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue) == colour) return i;
  return kNoTransparentKey;
}

void DrawPackedDib(const uint8_t* dib, size_t size, const Rect& rect, int16_t pictureMode) {
  PackedDibLayout layout;
  if (!ReadPackedDibLayout(dib, size, &layout) || layout.rowsSize > kMaxDibBytes) return;
  const BITMAPINFO* info = reinterpret_cast<const BITMAPINFO*>(dib);
  const RGBQUAD* table = info->bmiColors;
  const uint8_t* bits = dib + layout.bitsOffset;
  HDC dc = CurrentDC();
  DWORD rop = SRCCOPY;
  // Declared outside the branch because bits may point into it until the last drawing call.
  std::unique_ptr<uint8_t, PtrDisposer> whitened;
  if (pictureMode == kModeTransparent) {
    const COLORREF background = GetBkColor(dc);
    // Up to 8 bits the key must be an index. With 4 or 8 bits and no matching entry, the mask is
    // white throughout and the picture covers the rect.
    const int64_t key = layout.bitCount <= 8 ? FindColorEntry(table, layout.colours, background) : background;
    DrawTransparentMask(DibRows{bits, layout.width, layout.height, static_cast<int32_t>(layout.stride),
                                layout.bitCount, layout.bottomUp},
                        key, rect);
    rop = SRCAND;
    // SRCAND leaves the destination intact only under white, so key pixels are turned white, in a
    // copy because the DIB belongs to the caller.
    if (layout.bitCount == 8 && key != kNoTransparentKey) {
      int64_t white = FindColorEntry(table, layout.colours, RGB(255, 255, 255));
      if (white == kNoTransparentKey) white = kNoWhiteIndex;
      whitened.reset(static_cast<uint8_t*>(NewPtrOrError(static_cast<int32_t>(layout.rowsSize))));
      for (int64_t i = 0; i < layout.rowsSize; i++)
        whitened.get()[i] = bits[i] == key ? static_cast<uint8_t>(white) : bits[i];
      bits = whitened.get();
    }
  }
  StretchMode mode(dc, COLORONCOLOR);
  StretchDIBitsRetry(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0, 0, layout.width,
                     layout.height, bits, info, DIB_RGB_COLORS, rop);
}
