// An 8-bit image as plain bytes, the form the portrait module's pixel work runs on.
#pragma once

#include <cstddef>
#include <cstdint>

// One byte a pixel, top row first, rows rowBytes apart (rowBytes at least the width).
struct PixelBytes {
  uint8_t* bits = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t rowBytes = 0;

  uint8_t* Row(int32_t y) const { return bits + static_cast<ptrdiff_t>(y) * rowBytes; }
  bool Contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};
