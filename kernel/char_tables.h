// The shared character tables: case and accent folding, character-set conversions, reader classes.
#pragma once

#include <array>
#include <cstdint>

typedef std::array<uint8_t, 256> CharTable;

// Case and accent tables over Windows-1252.
extern const CharTable AccentTable;     // accents removed, case kept
extern const CharTable UpperCaseTable;  // upper case, accents kept
extern const CharTable LowerCaseTable;  // lower case, accents kept
extern const CharTable FoldTable;       // upper case and accents removed

// Character-set tables; an entry 0 means the character has no equivalent.
extern const CharTable MacToAnsiTable;  // Mac OS Roman to Windows-1252
extern const CharTable AnsiToMacTable;  // Windows-1252 to Mac OS Roman
extern const CharTable IsoToMacTable;   // ISO 8859-1 to Mac OS Roman

// The reader's class of every byte; typech changes it at run time.
extern CharTable CharClassTable;

// The classes of the binary program-unit codes.
enum CodeClass : uint8_t {
  kClassFixedSymbolCode = 9,  // 0x00-0x07
  kClassShortSymbolCode = 10, // 0x10-0x1F NN
  kClassSymbolCode = 11,      // 0x08 HH LL
  kClassByteCode = 12,        // 0x0F NN
  kClassWordCode = 13,        // 0x0C HH LL
  kClassVariableCode = 14,    // 0x0E HH LL
};

constexpr int16_t kAllTranslated = -1;

// Converts n bytes in place through a character-set table. With binaryCode, a control byte the
// table cannot convert is a program-unit code and is skipped with its operands. Answers
// kAllTranslated, or the value of the first byte that could not be converted.
int16_t TranslateCodeText(uint8_t* buffer, int32_t n, bool binaryCode, const CharTable& table);
