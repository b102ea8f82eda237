// The reader module: ReadDatum over the character class table, tokens, numbers, strings and lists,
// and the reader primitives.
#include "kernel/reader.h"

#include <string>

#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/memory.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/number_text.h"
#include "kernel/stream.h"
#include "kernel/symbol.h"
#include "kernel/unit_coding.h"

namespace {

constexpr int32_t kMaxReadDepth = 2000;  // nesting far beyond program text, well within the native stack
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr size_t kLineOnStack = 256;  // readline: most lines of text, gathered without an allocation
constexpr uint8_t kSlash = '/';
constexpr uint8_t kLowByte = 0xFF;

int32_t readDepth = 0;

// Every nested datum passes through ReadDatum: deep input ends in an error, not a stack overflow.
class ReadNesting {
 public:
  ReadNesting() {
    if (++readDepth > kMaxReadDepth) {
      --readDepth;
      RaiseError(kErrMemory, NIL);
    }
  }
  ~ReadNesting() { --readDepth; }
  ReadNesting(const ReadNesting&) = delete;
  ReadNesting& operator=(const ReadNesting&) = delete;
};

void AppendTokenByte(Token& token, uint8_t byte) {
  if (token.length == kMaxTokenLength) RaiseError(kErrBadArgument, NIL);
  token.text[token.length++] = static_cast<char>(byte);
}

// A token of class 0 or 6: always a symbol.
Value ReadSymbol(CppObject* stream) {
  Token token;
  ReadToken(stream, token);
  return InternCopiedName(token.text, NO_VALUE);
}

Value ReadNumberOrSymbol(CppObject* stream) {
  Token token;
  ReadToken(stream, token, true);
  Value number = NumberFromToken(token.text, token.counts);
  return number != NIL ? number : InternCopiedName(token.text, NO_VALUE);
}

// After the opening quote: line feeds are dropped unless escaped; a missing closing quote ends the
// string at the end of the stream.
Value ReadString(CppObject* stream) {
  std::string text;
  for (;;) {
    int16_t c = stream->ReadChar();
    if (c < 0 || CharClassTable[c] == kClassStringQuote) break;
    if (c == kLineFeed) continue;
    if (CharClassTable[c] == kClassEscape && (c = stream->ReadChar()) < 0) break;
    text.push_back(static_cast<char>(c));
  }
  return text.empty() ? EmptyString : NewStringCopy(text.c_str());
}

void SkipComment(CppObject* stream) {
  for (int16_t c = stream->ReadChar(); c >= 0 && CharClassTable[c] != kClassEndOfLine; c = stream->ReadChar()) {
  }
}

// The handler of a byte of class below kClassComment, the byte not yet consumed.
Value ReadByClass(CppObject* stream, uint8_t byte, uint8_t byteClass) {
  if (byteClass == kClassEscape || byteClass == kClassConstituent) return ReadSymbol(stream);
  if (byteClass == kClassDigit || byteClass == kClassNumberConstituent) return ReadNumberOrSymbol(stream);
  stream->ReadChar();
  switch (byteClass) {
    case kClassOpen: return ReadList(stream, kTokenClose);
    case kClassClose:
    case kClassSecondClose: return kTokenClose;
    case kClassMacro: return ReadMacroCharacter(stream, byte);
    case kClassStringQuote: return ReadString(stream);
    case kClassOpenBrace: return ReadLocatedDefinition(stream);
    case kClassCloseBrace: return kTokenCloseBrace;
    case kClassFixedSymbolCode:
    case kClassShortSymbolCode:
    case kClassSymbolCode:
    case kClassByteCode:
    case kClassWordCode:
    case kClassVariableCode: return ReadUnitCode(stream, byte, byteClass);
    default: RaiseError(kErrBadArgument, NIL);  // a byte that cannot start a datum
  }
}

// The next result that is not "nothing read".
Value ReadElement(CppObject* stream) {
  Value datum;
  do {
    datum = ReadDatum(stream);
  } while (datum == kTokenNothing);
  return datum;
}

// Puts the decimal mark back however the scope is left.
class DotMarkScope {
 public:
  DotMarkScope() : saved_(DotMark) {}
  ~DotMarkScope() { DotMark = saved_; }
  DotMarkScope(const DotMarkScope&) = delete;
  DotMarkScope& operator=(const DotMarkScope&) = delete;

 private:
  char saved_;
};

uint8_t LowByte(Value v) { return static_cast<uint8_t>(v & kLowByte); }

constexpr std::array<Value, kByteValues> NilTable() {
  std::array<Value, kByteValues> table{};
  for (Value& entry : table) entry = NIL;
  return table;
}

}  // namespace

std::array<Value, kByteValues> MacroTable = NilTable();

// --- native operations ---

void ReadToken(CppObject* stream, Token& token, bool numberMode) {
  token.length = 0;
  token.counts = TokenCounts();
  for (int16_t c = stream->PeekChar(); c >= 0; c = stream->PeekChar()) {
    uint8_t byte = static_cast<uint8_t>(c);
    uint8_t byteClass = CharClassTable[byte];
    if (byteClass == kClassEscape) {
      stream->ReadChar();
      if ((c = stream->ReadChar()) < 0) break;
      token.counts.letters++;
      AppendTokenByte(token, static_cast<uint8_t>(c));
      continue;
    }
    if (numberMode && byte == kSlash)
      token.counts.slashes++;
    else if (numberMode && byte == static_cast<uint8_t>(DotMark))
      token.counts.marks++;
    else if (byteClass == kClassDigit)
      token.counts.digits++;
    else if (byteClass == kClassConstituent)
      token.counts.letters++;
    else if (byteClass != kClassNumberConstituent && (numberMode || byteClass != kClassInnerConstituent))
      break;
    stream->ReadChar();
    AppendTokenByte(token, byte);
  }
  token.text[token.length] = 0;
}

// A byte that would end the token is escaped in text, and an escaped byte counts as a letter.
TokenCounts CountTokenText(const char* text) {
  TokenCounts counts;
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; p++) {
    uint8_t byteClass = CharClassTable[*p];
    if (*p == kSlash)
      counts.slashes++;
    else if (*p == static_cast<uint8_t>(DotMark))
      counts.marks++;
    else if (byteClass == kClassDigit)
      counts.digits++;
    else if (byteClass != kClassNumberConstituent)
      counts.letters++;
  }
  return counts;
}

Value NumberFromToken(const char* text, const TokenCounts& counts) {
  if (counts.marks == 1 && counts.slashes == 0 && counts.digits == 0 && counts.letters == 0) return kTokenDot;
  if (counts.letters == 0 && counts.digits >= 1 && counts.marks <= 2 && counts.slashes <= 2) return ParseNumber(text);
  return NIL;
}

Value ReadDatum(CppObject* stream) {
  ReadNesting nesting;
  for (;;) {
    int16_t c = stream->PeekChar();
    if (c < 0) return kTokenEnd;
    uint8_t byteClass = CharClassTable[c];
    if (byteClass < kClassComment) return ReadByClass(stream, static_cast<uint8_t>(c), byteClass);
    stream->ReadChar();
    if (byteClass == kClassComment) SkipComment(stream);
  }
}

Value ReadRequired(CppObject* stream) {
  Value datum = ReadElement(stream);
  if (datum == kTokenEnd || datum == kTokenClose || datum == kTokenCloseBrace || datum == kTokenDot)
    RaiseError(kErrEndOfInput, NIL);
  return datum;
}

// Malformed lists are refused: a dot first, a close of the other kind, or a datum after the
// dotted rest are kernel error 25, like a list left open.
Value ReadList(CppObject* stream, Value closing) {
  Value head = NIL;
  Value tail = NIL;
  for (;;) {
    Value datum = ReadElement(stream);
    if (datum == closing) return head;
    if (datum == kTokenDot && tail != NIL) {
      SetCdr(tail, ReadRequired(stream));
      if (ReadElement(stream) != closing) RaiseError(kErrEndOfInput, NIL);
      return head;
    }
    if (IsReaderToken(datum)) RaiseError(kErrEndOfInput, NIL);
    Value cell = Cons(datum, NIL);
    if (tail == NIL)
      head = cell;
    else
      SetCdr(tail, cell);
    tail = cell;
  }
}

Value NewVariableRef(Value symbol) { return NewNode(TAG_VARIABLE, MakeFixnum(0), symbol); }

// --- primitives ---

// A close with nothing open is kernel error 25 and a lone dot kernel error 2; the end of the
// stream and what reads nothing give nil.
static Value PrimRead(Value stream) {
  Value datum = ReadDatum(GetInputStream(stream));
  if (datum == kTokenClose || datum == kTokenCloseBrace) RaiseError(kErrEndOfInput, NIL);
  if (datum == kTokenDot) RaiseError(kErrBadArgument, NIL);
  return datum == kTokenEnd || datum == kTokenNothing ? NIL : datum;
}

// A line is gathered on the native stack; only a longer one takes memory of its own on the way.
static Value PrimReadline(Value streamValue) {
  CppObject* stream = GetInputStream(streamValue);
  char part[kLineOnStack + 1];
  size_t length = 0;
  std::string longer;
  for (int16_t c = stream->ReadChar(); c >= 0 && c != kLineFeed; c = stream->ReadChar()) {
    if (c == kCarriageReturn) {
      if (stream->PeekChar() == kLineFeed) stream->ReadChar();
      break;
    }
    if (length == kLineOnStack) {
      longer.append(part, length);
      length = 0;
    }
    part[length++] = static_cast<char>(c);
  }
  part[length] = 0;
  if (longer.empty()) return length == 0 ? EmptyString : NewStringCopy(part);
  longer.append(part, length);
  return NewStringCopy(longer.c_str());
}

static Value PrimReadch(Value stream) { return MakeFixnum(static_cast<uint16_t>(GetInputStream(stream)->ReadChar())); }

static Value PrimWithDotMark(Value mark, Value fn) {
  DotMarkScope scope;
  DotMark = static_cast<char>(LowByte(mark));
  return CallFunction(fn, END);
}

static Value PrimGenvarlog(Value symbol) { return NewVariableRef(symbol); }

static Value PrimTypech(Value c, Value byteClass) {
  if (byteClass != NIL) CharClassTable[LowByte(c)] = LowByte(byteClass);
  return MakeFixnum(CharClassTable[LowByte(c)]);
}

static Value PrimGetMacroCharacter(Value c) { return MacroTable[LowByte(c)]; }

static Value PrimSetMacroCharacter(Value c, Value fn) {
  MacroTable[LowByte(c)] = fn;
  return NO_VALUE;
}

// --- module ---

namespace {
class ReaderModule : public Module {
 public:
  ReaderModule() : Module("Kernel/Reader") {}
  void Init() override {
    Module::Init();
    InternSymbolValue("Machine", InternSymbol("ibm"));
    InternSymbolValue("OS", InternSymbol("windows"));
    InternSymbolValue("Interface-Type", InternSymbol("graphics"));
    InternSymbolValue("Development-Stage", InternSymbol("release"));
    InternSymbolValue("Environment", InternSymbol("standalone"));
    InitReaderMacros();
    MacroTable = NilTable();
    DefinePrimitive1("read", PrimRead);
    DefinePrimitive1("readline", PrimReadline);
    DefinePrimitive1("readch", PrimReadch);
    DefinePrimitive2("with-dot-mark", PrimWithDotMark);
    DefinePrimitive1("genvarlog", PrimGenvarlog);
    DefinePrimitive2("typech", PrimTypech);
    DefinePrimitive1("get-macro-character", PrimGetMacroCharacter);
    DefinePrimitive2("set-macro-character", PrimSetMacroCharacter);
  }
  void MarkRoots() override {
    for (Value entry : MacroTable) MarkValue(entry);
  }
};
ReaderModule module;
}  // namespace
Module& KernelReaderModule = module;
