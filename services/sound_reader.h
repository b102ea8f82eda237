// A cursor over sound data (RIFF WAVE, AIFF, 'snd ' resources): little- and big-endian reads at
// positions, each checked against the data's real length, so that damaged data ends its reader
// with SoundDataEnd instead of a read past it.
#pragma once

#include <cstdint>

#include "kernel/byte_order.h"

// Thrown by the cursor when a read would leave the data; the readers answer no sound for it.
struct SoundDataEnd {};

class SoundReader {
 public:
  SoundReader(const uint8_t* data, uint32_t length) : data_(data), length_(length) {}

  uint32_t Length() const { return length_; }
  // Whether `bytes` bytes lie at `position` (both may come from the data, so are 64-bit).
  bool Holds(int64_t position, int64_t bytes) const {
    return position >= 0 && bytes >= 0 && position <= length_ && bytes <= length_ - position;
  }
  // The address of `bytes` bytes at `position`; SoundDataEnd unless they are all there.
  const uint8_t* At(int64_t position, int64_t bytes) const {
    if (!Holds(position, bytes)) throw SoundDataEnd{};
    return data_ + position;
  }

  uint8_t U8(int64_t position) const { return *At(position, 1); }
  uint16_t Big16(int64_t position) const { return ReadBig16(At(position, 2)); }
  uint32_t Big32(int64_t position) const { return ReadBig32(At(position, 4)); }
  uint16_t Little16(int64_t position) const { return ReadLittle16(At(position, 2)); }
  uint32_t Little32(int64_t position) const { return ReadLittle32(At(position, 4)); }
  // Four bytes at `position` equal to a four-character code written as text.
  bool IsCode(int64_t position, const char* code) const {
    const uint8_t* p = At(position, 4);
    return p[0] == static_cast<uint8_t>(code[0]) && p[1] == static_cast<uint8_t>(code[1]) &&
           p[2] == static_cast<uint8_t>(code[2]) && p[3] == static_cast<uint8_t>(code[3]);
  }

 private:
  const uint8_t* data_;
  uint32_t length_;
};
