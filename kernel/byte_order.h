// Numbers in byte buffers in a stated byte order: big-endian, the order of the stored formats the
// system reads and writes (resource forks, settings, pictures, cursors, program units, AIFF and
// 'snd '), and little-endian (executable images, WAVE files, the clipboard's private block).
// Callers check the bounds.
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

inline uint16_t ReadLittle16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline uint32_t ReadLittle32(const uint8_t* p) {
  return static_cast<uint32_t>(ReadLittle16(p)) | static_cast<uint32_t>(ReadLittle16(p + 2)) << 16;
}

inline void WriteLittle16(uint8_t* p, uint16_t n) {
  p[0] = static_cast<uint8_t>(n);
  p[1] = static_cast<uint8_t>(n >> 8);
}

inline void WriteLittle32(uint8_t* p, uint32_t n) {
  WriteLittle16(p, static_cast<uint16_t>(n));
  WriteLittle16(p + 2, static_cast<uint16_t>(n >> 16));
}
