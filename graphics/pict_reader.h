// A cursor over picture data: big-endian reads and skips, each checked against the data's end, so
// that damaged data ends the walk with code 1 instead of reading past it.
#pragma once

#include <cstdint>

#include "graphics/pict.h"
#include "kernel/byte_order.h"

constexpr int32_t kPictFrameOffset = 2;  // the frame follows the size word, which is not read
constexpr int32_t kPictRectSize = 8;
constexpr int16_t kShapeHeaderSize = 10;  // a region or polygon: size word and bounding rect

class PictReader {
 public:
  PictReader(uint8_t* data, int32_t length, int32_t position) : data_(data), length_(length), position_(position) {}

  int32_t Position() const { return position_; }
  int32_t Remaining() const { return length_ - position_; }
  uint8_t* At(int32_t position) const { return data_ + position; }

  // Raises code 1 unless `bytes` (which may come from the data, so may be negative) are present.
  void Need(int64_t bytes) const {
    if (bytes < 0 || bytes > Remaining()) throw KEr_Picture{kPictDataEnd, 0};
  }
  void Skip(int64_t bytes) {
    Need(bytes);
    position_ += static_cast<int32_t>(bytes);
  }
  // The next `bytes` bytes, consumed.
  const uint8_t* Take(int64_t bytes) {
    Need(bytes);
    const uint8_t* p = data_ + position_;
    position_ += static_cast<int32_t>(bytes);
    return p;
  }
  // Rounds the position up to an even offset from the data's start.
  void AlignEven() { Skip(position_ & 1); }

  uint8_t U8() { return *Take(1); }
  int8_t S8() { return static_cast<int8_t>(U8()); }
  uint16_t U16() {
    return ReadBig16(Take(2));
  }
  int16_t S16() { return static_cast<int16_t>(U16()); }
  int32_t S32() {
    return static_cast<int32_t>(ReadBig32(Take(4)));
  }
  RGBColor Color() {
    uint16_t red = U16(), green = U16();
    return RGBColor{red, green, U16()};
  }
  // A length word: a negative one is damage.
  int32_t Length() {
    int16_t length = S16();
    if (length < 0) throw KEr_Picture{kPictDataEnd, 0};
    return length;
  }
  // The size word of a region or polygon, which counts itself and the bounding rect after it.
  int16_t ShapeSize() {
    int16_t size = S16();
    if (size < kShapeHeaderSize) throw KEr_Picture{kPictDataEnd, 0};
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
  int32_t length_;
  int32_t position_;
};
