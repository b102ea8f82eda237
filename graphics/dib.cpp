// Packed DIBs: colour tables, headers and rows, and StretchDIBits with a retry.
#include "graphics/dib.h"

#include <cstring>

namespace {
// Measures, reads and fills packed DIBs, in which a header, a colour table and the pixel rows
// follow one another. DibNumColors gives the table's length, and DibPaletteSize and FindDibBits
// build on it to reach the rows. Those three take the header at its word, while
// ReadPackedDibLayout compares it with the size of the block. StretchDIBitsRetry stands apart and
// draws.
constexpr uint32_t kBitCountOffset = 10;    // the bit count's word in a header of another size
constexpr SIZE_T kCompactBytes = 2000000;   // asked of global memory before the second try
}  // namespace

uint32_t DibNumColors(const void* header) {
  const uint8_t* bytes = static_cast<const uint8_t*>(header);
  uint32_t size;
  memcpy(&size, bytes, sizeof size);
  uint16_t bitCount;
  if (size == kDibHeaderSize) {
    const BITMAPINFOHEADER* info = static_cast<const BITMAPINFOHEADER*>(header);
    // An explicit count wins at every depth, so even a 24-bit DIB can have a table that moves its
    // rows further back.
    if (info->biClrUsed) return info->biClrUsed;
    bitCount = info->biBitCount;
  } else {
    // In a BITMAPCOREHEADER the size takes 4 bytes and width, height and planes 2 each, which puts
    // the bit count at 10.
    memcpy(&bitCount, bytes + kBitCountOffset, sizeof bitCount);
  }
  switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

uint32_t DibPaletteSize(const void* header) {
  uint32_t size;
  memcpy(&size, header, sizeof size);
  // A table of 256 colours takes 1024 bytes as RGBQUAD and 768 as RGBTRIPLE.
  return DibNumColors(header) * (size == kDibHeaderSize ? sizeof(RGBQUAD) : sizeof(RGBTRIPLE));
}

uint8_t* FindDibBits(void* header) {
  uint32_t size;
  memcpy(&size, header, sizeof size);
  return static_cast<uint8_t*>(header) + size + DibPaletteSize(header);
}

bool ReadPackedDibLayout(const void* dib, size_t size, PackedDibLayout* layout) {
  if (!dib || size < kDibHeaderSize) return false;
  BITMAPINFOHEADER header;
  memcpy(&header, dib, sizeof header);
  const int32_t bits = header.biBitCount;
  // A height of INT32_MIN is turned away because negating it below would overflow.
  if (header.biSize != kDibHeaderSize || header.biPlanes != 1 || header.biWidth <= 0 || header.biHeight == 0 ||
      header.biHeight == INT32_MIN || header.biCompression != BI_RGB)
    return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  const int64_t colours = DibNumColors(&header);
  // An 8-bit DIB may claim at most 256 colours; above 8 bits the count enters only the size test.
  if (bits <= 8 && colours > (int64_t{1} << bits)) return false;
  // Filled as a local and copied out after the last test, so a failed call leaves the caller's
  // layout as it was.
  PackedDibLayout l;
  l.width = header.biWidth;
  l.height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  l.bitCount = bits;
  l.bottomUp = header.biHeight > 0;
  l.colours = static_cast<uint32_t>(colours);
  l.stride = DibRowBytes(l.width, bits);
  l.bitsOffset = kDibHeaderSize + colours * static_cast<int64_t>(sizeof(RGBQUAD));
  l.rowsSize = l.stride * l.height;
  if (l.bitsOffset + l.rowsSize > static_cast<int64_t>(size)) return false;
  *layout = l;
  return true;
}

void FillBitmapInfoHeader(BITMAPINFOHEADER* header, int32_t width, int32_t height, int32_t bitCount,
                          int32_t xPixelsPerMeter, int32_t yPixelsPerMeter, uint32_t coloursUsed) {
  // biSizeImage stays 0, which BI_RGB allows; InitBitmapInfoHeader sets it afterwards.
  memset(header, 0, sizeof *header);
  header->biSize = kDibHeaderSize;
  header->biWidth = width;
  header->biHeight = height;
  header->biPlanes = 1;
  header->biBitCount = static_cast<WORD>(bitCount);
  header->biCompression = BI_RGB;
  header->biXPelsPerMeter = xPixelsPerMeter;
  header->biYPelsPerMeter = yPixelsPerMeter;
  header->biClrUsed = coloursUsed;
}

void InitBitmapInfoHeader(BITMAPINFOHEADER* header, int32_t width, int32_t height, int32_t bits) {
  // Rounds up to a depth that has a colour table, so 5 becomes 8; depths above 8 pass unchanged.
  if (bits <= 1)
    bits = 1;
  else if (bits <= 4)
    bits = 4;
  else if (bits <= 8)
    bits = 8;
  FillBitmapInfoHeader(header, width, height, bits, 0, 0, 0);
  // A negative height marks a top-down image, so its magnitude is used, widened before the
  // negation to avoid overflow.
  header->biSizeImage = static_cast<DWORD>(DibRowBytes(width, bits) * (height < 0 ? -int64_t{height} : height));
}

int32_t StretchDIBitsRetry(HDC dc, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                           int sourceHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  auto draw = [&] {
    int lines = StretchDIBits(dc, x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight, bits, info,
                              usage, rop);
    // A call that draws no lines counts as a failure too.
    return lines != 0 && lines != static_cast<int>(GDI_ERROR);
  };
  if (draw()) return 0;
  GlobalCompact(kCompactBytes);
  GlobalFree(GlobalAlloc(GMEM_MOVEABLE, kCompactBytes));
  if (draw()) return 0;
  // Read straight after the second draw, before another call can replace the code; kStretchFailed
  // stands for a failure that set none.
  DWORD error = GetLastError();
  return error ? static_cast<int32_t>(error) : kStretchFailed;
}
