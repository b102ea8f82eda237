// Part bitmaps: the drawn part of an 8-bit image trimmed of its background and stored inverted
// after a header of its rect, and placed back into an image moved, scaled and mirrored.
#pragma once

#include <cstdint>

#include "graphics/rect.h"
#include "morva/pixel_bytes.h"

constexpr int32_t kPartHeaderSize = 8;  // top, left, bottom, right: 16-bit big-endian signed

// A part's rect in the coordinates of the image it was captured from.
struct PartBounds {
  int32_t top = 0;
  int32_t left = 0;
  int32_t bottom = 0;
  int32_t right = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
};

// What counts as background when a part is trimmed: pixels of at most 4 on a dark background;
// else, with a mask image, pixels whose ink weighted by the mask pixel at the same place (none
// outside the mask image) is at most 4; else pixels of at least 252.
struct BackgroundRule {
  bool darkBackground = false;
  const PixelBytes* mask = nullptr;
};

// The part of the width x height area at the image's top left (each bounded by the image) left
// when blank rows and columns are trimmed from each side, at least one pixel where the area has
// one. Side 1 trims within the left half only, side 2 within the right half.
PartBounds FindPartBounds(const PixelBytes& image, int32_t width, int32_t height, int32_t side,
                          const BackgroundRule& rule);
// The bytes of a part bitmap of the bounds: header and pixels.
int64_t PartByteSize(const PartBounds& bounds);
// Writes the header and each pixel of the bounds as 255 - pixel; out holds PartByteSize bytes.
void StorePart(const PixelBytes& image, const PartBounds& bounds, uint8_t* out);
// The header of a part bitmap of size bytes; false when the bytes are too short for the header or
// for its pixels, or its width or height is negative.
bool ReadPartHeader(const uint8_t* part, int32_t size, PartBounds* bounds);
// Fills every byte of the target's rows with fill, then shows the part's pixels (those following
// its header) through the frame: byte for byte when the frame has the target's size, else the
// frame scaled to the whole target by nearest neighbour; clipped to the target either way. With
// mirror every target row that shows part pixels is reversed whole, its filler bytes included.
void PlacePart(const PixelBytes& target, const uint8_t* pixels, const PartBounds& bounds, const Rect& frame,
               bool mirror, uint8_t fill);
