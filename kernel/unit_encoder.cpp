// The encoder of program units: data into the binary coding that the reader decodes, and the
// 'SYMB' resource naming the symbols it numbers.
#include "kernel/unit_encoder.h"

#include <cmath>
#include <cstring>

#include "kernel/char_tables.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/kstring.h"
#include "kernel/memory.h"
#include "kernel/number.h"
#include "kernel/number_text.h"
#include "kernel/reader.h"
#include "kernel/symbol.h"
#include "kernel/unit_coding.h"

namespace {

constexpr uint32_t kMaxSymbolResourceNames = 32767;  // the 'SYMB' count is a signed 16-bit number
constexpr int32_t kMaxEncodeDepth = 2000;            // as deep as the reader reads
constexpr size_t kRealTextSize = 40;                 // 17 significant digits, sign, point and exponent
constexpr int kShortestExactDigits = 15;             // digits tried first for a real's text
constexpr int kExactDigits = 17;                     // always enough to read the same double back
constexpr uint8_t kEscapeByte = '\\';
constexpr uint8_t kDoubleQuote = '"';
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kKeywordMark = ':';

// Units are written with "." as the decimal mark, whatever the mark of the moment.
class DefaultDotMark {
 public:
  DefaultDotMark() : saved_(DotMark) { DotMark = '.'; }
  ~DefaultDotMark() { DotMark = saved_; }
  DefaultDotMark(const DefaultDotMark&) = delete;
  DefaultDotMark& operator=(const DefaultDotMark&) = delete;

 private:
  char saved_;
};

// The shortest text that reads back as the same double, with a point or an exponent so that it
// reads as a real.
std::string RealUnitText(Value real) {
  double d = RealValue(real);
  if (!std::isfinite(d)) RaiseError(kErrBadArgument, real);
  char text[kRealTextSize];
  for (int digits = kShortestExactDigits; digits <= kExactDigits; digits++) {
    FormatDouble(text, sizeof text, d, 'g', 0, digits, false);
    double back;
    if (DecimalToDouble(text, &back) && back == d) break;
  }
  std::string s = text;
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// A symbol name as a text token: bytes the token would not take are escaped, and a name the
// reader would take for a number or the dot gets its first byte escaped. A name that starts like a
// number is read in number mode, where a constituent of class 3 ends the token.
std::string SymbolText(Value symbol, bool variable) {
  std::string name = SymbolName(symbol);
  if (name.empty() && !variable) RaiseError(kErrBadArgument, symbol);
  bool keyword = !variable && static_cast<uint8_t>(name[0]) == kKeywordMark;
  uint8_t firstClass = name.empty() ? 0 : CharClassTable[static_cast<uint8_t>(name[0])];
  bool numberMode = !variable && (firstClass == kClassDigit || firstClass == kClassNumberConstituent);
  bool numberLike = numberMode && NumberFromToken(name.c_str(), CountTokenText(name.c_str())) != NIL;
  std::string text;
  for (size_t i = 0; i < name.size(); i++) {
    uint8_t byte = static_cast<uint8_t>(name[i]);
    uint8_t byteClass = CharClassTable[byte];
    bool escape = !IsTokenClass(byteClass) || (numberMode && byteClass == kClassInnerConstituent);
    if (i == 0 && keyword) escape = false;
    if (i == 0 && !variable && (byteClass == kClassInnerConstituent || numberLike)) escape = true;
    if (escape) text.push_back(static_cast<char>(kEscapeByte));
    text.push_back(static_cast<char>(byte));
  }
  return text;
}

}  // namespace

UnitEncoder::UnitEncoder(const std::vector<Value>& symbols, bool grow) : table_(kFixedUnitSymbols), grow_(grow) {
  FillFixedUnitSymbols(table_.data());
  table_.insert(table_.end(), symbols.begin(), symbols.end());
  for (size_t i = 0; i < table_.size(); i++) numbers_.emplace(table_[i], static_cast<uint32_t>(i));
}

void UnitEncoder::Encode(Value datum) {
  DefaultDotMark mark;
  EncodeDatum(datum, 0);
}

std::vector<uint8_t> UnitEncoder::TakeBytes() {
  std::vector<uint8_t> unit;
  unit.swap(bytes_);
  afterToken_ = false;
  return unit;
}

std::vector<uint8_t> UnitEncoder::SymbolResource() const {
  uint32_t count = static_cast<uint32_t>(table_.size()) - kFixedUnitSymbols;
  std::vector<uint8_t> bytes = {static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
  for (size_t i = kFixedUnitSymbols; i < table_.size(); i++) {
    const char* name = SymbolName(table_[i]);
    bytes.insert(bytes.end(), name, name + strlen(name) + 1);
  }
  return bytes;
}

void UnitEncoder::EncodeDatum(Value datum, int32_t depth) {
  if (depth > kMaxEncodeDepth) RaiseError(kErrMemory, NIL);
  switch (GetTag(datum)) {
    case TAG_SYMBOL: EncodeSymbol(datum); return;
    case TAG_VARIABLE: EncodeVariable(datum); return;
    case TAG_INTEGER: EncodeInteger(GetFixnum(datum)); return;
    case TAG_STRING: EncodeString(datum); return;
    case TAG_LIST: EncodeList(datum, depth); return;
    case TAG_VECTOR: EncodeVector(datum, depth); return;
    case TAG_REAL: TextAtom(RealUnitText(datum)); return;
    case TAG_BIG_POSITIVE:
    case TAG_BIG_NEGATIVE:
    case TAG_RATIONAL:
    case TAG_COMPLEX: EncodeNumberText(datum); return;
    default: RaiseError(kErrBadArgument, datum);
  }
}

bool UnitEncoder::SymbolNumber(Value symbol, uint32_t* number) {
  auto known = numbers_.find(symbol);
  if (known != numbers_.end()) {
    *number = known->second;
    return true;
  }
  if (!grow_ || table_.size() - kFixedUnitSymbols >= kMaxSymbolResourceNames) return false;
  *number = static_cast<uint32_t>(table_.size());
  table_.push_back(symbol);
  numbers_.emplace(symbol, *number);
  return true;
}

void UnitEncoder::EncodeSymbol(Value symbol) {
  uint32_t n;
  if (!SymbolNumber(symbol, &n))
    TextAtom(SymbolText(symbol, false));
  else if (n < kFixedUnitSymbols)
    Code(static_cast<uint8_t>(n), 0, 0);
  else if (n < kFixedUnitSymbols + kShortSymbolCodeCount)
    Code(static_cast<uint8_t>(kCodeShortSymbol + (n - kFixedUnitSymbols) / kCodePage), (n - kFixedUnitSymbols) % kCodePage, 1);
  else
    Code(kCodeSymbol, n, 2);
}

// The text form "_name" runs into what follows, like any token.
void UnitEncoder::EncodeVariable(Value variable) {
  Value symbol = Cdr(variable);
  uint32_t n;
  if (SymbolNumber(symbol, &n)) {
    Code(kCodeVariable, n, 2);
    return;
  }
  Text("_");
  TextAtom(SymbolText(symbol, true));
}

void UnitEncoder::EncodeInteger(int32_t n) {
  if (n >= INT8_MIN && n <= INT8_MAX) {
    Code(kCodeByte, static_cast<uint8_t>(n), 1);
  } else if (n >= INT16_MIN && n <= INT16_MAX) {
    Code(kCodeWord, static_cast<uint16_t>(n), 2);
  } else {
    char text[kIntegerTextRoom + 1];
    IntegerText(n, text);
    TextAtom(text);
  }
}

// A line feed is escaped too: the reader drops a bare one from a string.
void UnitEncoder::EncodeString(Value string) {
  const char* text = StringText(string);
  bytes_.push_back(kDoubleQuote);
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; p++) {
    uint8_t byteClass = CharClassTable[*p];
    if (byteClass == kClassEscape || byteClass == kClassStringQuote || *p == kLineFeed) bytes_.push_back(kEscapeByte);
    bytes_.push_back(*p);
  }
  bytes_.push_back(kDoubleQuote);
  afterToken_ = false;
}

void UnitEncoder::EncodeList(Value list, int32_t depth) {
  Text("(");
  for (Value pair = list; IsPair(pair); pair = Cdr(pair)) {
    EncodeDatum(Car(pair), depth + 1);
    Value rest = Cdr(pair);
    if (rest != NIL && GetTag(rest) != TAG_LIST) {
      Text(" . ");
      EncodeDatum(rest, depth + 1);
    }
  }
  Text(")");
}

// The elements are fetched afresh: number text may collect and move the vector's block.
void UnitEncoder::EncodeVector(Value vector, int32_t depth) {
  int32_t count;
  memcpy(&count, DataOf(vector), 4);
  Text("#(");
  for (int32_t i = 0; i < count; i++) {
    Value element;
    memcpy(&element, DataOf(vector) + 4 + 4 * i, 4);
    EncodeDatum(element, depth + 1);
  }
  Text(")");
}

void UnitEncoder::EncodeNumberText(Value number) {
  NumberToText(number);
  TextAtom(reinterpret_cast<const char*>(TempString));
}

void UnitEncoder::Code(uint8_t code, uint32_t operand, int operandBytes) {
  bytes_.push_back(code);
  for (int i = operandBytes - 1; i >= 0; i--) bytes_.push_back(static_cast<uint8_t>(operand >> (8 * i)));
  afterToken_ = false;
}

void UnitEncoder::TextAtom(const std::string& text) {
  if (afterToken_) bytes_.push_back(' ');
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  afterToken_ = true;
}

void UnitEncoder::Text(const char* text) {
  bytes_.insert(bytes_.end(), text, text + strlen(text));
  afterToken_ = false;
}
