// The expression scanner over program text in a buffer: lines, blanks, expressions, brackets and
// the walk over expressions in the order in which they begin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/expr_scanner.h"

namespace {

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
int32_t Length(const std::string& s) { return static_cast<int32_t>(s.size()); }

TEST(ExprScannerTest, LineStartsAndEnds) {
  std::string text = "abc\rde";
  struct Case {
    int32_t position, start, end;
  } cases[] = {{6, 4, 6}, {2, 0, 3}, {0, 0, 3}, {4, 4, 6}, {3, 0, 3}, {-1, 0, 3}, {9, 4, 6}};
  for (const Case& c : cases) {
    EXPECT_EQ(FindLineStart(Bytes(text), Length(text), c.position), c.start) << c.position;
    EXPECT_EQ(FindLineEnd(Bytes(text), Length(text), c.position), c.end) << c.position;
  }
  std::string ends = "a\nb\vc";
  EXPECT_EQ(FindLineStart(Bytes(ends), Length(ends), 5), 4);
  EXPECT_EQ(FindLineEnd(Bytes(ends), Length(ends), 2), 3);
}

TEST(ExprScannerTest, SkippingBlanksCommentsAndClosers) {
  struct Case {
    std::string text;
    bool closers;
    int32_t expected;
  } cases[] = {
      {" \t; a comment\r\nnext", false, 15},
      {"\\ax", false, 2},
      {"; comment\vx", false, 9},  // a vertical tab ends the comment and is no blank
      {"  ", false, 2},
      {"\\", false, 0},            // a backslash as the last byte stays
      {") ] x", true, 4},
      {") ] x", false, 0},
  };
  for (const Case& c : cases) {
    const uint8_t* text = Bytes(c.text);
    int32_t skipped = c.closers ? SkipClosers(text, Length(c.text), 0) : SkipBlanks(text, Length(c.text), 0);
    EXPECT_EQ(skipped, c.expected) << c.text;
  }
}

TEST(ExprScannerTest, TheNextExpression) {
  struct Case {
    std::string text;
    int32_t position;
    TextRange expected;
  } cases[] = {
      {"(a \")\" b) c", 0, {0, 9}},  // brackets inside strings do not count
      {"'x y", 0, {0, 2}},
      {"#(1 2)", 0, {0, 6}},
      {"#\\(", 0, {1, 3}},
      {"#\\a b", 0, {1, 3}},
      {"#\\space", 0, {1, 7}},
      {"#{x}", 0, {1, 2}},
      {"`(a ,@b)", 0, {0, 8}},
      {"  abc) d", 0, {2, 5}},
      {"a\\ b c", 0, {0, 4}},
      {"\"a\\\"b\" c", 0, {0, 6}},
      {") x", 0, kNoRange},
      {"'", 0, kNoRange},
      {"\"open", 0, kNoRange},
      {"(a ; comment", 0, kNoRange},
      {"(a [b) c]", 0, {0, 9}},  // the two kinds of brackets are not told apart
      {"(a ; c\r)", 0, {0, 8}},
      {std::string("x\0y", 3), 1, kNoRange},
      {"abc", 7, kNoRange},
  };
  for (const Case& c : cases) EXPECT_EQ(NextExpr(Bytes(c.text), Length(c.text), c.position), c.expected) << c.text;
}

TEST(ExprScannerTest, AWalkInDepthVisitsExpressionsInTheOrderTheyBegin) {
  std::string text = "(f 'x \"s\") [g]";
  std::vector<TextRange> expected = {{0, 10}, {1, 2}, {3, 5}, {4, 5}, {6, 9}, {11, 14}, {12, 13}};
  TextRange r{0, 0};
  for (const TextRange& e : expected) {
    r = NextInDepth(Bytes(text), Length(text), r);
    EXPECT_EQ(r, e) << r.start << " " << r.end;
  }
  EXPECT_EQ(NextInDepth(Bytes(text), Length(text), r), kNoRange);
  EXPECT_EQ(NextInDepth(Bytes(text), Length(text), kNoRange), kNoRange);
}

// Prefixes and brackets are followed without recursion: deep text needs no deep native stack.
TEST(ExprScannerTest, DeepTextIsScannedWithoutDeepRecursion) {
  std::string quotes(200000, '\'');
  quotes += "x";
  EXPECT_EQ(NextExpr(Bytes(quotes), Length(quotes), 0), (TextRange{0, Length(quotes)}));
  std::string nested = std::string(200000, '(') + std::string(200000, ')');
  EXPECT_EQ(MatchBracket(Bytes(nested), Length(nested), 0), (TextRange{0, Length(nested)}));
}

}  // namespace
