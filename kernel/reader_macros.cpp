// The reader's macro characters: # dispatch, feature conditionals, the quote forms, keywords,
// variables, characters, localised text and located definitions.
#include <cstring>

#include "kernel/char_tables.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/list.h"
#include "kernel/memory.h"
#include "kernel/number.h"
#include "kernel/reader.h"
#include "kernel/send.h"
#include "kernel/shared_symbols.h"
#include "kernel/symbol.h"

namespace {

// These symbols are NIL until InitReaderMacros fills them in. The code below compares them with
// ==, which works because interning a name gives the same symbol that the reader finds in program
// text.
Value currentLocaleSymbol = NIL;
Value keywordSymbol = NIL;
Value featuresSymbol = NIL;
Value andSymbol = NIL;
Value orSymbol = NIL;
Value notSymbol = NIL;
Value macSymbol = NIL;
Value machineSymbol = NIL;

struct CharacterName {
  const char* name;
  uint8_t code;
};

// The names are matched whole and with case by strcmp, so Space is not found. Each name includes
// the character that directly follows the backslash.
constexpr CharacterName kCharacterNames[] = {
    {"enter", 3},           {"info", 5},          {"backspace", 8},         {"tab", 9},
    {"linefeed", 10},       {"vtab", 11},         {"return", 13},           {"escape", 27},
    {"left-arrow", 28},     {"right-arrow", 29},  {"up-arrow", 30},         {"down-arrow", 31},
    {"space", 32},          {"quotation-mark", 34}, {"quote", 39},          {"left-parenthesis", 40},
    {"right-parenthesis", 41}, {"semi-colon", 59}, {"left-bracket", 91},    {"right-bracket", 93},
};

constexpr int32_t kHexRadix = 16;
constexpr int32_t kHexLetterValue = 10;  // the value of the hexadecimal digit a or A

// The two-element list (head x): 'x reads as (quote x).
Value Wrap(Value head, Value x) { return Cons(head, Cons(x, NIL)); }

// ReadLocalisedText asks this before it looks up a variable in the locale, so a locale that is not
// an object just selects the first text.
bool IsObject(Value v) { return GetTag(v) == TAG_INSTANCE || GetTag(v) == TAG_CLASS; }

// The vector of the elements of a list, laid out as its block requires: count, then the Values.
Value ListToVector(Value list) {
  int32_t count = ListLength(list);
  // Four bytes for the count and four for each element: three elements take 16 bytes, and an empty
  // list takes 4.
  uint32_t size = 4 * static_cast<uint32_t>(count) + 4;
  ReserveIndirect(size);
  memcpy(TempString, &count, 4);
  uint8_t* slot = TempString + 4;
  for (Value l = list; IsPair(l); l = Cdr(l), slot += 4) {
    Value element = Car(l);
    memcpy(slot, &element, 4);
  }
  return NewIndirect(size, TAG_VECTOR, NODE_VECTOR);
}

// The end of the stream, a negative c, also answers -1, so the loop in ReadHexInteger needs no
// test of its own for it.
int32_t HexDigit(int16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + kHexLetterValue;
  if (c >= 'A' && c <= 'F') return c - 'A' + kHexLetterValue;
  return -1;
}

// Hexadecimal digits while they last, in 32 bits; none reads 0.
Value ReadHexInteger(CppObject* stream) {
  uint32_t n = 0;
  // The byte is peeked and then consumed only if it is a digit, so what ends the number stays in
  // the stream for the next datum.
  for (int32_t digit = HexDigit(stream->PeekChar()); digit >= 0; digit = HexDigit(stream->PeekChar())) {
    stream->ReadChar();
    // For 1F, n goes from 0 to 1 and then to 1 * 16 + 15 = 31. Past eight significant digits the
    // arithmetic wraps, which keeps the low 32 bits.
    n = n * kHexRadix + static_cast<uint32_t>(digit);
  }
  return ULongToValue(n);
}

// #\c: the code of c, or of a named character when a token follows c directly.
Value ReadCharacter(CppObject* stream) {
  // The first character is taken whatever its class, so that a parenthesis or a quote can be
  // written this way too.
  int16_t c = stream->ReadChar();
  if (c < 0) RaiseError(kErrEndOfInput, NIL);
  int16_t next = stream->PeekChar();
  // Only these two classes continue a name. A digit or an inner constituent right after c is left
  // in the stream, and c then stands alone. The test for next >= 0 keeps the end of the stream
  // from indexing the table.
  if (next >= 0 && (CharClassTable[next] == kClassConstituent || CharClassTable[next] == kClassNumberConstituent)) {
    Token token;
    ReadToken(stream, token);
    // Room for c, a token of the greatest length and the terminator, which the copy of length + 1
    // bytes brings along. For #\space, c is s and the token is pace, which together give space and
    // so 32.
    char name[kMaxTokenLength + 2];
    name[0] = static_cast<char>(c);
    memcpy(name + 1, token.text, token.length + 1);
    for (const CharacterName& known : kCharacterNames)
      if (strcmp(known.name, name) == 0) return MakeFixnum(known.code);
    RaiseError(kErrBadArgument, InternCopiedName(name, NO_VALUE));
  }
  uint8_t code = static_cast<uint8_t>(c);
  // Only a single character is translated; the code of a named one has been returned above as the
  // table gives it.
  if (GetSymbolValue(machineSymbol) == macSymbol) code = AnsiToMacTable[code];
  return MakeFixnum(code);
}

// #{ key text key text ... }: the text of the current locale's key, else the first text.
Value ReadLocalisedText(CppObject* stream) {
  Value texts = ReadList(stream, kTokenCloseBrace);
  if (texts == NIL) RaiseError(kErrBadArgument, NIL);
  Value locale = GetSymbolValue(currentLocaleSymbol);
  if (IsObject(locale)) {
    Value key = GetSymbolValueIn(locale, keywordSymbol);
    // Keys and texts alternate, so the walk takes two elements at a time. With a b c d in the
    // braces, the key c gives d, and a key that is not there gives b.
    for (Value l = texts; IsPair(l); l = Cdr(Cdr(l)))
      if (Car(l) == key) return Car(Cdr(l));
  }
  return Car(Cdr(texts));
}

// The character after # is consumed in every case, an unknown one included. #f answers NIL, which
// is a datum, while an unknown character answers kTokenNothing, which is not. The letters are
// matched in lower case only.
Value ReadDispatch(CppObject* stream) {
  switch (stream->ReadChar()) {
    case '(': return ListToVector(ReadList(stream, kTokenClose));
    case '\\': return ReadCharacter(stream);
    case 'f': return NIL;
    case 't': return T;
    case 'x': return ReadHexInteger(stream);
    case '{': return ReadLocalisedText(stream);
    default: return kTokenNothing;
  }
}

// A symbol holds when it is an element of features; a list applies and, or or not to its terms by
// recursion. Anything else raises an error.
bool FeatureHolds(Value expression, Value features) {
  if (GetTag(expression) == TAG_SYMBOL) {
    for (Value l = features; IsPair(l); l = Cdr(l))
      if (Car(l) == expression) return true;
    return false;
  }
  if (!IsPair(expression)) RaiseError(kErrBadArgument, expression);
  Value head = Car(expression);
  Value terms = Cdr(expression);
  if (head == andSymbol || head == orSymbol) {
    // The truth value that settles the form early: true for or, false for and. If no term gives
    // it, the answer is the opposite, so (and) holds and (or) does not.
    bool any = head == orSymbol;
    for (; IsPair(terms); terms = Cdr(terms))
      if (FeatureHolds(Car(terms), features) == any) return any;
    return !any;
  }
  // Only the first term counts here; further ones are not looked at.
  if (head == notSymbol) return !FeatureHolds(Car(terms), features);
  RaiseError(kErrBadArgument, head);
}

// &expression datum: the datum when the expression holds for Features, else nothing.
Value ReadFeatureConditional(CppObject* stream) {
  Value expression = ReadRequired(stream);
  // The datum is read before the test, so that it is passed over when the expression fails;
  // otherwise the reader would take it as the next datum. An error inside it is therefore raised
  // even when the feature is absent.
  Value datum = ReadRequired(stream);
  return FeatureHolds(expression, GetSymbolValue(featuresSymbol)) ? datum : kTokenNothing;
}

}  // namespace

void InitReaderMacros() {
  currentLocaleSymbol = InternSymbol("Current-Locale");
  keywordSymbol = InternSymbol("keyword");
  featuresSymbol = InternSymbol("Features");
  andSymbol = InternSymbol("and");
  orSymbol = InternSymbol("or");
  notSymbol = InternSymbol("not");
  macSymbol = InternSymbol("mac");
  machineSymbol = InternSymbol("Machine");
}

// A function set for the byte is sent to the stream's language object, when it has one.
Value ReadMacroCharacter(CppObject* stream, uint8_t byte) {
  Value entry = MacroTable[byte];
  // Without a bound instance, the built-in meaning below applies even to a byte that has an entry.
  // The byte itself is not passed along.
  if (entry != NIL && stream->boundInstance != NIL) return Send(stream->boundInstance, entry, END);
  Token token;
  switch (byte) {
    case '#': return ReadDispatch(stream);
    case '&': return ReadFeatureConditional(stream);
    case '\'': return Wrap(formSymbols.quote, ReadRequired(stream));
    case '`': return Wrap(formSymbols.quasiquote, ReadRequired(stream));
    case '@': return Wrap(formSymbols.unquoteSplicing, ReadRequired(stream));
    case ',': {
      Value x = ReadRequired(stream);
      // For ,@x the inner read has already made the unquoteSplicing form, which is returned as it
      // is and not wrapped in unquote a second time.
      return IsPair(x) && Car(x) == formSymbols.unquoteSplicing ? x : Wrap(formSymbols.unquote, x);
    }
    case ':':
      // The token is collected without number mode, so digits after the colon are part of the
      // keyword's name and do not make a number.
      ReadToken(stream, token);
      return MakeKeyword(token.text);
    case '_':
      ReadToken(stream, token);
      return NewVariableRef(InternCopiedName(token.text, NO_VALUE));
    default: return kTokenNothing;
  }
}

// { ... }: (name loaded-file start . end), the positions of the two braces in the stream.
Value ReadLocatedDefinition(CppObject* stream) {
  Value file = GetSymbolValue(LoadedFileSymbol);
  if (!IsTrue(file)) RaiseError(kErrBadArgument, NIL);
  uint32_t start = stream->GetStreamPos();
  Value body = ReadList(stream, kTokenCloseBrace);
  // ReadList has consumed the closing brace, so its position is one back: if the stream stands at
  // 41, the brace is at 40.
  uint32_t end = stream->GetStreamPos() - 1;
  Value name = Car(body);
  // When the first element is a list, as in (define f 1), its second element is the name, here f;
  // otherwise the first element is the name itself. Later elements of the body are read but do not
  // appear in the result.
  if (IsPair(name)) name = Car(Cdr(name));
  Value positions = Cons(ULongToValue(start), ULongToValue(end));
  return Cons(name, Cons(file, positions));
}
