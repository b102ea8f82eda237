// Pattern matching of program text held in a buffer against patterns made of language values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/expr_scanner.h"
#include "kernel/value.h"

// What a pattern variable stands for: a byte range of the text.
struct TextBinding {
  Value variable;
  int32_t start;
  int32_t end;
};

// Matches expressions of one text against patterns. A pattern variable is a pair whose first
// element is the marker and whose second is its kind: 1 and 2 stand for a run of list elements
// (2 for a run that may be empty, 1 for one of at least one element), any other kind for one
// expression. The matcher keeps a copy of the text, which nothing then moves.
class ExprMatcher {
 public:
  ExprMatcher(std::string text, Value marker) : text_(std::move(text)), marker_(marker) {}

  const uint8_t* Text() const { return reinterpret_cast<const uint8_t*>(text_.data()); }
  int32_t Length() const { return static_cast<int32_t>(text_.size()); }

  bool Matches(TextRange expression, Value pattern);
  // The bindings recorded while matching, in the order recorded; a match that fails on the way
  // leaves those recorded up to the failure, except those of runs tried in vain.
  std::vector<TextBinding> Unify(TextRange expression, Value pattern);

 private:
  bool IsVariable(Value v) const;
  void Record(Value variable, int32_t start, int32_t end);
  bool MatchExpr(int32_t start, int32_t end, Value pattern);
  bool MatchList(int32_t before, int32_t end, Value pattern);
  bool MatchRun(Value variable, TextRange first, Value rest, int32_t end);
  bool SameText(int32_t start, int32_t end, const char* text) const;

  std::string text_;
  Value marker_;
  bool recording_ = false;
  std::vector<TextBinding> bindings_;
};
