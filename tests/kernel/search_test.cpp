// Buffer search: several patterns at once, forward and backward, with case folding and delimiters,
// and the wild-card search, each against a brute-force search on random buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "kernel/search.h"

namespace {

// Letters of both cases and bytes that have no case, so that case folding is plain ASCII folding.
const std::string kAlphabet = "abAB .";

uint8_t Fold(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 'a' - 'A') : c; }

bool Accepts(uint8_t c) { return c == ' ' || c == '.'; }

struct Case {
  std::vector<std::string> patterns;
  std::string text;
  int64_t start;
  int64_t end;
  bool ignoreCase;
  bool delimited;
};

SearchRange RangeOf(const Case& c) {
  // The text is reached through a lambda that holds c by reference, so the Case must outlive the
  // range built from it.
  SearchRange range{[&c] { return reinterpret_cast<const uint8_t*>(c.text.data()); }, c.start, c.end, c.ignoreCase,
                    nullptr};
  if (c.delimited) range.delimiter = Accepts;
  return range;
}

// The reference test for one pattern at one offset. In a wild-card search a '?' in the pattern
// accepts any single byte, but it still needs a byte to stand on.
bool MatchesAt(const Case& c, const std::string& p, int64_t s, bool wildCards) {
  // A negative s is normal here: a backward search aligns patterns at their ends, so a long one
  // can start before the text.
  if (s < 0 || s + static_cast<int64_t>(p.size()) > c.end) return false;
  for (size_t i = 0; i < p.size(); i++) {
    uint8_t a = static_cast<uint8_t>(c.text[s + i]), b = static_cast<uint8_t>(p[i]);
    if (!(wildCards && b == '?') && a != b && !(c.ignoreCase && Fold(a) == Fold(b))) return false;
  }
  if (!c.delimited) return true;
  int64_t after = s + static_cast<int64_t>(p.size());
  // The two sides use different limits. The byte before a match is looked at even when it lies
  // before c.start, and only offset 0 counts as an edge; after the match, c.end is the edge even
  // if text follows. In "xcat" with start 1, a match at 1 is refused because of the 'x'.
  return (s == 0 || Accepts(c.text[s - 1])) && (after == c.end || Accepts(c.text[after]));
}

size_t Window(const Case& c) {
  size_t n = kMaxSearchWindow;
  for (const std::string& p : c.patterns) n = std::min(n, p.size());
  return n;
}

// Window positions in scan order; at each, the patterns newest first.
PatternMatch BruteForce(const Case& c, bool backward) {
  int64_t n = static_cast<int64_t>(Window(c));
  // Here a is the window's last byte going forward and its first byte going backward. Backward,
  // the window may reach neither past c.start nor to c.end: with start 5, end 5 and a window of 3,
  // a begins at min(3, 2) = 2.
  int64_t a = backward ? std::min(c.start + 1 - n, c.end - n) : c.start + n - 1;
  for (; backward ? a >= 0 : a < c.end; a += backward ? -1 : 1) {
    for (int32_t i = static_cast<int32_t>(c.patterns.size()) - 1; i >= 0; i--) {
      int64_t length = static_cast<int64_t>(c.patterns[i].size());
      // Forward, all patterns start where the window starts; backward, they all end where it ends.
      // With "ab" and "xyzab" the window is 2, so backward at a = 3 they are tried at 3 and 0.
      int64_t s = backward ? a + n - length : a - (n - 1);
      if (MatchesAt(c, c.patterns[i], s, false)) return PatternMatch{i, s};
    }
  }
  return PatternMatch{-1, 0};
}

std::string RandomText(std::mt19937& random, size_t length) {
  std::string text;
  for (size_t i = 0; i < length; i++) text += kAlphabet[random() % kAlphabet.size()];
  return text;
}

Case RandomCase(std::mt19937& random) {
  Case c;
  c.text = RandomText(random, random() % 120);
  // One to four patterns of one to five bytes; none is empty, so the window is at least 1.
  for (size_t n = 1 + random() % 4; n > 0; n--) c.patterns.push_back(RandomText(random, 1 + random() % 5));
  int64_t length = static_cast<int64_t>(c.text.size());
  c.end = static_cast<int64_t>(random() % (c.text.size() + 1));
  // The draw goes two past the text's length and is then clamped, which makes a start exactly at
  // the end more frequent. The start may also lie beyond c.end.
  c.start = static_cast<int64_t>(random() % (c.text.size() + 3));
  if (c.start > length) c.start = length;
  c.ignoreCase = random() % 2;
  c.delimited = random() % 3 == 0;
  return c;
}

void ExpectSameAsBruteForce(const Case& c, bool backward) {
  PatternMatch expected = BruteForce(c, backward);
  PatternMatch found = SearchPatterns(c.patterns, RangeOf(c), backward);
  ASSERT_EQ(found.pattern, expected.pattern) << c.text << " from " << c.start << " to " << c.end;
  if (expected.pattern >= 0) {
    EXPECT_EQ(found.offset, expected.offset) << c.text;
  }
}

TEST(SearchTest, SeveralPatternsAgreeWithBruteForce) {
  std::mt19937 random(3);
  for (int round = 0; round < 4000; round++) {
    Case c = RandomCase(random);
    ExpectSameAsBruteForce(c, false);
    ExpectSameAsBruteForce(c, true);
  }
}

// Patterns longer than the window: the window is cut at 255 bytes, and a 256-byte pattern works.
TEST(SearchTest, LongPatternsAgreeWithBruteForce) {
  std::mt19937 random(5);
  for (int round = 0; round < 200; round++) {
    Case c;
    std::string pattern = RandomText(random, 250 + random() % 60);
    c.text = RandomText(random, random() % 100) + pattern + RandomText(random, random() % 100);
    // The first pattern is planted in the text, so both directions have something to find. The
    // second has 255 to 257 bytes, on both sides of the cut.
    c.patterns = {pattern, RandomText(random, 255 + random() % 3)};
    c.start = 0;
    c.end = static_cast<int64_t>(c.text.size());
    c.ignoreCase = random() % 2;
    c.delimited = false;
    ExpectSameAsBruteForce(c, false);
    c.start = c.end;
    ExpectSameAsBruteForce(c, true);
  }
}

TEST(SearchTest, WildCardsAgreeWithBruteForce) {
  std::mt19937 random(9);
  for (int round = 0; round < 4000; round++) {
    Case c = RandomCase(random);
    std::string pattern = c.patterns[0];
    for (char& b : pattern) {
      if (random() % 3 == 0) b = '?';
    }
    int64_t expected = -1;
    // The scan stops at the first match or when the pattern no longer fits before c.end, leaving
    // -1 if nothing matched.
    for (int64_t s = c.start; expected < 0 && s + static_cast<int64_t>(pattern.size()) <= c.end; s++)
      if (MatchesAt(c, pattern, s, true)) expected = s;
    EXPECT_EQ(SearchWildCard(pattern, RangeOf(c)), expected) << pattern << " in " << c.text;
  }
}

// The delimiter is asked only about full matches, first on the side the search comes from, and
// a refusal there ends the asking.
TEST(SearchTest, DelimiterQuestionsComeInTheirOrder) {
  struct Order {
    bool backward;
    std::string asked;
  } orders[] = {{false, "x"}, {true, "y"}};
  for (const Order& o : orders) {
    std::string asked;
    std::string text = "ycatx";
    SearchRange range{[&text] { return reinterpret_cast<const uint8_t*>(text.data()); }, o.backward ? 5 : 0, 5, false,
                      [&asked](uint8_t b) {
                        asked += static_cast<char>(b);
                        return false;
                      }};
    // Refusing each question leaves exactly one byte in asked: going forward the byte after "cat",
    // going backward the byte before it.
    EXPECT_EQ(SearchPatterns({"cat"}, range, o.backward).pattern, -1);
    EXPECT_EQ(asked, o.asked);
  }
}

}  // namespace
