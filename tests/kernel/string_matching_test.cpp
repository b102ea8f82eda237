// Entity references and the segment match count, against a direct reading of the matching rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/string_matching.h"

namespace {

typedef std::vector<std::string> Texts;

// The matching rules as stated, recursion and all: exponential on some input, so for small lists only.
int32_t Reference(const Texts& p, size_t i, const Texts& q, size_t j) {
  if (i >= p.size() || j >= q.size()) return 0;
  int32_t count = 0;
  for (;;) {
    while (p[i] == q[j]) {
      count++;
      if (++i == p.size() || ++j == q.size()) return count;
    }
    size_t s, r;
    for (;;) {
      s = static_cast<size_t>(std::find(q.begin() + j, q.end(), p[i]) - q.begin());
      if (s < q.size()) break;
      if (++i == p.size()) return count;
    }
    for (;;) {
      r = static_cast<size_t>(std::find(p.begin() + i, p.end(), q[j]) - p.begin());
      if (r < p.size()) break;
      if (++j == q.size()) return count;
    }
    if (p[i] == q[j]) continue;
    return count + std::max({Reference(p, i, q, s), Reference(p, r, q, j), Reference(p, i + 1, q, j + 1)});
  }
}

// Words over a three-letter alphabet from a fixed linear congruential sequence.
Texts Words(uint32_t* seed, size_t n) {
  Texts words;
  for (size_t k = 0; k < n; k++) {
    *seed = *seed * 1103515245u + 12345u;
    words.push_back(std::string(1, static_cast<char>('a' + (*seed >> 16) % 3)));
  }
  return words;
}

TEST(SegmentMatchTest, AgreesWithTheRulesAsStated) {
  uint32_t seed = 1;
  for (int round = 0; round < 400; round++) {
    Texts p = Words(&seed, 1 + round % 11), q = Words(&seed, 1 + round % 7);
    ASSERT_EQ(SegmentMatchCount(p, q), Reference(p, 0, q, 0)) << "round " << round;
  }
}

TEST(SegmentMatchTest, KnownCounts) {
  struct Case {
    Texts p, q;
    int32_t count;
  } cases[] = {
      {{"a", "b", "c"}, {"a", "c"}, 2},
      {{"a", "b", "c", "d", "e"}, {"a", "x", "c", "d", "y", "e"}, 4},
      {{"x"}, {"y"}, 0},
      {{}, {"y"}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(SegmentMatchCount(c.p, c.q), c.count);
}

// A thousand strings over three letters branch at nearly every step; each pair of positions is
// worked out once, and the evaluation needs no native stack depth.
TEST(SegmentMatchTest, LongListsOverAFewWordsEnd) {
  uint32_t seed = 7;
  Texts p = Words(&seed, 1000), q = Words(&seed, 1000);
  int32_t count = SegmentMatchCount(p, q);
  EXPECT_GT(count, 0);
  EXPECT_LE(count, 1000);
  EXPECT_EQ(SegmentMatchCount(p, p), 1000);
}

struct EntityCase {
  const char* source;
  const char* expected;  // null: nothing replaced
};

const std::vector<EntityEntry> kTable = {
    {"amp", "&", true}, {"lt", "<", true}, {"lt", "first only", true}, {"nb", " ", false}, {"e", "", true}};

TEST(EntityTest, Decoding) {
  const EntityCase cases[] = {
      {"a&amp;b&x;&", "a&b&x;&"}, {"&lt&lt;", "&lt<"}, {"&;", nullptr},          {"&nb;x", " x"},
      {"plain", nullptr},         {"&amp", nullptr},   {"&&amp;;", "&&;"},       {"&e;", ""},
  };
  for (const EntityCase& c : cases) {
    std::string result;
    bool replaced = DecodeEntities(c.source, kTable, &result);
    EXPECT_EQ(replaced, c.expected != nullptr) << c.source;
    if (c.expected) {
      EXPECT_EQ(result, c.expected) << c.source;
    }
  }
}

TEST(EntityTest, Encoding) {
  const EntityCase cases[] = {
      {"a&b<", "a&amp;b&lt;"}, {"a b", nullptr}, {"<<", "&lt;&lt;"}, {"", nullptr}, {"x&", "x&amp;"},
  };
  for (const EntityCase& c : cases) {
    std::string result;
    bool replaced = EncodeEntities(c.source, kTable, &result);
    EXPECT_EQ(replaced, c.expected != nullptr) << c.source;
    if (c.expected) {
      EXPECT_EQ(result, c.expected) << c.source;
    }
  }
}

}  // namespace
