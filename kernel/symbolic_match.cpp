// Pattern matching of program text held in a buffer against patterns made of language values.
#include "kernel/symbolic_match.h"

#include <cstring>

#include "kernel/frame.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/number.h"
#include "kernel/symbol.h"

namespace {

constexpr uint16_t kKindMask = 0xFFFF;  // a variable's kind is read from the low 16 bits of its word
constexpr int kRunKind = 1;             // a run of one element or more
constexpr int kEmptyRunKind = 2;        // a run of any length

int Kind(Value variable) { return static_cast<int16_t>(FirstOf(Cdr(variable)) & kKindMask); }
bool IsRun(Value variable) { return Kind(variable) == kRunKind || Kind(variable) == kEmptyRunKind; }

// An expression behind one of these prefixes matches only a variable.
bool IsPrefixByte(uint8_t c) { return c == '#' || c == '\'' || c == ',' || c == '@' || c == '`'; }

}  // namespace

bool ExprMatcher::Matches(TextRange expression, Value pattern) {
  recording_ = false;
  return MatchExpr(expression.start, expression.end, pattern);
}

std::vector<TextBinding> ExprMatcher::Unify(TextRange expression, Value pattern) {
  recording_ = true;
  bindings_.clear();
  MatchExpr(expression.start, expression.end, pattern);
  return bindings_;
}

bool ExprMatcher::IsVariable(Value v) const { return IsPair(v) && Car(v) == marker_; }

void ExprMatcher::Record(Value variable, int32_t start, int32_t end) {
  if (recording_) bindings_.push_back(TextBinding{variable, start, end});
}

bool ExprMatcher::SameText(int32_t start, int32_t end, const char* text) const {
  size_t n = end > start ? static_cast<size_t>(end - start) : 0;
  return strlen(text) == n && memcmp(text_.data() + start, text, n) == 0;
}

// By the first byte: a string literal matches a string of its content, a prefixed expression
// only a variable, a list the list match, anything else a symbol or an integer of its text.
bool ExprMatcher::MatchExpr(int32_t start, int32_t end, Value pattern) {
  if (IsVariable(pattern)) {
    Record(pattern, start, end);
    return true;
  }
  if (start < 0 || start >= end || start >= Length()) return false;
  uint8_t c = Text()[start];
  if (c == '"') return GetTag(pattern) == TAG_STRING && SameText(start + 1, end - 1, StringText(pattern));
  if (IsPrefixByte(c)) return false;
  if (c == '(' || c == '[') return MatchList(start, end, pattern);
  if (GetTag(pattern) == TAG_SYMBOL) return SameText(start, end, SymbolName(pattern));
  if (IsInteger(pattern)) return SameText(start, end, std::string(ValueToText(pattern)).c_str());
  return false;
}

// before is the position just before the next element; the closing bracket stands at end - 1.
// Elements matched one by one go round the loop, so a long list needs no deep stack.
bool ExprMatcher::MatchList(int32_t before, int32_t end, Value pattern) {
  CheckNativeStack();
  for (;;) {
    if (pattern == NIL) {
      int32_t q = before + 1;
      while (q < Length() && Text()[q] == ' ') q++;
      return q == end - 1;
    }
    if (!IsPair(pattern)) return false;
    TextRange next = NextExpr(Text(), Length(), before + 1);
    Value c = Car(pattern), rest = Cdr(pattern);
    bool variable = IsVariable(c);
    if (next == kNoRange) {
      if (!variable || Kind(c) != kEmptyRunKind || rest != NIL) return false;
      Record(c, before, before);
      return true;
    }
    if (!variable && !MatchExpr(next.start, next.end, c)) return false;
    if (variable && IsRun(c)) return MatchRun(c, next, rest, end);
    if (variable) Record(c, next.start, next.end);
    int32_t after = SkipBlanks(Text(), Length(), next.end);
    if (IsVariable(rest)) {
      Record(rest, after, end - 1);
      return true;
    }
    if (rest != NIL && !IsPair(rest)) {
      TextRange dot = NextExpr(Text(), Length(), next.end);
      if (dot == kNoRange || dot.end - dot.start != 1 || Text()[dot.start] != '.') return false;
      return MatchExpr(SkipBlanks(Text(), Length(), dot.end), end - 1, rest);
    }
    before = after - 1;
    pattern = rest;
  }
}

// The run ends just before the first element from which the rest of the pattern matches: the
// shortest run first. A kind-1 run holds at least its first element.
bool ExprMatcher::MatchRun(Value variable, TextRange first, Value rest, int32_t end) {
  if (rest == NIL) {
    Record(variable, first.start, end - 1);
    return true;
  }
  size_t saved = bindings_.size();
  TextRange t = Kind(variable) == kRunKind ? NextExpr(Text(), Length(), first.end) : first;
  for (; t != kNoRange && t.end <= end; t = NextExpr(Text(), Length(), t.end)) {
    if (MatchList(t.start - 1, end, rest)) {
      Record(variable, first.start, t.start - 1);
      return true;
    }
    bindings_.resize(saved);
  }
  return false;
}
