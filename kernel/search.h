// Buffer search: several patterns at once, a pattern with wild cards, and the first byte beyond ASCII.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The window of the multi-pattern search is the shortest pattern's first (or last) bytes, at most
// this many: the shift table holds one byte per entry.
constexpr size_t kMaxSearchWindow = 255;

// Where a search looks. The bytes are fetched afresh after every delimiter call, which may move
// a string's text; the bytes [0, end) must be readable and start must not be negative.
struct SearchRange {
  std::function<const uint8_t*()> bytes;
  int64_t start;
  int64_t end;
  bool ignoreCase;
  std::function<bool(uint8_t)> delimiter;  // empty for none; true when it accepts the byte
};

struct PatternMatch {
  int32_t pattern;  // index in the pattern list; -1 when nothing matched
  int64_t offset;
};

// Horspool's search generalised to a set of patterns: every pattern is aligned on a window as
// long as the shortest one; a bad-byte shift table serves them all, and each pattern is tried
// only when the window's anchor byte is its own. Patterns are not empty.
PatternMatch SearchPatterns(const std::vector<std::string>& patterns, const SearchRange& range, bool backward);
// The first match from start upward, a '?' of the pattern matching any byte; -1 when none.
int64_t SearchWildCard(const std::string& pattern, const SearchRange& range);
