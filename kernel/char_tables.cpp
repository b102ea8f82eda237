// The shared character tables, built at compile time from their ranges, and TranslateCodeText.
#include "kernel/char_tables.h"

#include "kernel/reader.h"

namespace {

constexpr CharTable Identity() {
  CharTable t{};
  for (int i = 0; i < 256; i++) t[i] = static_cast<uint8_t>(i);
  return t;
}

// Maps the bytes first..last to to, to + 1, ...
constexpr void MapRange(CharTable& t, int first, int last, int to) {
  for (int i = first; i <= last; i++) t[i] = static_cast<uint8_t>(to + i - first);
}

// Maps the bytes first..last all to one byte.
constexpr void MapAll(CharTable& t, int first, int last, int to) {
  for (int i = first; i <= last; i++) t[i] = static_cast<uint8_t>(to);
}

// The accented letters of Windows-1252 and their base letters, upper and lower case alike.
constexpr void StripAccents(CharTable& t) {
  MapAll(t, 0xC0, 0xC5, 'A');
  MapAll(t, 0xC7, 0xC7, 'C');
  MapAll(t, 0xC8, 0xCB, 'E');
  MapAll(t, 0xCC, 0xCF, 'I');
  MapAll(t, 0xD2, 0xD6, 'O');
  MapAll(t, 0xD9, 0xDC, 'U');
  MapAll(t, 0x9F, 0x9F, 'Y');
  MapAll(t, 0xE0, 0xE5, 'a');
  MapAll(t, 0xE7, 0xE7, 'c');
  MapAll(t, 0xE8, 0xEB, 'e');
  MapAll(t, 0xEC, 0xEF, 'i');
  MapAll(t, 0xF2, 0xF6, 'o');
  MapAll(t, 0xF9, 0xFC, 'u');
  MapAll(t, 0xFF, 0xFF, 'y');
}

constexpr CharTable BuildAccentTable() {
  CharTable t = Identity();
  StripAccents(t);
  return t;
}

constexpr CharTable BuildUpperCaseTable() {
  CharTable t = Identity();
  MapRange(t, 'a', 'z', 'A');
  MapRange(t, 0x9C, 0x9C, 0x8C);
  MapRange(t, 0xE0, 0xEF, 0xC0);
  MapRange(t, 0xF1, 0xF6, 0xD1);
  MapRange(t, 0xF8, 0xFC, 0xD8);
  MapRange(t, 0xFF, 0xFF, 0x9F);
  return t;
}

constexpr CharTable BuildLowerCaseTable() {
  CharTable t = Identity();
  MapRange(t, 'A', 'Z', 'a');
  MapRange(t, 0x8C, 0x8C, 0x9C);
  MapRange(t, 0x9F, 0x9F, 0xFF);
  MapRange(t, 0xC0, 0xCF, 0xE0);
  MapRange(t, 0xD1, 0xD6, 0xF1);
  MapRange(t, 0xD8, 0xDC, 0xF8);
  return t;
}

// Upper case first, then the accented capitals to their base letters; letters without an
// accent-free base (Æ æ Ñ ñ Ø ø ...) keep their own case, so æ and Æ fold apart.
constexpr CharTable BuildFoldTable() {
  CharTable t = Identity();
  MapRange(t, 'a', 'z', 'A');
  MapRange(t, 0x9C, 0x9C, 0x8C);
  MapAll(t, 0x9F, 0x9F, 'Y');
  MapAll(t, 0xFF, 0xFF, 'Y');
  const int upperBases[][3] = {{0xC0, 0xC5, 'A'}, {0xC7, 0xC7, 'C'}, {0xC8, 0xCB, 'E'},
                               {0xCC, 0xCF, 'I'}, {0xD2, 0xD6, 'O'}, {0xD9, 0xDC, 'U'}};
  for (const auto& r : upperBases) {
    MapAll(t, r[0], r[1], r[2]);
    MapAll(t, r[0] + 0x20, r[1] + 0x20, r[2]);
  }
  return t;
}

constexpr uint8_t kPassedControls[] = {0x03, 0x09, 0x0A, 0x0B, 0x0D};
constexpr int kHighHalf = 0x80;

// Mac OS Roman 0x80-0xFF (before the euro sign) to Windows-1252; 0 where Windows-1252 lacks the
// character (≠ ∞ ≤ ≥ ∂ ∑ ∏ π ∫ Ω √ ≈ ∆ ◊ ⁄ ﬁ ﬂ, the Apple logo, ı ˘ ˙ ˚ ˝ ˛ ˇ).
constexpr uint8_t kMacHighToAnsi[128] = {
    0xC4, 0xC5, 0xC7, 0xC9, 0xD1, 0xD6, 0xDC, 0xE1,  // 0x80 Ä Å Ç É Ñ Ö Ü á
    0xE0, 0xE2, 0xE4, 0xE3, 0xE5, 0xE7, 0xE9, 0xE8,  // 0x88 à â ä ã å ç é è
    0xEA, 0xEB, 0xED, 0xEC, 0xEE, 0xEF, 0xF1, 0xF3,  // 0x90 ê ë í ì î ï ñ ó
    0xF2, 0xF4, 0xF6, 0xF5, 0xFA, 0xF9, 0xFB, 0xFC,  // 0x98 ò ô ö õ ú ù û ü
    0x86, 0xB0, 0xA2, 0xA3, 0xA7, 0x95, 0xB6, 0xDF,  // 0xA0 † ° ¢ £ § • ¶ ß
    0xAE, 0xA9, 0x99, 0xB4, 0xA8, 0x00, 0xC6, 0xD8,  // 0xA8 ® © ™ ´ ¨ ≠ Æ Ø
    0x00, 0xB1, 0x00, 0x00, 0xA5, 0xB5, 0x00, 0x00,  // 0xB0 ∞ ± ≤ ≥ ¥ µ ∂ ∑
    0x00, 0x00, 0x00, 0xAA, 0xBA, 0x00, 0xE6, 0xF8,  // 0xB8 ∏ π ∫ ª º Ω æ ø
    0xBF, 0xA1, 0xAC, 0x00, 0x83, 0x00, 0x00, 0xAB,  // 0xC0 ¿ ¡ ¬ √ ƒ ≈ ∆ «
    0xBB, 0x85, 0xA0, 0xC0, 0xC3, 0xD5, 0x8C, 0x9C,  // 0xC8 » … no-break space À Ã Õ Œ œ
    0x96, 0x97, 0x93, 0x94, 0x91, 0x92, 0xF7, 0x00,  // 0xD0 – — “ ” ‘ ’ ÷ ◊
    0xFF, 0x9F, 0x00, 0xA4, 0x8B, 0x9B, 0x00, 0x00,  // 0xD8 ÿ Ÿ ⁄ ¤ ‹ › ﬁ ﬂ
    0x87, 0xB7, 0x82, 0x84, 0x89, 0xC2, 0xCA, 0xC1,  // 0xE0 ‡ · ‚ „ ‰ Â Ê Á
    0xCB, 0xC8, 0xCD, 0xCE, 0xCF, 0xCC, 0xD3, 0xD4,  // 0xE8 Ë È Í Î Ï Ì Ó Ô
    0x00, 0xD2, 0xDA, 0xDB, 0xD9, 0x00, 0x88, 0x98,  // 0xF0 Apple Ò Ú Û Ù ı ˆ ˜
    0xAF, 0x00, 0x00, 0x00, 0xB8, 0x00, 0x00, 0x00,  // 0xF8 ¯ ˘ ˙ ˚ ¸ ˝ ˛ ˇ
};

// Printable ASCII and the five passed control bytes map to themselves; every other byte below
// 0x20, and 0x7F, has no equivalent.
constexpr CharTable AsciiBase() {
  CharTable t{};
  MapRange(t, 0x20, 0x7E, 0x20);
  for (uint8_t c : kPassedControls) t[c] = c;
  return t;
}

constexpr CharTable BuildMacToAnsiTable() {
  CharTable t = AsciiBase();
  for (int i = 0; i < 128; i++) t[kHighHalf + i] = kMacHighToAnsi[i];
  return t;
}

// The exact inverse of the Mac OS Roman table.
constexpr CharTable BuildAnsiToMacTable() {
  CharTable t = AsciiBase();
  for (int i = 0; i < 128; i++)
    if (kMacHighToAnsi[i]) t[kMacHighToAnsi[i]] = static_cast<uint8_t>(kHighHalf + i);
  return t;
}

// ISO 8859-1 equals Windows-1252 from 0xA0 up, so the converted bytes take the Windows-1252
// entries; only these ranges are converted, every other byte fails.
constexpr CharTable BuildIsoToMacTable() {
  const CharTable ansi = BuildAnsiToMacTable();
  const int converted[][2] = {{0x09, 0x0A}, {0x0D, 0x0D}, {0x20, 0x7E}, {0xA2, 0xA3}, {0xA5, 0xA5},
                              {0xA7, 0xA7}, {0xA9, 0xA9}, {0xAB, 0xAC}, {0xAE, 0xAE}, {0xB0, 0xB1},
                              {0xB4, 0xB4}, {0xB6, 0xB6}, {0xBA, 0xBB}, {0xC0, 0xCF}, {0xD5, 0xD6},
                              {0xD8, 0xD8}, {0xDC, 0xDC}, {0xE0, 0xEF}, {0xF1, 0xFC}};
  CharTable t{};
  for (const auto& r : converted)
    for (int i = r[0]; i <= r[1]; i++) t[i] = ansi[i];
  return t;
}

constexpr CharTable BuildCharClassTable() {
  CharTable t{};
  MapAll(t, 0x00, 0xFF, kClassConstituent);
  MapAll(t, 0x00, 0x07, kClassFixedSymbolCode);
  MapAll(t, 0x10, 0x1F, kClassShortSymbolCode);
  t[0x08] = kClassSymbolCode;
  t[0x0F] = kClassByteCode;
  t[0x0C] = kClassWordCode;
  t[0x0E] = kClassVariableCode;
  t[0x0A] = t[0x0B] = t[0x0D] = kClassEndOfLine;
  t[0x09] = t[' '] = kClassBlank;
  t['\\'] = kClassEscape;
  t['('] = t['['] = kClassOpen;
  t[')'] = t[']'] = kClassClose;
  for (char c : {'#', '&', '\'', ',', ':', '@', '_', '`'}) t[static_cast<uint8_t>(c)] = kClassMacro;
  t['"'] = kClassStringQuote;
  MapAll(t, '0', '9', kClassDigit);
  for (char c : {'+', '-', '.', 'E', 'e', 'i', '|'}) t[static_cast<uint8_t>(c)] = kClassNumberConstituent;
  t['{'] = kClassOpenBrace;
  t['}'] = kClassCloseBrace;
  t[';'] = kClassComment;
  return t;
}

constexpr uint8_t kFirstPrintable = 0x20;

// Bytes a program-unit code takes with its operands, by the code's class.
int32_t CodeLength(uint8_t codeClass) {
  switch (codeClass) {
    case kClassShortSymbolCode:
    case kClassByteCode: return 2;
    case kClassSymbolCode:
    case kClassWordCode:
    case kClassVariableCode: return 3;
    default: return 1;
  }
}

}  // namespace

const CharTable AccentTable = BuildAccentTable();
const CharTable UpperCaseTable = BuildUpperCaseTable();
const CharTable LowerCaseTable = BuildLowerCaseTable();
const CharTable FoldTable = BuildFoldTable();
const CharTable MacToAnsiTable = BuildMacToAnsiTable();
const CharTable AnsiToMacTable = BuildAnsiToMacTable();
const CharTable IsoToMacTable = BuildIsoToMacTable();
CharTable CharClassTable = BuildCharClassTable();

// The scan goes on past a failure so that every convertible byte is converted; a code whose
// operands would run past the end ends the scan.
int16_t TranslateCodeText(uint8_t* buffer, int32_t n, bool binaryCode, const CharTable& table) {
  int16_t result = kAllTranslated;
  int32_t i = 0;
  while (i < n) {
    uint8_t byte = buffer[i];
    uint8_t converted = table[byte];
    if (binaryCode && byte < kFirstPrintable && converted == 0) {
      i += CodeLength(CharClassTable[byte]);
      continue;
    }
    if (converted)
      buffer[i] = converted;
    else if (result == kAllTranslated)
      result = byte;
    i++;
  }
  return result;
}
