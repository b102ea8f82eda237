// Packed DIBs: the conventions of the device-independent bitmaps held in one block (a header,
// its colour table, then the pixel rows), and the StretchDIBits that retries after compacting.
#pragma once

#include <windows.h>

#include <cstdint>

constexpr uint32_t kDibHeaderSize = 40;  // BITMAPINFOHEADER

// Bytes of one row: a multiple of 4.
inline int64_t DibRowBytes(int64_t width, int32_t bitCount) { return ((width * bitCount + 31) / 32) * 4; }

// Entries of the colour table: colours used when set in a 40-byte header, else by bit count
// (1: 2, 4: 16, 8: 256, others 0). For a header of another size the bit count is the word at 10.
uint32_t DibNumColors(const void* header);
// The colour table's bytes: 4 per entry after a 40-byte header, 3 after any other.
uint32_t DibPaletteSize(const void* header);
// The first pixel row: after the header and its colour table.
uint8_t* FindDibBits(void* header);

// Where the parts of a packed DIB lie, once they are known to lie within its block.
struct PackedDibLayout {
  int32_t width;
  int32_t height;  // rows, whatever their order
  int32_t bitCount;
  bool bottomUp;
  uint32_t colours;    // entries of the colour table
  int64_t stride;      // bytes of one row
  int64_t bitsOffset;  // the first row, from the header's start
  int64_t rowsSize;    // stride × height
};
// True for a packed DIB that can be read as it stands: a 40-byte header of BI_RGB rows, a width
// above 0, a height other than 0, 1, 4, 8, 16, 24 or 32 bits, no more colours than 2^bits up to 8
// bits, and its colour table and every row within the size. The layout is filled then.
bool ReadPackedDibLayout(const void* dib, size_t size, PackedDibLayout* layout);
void FillBitmapInfoHeader(BITMAPINFOHEADER* header, int32_t width, int32_t height, int32_t bitCount,
                          int32_t xPixelsPerMeter, int32_t yPixelsPerMeter, uint32_t coloursUsed);
// Bit counts of 8 or less become 1, 4 or 8; the image size is set.
void InitBitmapInfoHeader(BITMAPINFOHEADER* header, int32_t width, int32_t height, int32_t bits);

// StretchDIBits, tried once more after compacting global memory when it fails; 0 on success, else
// the system's error code, or kStretchFailed when it gives none.
constexpr int32_t kStretchFailed = -2001;
int32_t StretchDIBitsRetry(HDC dc, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                           int sourceHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
