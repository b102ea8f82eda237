// The character tables: case folding, character-set conversions, reader classes, TranslateCodeText.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kernel/char_tables.h"

namespace {

// Checks the byte tables entry by entry and by property, then the routine that applies them to a
// buffer. Case folding and accent removal are compared with listed bytes, and the conversions
// between character sets are proved by going there and back. A table entry of 0 means the byte has
// no conversion, and TranslateCodeText turns that into a reported failure while leaving the byte
// as it was. With its binary flag set, TranslateCodeText also steps over embedded codes, whose
// lengths follow from CharClassTable, so the reader classes and the translation cases depend on
// each other.
struct TableCase {
  const char* table;
  const CharTable& entries;
  int byte;
  int expected;
};

TEST(CaseTables, MapTheLettersOfWindows1252) {
  const TableCase cases[] = {
      {"lower", LowerCaseTable, 0xC4, 0xE4},  // Ä ä
      {"lower", LowerCaseTable, 0xE4, 0xE4},
      {"upper", UpperCaseTable, 0xE4, 0xC4},
      {"upper", UpperCaseTable, 0xFF, 0x9F},  // ÿ Ÿ
      {"lower", LowerCaseTable, 0x9F, 0xFF},
      {"upper", UpperCaseTable, 0xFD, 0xFD},  // ý has no capital here
      {"upper", UpperCaseTable, 0x9C, 0x8C},  // œ Œ
      {"upper", UpperCaseTable, 0xE6, 0xC6},  // æ Æ
      {"upper", UpperCaseTable, 'q', 'Q'},
      {"upper", UpperCaseTable, 0x9A, 0x9A},  // š stays
      {"upper", UpperCaseTable, 0xDF, 0xDF},  // ß
      {"upper", UpperCaseTable, 0xF7, 0xF7},  // ÷
      {"upper", UpperCaseTable, 0xF0, 0xF0},  // ð
      {"lower", LowerCaseTable, 0xD7, 0xD7},  // ×
      {"lower", LowerCaseTable, 0x8A, 0x8A},  // Š stays
      {"lower", LowerCaseTable, 0xD0, 0xD0},  // Ð
      {"lower", LowerCaseTable, 'Q', 'q'},
      {"accent", AccentTable, 0xC5, 'A'},
      {"accent", AccentTable, 0xE9, 'e'},
      {"accent", AccentTable, 0xC7, 'C'},
      {"accent", AccentTable, 0x9F, 'Y'},
      {"accent", AccentTable, 0xFF, 'y'},
      {"accent", AccentTable, 0xC6, 0xC6},  // Æ
      {"accent", AccentTable, 0xD1, 0xD1},  // Ñ
      {"accent", AccentTable, 0xF8, 0xF8},  // ø
      {"accent", AccentTable, 0x8A, 0x8A},  // Š
      {"fold", FoldTable, 0xE9, 'E'},
      {"fold", FoldTable, 0xC9, 'E'},
      {"fold", FoldTable, 'e', 'E'},
      {"fold", FoldTable, 0xFF, 'Y'},
      {"fold", FoldTable, 0x9F, 'Y'},
      {"fold", FoldTable, 0x9C, 0x8C},
      {"fold", FoldTable, 0xE6, 0xE6},  // æ does not fold to Æ
      {"fold", FoldTable, 0xC6, 0xC6},
      {"fold", FoldTable, 0xF1, 0xF1},  // ñ
      {"fold", FoldTable, 0xF8, 0xF8},  // ø
      {"fold", FoldTable, 0xFD, 0xFD},  // ý
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.table << " " << std::hex << c.byte);
    EXPECT_EQ(c.entries[c.byte], c.expected);
  }
}

// Passing both directions means no two changed letters share a capital: if two bytes both mapped
// to 0xC4, LowerCaseTable[0xC4] could give back only one of them. Bytes a table leaves alone, such
// as 0xDF, are not looked up in the other.
TEST(CaseTables, LowerCaseUndoesUpperCaseOnEveryLetterEitherChanges) {
  for (int b = 0; b < 256; b++) {
    SCOPED_TRACE(b);
    if (UpperCaseTable[b] != b) {
      EXPECT_EQ(LowerCaseTable[UpperCaseTable[b]], b);
    }
    if (LowerCaseTable[b] != b) {
      EXPECT_EQ(UpperCaseTable[LowerCaseTable[b]], b);
    }
  }
}

// The Mac and Windows bytes with no equivalent in the other set.
const std::vector<int> kMacWithoutAnsi = {0xAD, 0xB0, 0xB2, 0xB3, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA,
                                          0xBD, 0xC3, 0xC5, 0xC6, 0xD7, 0xDA, 0xDE, 0xDF, 0xF0,
                                          0xF5, 0xF9, 0xFA, 0xFB, 0xFD, 0xFE, 0xFF};
// Both lists hold 25 bytes, and they must stay equal in length: the round trips pair the remaining
// 103 bytes from 0x80 up one to one, so a byte that gains or loses its equivalent here needs a
// partner in the other list.
const std::vector<int> kAnsiWithoutMac = {0x80, 0x81, 0x8A, 0x8D, 0x8E, 0x8F, 0x90, 0x9A, 0x9D,
                                          0x9E, 0xA6, 0xAD, 0xB2, 0xB3, 0xB9, 0xBC, 0xBD, 0xBE,
                                          0xD0, 0xD7, 0xDD, 0xDE, 0xF0, 0xFD, 0xFE};
// These hold for the Mac and Windows tables in both directions. The ISO table passes fewer: 0x03
// and 0x0B give 0 there.
const std::vector<int> kPassedControls = {0x03, 0x09, 0x0A, 0x0B, 0x0D};

bool Contains(const std::vector<int>& list, int b) {
  return std::find(list.begin(), list.end(), b) != list.end();
}

// Every byte converts and converts back, except the control bytes and the characters missing
// from the other set.
void ExpectRoundTrip(const CharTable& there, const CharTable& back, const std::vector<int>& missing) {
  for (int b = 0; b < 256; b++) {
    SCOPED_TRACE(testing::Message() << std::hex << b);
    // 0x7F falls between the first and last ranges and is not a passed control, so it is expected
    // to fail, as 0x00 is.
    bool converts = (b >= 0x20 && b < 0x7F) || Contains(kPassedControls, b) ||
                    (b >= 0x80 && !Contains(missing, b));
    if (!converts) {
      EXPECT_EQ(there[b], 0);
      continue;
    }
    // Stops at the first unexpected 0, since looking up entry 0 in the other table would only add
    // a misleading second failure. The assertion leaves this helper, not the test that called it.
    ASSERT_NE(there[b], 0);
    EXPECT_EQ(back[there[b]], b);
    // The round trip alone would accept two ASCII characters swapped alike in both tables, so
    // identity is checked separately.
    if (b < 0x80) {
      EXPECT_EQ(there[b], b);
    }
  }
}

TEST(CharacterSets, MacRomanRoundTripsThroughWindows1252) {
  ExpectRoundTrip(MacToAnsiTable, AnsiToMacTable, kMacWithoutAnsi);
}

TEST(CharacterSets, Windows1252RoundTripsThroughMacRoman) {
  ExpectRoundTrip(AnsiToMacTable, MacToAnsiTable, kAnsiWithoutMac);
}

// The round trips show that the two tables agree with each other, not that they name the right
// characters: a pair exchanged in both would still pass. These fixed pairs, such as 0x8E to 0xE9,
// rule that out.
TEST(CharacterSets, MacRomanBytesMapToTheirWindows1252Characters) {
  const int pairs[][2] = {
      {0x80, 0xC4}, {0x8E, 0xE9}, {0x9F, 0xFC}, {0xA0, 0x86}, {0xA5, 0x95}, {0xA7, 0xDF},
      {0xAA, 0x99}, {0xAE, 0xC6}, {0xBB, 0xAA}, {0xBC, 0xBA}, {0xC4, 0x83}, {0xC9, 0x85},
      {0xCA, 0xA0}, {0xCE, 0x8C}, {0xCF, 0x9C}, {0xD2, 0x93}, {0xD5, 0x92}, {0xD8, 0xFF},
      {0xD9, 0x9F}, {0xDB, 0xA4}, {0xDC, 0x8B}, {0xE0, 0x87}, {0xE1, 0xB7}, {0xE4, 0x89},
      {0xE5, 0xC2}, {0xEF, 0xD4}, {0xF4, 0xD9}, {0xF6, 0x88}, {0xF7, 0x98}, {0xF8, 0xAF},
      {0xFC, 0xB8},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(testing::Message() << std::hex << p[0]);
    EXPECT_EQ(MacToAnsiTable[p[0]], p[1]);
  }
}

TEST(CharacterSets, IsoConvertsOnlyItsListedBytes) {
  const int pairs[][2] = {{0xD6, 0x85}, {0xDC, 0x86}, {0xE9, 0x8E}, {0xA5, 0xB4},
                          {0xBA, 0xBC}, {0xFC, 0x9F}, {'a', 'a'},   {0x0D, 0x0D}};
  for (const auto& p : pairs) {
    SCOPED_TRACE(testing::Message() << std::hex << p[0]);
    EXPECT_EQ(IsoToMacTable[p[0]], p[1]);
  }
  const int failing[] = {0x00, 0x03, 0x0B, 0x7F, 0x80, 0x9F, 0xA0, 0xA1, 0xA4, 0xA8, 0xAA, 0xAF,
                         0xB5, 0xB7, 0xB8, 0xBF, 0xD1, 0xD2, 0xD3, 0xD4, 0xD9, 0xDA, 0xDB, 0xDF,
                         0xF0, 0xFF};
  for (int b : failing) {
    SCOPED_TRACE(testing::Message() << std::hex << b);
    EXPECT_EQ(IsoToMacTable[b], 0);
  }
}

TEST(CharClassTable, StartsWithTheReaderClasses) {
  const int classes[][2] = {{'\\', 0}, {'(', 1},  {']', 2},  {'#', 4},  {'`', 4},  {'"', 5},
                            {'a', 6},  {'Z', 6},  {0x7F, 6}, {0xFF, 6}, {'0', 7},  {'e', 8},
                            {'|', 8},  {0x05, 9}, {0x1F, 10}, {0x08, 11}, {0x0F, 12}, {0x0C, 13},
                            {0x0E, 14}, {'{', 17}, {'}', 18}, {';', 19}, {0x0B, 20}, {0x09, 21},
                            {' ', 21}};
  for (const auto& c : classes) {
    SCOPED_TRACE(testing::Message() << std::hex << c[0]);
    EXPECT_EQ(CharClassTable[c[0]], c[1]);
  }
}

// The count is separate from the size of bytes, so a case can leave bytes beyond it and check that
// they stay untouched. The result is 16 bits wide, so a failing byte such as 0xB0 comes back as
// 176 rather than a negative number.
struct TranslateCase {
  const char* name;
  std::vector<uint8_t> bytes;
  int32_t count;
  bool binaryCode;
  const CharTable& table;
  std::vector<uint8_t> expected;
  int16_t result;
};

// In 0xB0 0xB2 0x8E both leading bytes fail, yet the scan goes on and converts 0x8E to 0xE9,
// returning 0xB0. The operand cases use bytes that would give themselves away: 0xFF after 0x10 has
// no Windows equivalent, so converting it instead of skipping it would change the result.
TEST(TranslateCodeText, ConvertsInPlaceAndReportsTheFirstFailure) {
  const TranslateCase cases[] = {
      {"all converted", {0x8E, 0x41}, 2, false, MacToAnsiTable, {0xE9, 0x41}, kAllTranslated},
      {"failure kept, rest converted", {0xB0, 0x8E}, 2, false, MacToAnsiTable, {0xB0, 0xE9}, 0xB0},
      {"first failure reported", {0xB0, 0xB2, 0x8E}, 3, false, MacToAnsiTable, {0xB0, 0xB2, 0xE9}, 0xB0},
      {"integer code skipped", {0x0C, 0x00, 0x8E}, 3, true, MacToAnsiTable, {0x0C, 0x00, 0x8E}, kAllTranslated},
      {"code without the flag fails", {0x0C, 0x00, 0x8E}, 3, false, MacToAnsiTable, {0x0C, 0x00, 0xE9}, 0x0C},
      {"short symbol operand not converted", {0x10, 0xFF, 0x8E}, 3, true, MacToAnsiTable, {0x10, 0xFF, 0xE9}, kAllTranslated},
      {"byte code", {0x0F, 0x8E, 0x8E}, 3, true, MacToAnsiTable, {0x0F, 0x8E, 0xE9}, kAllTranslated},
      {"fixed symbol code", {0x00, 0x8E}, 2, true, MacToAnsiTable, {0x00, 0xE9}, kAllTranslated},
      {"passed control is converted", {0x09, 0x8E}, 2, true, MacToAnsiTable, {0x09, 0xE9}, kAllTranslated},
      {"operands past the end end the scan", {0x08, 0x8E, 0x8E}, 2, true, MacToAnsiTable, {0x08, 0x8E, 0x8E}, kAllTranslated},
      {"bytes after the count untouched", {0x8E, 0x8E}, 1, false, MacToAnsiTable, {0xE9, 0x8E}, kAllTranslated},
      {"nothing to convert", {0xB0}, 0, false, MacToAnsiTable, {0xB0}, kAllTranslated},
      {"euro has no Mac character", {0x80}, 1, false, AnsiToMacTable, {0x80}, 0x80},
      {"currency sign to Mac", {0xA4}, 1, false, AnsiToMacTable, {0xDB}, kAllTranslated},
      {"currency sign from Mac", {0xDB}, 1, false, MacToAnsiTable, {0xA4}, kAllTranslated},
      {"ISO umlauts", {0xD6, 0xDC}, 2, false, IsoToMacTable, {0x85, 0x86}, kAllTranslated},
      {"ISO N tilde fails", {0xD1}, 1, false, IsoToMacTable, {0xD1}, 0xD1},
  };
  for (const TranslateCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases are const and the translation writes in place, so each runs on a copy. Comparing
    // the whole copy also covers bytes past the count.
    std::vector<uint8_t> buffer = c.bytes;
    EXPECT_EQ(TranslateCodeText(buffer.data(), c.count, c.binaryCode, c.table), c.result);
    EXPECT_EQ(buffer, c.expected);
  }
}

TEST(TranslateCodeText, SkipsCodesByTheCurrentClassTable) {
  // The table is a global that other tests read, so the entry is put back before the test ends.
  // EXPECT is used rather than ASSERT, because an early return would leave the altered class
  // behind.
  const uint8_t saved = CharClassTable[0x0C];
  CharClassTable[0x0C] = 21;  // reclassified as a blank: a one-byte code
  uint8_t buffer[] = {0x0C, 0x00, 0x8E};
  // Under its usual class, 0x0C takes the two following bytes with it and 0x8E stays as it is. As
  // a one-byte code it is stepped over alone, 0x00 is passed as a code of its own, and 0x8E
  // becomes 0xE9.
  EXPECT_EQ(TranslateCodeText(buffer, 3, true, MacToAnsiTable), kAllTranslated);
  CharClassTable[0x0C] = saved;
  EXPECT_EQ(buffer[2], 0xE9);
}

}  // namespace
