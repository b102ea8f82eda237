// The reader's skip over one datum of program text: by the same character classes as ReadDatum,
// without making anything and without recursion, so that it passes what reading could not (a
// list nested too deep, a form that ran out of memory, a bad character name).
#include <cctype>

#include "kernel/number_text.h"
#include "kernel/reader.h"

namespace {

// A token as ReadToken collects it; in number mode the decimal mark too, and no class-3 byte.
void SkipToken(CppObject* stream, bool numberMode) {
  for (int16_t c = stream->PeekChar(); c >= 0; c = stream->PeekChar()) {
    uint8_t byteClass = CharClassTable[c];
    if (byteClass == kClassEscape) {
      stream->ReadChar();
      if (stream->ReadChar() < 0) return;
      continue;
    }
    bool taken = numberMode ? byteClass == kClassConstituent || byteClass == kClassDigit ||
                                  byteClass == kClassNumberConstituent || c == static_cast<uint8_t>(DotMark)
                            : IsTokenClass(byteClass);
    if (!taken) return;
    stream->ReadChar();
  }
}

// After the opening quote, up to the closing one; an escape takes the byte after it.
void SkipString(CppObject* stream) {
  for (int16_t c = stream->ReadChar(); c >= 0; c = stream->ReadChar()) {
    if (CharClassTable[c] == kClassStringQuote) return;
    if (CharClassTable[c] == kClassEscape && stream->ReadChar() < 0) return;
  }
}

void SkipHexDigits(CppObject* stream) {
  for (int16_t c = stream->PeekChar(); c >= 0 && isxdigit(c); c = stream->PeekChar()) stream->ReadChar();
}

// What a macro character (consumed) starts, as the reader's built-in meaning of the byte reads it.
enum class MacroSkip { kDatum, kOpen, kPrefix, kTwoData, kNothing };

MacroSkip SkipMacro(CppObject* stream, uint8_t byte) {
  switch (byte) {
    case '#':
      switch (stream->ReadChar()) {
        case '(':
        case '{': return MacroSkip::kOpen;
        case '\\': {
          if (stream->ReadChar() < 0) return MacroSkip::kDatum;
          int16_t next = stream->PeekChar();
          if (next >= 0 &&
              (CharClassTable[next] == kClassConstituent || CharClassTable[next] == kClassNumberConstituent))
            SkipToken(stream, false);
          return MacroSkip::kDatum;
        }
        case 'x': SkipHexDigits(stream); return MacroSkip::kDatum;
        case 'f':
        case 't': return MacroSkip::kDatum;
        default: return MacroSkip::kNothing;
      }
    case '\'':
    case '`':
    case ',':
    case '@': return MacroSkip::kPrefix;
    case '&': return MacroSkip::kTwoData;
    case ':':
    case '_': SkipToken(stream, false); return MacroSkip::kDatum;
    default: return MacroSkip::kNothing;
  }
}

}  // namespace

// The lists and braces are counted, not followed: a close of either kind ends one of them, and a
// close with none open is a datum of its own, as ReadDatum answers it.
void SkipDatum(CppObject* stream) {
  int32_t open = 0;    // lists and braces begun and not yet closed
  int32_t wanted = 1;  // data still to pass at the outer level: a feature conditional takes two
  for (int16_t c = stream->PeekChar(); c >= 0; c = stream->PeekChar()) {
    uint8_t byteClass = CharClassTable[c];
    bool ended = true;  // a datum ended with this byte
    if (byteClass == kClassEscape || IsTokenClass(byteClass)) {
      SkipToken(stream, byteClass == kClassDigit || byteClass == kClassNumberConstituent);
    } else {
      stream->ReadChar();
      switch (byteClass) {
        case kClassOpen:
        case kClassOpenBrace:
          open++;
          ended = false;
          break;
        case kClassClose:
        case kClassSecondClose:
        case kClassCloseBrace:
          if (open > 0) open--;
          break;
        case kClassStringQuote: SkipString(stream); break;
        case kClassMacro: {
          MacroSkip what = SkipMacro(stream, static_cast<uint8_t>(c));
          if (what == MacroSkip::kOpen) open++;
          if (what == MacroSkip::kTwoData && open == 0) wanted++;
          ended = what == MacroSkip::kDatum;
          break;
        }
        case kClassComment:
          for (int16_t d = stream->ReadChar(); d >= 0 && CharClassTable[d] != kClassEndOfLine;)
            d = stream->ReadChar();
          ended = false;
          break;
        default: ended = byteClass < kClassComment;  // blanks and line ends come between data
      }
    }
    if (ended && open == 0 && --wanted == 0) return;
  }
}
