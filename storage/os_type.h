// Four-character codes (file types, creators, resource types) as 32-bit codes in native structures.
#pragma once

#include <cstdint>

// The first character is the code's first byte in memory, so a code reads and writes as the four
// bytes of a file header in their stored order.
typedef uint32_t OSType;

constexpr OSType MakeOSType(const char (&text)[5]) {
  return static_cast<uint8_t>(text[0]) | static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}
