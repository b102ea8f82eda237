// The reader: program text and binary program units from any input stream into language data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "kernel/char_tables.h"
#include "kernel/cpp_object.h"
#include "kernel/value.h"

// Raw words that ReadDatum answers besides data: tag 0, never language data.
constexpr Value kTokenClose = 2;        // a closing parenthesis or bracket
constexpr Value kTokenDot = 3;          // a lone decimal mark: the dot of a dotted pair
constexpr Value kTokenEnd = 15;         // the end of the stream
constexpr Value kTokenNothing = 16;     // a construct that produced no datum
constexpr Value kTokenCloseBrace = 18;  // a closing brace

inline bool IsReaderToken(Value v) {
  return v == kTokenClose || v == kTokenDot || v == kTokenEnd || v == kTokenNothing || v == kTokenCloseBrace;
}

// The text classes of CharClassTable; the classes of the binary codes are in char_tables.h.
enum TextClass : uint8_t {
  kClassEscape = 0,
  kClassOpen = 1,
  kClassClose = 2,
  kClassInnerConstituent = 3,  // a constituent that cannot start a datum
  kClassMacro = 4,
  kClassStringQuote = 5,
  kClassConstituent = 6,
  kClassDigit = 7,
  kClassNumberConstituent = 8,
  kClassSecondClose = 15,
  kClassInvalid = 16,
  kClassOpenBrace = 17,
  kClassCloseBrace = 18,
  kClassComment = 19,
  kClassEndOfLine = 20,
  kClassBlank = 21,
};

// The classes a symbol token takes without an escape.
inline bool IsTokenClass(uint8_t byteClass) {
  return byteClass == kClassInnerConstituent || byteClass == kClassConstituent || byteClass == kClassDigit ||
         byteClass == kClassNumberConstituent;
}

constexpr uint32_t kMaxTokenLength = 255;  // characters of a symbol name, number or character name

constexpr size_t kByteValues = 256;  // one entry per byte value in the reader's tables

// One value per byte, set by set-macro-character; nil where the byte keeps its built-in meaning.
extern std::array<Value, kByteValues> MacroTable;

// What a token counts as it is collected, and so whether it can be a number.
struct TokenCounts {
  int32_t slashes = 0;
  int32_t marks = 0;  // bytes equal to the DotMark
  int32_t digits = 0;
  int32_t letters = 0;
};

struct Token {
  char text[kMaxTokenLength + 1];
  uint32_t length = 0;
  TokenCounts counts;
};

// The next datum, or one of the token words above.
Value ReadDatum(CppObject* stream);
// The elements up to the closing token (kTokenClose or kTokenCloseBrace) as a list.
Value ReadList(CppObject* stream, Value closing);
// The next datum where one must follow: results that read nothing are skipped, and the end of the
// stream, a close or a dot are kernel error 25.
Value ReadRequired(CppObject* stream);
// Moves the stream past the next datum of program text, as ReadDatum would read it, without making
// it: blanks and comments first, then the datum with its lists however deep, strings, characters
// and tokens (by the built-in meaning of the macro characters). Set back to where a reader error
// began its form, the stream then stands at the next form.
void SkipDatum(CppObject* stream);
// Collects a token from the stream's next byte on; a token longer than kMaxTokenLength characters
// is kernel error 2. In number mode it counts its bytes and takes a DotMark whatever its class.
void ReadToken(CppObject* stream, Token& token, bool numberMode = false);
// The counts of a name as the reader takes it in number mode, for text without escapes.
TokenCounts CountTokenText(const char* text);
// What a token that begins with a digit or number constituent reads as: a number, kTokenDot, or
// NIL when it is a symbol.
Value NumberFromToken(const char* text, const TokenCounts& counts);

// genvarlog: a variable reference with depth and index 0 naming the symbol.
Value NewVariableRef(Value symbol);

// The datum a macro character makes (the character consumed), or kTokenNothing.
Value ReadMacroCharacter(CppObject* stream, uint8_t byte);
// { ... }: the name defined between the braces, the loaded file and the two stream positions.
Value ReadLocatedDefinition(CppObject* stream);
// Interns the symbols the macro characters compare with and make.
void InitReaderMacros();
