// The one bounds-checked cursor under every binary reader (pictures, style and edit resources, sound
// files and resources, image descriptions, fork headers): reads in big-endian order (the stored
// formats' own) or little-endian order, either at the position, which they move on, or at an offset
// from it, which stays. Every read is checked against the bytes present; one that would leave them
// throws ByteDataEnd, which each reader turns into its own error.
#pragma once

#include <cstdint>

#include "kernel/byte_order.h"

// Thrown by ByteCursor when damaged data would take a read past its end, or by a reader on the
// cursor for a field whose value no undamaged data can have (a negative length, a size too small).
struct ByteDataEnd {};

class ByteCursor {
 public:
  ByteCursor(const uint8_t* data, int64_t size, int64_t position = 0) : data_(data), size_(size), position_(position) {}

  [[noreturn]] static void Damaged() { throw ByteDataEnd{}; }

  int64_t Position() const { return position_; }
  int64_t Size() const { return size_; }
  int64_t Remaining() const { return size_ - position_; }
  // Whether `bytes` (which may come from the data, so may be negative or huge) are present from the
  // position on.
  bool Has(int64_t bytes) const { return bytes >= 0 && bytes <= Remaining(); }
  // Whether `bytes` lie at `offset` from the position.
  bool Holds(int64_t offset, int64_t bytes) const {
    return offset >= 0 && bytes >= 0 && offset <= Remaining() && bytes <= Remaining() - offset;
  }
  void Need(int64_t bytes) const {
    if (!Has(bytes)) Damaged();
  }
  void Skip(int64_t bytes) {
    Need(bytes);
    position_ += bytes;
  }
  // Rounds the position up to an even offset from the data's start.
  void AlignEven() { Skip(position_ & 1); }

  // The next `bytes` bytes, consumed.
  const uint8_t* Take(int64_t bytes) {
    const uint8_t* p = At(0, bytes);
    position_ += bytes;
    return p;
  }
  // The `bytes` bytes at `offset` from the position, which stays.
  const uint8_t* At(int64_t offset, int64_t bytes) const {
    if (!Holds(offset, bytes)) Damaged();
    return data_ + position_ + offset;
  }

  uint8_t U8() { return *Take(1); }
  int8_t S8() { return static_cast<int8_t>(U8()); }
  uint16_t U16() { return ReadBig16(Take(2)); }
  int16_t S16() { return static_cast<int16_t>(U16()); }
  uint32_t U32() { return ReadBig32(Take(4)); }
  int32_t S32() { return static_cast<int32_t>(U32()); }
  uint16_t Little16() { return ReadLittle16(Take(2)); }
  uint32_t Little32() { return ReadLittle32(Take(4)); }

  uint8_t U8At(int64_t offset) const { return *At(offset, 1); }
  uint16_t U16At(int64_t offset) const { return ReadBig16(At(offset, 2)); }
  int16_t S16At(int64_t offset) const { return static_cast<int16_t>(U16At(offset)); }
  uint32_t U32At(int64_t offset) const { return ReadBig32(At(offset, 4)); }
  int32_t S32At(int64_t offset) const { return static_cast<int32_t>(U32At(offset)); }
  uint16_t Little16At(int64_t offset) const { return ReadLittle16(At(offset, 2)); }
  uint32_t Little32At(int64_t offset) const { return ReadLittle32(At(offset, 4)); }
  // Whether the four bytes at `offset` spell a four-character code written as text.
  bool IsCodeAt(int64_t offset, const char (&code)[5]) const {
    const uint8_t* p = At(offset, 4);
    return p[0] == static_cast<uint8_t>(code[0]) && p[1] == static_cast<uint8_t>(code[1]) &&
           p[2] == static_cast<uint8_t>(code[2]) && p[3] == static_cast<uint8_t>(code[3]);
  }

 private:
  const uint8_t* data_;
  int64_t size_;
  int64_t position_;
};
