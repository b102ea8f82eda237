// Big-endian numbers in byte buffers, the order of every stored format the system reads and
// writes (resource forks, settings, pictures, cursors, program units). Callers check the bounds.
#pragma once

#include <cstdint>

inline uint16_t ReadBig16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

inline uint32_t ReadBig32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

inline void WriteBig16(uint8_t* p, uint16_t n) {
  p[0] = static_cast<uint8_t>(n >> 8);
  p[1] = static_cast<uint8_t>(n);
}

inline void WriteBig32(uint8_t* p, uint32_t n) {
  WriteBig16(p, static_cast<uint16_t>(n >> 16));
  WriteBig16(p + 2, static_cast<uint16_t>(n));
}
