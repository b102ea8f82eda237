// A cursor over the bytes of a style or edit resource: big-endian reads at the position or at a
// stated offset, each checked against the bytes present, so that a damaged resource ends the walk
// with StyleResourceDamage instead of a read past its end.
#pragma once

#include <cstdint>

#include "kernel/byte_order.h"

struct StyleResourceDamage {};

class StyleResourceCursor {
 public:
  StyleResourceCursor(const uint8_t* data, int32_t length) : data_(data), length_(length) {}

  int64_t Position() const { return position_; }
  int64_t Remaining() const { return length_ - position_; }
  // Whether `bytes` (which may come from the data, so may be negative or huge) are present from
  // the position on.
  bool Has(int64_t bytes) const { return bytes >= 0 && bytes <= Remaining(); }
  void Need(int64_t bytes) const {
    if (!Has(bytes)) throw StyleResourceDamage{};
  }
  void Skip(int64_t bytes) {
    Need(bytes);
    position_ += bytes;
  }

  uint8_t U8() { return *Take(1); }
  uint16_t U16() { return ReadBig16(Take(2)); }
  int16_t S16() { return static_cast<int16_t>(U16()); }
  uint32_t U32() { return ReadBig32(Take(4)); }
  int32_t S32() { return static_cast<int32_t>(U32()); }

  // Reads at `offset` bytes from the position, which stays.
  const uint8_t* At(int64_t offset, int64_t bytes) const {
    if (offset < 0 || bytes < 0 || !Has(offset) || bytes > Remaining() - offset) throw StyleResourceDamage{};
    return data_ + position_ + offset;
  }
  uint8_t U8At(int64_t offset) const { return *At(offset, 1); }
  uint16_t U16At(int64_t offset) const { return ReadBig16(At(offset, 2)); }
  int16_t S16At(int64_t offset) const { return static_cast<int16_t>(U16At(offset)); }
  uint32_t U32At(int64_t offset) const { return ReadBig32(At(offset, 4)); }

 private:
  const uint8_t* Take(int64_t bytes) {
    const uint8_t* p = At(0, bytes);
    position_ += bytes;
    return p;
  }

  const uint8_t* data_;
  int64_t length_;
  int64_t position_ = 0;
};
