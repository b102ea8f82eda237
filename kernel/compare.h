// Line difference of two texts: the fewest deleted and inserted lines, as byte ranges of the texts.
#pragma once

#include <cstdint>
#include <vector>

// Edit codes hold line numbers in 15 bits; longer texts are refused.
constexpr int32_t kMaxCompareLines = 32767;

// Lines end with CR. starts[0] is 0 and starts[k + 1] the offset after the CR that ends line k;
// a last line without CR ends at length + 1, as though a CR followed the text. An empty text
// has no line.
struct LineTable {
  const uint8_t* text;
  int32_t length;
  std::vector<int32_t> starts;
  int32_t Count() const { return static_cast<int32_t>(starts.size()) - 1; }
};

LineTable SplitLines(const uint8_t* text, int32_t length);

// kind 0 deletes the bytes [start, end) of text 1 (position is end); kind 1 inserts the bytes
// [start, end) of text 2 at offset position of text 1.
struct Hunk {
  int32_t kind;
  int32_t position;
  int32_t start;
  int32_t end;
};

// The hunks in text order; count is their number less one for each insertion that directly
// follows a deletion at the same place, so that a changed block counts once.
struct LineDifference {
  int32_t count;
  std::vector<Hunk> hunks;
};

// The greedy O(ND) search of Miller and Myers over diagonals. Both tables hold at most
// kMaxCompareLines lines; an edit script too long for the memory budget is kernel error 9.
LineDifference CompareLines(const LineTable& text1, const LineTable& text2);
