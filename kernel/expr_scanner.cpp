// A scanner of program text held in a byte buffer: blanks, comments, expressions and brackets.
#include "kernel/expr_scanner.h"

namespace {

// Finds expressions in raw bytes without building any values. Positions are byte offsets, a range
// runs from its start up to but not including its end, and kNoRange means that nothing complete
// was found. NextExpr skips blanks and comments, then lets the first byte choose between
// SkipString, MatchBracket and SymbolToken; NextInDepth calls it repeatedly to walk into lists and
// out again.
constexpr uint8_t kTab = 0x09, kLineFeed = 0x0A, kVerticalTab = 0x0B, kReturn = 0x0D, kSpace = 0x20;
constexpr uint8_t kQuote = '"', kEscape = '\\', kComment = ';', kSharp = '#';

bool IsBlank(uint8_t c) { return c == kTab || c == kLineFeed || c == kReturn || c == kSpace; }
// A vertical tab ends a line but is not a blank, so Skip stops on one.
bool IsLineEnd(uint8_t c) { return c == kReturn || c == kLineFeed || c == kVerticalTab; }
bool IsOpening(uint8_t c) { return c == '(' || c == '['; }
bool IsClosing(uint8_t c) { return c == ')' || c == ']'; }
bool IsPrefix(uint8_t c) { return c == kSharp || c == '\'' || c == ',' || c == '@' || c == '`'; }

bool IsSymbolByte(uint8_t c) {
  switch (c) {
    case kTab: case kLineFeed: case kReturn: case kSpace: case kQuote: case kSharp: case '\'': case '(':
    case ')': case ',': case kComment: case '@': case '[': case ']': case '`':
      return false;
    default:
      return true;
  }
}

// The characters that #\ takes alone, as a character name of one byte.
bool IsSingleCharacterName(uint8_t c) {
  switch (c) {
    case ')': case ']': case '\'': case '`': case ',': case '@': case kSharp: case '(': case '[': case kQuote:
      return true;
    default:
      return false;
  }
}

int32_t AtLeastZero(int32_t position) { return position < 0 ? 0 : position; }

// Each branch moves forward, and i never passes length. A comment is skipped up to its line end,
// which the next turn then judges as an ordinary byte. A backslash takes the byte after it along,
// so an escaped bracket is not stopped at; as the last byte of the text it is returned instead.
int32_t Skip(const uint8_t* text, int32_t length, int32_t position, bool closers) {
  int32_t i = AtLeastZero(position);
  while (i < length) {
    uint8_t c = text[i];
    if (IsBlank(c) || (closers && IsClosing(c)))
      i++;
    else if (c == kComment)
      i = FindLineEnd(text, length, i);
    else if (c == kEscape && i + 1 < length)
      i += 2;
    else
      return i;
  }
  return length;
}

}  // namespace

int32_t FindLineStart(const uint8_t* text, int32_t length, int32_t position) {
  // The search begins one byte before position, so a line-end byte belongs to the line it closes:
  // in "ab", LF, "cd", position 2 gives 0 and position 4 gives 3.
  for (int32_t i = (position > length ? length : position) - 1; i >= 0; i--)
    if (IsLineEnd(text[i])) return i + 1;
  return 0;
}

int32_t FindLineEnd(const uint8_t* text, int32_t length, int32_t position) {
  for (int32_t i = AtLeastZero(position); i < length; i++)
    if (IsLineEnd(text[i])) return i;
  return length;
}

int32_t SkipBlanks(const uint8_t* text, int32_t length, int32_t position) {
  return Skip(text, length, position, false);
}

int32_t SkipClosers(const uint8_t* text, int32_t length, int32_t position) {
  return Skip(text, length, position, true);
}

TextRange SkipString(const uint8_t* text, int32_t length, int32_t position) {
  // The byte at position is taken to be the opening quote and is not checked. A backslash hides
  // the byte after it, so an escaped quote does not end the string.
  for (int32_t i = AtLeastZero(position) + 1; i < length; i++) {
    if (text[i] == kEscape)
      i++;
    else if (text[i] == kQuote)
      return TextRange{position, i + 1};
  }
  return kNoRange;
}

// A comment inside the list ends only at CR or LF; a text ending first has no match.
TextRange MatchBracket(const uint8_t* text, int32_t length, int32_t position) {
  int32_t depth = 0;
  for (int32_t i = AtLeastZero(position); i < length; i++) {
    uint8_t c = text[i];
    if (c == kQuote) {
      TextRange s = SkipString(text, length, i);
      if (s == kNoRange) return kNoRange;
      // The loop's own increment then steps past the closing quote. Brackets inside the string are
      // never counted: (a "(" b) gives 0 to 9.
      i = s.end - 1;
    } else if (IsOpening(c)) {
      depth++;
    } else if (IsClosing(c)) {
      // Round and square brackets share one depth, so (a] counts as closed.
      depth--;
    } else if (c == kComment) {
      while (i < length && text[i] != kReturn && text[i] != kLineFeed) i++;
      if (i == length) return kNoRange;
    } else if (c == kEscape && i + 1 < length) {
      i++;
    }
    if (depth == 0) return TextRange{AtLeastZero(position), i + 1};
  }
  return kNoRange;
}

TextRange SymbolToken(const uint8_t* text, int32_t length, int32_t position) {
  // An escaped byte belongs to the symbol whatever it is: a\(b is one token of four bytes. A
  // backslash at the very end carries i one past length, hence the clamp in the result.
  int32_t i = AtLeastZero(position);
  while (i < length && IsSymbolByte(text[i])) i += text[i] == kEscape ? 2 : 1;
  return TextRange{AtLeastZero(position), i < length ? i : length};
}

TextRange PrefixedExpr(const uint8_t* text, int32_t length, int32_t position) {
  TextRange next = NextExpr(text, length, position + 1);
  return next == kNoRange ? kNoRange : TextRange{position, next.end};
}

// Prefixes are followed in a loop, not by recursion, so a long run of quotes needs no deep stack.
TextRange NextExpr(const uint8_t* text, int32_t length, int32_t position) {
  int32_t first = -1;  // the start of the outermost prefix met
  for (;;) {
    int32_t p = SkipBlanks(text, length, position);
    if (p >= length || text[p] == 0) return kNoRange;
    uint8_t c = text[p];
    TextRange r;
    if (c == kSharp && p + 1 < length && text[p + 1] == '{') {
      // The range is the brace alone, without the sharp.
      r = TextRange{p + 1, p + 2};
    } else if (c == kSharp && p + 2 < length && text[p + 1] == kEscape) {
      if (!IsSingleCharacterName(text[p + 2])) {
        // A longer character name is read as a symbol, and the range starts at the backslash:
        // #\space gives 1 to 7. Bytes such as an opening bracket are answered below as #\( giving
        // 1 to 3, since another turn would take them for the start of a list.
        if (first < 0) first = p + 1;
        position = p + 2;
        continue;
      }
      r = TextRange{p + 1, p + 3};
    } else if (IsPrefix(c)) {
      // Only the outermost prefix is kept, so ''x gives 0 to 3. If no expression follows the
      // prefixes, the answer is kNoRange.
      if (first < 0) first = p;
      position = p + 1;
      continue;
    } else if (c == kQuote) {
      r = SkipString(text, length, p);
    } else if (IsOpening(c)) {
      r = MatchBracket(text, length, p);
    } else if (IsClosing(c)) {
      r = kNoRange;
    } else {
      r = SymbolToken(text, length, p);
    }
    if (r == kNoRange || first < 0) return r;
    return TextRange{first, r.end};
  }
}

TextRange NextInDepth(const uint8_t* text, int32_t length, TextRange range) {
  // Checked first, because the bytes at both ends of the range are read below.
  if (range.start < 0 || range.end < range.start || range.end > length) return kNoRange;
  int32_t q = range.end;
  if (range.start != range.end) {
    // A list or a prefixed expression is entered one byte in; anything else is passed over. From
    // (a b) the steps give a, then b, then whatever follows the closing bracket, which SkipClosers
    // passes. A character range such as that of #\( starts at its backslash, so its bracket is not
    // entered.
    if (IsOpening(text[range.start]) && IsClosing(text[range.end - 1]))
      q = range.start + 1;
    else if (IsPrefix(text[range.start]))
      q = range.start + 1;
  }
  return NextExpr(text, length, SkipClosers(text, length, q));
}
