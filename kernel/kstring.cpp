// String values, counted strings, case and accent operations, string order and the text of any value.
#include "kernel/kstring.h"

#include <cstdarg>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/char_tables.h"
#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/memory.h"
#include "kernel/printer.h"
#include "kernel/string_primitives.h"
#include "kernel/module.h"
#include "kernel/native_table.h"
#include "kernel/number.h"
#include "kernel/number_text.h"
#include "kernel/symbol.h"

constexpr size_t kFormatBufferSize = 256;  // formatted text that fits needs no second pass
constexpr uint8_t kFirstHighByte = 0x80;   // bytes from here on are outside ASCII
constexpr Value kTagUnused = 0x01000000;   // the tag no value uses; its text is its payload

namespace {

// Heap strings whose text a zero byte written in place ended before their block ends, by node
// offset, with the length that zero left them. A collection sizes every string's block by its text
// again, so the entries go at the first use after one. An entry answers only while the byte at its
// length is a zero inside the block: one left by a string that died, or by memory laid out anew,
// never answers for the string that took its node, which holds no zero before its block's end.
struct ShortenedStrings {
  std::unordered_map<uint32_t, uint32_t> lengths;
  uint32_t collections = 0;  // Collector.collections when the entries were noted
  bool countAll = false;     // an entry could not be kept: every heap string is counted until then
};
ShortenedStrings shortened;

void DropShortenedOfEarlierCollections() {
  if (shortened.collections == Collector.collections) return;
  shortened.lengths.clear();
  shortened.countAll = false;
  shortened.collections = Collector.collections;
}

// A heap block runs to the block of the next node in the chain (to TempString after the last) and
// holds the text and its zero, rounded up to an even size: the zero is its last byte or the one
// before. The chain's head, EmptyString, is the exception: its block stays where memory was laid
// out, while the torture mode's collections move the blocks after it away.
uint32_t BlockTextLength(Value string) {
  if (string == EmptyString) return 0;
  const uint8_t* text = DataOf(string);
  const uint32_t next = NodeOf(string)->first & kPayloadMask;
  const uint8_t* end = next == IndirectChainTail() ? TempString : BlockAddress(NodeOf(next)->second);
  const uint32_t size = static_cast<uint32_t>(end - text);
  return text[size - 2] == 0 ? size - 2 : size - 1;
}

}  // namespace

// --- native operations ---

// A request of UINT32_MAX would wrap to 0 bytes: it is passed on as is, and no heap holds it.
void ReserveTempBuffer(uint32_t n) { ReserveIndirect(n == UINT32_MAX ? n : n + 1); }

static char* TempText() { return reinterpret_cast<char*>(TempString); }

// Text inside the IndirectHeap moves when a reservation collects or grows the node space.
static bool LiesInHeap(const char* text) {
  auto p = reinterpret_cast<uintptr_t>(text);
  return p >= reinterpret_cast<uintptr_t>(IndirectStart) && p < reinterpret_cast<uintptr_t>(IndirectEnd);
}

static Value ClaimTempText(uint32_t length) {
  return NewIndirect(length + 1, TAG_STRING, NODE_STRING);
}

Value NewString(const char* text) {
  if (reinterpret_cast<const uint8_t*>(text) != TempString) return NewStringCopy(text);
  return ClaimTempText(static_cast<uint32_t>(strlen(text)));
}

// Heap text is saved outside the heap first, since making room may move it.
Value NewStringCopy(const char* text) {
  uint32_t length = static_cast<uint32_t>(strlen(text));
  std::string saved;
  if (LiesInHeap(text)) {
    saved.assign(text, length);
    text = saved.c_str();
  }
  ReserveTempBuffer(length);
  memcpy(TempString, text, length + 1);
  return ClaimTempText(length);
}

// Text longer than the local buffer is formatted again at its full length, not cut.
Value NewStringFormat(const char* format, ...) {
  char local[kFormatBufferSize];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int length = vsnprintf(local, sizeof local, format, args);
  va_end(args);
  if (length < 0) local[0] = 0;
  if (length < static_cast<int>(sizeof local)) {
    va_end(again);
    return NewStringCopy(local);
  }
  std::vector<char> whole(static_cast<size_t>(length) + 1);
  vsnprintf(whole.data(), whole.size(), format, again);
  va_end(again);
  return NewStringCopy(whole.data());
}

// A zero byte among the counted bytes ends the string there.
Value NewStringFromPStr(const uint8_t* pstr) {
  char text[kPStrBufferSize];
  memcpy(text, pstr + 1, pstr[0]);
  text[pstr[0]] = 0;
  return NewStringCopy(text);
}

// A static string's node has no chain link: its first word is the bare string cell tag.
bool IsStaticString(Value string) {
  return (NodeOf(string)->first & ~(kMarkBit | kPermanentBit)) == NODE_STRING;
}

const char* StringText(Value string) {
  if (IsStaticString(string)) return static_cast<const char*>(NativeRef(GetNodeData(string)));
  return reinterpret_cast<const char*>(DataOf(string));
}

uint32_t StringLength(Value string) {
  if (IsStaticString(string)) return static_cast<uint32_t>(strlen(StringText(string)));
  const uint32_t length = BlockTextLength(string);
  if (shortened.lengths.empty() && !shortened.countAll) return length;
  DropShortenedOfEarlierCollections();
  if (shortened.countAll) return static_cast<uint32_t>(strnlen(StringText(string), length));
  auto entry = shortened.lengths.find(GetPayload(string));
  if (entry == shortened.lengths.end() || entry->second >= length || StringText(string)[entry->second] != 0)
    return length;
  return entry->second;
}

// A static name is counted at every call and needs no entry.
void NoteStringWritten(Value string, uint32_t from, uint32_t n) noexcept {
  if (n == 0 || IsStaticString(string)) return;
  const char* text = StringText(string);
  const void* zero = memchr(text + from, 0, n);
  if (!zero) return;
  DropShortenedOfEarlierCollections();
  try {
    shortened.lengths[GetPayload(string)] = static_cast<uint32_t>(static_cast<const char*>(zero) - text);
  } catch (const std::bad_alloc&) {
    shortened.countAll = true;
  }
}

// Text over 255 bytes is cut, so the bytes are never overrun.
CountedString::CountedString(const char* text) {
  size_t length = strnlen(text, kMaxPStrLength);
  memcpy(bytes_ + 1, text, length);
  bytes_[0] = static_cast<uint8_t>(length);
}

CountedString StringToPStr(Value string) { return CountedString(StringText(StringArgument(string))); }

std::string PStrText(const uint8_t* pstr) {
  const char* text = reinterpret_cast<const char*>(pstr + 1);
  return std::string(text, strnlen(text, pstr[0]));
}

// The text and its zero take length + 1 bytes, exactly what the counted form needs.
uint8_t* C2PStr(char* buffer) {
  size_t length = strlen(buffer);
  memmove(buffer + 1, buffer, length);
  buffer[0] = static_cast<char>(length);
  return reinterpret_cast<uint8_t*>(buffer);
}

char* P2CStr(uint8_t* buffer) {
  uint8_t length = buffer[0];
  memmove(buffer, buffer + 1, length);
  buffer[length] = 0;
  return reinterpret_cast<char*>(buffer);
}

// The one table through which both texts are compared when a flag is off.
static const CharTable& ComparisonTable(bool caseSensitive, bool diacriticSensitive) {
  if (caseSensitive) return AccentTable;
  return diacriticSensitive ? UpperCaseTable : FoldTable;
}

bool EqualCString(const char* a, const char* b, bool caseSensitive, bool diacriticSensitive) {
  if (caseSensitive && diacriticSensitive) return strcmp(a, b) == 0;
  const CharTable& table = ComparisonTable(caseSensitive, diacriticSensitive);
  auto p = reinterpret_cast<const uint8_t*>(a);
  auto q = reinterpret_cast<const uint8_t*>(b);
  while (*p && *q && table[*p] == table[*q]) p++, q++;
  return *p == 0 && *q == 0;
}

bool EqualString(const uint8_t* a, const uint8_t* b, bool caseSensitive, bool diacriticSensitive) {
  if (a[0] != b[0]) return false;
  if (caseSensitive && diacriticSensitive) return memcmp(a + 1, b + 1, a[0]) == 0;
  const CharTable& table = ComparisonTable(caseSensitive, diacriticSensitive);
  for (int i = 1; i <= a[0]; i++)
    if (table[a[i]] != table[b[i]]) return false;
  return true;
}

int CompareStrings(const char* a, const char* b) {
  auto p = reinterpret_cast<const uint8_t*>(a);
  auto q = reinterpret_cast<const uint8_t*>(b);
  while (*p && *p == *q) p++, q++;
  if (*p == 0) return *q ? -1 : 0;
  if (*q == 0) return 1;
  int tieBreak = *p < *q ? -1 : 1;
  while (*p && *q && FoldTable[*p] == FoldTable[*q]) p++, q++;
  if (*p == 0) return *q ? -1 : tieBreak;
  if (*q == 0) return 1;
  return FoldTable[*p] < FoldTable[*q] ? -1 : 1;
}

// ASCII letters and digits, and the Windows-1252 letters Œ œ Ÿ and 0xC0-0xFF but × and ÷.
bool IsAlphaNum(int c) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  if (c == 0x8C || c == 0x9C || c == 0x9F) return true;
  return c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7;
}

uint8_t UpperChar(uint8_t c) { return UpperCaseTable[c]; }
uint8_t LowerChar(uint8_t c) { return LowerCaseTable[c]; }

// AccentTable maps no byte but 0 to 0, so the text keeps its length.
void RemoveAccents(char* text, bool blank) {
  for (auto p = reinterpret_cast<uint8_t*>(text); *p; p++) {
    uint8_t c = AccentTable[*p];
    *p = blank && c >= kFirstHighByte ? ' ' : c;
  }
}

// The text of a string is fetched again after the room is made: the room may move it.
static void CopyStringToTemp(Value string) {
  uint32_t length = StringLength(string);
  ReserveTempBuffer(length);
  memmove(TempString, StringText(string), length + 1);
}

const char* ValueToText(Value v) {
  switch (GetTag(v)) {
    case TAG_ADDRESS:
    case kTagUnused:
    case TAG_INTEGER:
      ReserveTempBuffer(kIntegerTextRoom);
      IntegerText(GetFixnum(v), TempText());
      break;
    case TAG_REAL:
    case TAG_BIG_POSITIVE:
    case TAG_BIG_NEGATIVE:
    case TAG_RATIONAL:
    case TAG_COMPLEX:
      NumberToText(v);
      break;
    case TAG_STRING:
      CopyStringToTemp(v);
      break;
    case TAG_SYMBOL:
      CopyStringToTemp(SymbolEntryOf(v)->name);
      break;
    default:
      CopyStringToTemp(PrintToString(v));
  }
  return TempText();
}

std::string NativeText(Value v) { return ValueToText(v); }

Value StringArgument(Value v) {
  if (GetTag(v) != TAG_STRING) RaiseError(kErrBadArgument, v);
  return v;
}

std::string StringArgumentText(Value v) { return NativeText(StringArgument(v)); }

Value string(Value v) {
  switch (GetTag(v)) {
    case TAG_STRING: return v;
    case TAG_SYMBOL: return SymbolEntryOf(v)->name;
    case TAG_ADDRESS:
    case TAG_INTEGER:
    case TAG_REAL: return NewString(ValueToText(v));
    default: return PrintToString(v);
  }
}

// --- module ---

class KStringModule : public Module {
 public:
  KStringModule() : Module("Kernel/KString") {}
  void Init() override {
    Module::Init();
    RegisterStringPrimitives(*this);
  }
  void MarkRoots() override { MarkValue(EmptyString); }
};

static KStringModule module;
Module& KernelKStringModule = module;
