// Buffer search: several patterns at once, a pattern with wild cards, and the first byte beyond ASCII.
#include "kernel/search.h"

#include <algorithm>
#include <array>

#include "kernel/buffer_bytes.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/module.h"
#include "kernel/number.h"

namespace {

constexpr uint8_t kWildCard = '?';
constexpr uint8_t kFirstNonAscii = 0x80;

bool IsAsciiLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
uint8_t OtherCase(uint8_t c) { return c >= 'a' ? UpperChar(c) : LowerChar(c); }

bool SameByte(uint8_t a, uint8_t b, bool ignoreCase) { return a == b || (ignoreCase && LowerChar(a) == LowerChar(b)); }

bool EqualAt(const uint8_t* bytes, const std::string& pattern, bool ignoreCase) {
  for (size_t i = 0; i < pattern.size(); i++)
    if (!SameByte(bytes[i], static_cast<uint8_t>(pattern[i]), ignoreCase)) return false;
  return true;
}

// The bytes before and after a match must be accepted, where there are such bytes; the side
// asked first is the one the search comes from, and a refusal there ends the asking.
bool Delimited(const SearchRange& range, int64_t s, int64_t length, bool beforeFirst) {
  if (!range.delimiter) return true;
  auto before = [&] { return s == 0 || range.delimiter(range.bytes()[s - 1]); };
  auto after = [&] { return s + length == range.end || range.delimiter(range.bytes()[s + length]); };
  return beforeFirst ? before() && after() : after() && before();
}

// The table of the multi-pattern search: a bucket of patterns for each anchor byte, newest
// first, and the shift for each byte seen under the anchor.
class PatternTable {
 public:
  PatternTable(const std::vector<std::string>& patterns, bool backward, bool ignoreCase) : window_(kMaxSearchWindow) {
    for (const std::string& p : patterns) window_ = std::min(window_, p.size());
    shift_.fill(static_cast<uint8_t>(window_));
    for (int32_t i = 0; i < static_cast<int32_t>(patterns.size()); i++) {
      const std::string& p = patterns[i];
      File(Anchor(p, backward), i, ignoreCase);
    }
    for (size_t i = 1; i < window_; i++) {
      for (const std::string& p : patterns) {
        uint8_t b = static_cast<uint8_t>(backward ? p[p.size() - i] : p[i - 1]);
        SetShift(b, window_ - i, ignoreCase);
      }
    }
  }
  size_t Window() const { return window_; }
  uint8_t Shift(uint8_t b) const { return shift_[b]; }
  // Pattern indices, the newest filed first.
  const std::vector<int32_t>& Bucket(uint8_t b) const { return buckets_[b]; }

 private:
  uint8_t Anchor(const std::string& p, bool backward) const {
    return static_cast<uint8_t>(backward ? p[p.size() - window_] : p[window_ - 1]);
  }
  void File(uint8_t anchor, int32_t pattern, bool ignoreCase) {
    buckets_[anchor].insert(buckets_[anchor].begin(), pattern);
    if (ignoreCase && IsAsciiLetter(anchor)) {
      uint8_t other = OtherCase(anchor);
      buckets_[other].insert(buckets_[other].begin(), pattern);
    }
  }
  void SetShift(uint8_t b, size_t shift, bool ignoreCase) {
    shift_[b] = static_cast<uint8_t>(shift);
    if (ignoreCase && IsAsciiLetter(b)) shift_[OtherCase(b)] = static_cast<uint8_t>(shift);
  }

  size_t window_;
  std::array<uint8_t, 256> shift_;
  std::array<std::vector<int32_t>, 256> buckets_;
};

// Kernel error 2 unless start is not negative and end lies within the buffer's known bytes.
void CheckRange(const BufferBytes& bytes, int64_t start, int64_t end, Value startValue, Value endValue) {
  if (start < 0) RaiseError(kErrBadArgument, startValue);
  if (end > 0) bytes.Need(end, endValue);
}

std::string PatternText(Value pattern) {
  return StringText(StringArgument(pattern));
}

SearchRange MakeRange(const BufferBytes& bytes, int64_t start, int64_t end, Value ignoreCase, Value delimiter) {
  SearchRange range{[&bytes] { return bytes.Data(); }, start, end, IsTrue(ignoreCase), nullptr};
  if (delimiter != NIL)
    range.delimiter = [delimiter](uint8_t b) { return CallFunction(delimiter, MakeFixnum(b), END) != NIL; };
  return range;
}

}  // namespace

// --- native operations ---

PatternMatch SearchPatterns(const std::vector<std::string>& patterns, const SearchRange& range, bool backward) {
  PatternTable table(patterns, backward, range.ignoreCase);
  int64_t n = static_cast<int64_t>(table.Window());
  // A backward window must end at or below start, and a match within end: windows beyond end - n
  // cannot match and are not read.
  int64_t a = backward ? std::min(range.start + 1 - n, range.end - n) : range.start + n - 1;
  while (backward ? a >= 0 : a < range.end) {
    uint8_t byte = range.bytes()[a];
    for (int32_t index : table.Bucket(byte)) {
      const std::string& p = patterns[index];
      int64_t length = static_cast<int64_t>(p.size());
      int64_t s = backward ? a + n - length : a - (n - 1);
      if (s < 0 || s + length > range.end) continue;
      if (!EqualAt(range.bytes() + s, p, range.ignoreCase)) continue;
      if (Delimited(range, s, length, backward)) return PatternMatch{index, s};
    }
    a += backward ? -table.Shift(byte) : table.Shift(byte);
  }
  return PatternMatch{-1, 0};
}

int64_t SearchWildCard(const std::string& pattern, const SearchRange& range) {
  int64_t length = static_cast<int64_t>(pattern.size());
  for (int64_t s = range.start; s + length <= range.end; s++) {
    const uint8_t* bytes = range.bytes() + s;
    bool equal = true;
    for (int64_t i = 0; equal && i < length; i++) {
      uint8_t p = static_cast<uint8_t>(pattern[i]);
      equal = p == kWildCard || SameByte(bytes[i], p, range.ignoreCase);
    }
    if (equal && Delimited(range, s, length, false)) return s;
  }
  return -1;
}

// --- primitives ---

// patterns: a string or a list of strings, none empty; the answer is (pattern . offset) or nil.
static Value PrimSearchBufferSubr(Value patterns, Value buffer, Value start, Value end, Value backward,
                                  Value ignoreCase, Value delimiter) {
  const bool one = GetTag(patterns) == TAG_STRING;
  Value list = one ? Cons(patterns, NIL) : patterns;
  std::vector<std::string> texts;
  for (; IsPair(list); list = Cdr(list)) {
    texts.push_back(PatternText(Car(list)));
    if (texts.back().empty()) RaiseError(kErrBadArgument, Car(list));
  }
  if (list != NIL) RaiseError(kErrBadArgument, patterns);
  BufferBytes bytes(buffer);
  int64_t from = ValueToLong(start), to = ValueToLong(end);
  CheckRange(bytes, from, to, start, end);
  if (texts.empty()) return NIL;
  PatternMatch m = SearchPatterns(texts, MakeRange(bytes, from, to, ignoreCase, delimiter), IsTrue(backward));
  if (m.pattern < 0) return NIL;
  // The pattern is read from the list again: the delimiter function may have collected meanwhile.
  Value pattern = one ? patterns : Nth(patterns, m.pattern);
  return Cons(pattern, LongToValue(static_cast<int32_t>(m.offset)));
}

static Value PrimSearchBufferWildCard(Value pattern, Value buffer, Value start, Value end, Value ignoreCase,
                                      Value delimiter) {
  std::string text = PatternText(pattern);
  BufferBytes bytes(buffer);
  int64_t from = ValueToLong(start), to = ValueToLong(end);
  CheckRange(bytes, from, to, start, end);
  int64_t s = SearchWildCard(text, MakeRange(bytes, from, to, ignoreCase, delimiter));
  return s < 0 ? NIL : LongToValue(static_cast<int32_t>(s));
}

// start and end are small integers; the answer is (nil . offset) or nil.
static Value PrimSearchNotAscii(Value buffer, Value start, Value end) {
  if (!IsFixnum(start)) RaiseError(kErrBadArgument, start);
  if (!IsFixnum(end)) RaiseError(kErrBadArgument, end);
  BufferBytes bytes(buffer);
  int32_t from = GetFixnum(start), to = GetFixnum(end);
  CheckRange(bytes, from, to, start, end);
  const uint8_t* data = bytes.Data();
  for (int32_t i = from; i < to; i++)
    if (data[i] >= kFirstNonAscii) return Cons(NIL, MakeFixnum(i));
  return NIL;
}

// --- module ---

namespace {
class SearchModule : public Module {
 public:
  SearchModule() : Module("Kernel/Search") {}
  void Init() override {
    Module::Init();
    DefinePrimitive7("search-buffer-subr", PrimSearchBufferSubr);
    DefinePrimitive6("search-buffer-wild-card", PrimSearchBufferWildCard);
    DefinePrimitive3("search-not-ascii", PrimSearchNotAscii);
  }
};
SearchModule module;
}  // namespace
Module& KernelSearchModule = module;
