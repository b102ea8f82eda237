// The string primitives of the language: building, converting, comparing, searching and stripping text.
#include "kernel/string_primitives.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/buffer_bytes.h"
#include "kernel/char_tables.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/heap.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/memory.h"
#include "kernel/native_table.h"
#include "kernel/number.h"
#include "kernel/pointer_arguments.h"
#include "kernel/pointer_type.h"
#include "kernel/string_matching.h"
#include "kernel/symbol.h"

namespace {

constexpr uint8_t kDefaultStripSet[] = {' ', '\t', 0x0A, 0x0D};  // blank, tab, line feed, carriage return

// The text of any value, copied out of the heap so that it outlives allocations.
std::string TextCopy(Value v) {
  if (GetTag(v) == TAG_STRING) return StringText(v);
  if (GetTag(v) == TAG_SYMBOL) return SymbolName(v);
  // ValueToText leaves its result in the shared buffer at TempString, where a later conversion may
  // overwrite it; returning a std::string gives each caller text of its own.
  return ValueToText(v);
}

// Keeps the low eight bits without a range error: 321 becomes 65 and -1 becomes 255.
uint8_t ByteArgument(Value c) { return static_cast<uint8_t>(ValueToLong(c)); }

// A string's text for writing in place; symbol names live in writable memory of their own.
char* WritableText(Value s) { return const_cast<char*>(StringText(s)); }

// The text of x at TempString, changed in place and made a new string there.
template <typename Change>
Value ChangedText(Value x, Change change) {
  char* text = const_cast<char*>(ValueToText(x));
  change(text, strlen(text));
  return NewString(text);
}

void MapBytes(char* text, size_t length, const CharTable& table) {
  // The cast to uint8_t is needed where char is signed: byte 0xE9 would otherwise index the table
  // at -23 instead of 233.
  for (size_t i = 0; i < length; i++) text[i] = static_cast<char>(table[static_cast<uint8_t>(text[i])]);
}

// A set of byte codes from a list of integers; elements that are no byte code match nothing.
typedef std::array<bool, 256> ByteSet;

ByteSet ListByteSet(Value list) {
  ByteSet set{};
  for (; IsPair(list); list = Cdr(list)) {
    Value c = Car(list);
    // The range is tested before the store, since the set has just 256 places: the list (32 300
    // "a") sets only 32.
    if (IsFixnum(c) && GetFixnum(c) >= 0 && GetFixnum(c) <= UINT8_MAX) set[GetFixnum(c)] = true;
  }
  return set;
}

ByteSet StripSet(Value chars) {
  // Only nil asks for the default set. Any other value that is no list gives an empty set, with
  // which nothing is stripped.
  if (chars != NIL) return ListByteSet(chars);
  ByteSet set{};
  for (uint8_t c : kDefaultStripSet) set[c] = true;
  return set;
}


// Entries (name replacement [encodable]) whose name and replacement are strings; kernel error 2
// with any other entry.
std::vector<EntityEntry> EntityTable(Value table) {
  std::vector<EntityEntry> entries;
  for (; IsPair(table); table = Cdr(table)) {
    Value entry = Car(table);
    Value name = FirstOf(entry), replacement = FirstOf(RestOf(entry));
    if (GetTag(name) != TAG_STRING || GetTag(replacement) != TAG_STRING) RaiseError(kErrBadArgument, entry);
    Value flag = RestOf(RestOf(entry));
    // The third element is optional: ("amp" "&" 1) serves both ways, while ("amp" "&") is decoded
    // but never written by the encoder.
    entries.push_back(EntityEntry{StringText(name), StringText(replacement), IsPair(flag) && Car(flag) != NIL});
  }
  return entries;
}

template <typename Convert>
Value ConvertEntities(Value s, Value table, Convert convert) {
  // The type of s is checked even when there is no table to apply.
  std::string source = StringText(StringArgument(s));
  if (table == NIL) return s;
  std::string result;
  // Nothing replaced means that s itself is the answer, not a copy: a later string-set! on the
  // result then changes the argument too.
  if (!convert(source, EntityTable(table), &result)) return s;
  return NewStringCopy(result.c_str());
}

std::vector<std::string> ListTexts(Value list) {
  std::vector<std::string> texts;
  // Each element becomes text, so the symbol abc and the string "abc" count as equal in the
  // matching.
  for (; IsPair(list); list = Cdr(list)) texts.push_back(TextCopy(Car(list)));
  return texts;
}

}  // namespace

// --- primitives ---

static Value PrimIsChar(Value x) { return Bool(IsFixnum(x)); }

// Leading arguments that are EmptyString itself are skipped; a single one left is answered as
// its string, more are joined into a new string.
static Value PrimStringAppend(Value* rest) {
  while (*rest != END && *rest == EmptyString) rest++;
  // The skip above compares objects, not contents: another string that happens to be empty is not
  // skipped here but joined like the rest.
  if (*rest == END) return EmptyString;
  // EmptyString followed by "abc" ends here; "abc" followed by EmptyString still has two arguments
  // and is built anew below, because only leading ones are skipped.
  if (rest[1] == END) return string(*rest);
  std::string text;
  for (; *rest != END; rest++) text += TextCopy(*rest);
  return NewStringCopy(text.c_str());
}

static Value PrimChar(Value c) {
  char text[2] = {static_cast<char>(ByteArgument(c)), 0};
  // A zero byte would end the text at once, so code 0 gives EmptyString, and so does 256, whose
  // low eight bits are 0.
  return text[0] ? NewStringCopy(text) : EmptyString;
}

// Makes a new string even when x is one already, so the copy can be changed in place without
// touching x.
static Value PrimCopyString(Value x) { return NewString(ValueToText(x)); }

static Value PrimStringReverse(Value x) {
  return ChangedText(x, [](char* text, size_t length) { std::reverse(text, text + length); });
}

// For an empty string this reads the closing zero byte and answers 0.
static Value PrimAscii(Value s) { return MakeFixnum(static_cast<uint8_t>(StringText(StringArgument(s))[0])); }

static Value PrimCapitalizeWord(Value x) {
  // Maps the first byte alone and leaves the others as they are: "hELLO" becomes "HELLO". An empty
  // text maps nothing.
  return ChangedText(x, [](char* text, size_t length) { MapBytes(text, length ? 1 : 0, UpperCaseTable); });
}

static Value PrimUpperString(Value x) {
  return ChangedText(x, [](char* text, size_t length) { MapBytes(text, length, UpperCaseTable); });
}

static Value PrimRemoveAccent(Value x) {
  return ChangedText(x, [](char* text, size_t) { RemoveAccents(text, false); });
}

static Value PrimUpperChar(Value c) { return MakeFixnum(UpperChar(ByteArgument(c))); }

static Value PrimLowerString(Value x) {
  return ChangedText(x, [](char* text, size_t length) { MapBytes(text, length, LowerCaseTable); });
}

static Value PrimLowerChar(Value c) { return MakeFixnum(LowerChar(ByteArgument(c))); }
static Value PrimString(Value x) { return string(x); }
static Value PrimIsString(Value x) { return Bool(GetTag(x) == TAG_STRING); }

// Both texts are copies of their own, because two values converted at TempString would overwrite
// each other.
static int Compare(Value a, Value b) { return CompareStrings(TextCopy(a).c_str(), TextCopy(b).c_str()); }
static Value PrimStringLess(Value a, Value b) { return Bool(Compare(a, b) < 0); }
static Value PrimStringLessEqual(Value a, Value b) { return Bool(Compare(a, b) <= 0); }
// Equality goes byte by byte and not through CompareStrings, which decides the ordering
// primitives.
static Value PrimStringEqual(Value a, Value b) { return Bool(TextCopy(a) == TextCopy(b)); }
static Value PrimStringNotEqual(Value a, Value b) { return Bool(TextCopy(a) != TextCopy(b)); }

static Value PrimStringNocaseEqual(Value a, Value b, Value ignoreAccents) {
  // The last parameter has the opposite sense of ignoreAccents, hence the negation.
  return Bool(EqualCString(TextCopy(a).c_str(), TextCopy(b).c_str(), false, !IsTrue(ignoreAccents)));
}

static Value PrimStringGreaterEqual(Value a, Value b) { return Bool(Compare(a, b) >= 0); }
static Value PrimStringGreater(Value a, Value b) { return Bool(Compare(a, b) > 0); }

// A negative index counts from the end, and below 0 becomes 0; an end past the text stops there.
// A string's characters are copied from its text; the text of any other value is made at
// TempString and cut there.
static Value PrimSubstring(Value s, Value start, Value end) {
  const bool isString = GetTag(s) == TAG_STRING;
  char* text = isString ? nullptr : const_cast<char*>(ValueToText(s));
  const int64_t first = ValueToLong(start);
  const int64_t last = end == NIL ? -1 : ValueToLong(end);
  const int64_t length = isString ? StringLength(s) : static_cast<int64_t>(strlen(text));
  // With a length of 5, -2 gives 3, -9 gives -4 and so 0, and 8 gives 5. The 64-bit arithmetic
  // keeps the sum from overflowing.
  auto index = [length](int64_t i) { return std::min(length, std::max<int64_t>(0, i < 0 ? length + i : i)); };
  const int64_t from = index(first);
  // A nil end is handled here; the -1 in last is then not used, as it would drop the final
  // character.
  const int64_t to = end == NIL ? length : index(last);
  // On "hello", 1 and -1 give the range 1 to 4, "ell"; a start at or past the end gives
  // EmptyString, not an error.
  if (from >= to) return EmptyString;
  const size_t n = static_cast<size_t>(to - from);
  if (isString) {
    // Room is made first: TempString and the string's text are both fetched afterwards, so neither
    // pointer is older than the reservation.
    ReserveTempBuffer(static_cast<uint32_t>(n));
    text = reinterpret_cast<char*>(TempString);
    memcpy(text, StringText(s) + from, n);
  } else {
    // Source and target overlap in the same buffer, which memcpy does not allow.
    memmove(text, text + from, n);
  }
  text[n] = 0;
  return NewString(text);
}

static Value PrimMemstring(Value a, Value b, Value nocase) {
  std::string pattern = TextCopy(a), text = TextCopy(b);
  if (pattern.size() > text.size()) return NIL;
  auto same = [nocase](char x, char y) {
    return IsTrue(nocase) ? UpperCaseTable[static_cast<uint8_t>(x)] == UpperCaseTable[static_cast<uint8_t>(y)] : x == y;
  };
  auto at = std::search(text.begin(), text.end(), pattern.begin(), pattern.end(), same);
  // An empty pattern is found at the start of any text. When the text is empty too, that start is
  // also its end, so the end alone does not mean that nothing was found.
  if (at == text.end() && !pattern.empty()) return NIL;
  if (at == text.begin()) return string(b);
  // The answer is the text from the match onward: "lo" in "hello world" gives "lo world". The
  // match is not at the end here, so there is a character to point to.
  return NewStringCopy(&*at);
}

static Value PrimStringLength(Value x) {
  return LongToValue(static_cast<int32_t>(GetTag(x) == TAG_STRING ? StringLength(x) : strlen(ValueToText(x))));
}

// The name is copied out of the heap first: interning may make room and move the string.
static Value PrimStringToSymbol(Value s) {
  std::string name = StringText(StringArgument(s));
  return InternCopiedName(name.c_str(), NO_VALUE);
}

static Value PrimSymbolToString(Value symbol) {
  if (GetTag(symbol) != TAG_SYMBOL) RaiseError(kErrBadArgument, symbol);
  // Answers the name held by the symbol's entry, not a copy of it.
  return SymbolEntryOf(symbol)->name;
}

// Built from the last character back; the text is read again after every pair.
static Value PrimStringToList(Value s) {
  Value list = NIL;
  // Counting down to 1 and reading at i - 1 keeps the unsigned index from wrapping; "AB" puts 66
  // on the list first and then 65, which gives (65 66).
  for (uint32_t i = StringLength(StringArgument(s)); i > 0; i--)
    list = Cons(MakeFixnum(static_cast<uint8_t>(StringText(s)[i - 1])), list);
  return list;
}

static Value PrimListToString(Value list) {
  uint32_t n = static_cast<uint32_t>(ListLength(list));
  ReserveTempBuffer(n);
  char* text = reinterpret_cast<char*>(TempString);
  // Each element is cut to a byte. One that becomes 0 ends the text there: (65 0 66) gives "A".
  for (uint32_t i = 0; i < n; i++, list = Cdr(list)) text[i] = static_cast<char>(ByteArgument(Car(list)));
  text[n] = 0;
  return NewString(text);
}

static Value PrimMakeString(Value n) {
  uint32_t length = ValueToULong(n);
  ReserveTempBuffer(length);
  char* text = reinterpret_cast<char*>(TempString);
  // Filled with blanks, since the length of a text ends at its first zero byte; string-set! can
  // then replace them one by one.
  memset(text, ' ', length);
  text[length] = 0;
  return NewString(text);
}

// An index below the length: kernel error 2 with the index otherwise.
static uint32_t StringIndex(Value s, Value i) {
  uint32_t index = ValueToULong(i);
  // With three characters the indexes 0 to 2 pass and 3 fails; an empty string has no valid index.
  if (index >= StringLength(StringArgument(s))) RaiseError(kErrBadArgument, i);
  return index;
}

// A zero byte ends the text at the index.
static Value PrimStringSet(Value s, Value i, Value c) {
  uint32_t index = StringIndex(s, i);
  // Written into the string itself, so whoever else holds this string sees the change.
  WritableText(s)[index] = static_cast<char>(ByteArgument(c));
  // Reported after the store, so that a zero byte already stands in the text when the change is
  // noted.
  NoteStringWritten(s, index, 1);
  // Answers c as given, not the byte stored: with 321 the string gets 65 and the answer is 321.
  return c;
}

static Value PrimStringRef(Value s, Value i) {
  uint32_t index = StringIndex(s, i);
  // Without the cast a byte above 127 could come out negative where char is signed.
  return MakeFixnum(static_cast<uint8_t>(StringText(s)[index]));
}

static Value PrimIsAlphaChar(Value c) { return Bool(IsAlphaNum(ByteArgument(c))); }
// A value that is no string answers false instead of raising an error.
static Value PrimIsEmptyString(Value x) { return Bool(GetTag(x) == TAG_STRING && StringLength(x) == 0); }

// The search runs from start to the end of the text, never past it. A string's text is read from
// start up to the byte found; the text of any other value is made first.
static Value PrimStringPosition(Value c, Value s, Value, Value, Value start) {
  uint8_t byte = ByteArgument(c);
  const bool isString = GetTag(s) == TAG_STRING;
  const std::string copy = isString ? std::string() : TextCopy(s);
  uint32_t from = start == NIL ? 0 : ValueToULong(start);
  if (!isString) {
    if (from >= copy.size()) return NIL;
    // The position counts from the beginning of the text, not from start: looking for 97 in
    // "abcabc" from 1 gives 3. The loop for strings below counts the same way.
    size_t at = copy.find(static_cast<char>(byte), from);
    return at == std::string::npos ? NIL : LongToValue(static_cast<int32_t>(at));
  }
  // Must come before the loop, which tests for the closing zero byte only from start onward and
  // would begin past it.
  if (from >= StringLength(s)) return NIL;
  const char* text = StringText(s);
  for (uint32_t i = from; text[i]; i++)
    if (static_cast<uint8_t>(text[i]) == byte) return LongToValue(static_cast<int32_t>(i));
  return NIL;
}

static Value PrimPtrToString(Value p) {
  BufferBytes window(p, false);
  window.Need(1, p);
  // Asked for in two steps, because the length is known only once its byte may be read: a length
  // byte of 5 needs 6 bytes in all.
  window.Need(1u + window.Data()[0], p);
  return NewStringFromPStr(window.Data());
}

static Value PrimTextToString(Value p, Value n) {
  uint32_t count = ValueToULong(n);
  BufferBytes window(p, false);
  window.Need(count, n);
  const char* bytes = reinterpret_cast<const char*>(window.Data());
  // Stops at the first zero byte or after count bytes, so the data needs no closing zero; with a
  // count of 0 no byte is looked at.
  std::string text(bytes, count ? strnlen(bytes, count) : 0);
  return NewStringCopy(text.c_str());
}

static Value PrimPutString(Value s, Value p) {
  // The length has to fit in the one byte before the text, so a longer string is cut without an
  // error.
  uint32_t length = std::min(StringLength(StringArgument(s)), kMaxPStrLength);
  BufferBytes window(p, true);
  window.Need(1 + length, p);
  // The text moves before the length byte is stored: if the target overlaps the string, that byte
  // could otherwise overwrite text not yet moved.
  memmove(window.Data() + 1, StringText(s), length);
  window.Data()[0] = static_cast<uint8_t>(length);
  return NO_VALUE;
}

static Value PrimPutStringText(Value s, Value p) {
  uint32_t length = StringLength(StringArgument(s));
  BufferBytes window(p, true);
  window.Need(length, p);
  // Neither a length nor a closing zero byte is stored: whoever reads the memory must know the
  // length, as text->string does from its count.
  memmove(window.Data(), StringText(s), length);
  return NO_VALUE;
}

static Value PrimStringToHandle(Value s) {
  int32_t length = static_cast<int32_t>(StringLength(StringArgument(s)));
  Handle h = NewHandleOrError(length);
  // An empty handle cannot be locked, so an empty string skips the copy and gives a handle of size
  // 0. For others the text is fetched only after the handle has been made.
  if (length > 0) {
    HandleLock lock(h);
    memcpy(lock.Address(), StringText(s), static_cast<size_t>(length));
  }
  return NewHandleValue(h);
}

// Room for the text is made before the handle is locked; a zero byte in the data ends the string.
static Value PrimHandleToString(Value h) {
  if (GetTag(h) != TAG_POINTER || !PointerTypeOf(h).IsHandleKind()) RaiseError(kErrBadArgument, h);
  Handle handle = GetRawHandle(h);
  if (!IsLiveHandle(handle)) RaiseError(kErrBadArgument, h);
  // Reloaded before the size is asked and the data copied, since a purged handle has no data in
  // memory.
  ReloadPurgedHandle(handle);
  uint32_t size = static_cast<uint32_t>(GetHandleSize(handle));
  ReserveTempBuffer(size);
  char* text = reinterpret_cast<char*>(TempString);
  HandleLock lock(handle);  // an empty handle cannot be locked: kernel error 60
  memcpy(text, lock.Address(), size);
  text[size] = 0;
  return NewString(text);
}

static Value PrimStripSpaces(Value s, Value chars) {
  ByteSet strip = StripSet(chars);
  std::string text = StringText(StringArgument(s));
  auto kept = [&strip](char c) { return !strip[static_cast<uint8_t>(c)]; };
  auto first = std::find_if(text.begin(), text.end(), kept);
  // The base of the reverse iterator stands one past the last kept character: for "  ab " first is
  // 2 and last is 4.
  auto last = std::find_if(text.rbegin(), text.rend(), kept).base();
  // With nothing to strip, s itself is answered, an empty s included.
  if (first == text.begin() && last == text.end()) return s;
  // When every character is stripped, first is the end of the text and last its beginning, so the
  // range must not be built.
  if (first >= last) return EmptyString;
  return NewStringCopy(std::string(first, last).c_str());
}

static Value PrimStripAllSpaces(Value s, Value chars) {
  ByteSet strip = StripSet(chars);
  std::string text = StringText(StringArgument(s));
  std::string kept;
  for (char c : text)
    if (!strip[static_cast<uint8_t>(c)]) kept += c;
  // Characters are only ever left out, so an equal size means an unchanged text. An empty s
  // returns here as itself, before the test for an empty result.
  if (kept.size() == text.size()) return s;
  if (kept.empty()) return EmptyString;
  return NewStringCopy(kept.c_str());
}

static Value PrimStringEvery(Value chars, Value s, Value start, Value end) {
  // Unlike the strip primitives, nil here means an empty set and not the default one, so a range
  // with characters in it then answers nil.
  ByteSet members = ListByteSet(chars);
  StringArgument(s);  // kernel error 2 first when s is no string
  uint32_t from = start == NIL ? 0 : ValueToULong(start);
  uint32_t to = end == NIL ? StringLength(s) : std::min(StringLength(s), ValueToULong(end));
  // An end past the text was cut to its length above; an empty range, with start at or past the
  // end, answers T.
  for (uint32_t i = from; i < to; i++)
    if (!members[static_cast<uint8_t>(StringText(s)[i])]) return NIL;
  return T;
}

static Value PrimDecodeEntities(Value s, Value table) { return ConvertEntities(s, table, DecodeEntities); }
static Value PrimEncodeEntities(Value s, Value table) { return ConvertEntities(s, table, EncodeEntities); }

// The common count in percent of the longer list, truncated.
static Value PrimMatchSegmentPercentage(Value a, Value b) {
  std::vector<std::string> p = ListTexts(a), q = ListTexts(b);
  if (p.empty() || q.empty()) return MakeFixnum(0);
  int64_t common = SegmentMatchCount(p, q);
  // (a b c) and (a x c) have 2 in common, so 200 / 3 gives 66. Dividing by the longer list keeps a
  // short list contained in a long one from counting as a full match.
  return LongToValue(static_cast<int32_t>(common * 100 / static_cast<int64_t>(std::max(p.size(), q.size()))));
}

// --- registration ---

void RegisterStringPrimitives(Module& m) {
  // The digit in each call's name must agree with the number of Value parameters of its function;
  // string-append instead takes an array closed by END.
  m.DefinePrimitive1("char?", PrimIsChar);
  m.DefinePrimitiveRest("string-append", PrimStringAppend);
  m.DefinePrimitive1("char", PrimChar);
  m.DefinePrimitive1("copy-string", PrimCopyString);
  m.DefinePrimitive1("string-reverse", PrimStringReverse);
  m.DefinePrimitive1("ascii", PrimAscii);
  m.DefinePrimitive1("capitalize-word", PrimCapitalizeWord);
  m.DefinePrimitive1("upper-string", PrimUpperString);
  m.DefinePrimitive1("remove-accent", PrimRemoveAccent);
  m.DefinePrimitive1("upper-char", PrimUpperChar);
  m.DefinePrimitive1("lower-string", PrimLowerString);
  m.DefinePrimitive1("lower-char", PrimLowerChar);
  m.DefinePrimitive1("string", PrimString);
  m.DefinePrimitive1("string?", PrimIsString);
  m.DefinePrimitive2("string<?", PrimStringLess);
  m.DefinePrimitive2("string<=?", PrimStringLessEqual);
  m.DefinePrimitive2("string=?", PrimStringEqual);
  m.DefinePrimitive2("string/=?", PrimStringNotEqual);
  m.DefinePrimitive3("string-nocase=?", PrimStringNocaseEqual);
  m.DefinePrimitive2("string>=?", PrimStringGreaterEqual);
  m.DefinePrimitive2("string>?", PrimStringGreater);
  m.DefinePrimitive3("substring", PrimSubstring);
  m.DefinePrimitive3("memstring", PrimMemstring);
  m.DefinePrimitive1("string-length", PrimStringLength);
  m.DefinePrimitive1("string->symbol", PrimStringToSymbol);
  m.DefinePrimitive1("symbol->string", PrimSymbolToString);
  m.DefinePrimitive1("string->list", PrimStringToList);
  m.DefinePrimitive1("list->string", PrimListToString);
  m.DefinePrimitive1("make-string", PrimMakeString);
  m.DefinePrimitive3("string-set!", PrimStringSet);
  m.DefinePrimitive2("string-ref", PrimStringRef);
  m.DefinePrimitive1("alpha-char?", PrimIsAlphaChar);
  m.DefinePrimitive1("empty-string?", PrimIsEmptyString);
  // Registered with five arguments although the third and fourth are not used: start is the fifth.
  m.DefinePrimitive5("string-position", PrimStringPosition);
  m.DefinePrimitive1("ptr->string", PrimPtrToString);
  m.DefinePrimitive2("text->string", PrimTextToString);
  m.DefinePrimitive2("put-string", PrimPutString);
  m.DefinePrimitive2("put-string-text", PrimPutStringText);
  m.DefinePrimitive1("string->handle", PrimStringToHandle);
  m.DefinePrimitive1("handle->string", PrimHandleToString);
  m.DefinePrimitive2("strip-spaces", PrimStripSpaces);
  m.DefinePrimitive2("strip-all-spaces", PrimStripAllSpaces);
  m.DefinePrimitive4("string-every", PrimStringEvery);
  m.DefinePrimitive2("decode-entities", PrimDecodeEntities);
  m.DefinePrimitive2("encode-entities", PrimEncodeEntities);
  m.DefinePrimitive2("match-segment-pourcentage", PrimMatchSegmentPercentage);
}
