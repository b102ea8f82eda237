// Transparent drawing of DIB rows (a mask pass, then the image ANDed over what lies below) and
// packed DIBs drawn into a rect of the current DC.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "graphics/rect.h"

// No pixel equals this key: nothing is transparent.
constexpr int64_t kNoTransparentKey = -1;

// DIB rows as they lie in memory: `stride` bytes a row, top-down unless bottomUp.
struct DibRows {
  const uint8_t* rows;
  int32_t width;
  int32_t height;
  int32_t stride;
  int32_t bitCount;  // 1, 4, 8, 16, 24 or 32
  bool bottomUp;
};

// Draws, with SRCPAINT, a 1-bit mask that is white wherever a pixel differs from the key (an
// index, or a COLORREF for 16 bits and more; 1-bit rows are their own mask) onto the
// destination rect, so that the image drawn after it with SRCAND lets the destination show
// through its key pixels. Skipped when the mask's memory cannot be had.
void DrawTransparentMask(const DibRows& image, int64_t key, const Rect& destination);

// The first entry of a DIB colour table equal to the colour; kNoTransparentKey when none is.
int64_t FindColorEntry(const RGBQUAD* table, uint32_t count, COLORREF colour);

// Draws a packed DIB (a 40-byte header, its colour table, its rows) stretched into the rect; in
// the transparent picture mode the pixels of the DC's background colour let the destination show.
// The size bounds every read: a DIB that does not fit in it draws nothing.
void DrawPackedDib(const uint8_t* dib, size_t size, const Rect& rect, int16_t pictureMode = -1);
