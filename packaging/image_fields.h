// Little-endian fields of executable images: section headers and the data of Win32 resources.
#pragma once

#include <cstdint>

constexpr uint32_t kSectionNameSize = 8;             // a section header begins with its name
constexpr uint32_t kSectionVirtualAddressField = 12;  // where the section is loaded, from the image base
constexpr uint32_t kSectionRawSizeField = 16;         // the size of its raw data in the file
constexpr uint32_t kSectionRawOffsetField = 20;       // and their file offset

inline uint16_t Little16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t Little32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline void PutLittle32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
