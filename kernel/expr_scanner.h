// A scanner of program text held in a byte buffer: blanks and comments, the extent of the next
// expression, bracket matching, and the walk over expressions in the order in which they begin.
#pragma once

#include <cstdint>

// A range of positions, end excluded; kNoRange means that there is nothing.
struct TextRange {
  int32_t start;
  int32_t end;
  bool operator==(const TextRange& other) const { return start == other.start && end == other.end; }
  bool operator!=(const TextRange& other) const { return !(*this == other); }
};
constexpr TextRange kNoRange{-1, -1};

// None of these reads outside [0, length): a position at or beyond the length is the end of the text.

// The position after the last line end (CR, LF or VT) before position; 0 when there is none.
int32_t FindLineStart(const uint8_t* text, int32_t length, int32_t position);
// The first line end at or after position; length when there is none.
int32_t FindLineEnd(const uint8_t* text, int32_t length, int32_t position);
// The first position at or after position that is not a blank, inside a comment (up to its line
// end; a vertical tab ending it is not a blank) or a backslash with the byte after it.
int32_t SkipBlanks(const uint8_t* text, int32_t length, int32_t position);
// As SkipBlanks, closing brackets skipped too.
int32_t SkipClosers(const uint8_t* text, int32_t length, int32_t position);
// From the double quote at position to just after the next one that no backslash escapes.
TextRange SkipString(const uint8_t* text, int32_t length, int32_t position);
// From the bracket at position to just after its match; ( and [ are not told apart.
TextRange MatchBracket(const uint8_t* text, int32_t length, int32_t position);
// From position to the first byte that is not a symbol byte; a backslash takes the next byte along.
TextRange SymbolToken(const uint8_t* text, int32_t length, int32_t position);
// The prefix at position with the expression it prefixes.
TextRange PrefixedExpr(const uint8_t* text, int32_t length, int32_t position);
// The next expression at or after position.
TextRange NextExpr(const uint8_t* text, int32_t length, int32_t position);
// The expression after the given one in the order of first bytes: a list is followed by its first
// element and a prefixed expression by what it prefixes; (p, p) gives the first expression at or
// after p.
TextRange NextInDepth(const uint8_t* text, int32_t length, TextRange range);
