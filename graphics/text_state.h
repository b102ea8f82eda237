// The text state of a drawing port: style bits, size and typeface name, from which its font is made.
#pragma once

#include <cstdint>

constexpr int kFontNameLength = 32;  // characters of a typeface name, without the terminator

// Style bits follow the Mac numbering; the other bits stay in the state without effect on the font.
enum TextStyleBit : int16_t {
  kStyleBold = 0x01,
  kStyleItalic = 0x02,
  kStyleUnderline = 0x04,
  kStyleStrikeOut = 0x80,
};

struct TextState {
  int16_t style = 0;
  int16_t size = 12;  // logical units
  uint8_t nameLength = 0;
  char name[kFontNameLength + 1] = {};  // always ended by a zero
};
