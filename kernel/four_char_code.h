// Four-character codes (file types and creators, resource and record types, clipboard types,
// QuickTime atoms): one 32-bit type, its first character in the high byte, so that a code reads
// and writes as the four bytes of a stored format in big-endian order and compares as the
// system's other platforms number it.
//
// Stored with `WriteFourCharCode`, so that files and the clipboard hold the characters in order.
#pragma once

#include <cstdint>

#include "kernel/byte_order.h"

typedef uint32_t OSType;

constexpr OSType FourCharCode(const char (&code)[5]) {
  return static_cast<OSType>(static_cast<uint8_t>(code[0])) << 24 |
         static_cast<OSType>(static_cast<uint8_t>(code[1])) << 16 |
         static_cast<OSType>(static_cast<uint8_t>(code[2])) << 8 | static_cast<uint8_t>(code[3]);
}

// A code's four stored bytes, first character first.
inline OSType ReadFourCharCode(const uint8_t* p) { return ReadBig32(p); }
inline void WriteFourCharCode(uint8_t* p, OSType code) { WriteBig32(p, code); }
