// Line difference of texts: hunks applied to the first text give the second, changing as few lines
// as a longest common subsequence allows, on random edits of small texts and of a 5000-line text.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kernel/compare.h"

namespace {

// Checks the kernel's line difference against an independent count. Lists of lines are joined into
// two texts, Compare splits both and gets the hunks, Apply rebuilds the second text from them, and
// the lines they touch are held against the fewest that a plain dynamic program finds. Every line
// built here ends in a carriage return, which the line counts depend on. The random cases use
// fixed seeds, so a failure comes back on the next run.
constexpr char kLineEnd = '\r';

LineDifference Compare(const std::string& a, const std::string& b) {
  LineTable t1 = SplitLines(reinterpret_cast<const uint8_t*>(a.data()), static_cast<int32_t>(a.size()));
  LineTable t2 = SplitLines(reinterpret_cast<const uint8_t*>(b.data()), static_cast<int32_t>(b.size()));
  return CompareLines(t1, t2);
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

int32_t LineCount(const std::string& text, int32_t start, int32_t end) {
  return static_cast<int32_t>(std::count(text.begin() + start, text.begin() + end, kLineEnd));
}

// Text 1 with the hunks applied; the hunks must come in text order, with whole lines.
std::string Apply(const std::string& a, const std::string& b, const LineDifference& d) {
  std::string out;
  int32_t at = 0;
  for (const Hunk& h : d.hunks) {
    // Kind 0 deletes start to end of the first text, and its position repeats the end. Kind 1
    // inserts start to end of the second text at position in the first. In a replacement the
    // insertion follows at the deletion's end, where at already equals position and nothing is
    // copied between.
    if (h.kind == 0) {
      EXPECT_EQ(h.position, h.end);
      EXPECT_LE(at, h.start);
      out += a.substr(at, h.start - at);
      at = h.end;
    } else {
      EXPECT_EQ(h.kind, 1);
      EXPECT_LE(at, h.position);
      out += a.substr(at, h.position - at) + b.substr(h.start, h.end - h.start);
      at = h.position;
    }
  }
  return out + a.substr(at);
}

// The fewest lines deleted and inserted: the lines outside a longest common subsequence.
int32_t FewestChangedLines(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::map<std::string, int> ids;
  std::vector<int> x, y;
  // Equal lines get the same number, because emplace leaves an existing entry alone and returns
  // it.
  for (const std::string& line : a) x.push_back(ids.emplace(line, static_cast<int>(ids.size())).first->second);
  for (const std::string& line : b) y.push_back(ids.emplace(line, static_cast<int>(ids.size())).first->second);
  std::vector<int32_t> row(y.size() + 1, 0), next(y.size() + 1, 0);
  for (size_t i = x.size(); i-- > 0;) {
    // row[j] holds the length of the longest common subsequence of x from i + 1 and y from j,
    // next[j] the same for x from i. Both loops run backwards because a cell needs the cells after
    // it; the last column stays 0 for the empty rest of y.
    for (size_t j = y.size(); j-- > 0;) next[j] = x[i] == y[j] ? row[j + 1] + 1 : std::max(row[j], next[j + 1]);
    std::swap(row, next);
  }
  // After the last swap row[0] covers both whole texts. Texts of 2 and 3 lines with nothing in
  // common give 2 + 3 - 0 = 5.
  return static_cast<int32_t>(a.size() + b.size()) - 2 * row[0];
}

int32_t ChangedLines(const std::string& a, const std::string& b, const LineDifference& d) {
  int32_t n = 0;
  for (const Hunk& h : d.hunks) n += LineCount(h.kind == 0 ? a : b, h.start, h.end);
  return n;
}

// Deletions, insertions and replacements of blocks of lines at random places.
std::vector<std::string> Edited(std::vector<std::string> lines, int edits, std::mt19937& random,
                                const std::vector<std::string>& vocabulary) {
  for (int e = 0; e < edits; e++) {
    // The extra place allows an edit after the last line and keeps the modulus above zero for an
    // empty list.
    size_t at = random() % (lines.size() + 1);
    size_t removed = std::min<size_t>(random() % 4, lines.size() - at);
    size_t added = random() % 4;
    auto from = lines.begin() + static_cast<std::ptrdiff_t>(at);
    lines.erase(from, from + static_cast<std::ptrdiff_t>(removed));
    for (size_t i = 0; i < added; i++)
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), vocabulary[random() % vocabulary.size()]);
  }
  return lines;
}

std::vector<std::string> Vocabulary(int words) {
  std::vector<std::string> v;
  for (int i = 0; i < words; i++) v.push_back("line " + std::to_string(i) + kLineEnd);
  v.push_back(std::string(1, kLineEnd));
  return v;
}

void ExpectMinimalDifference(const std::vector<std::string>& lines1, const std::vector<std::string>& lines2) {
  std::string a = Join(lines1), b = Join(lines2);
  LineDifference d = Compare(a, b);
  ASSERT_EQ(Apply(a, b, d), b);
  EXPECT_EQ(ChangedLines(a, b, d), FewestChangedLines(lines1, lines2));
  // A deletion with an insertion right at its end is one replacement, so two such hunks count as
  // one block.
  int32_t blocks = static_cast<int32_t>(d.hunks.size());
  for (size_t k = 1; k < d.hunks.size(); k++)
    if (d.hunks[k].kind == 1 && d.hunks[k - 1].kind == 0 && d.hunks[k - 1].end == d.hunks[k].position) blocks--;
  EXPECT_EQ(d.count, blocks);
}

TEST(CompareTest, SmallRandomTextsChangeTheFewestLines) {
  std::mt19937 random(7);
  // Five different lines, one of them blank, in texts of up to 29 lines: repeats are frequent, so
  // many alignments compete.
  std::vector<std::string> vocabulary = Vocabulary(4);
  for (int round = 0; round < 400; round++) {
    std::vector<std::string> lines;
    for (size_t n = random() % 30; n > 0; n--) lines.push_back(vocabulary[random() % vocabulary.size()]);
    ExpectMinimalDifference(lines, Edited(lines, static_cast<int>(random() % 6), random, vocabulary));
  }
}

TEST(CompareTest, RandomEditsOfALongText) {
  std::mt19937 random(11);
  std::vector<std::string> vocabulary = Vocabulary(3000);
  std::vector<std::string> lines;
  for (int i = 0; i < 5000; i++) lines.push_back(vocabulary[random() % vocabulary.size()]);
  ExpectMinimalDifference(lines, Edited(lines, 40, random, vocabulary));
}

TEST(CompareTest, IdenticalAndUnrelatedTexts) {
  std::vector<std::string> a = {"a\r", "b\r"}, b = {"x\r", "y\r", "z\r"};
  LineDifference same = Compare(Join(a), Join(a));
  EXPECT_EQ(same.count, 0);
  EXPECT_TRUE(same.hunks.empty());
  ExpectMinimalDifference(a, b);
  ExpectMinimalDifference({}, b);
  ExpectMinimalDifference(a, {});
}

// Lines compare as zero-ended text: bytes after a zero byte make no difference.
TEST(CompareTest, LinesCompareUpToAZeroByte) {
  // The length is given because a plain C string would end at the zero byte.
  std::string a("a\0x\r", 4), b("a\0y\r", 4);
  EXPECT_EQ(Compare(a, b).count, 0);
}

}  // namespace
