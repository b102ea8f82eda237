// Program text in buffers: symbolic search, pattern unification, and the buffer text primitives.
#include <cstring>
#include <string>

#include "kernel/buffer_bytes.h"
#include "kernel/char_tables.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/expr_scanner.h"
#include "kernel/frame.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/memory.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "kernel/symbolic_match.h"

namespace {

constexpr uint8_t kLineFeed = 0x0A;

Value symbolicToken = NIL;

// A pattern entry (:prm p), (:prj p) or (:def p) stands for p in the modes it names.
struct ModeEntry {
  Value keyword;
  Value mode;
};
ModeEntry modeEntries[3];

int32_t SmallInteger(Value v) {
  if (!IsFixnum(v)) RaiseError(kErrBadArgument, v);
  return GetFixnum(v);
}

// A copy of the first length bytes of the buffer.
std::string BufferText(Value buffer, Value length) {
  BufferBytes bytes(buffer);
  int32_t n = SmallInteger(length);
  bytes.Need(n, length);
  return std::string(reinterpret_cast<const char*>(bytes.Data()), static_cast<size_t>(n));
}

TextRange RangeArgument(Value start, Value end, int32_t length) {
  int32_t s = SmallInteger(start), e = SmallInteger(end);
  if (s < 0 || s > length) RaiseError(kErrBadArgument, start);
  if (e < s || e > length) RaiseError(kErrBadArgument, end);
  return TextRange{s, e};
}

// The pattern an entry stands for in the mode, or NO_VALUE when the mode leaves it out.
Value EntryPattern(Value entry, Value mode) {
  if (!IsPair(entry)) return entry;
  for (const ModeEntry& m : modeEntries)
    if (Car(entry) == m.keyword) return mode == NIL || mode == m.mode ? FirstOf(Cdr(entry)) : NO_VALUE;
  return entry;
}

Value RangePair(TextRange r) { return Cons(MakeFixnum(r.start), MakeFixnum(r.end)); }

// The length argument of the in-place primitives, checked against the buffer.
int32_t InPlaceLength(const BufferBytes& bytes, Value length) {
  int32_t n = ValueToLong(length);
  bytes.Need(n, length);
  return n;
}

Value TranslatePointer(Value buffer, Value length, Value coded, const CharTable& table) {
  BufferBytes bytes(buffer, true);
  int16_t result = TranslateCodeText(bytes.Data(), InPlaceLength(bytes, length), IsTrue(coded), table);
  return result == kAllTranslated ? NIL : MakeFixnum(result);
}

// The text is converted where ValueToText leaves it and claimed there as the new string.
Value TranslateString(Value x, const CharTable& table) {
  char* text = const_cast<char*>(ValueToText(x));
  int32_t n = static_cast<int32_t>(strlen(text));
  if (TranslateCodeText(reinterpret_cast<uint8_t*>(text), n, false, table) != kAllTranslated) return NIL;
  return NewString(text);
}

}  // namespace

// --- primitives ---

// The first expression after [start, end), in the order in which expressions begin, that matches
// an entry of patterns: (entry start . end), or nil. With flat, the walk does not enter an
// expression that matched nothing.
static Value PrimSearchSymbolic(Value patterns, Value buffer, Value length, Value start, Value end, Value flat,
                                Value mode) {
  ExprMatcher matcher(BufferText(buffer, length), GetSymbolValue(symbolicToken));
  TextRange range = RangeArgument(start, end, matcher.Length());
  for (;;) {
    range = NextInDepth(matcher.Text(), matcher.Length(), range);
    if (range == kNoRange) return NIL;
    for (Value entries = patterns; IsPair(entries); entries = Cdr(entries)) {
      Value pattern = EntryPattern(Car(entries), mode);
      if (pattern != NO_VALUE && matcher.Matches(range, pattern)) return Cons(Car(entries), RangePair(range));
    }
    if (IsTrue(flat)) range = TextRange{range.end, range.end};
  }
}

// The bindings (variable start . end) recorded while matching [start, end) against the pattern.
static Value PrimUnifyExpr(Value pattern, Value buffer, Value length, Value start, Value end) {
  ExprMatcher matcher(BufferText(buffer, length), GetSymbolValue(symbolicToken));
  std::vector<TextBinding> bindings = matcher.Unify(RangeArgument(start, end, matcher.Length()), pattern);
  // The variables wait on the LispStack, where the collector finds them, while the answer is made.
  StackFrame variables;
  for (const TextBinding& b : bindings) PushLisp(b.variable);
  Value result = NIL;
  for (size_t i = bindings.size(); i-- > 0;)
    result = Cons(Cons(variables.base[i], RangePair(TextRange{bindings[i].start, bindings[i].end})), result);
  return result;
}

// The bytes from the smaller offset to the larger, the larger excluded.
static Value PrimBufferGetString(Value buffer, Value, Value from, Value to) {
  BufferBytes bytes(buffer);
  int32_t a = SmallInteger(from), b = SmallInteger(to);
  int32_t low = a < b ? a : b, high = a < b ? b : a;
  if (low < 0) RaiseError(kErrBadArgument, low == a ? from : to);
  bytes.Need(high, high == b ? to : from);
  uint32_t n = static_cast<uint32_t>(high - low);
  ReserveTempBuffer(n);
  memcpy(TempString, bytes.Data() + low, n);
  TempString[n] = 0;
  return NewString(reinterpret_cast<char*>(TempString));
}

// Line feeds leave the first length bytes, the others move down; the new length is the answer.
static Value PrimRemoveCrLf(Value buffer, Value length) {
  BufferBytes bytes(buffer, true);
  int32_t n = InPlaceLength(bytes, length);
  uint8_t* data = bytes.Data();
  int32_t kept = 0;
  for (int32_t i = 0; i < n; i++)
    if (data[i] != kLineFeed) data[kept++] = data[i];
  return MakeFixnum(kept);
}

static Value PrimMacToIbmPtr(Value buffer, Value length, Value coded) {
  return TranslatePointer(buffer, length, coded, MacToAnsiTable);
}

static Value PrimMacToIbmString(Value x) { return TranslateString(x, MacToAnsiTable); }

static Value PrimIbmToMacPtr(Value buffer, Value length, Value coded) {
  return TranslatePointer(buffer, length, coded, AnsiToMacTable);
}

static Value PrimIbmToMacString(Value x) { return TranslateString(x, AnsiToMacTable); }

// The length itself when every byte converts, else (first byte without conversion).
static Value PrimIsoToMac(Value buffer, Value, Value length, Value coded) {
  Value result = TranslatePointer(buffer, length, coded, IsoToMacTable);
  return result == NIL ? length : Cons(result, NIL);
}

// --- module ---

namespace {
class KExprModule : public Module {
 public:
  KExprModule() : Module("Interfac/KExpr") {}
  void Init() override {
    Module::Init();
    symbolicToken = InternSymbolValue("Symbolic-Token", Cons(NIL, NIL));
    modeEntries[0] = ModeEntry{InternKeyword(":prm"), InternSymbol("kavrel")};
    modeEntries[1] = ModeEntry{InternKeyword(":prj"), InternSymbol("kavrel-prj")};
    modeEntries[2] = ModeEntry{InternKeyword(":def"), InternSymbol("kavrel-def")};
    DefinePrimitive7("search-symbolic", PrimSearchSymbolic);
    DefinePrimitive5("unify-expr", PrimUnifyExpr);
    DefinePrimitive4("buffer-get-string", PrimBufferGetString);
    DefinePrimitive2("remove-cr-lf", PrimRemoveCrLf);
    DefinePrimitive3("mac->ibm-ptr", PrimMacToIbmPtr);
    DefinePrimitive1("mac->ibm-string", PrimMacToIbmString);
    DefinePrimitive3("ibm->mac-ptr", PrimIbmToMacPtr);
    DefinePrimitive1("ibm->mac-string", PrimIbmToMacString);
    DefinePrimitive4("iso->mac", PrimIsoToMac);
  }
};
KExprModule module;
}  // namespace
Module& InterfacKExprModule = module;
