// A cursor over picture data: the byte cursor with the picture's own fields (colours, length words,
// shape sizes, rects). Damaged data ends the walk with ByteDataEnd, which PlayPicture reports as
// code 1.
#pragma once

#include <cstdint>

#include "graphics/pict.h"
#include "kernel/byte_cursor.h"

constexpr int32_t kPictFrameOffset = 2;  // the frame follows the size word, which is not read
constexpr int32_t kPictRectSize = 8;
constexpr int16_t kShapeHeaderSize = 10;  // a region or polygon: size word and bounding rect

class PictReader : public ByteCursor {
 public:
  PictReader(uint8_t* data, int32_t length, int32_t position) : ByteCursor(data, length, position), data_(data) {}

  // The picture's bytes at `position` from its start, for a field the walk rewrites in place.
  uint8_t* WritableAt(int64_t position) const { return data_ + position; }

  RGBColor Color() {
    uint16_t red = U16(), green = U16();
    return RGBColor{red, green, U16()};
  }
  // A length word: a negative one is damage.
  int32_t Length() {
    int16_t length = S16();
    if (length < 0) Damaged();
    return length;
  }
  // The size word of a region or polygon, which counts itself and the bounding rect after it.
  int16_t ShapeSize() {
    int16_t size = S16();
    if (size < kShapeHeaderSize) Damaged();
    return size;
  }
  // Skips a region by its size word.
  void SkipRegion() { Skip(ShapeSize() - int32_t{sizeof(int16_t)}); }
  // A rectangle as stored (top, left, bottom, right), unmapped.
  RECT Rect() {
    int32_t top = S16(), left = S16(), bottom = S16();
    return RECT{left, top, S16(), bottom};
  }

 private:
  uint8_t* data_;
};
