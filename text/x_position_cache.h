// A text view's two caches of x positions: the caret's line, kept while the caret stays on it, and
// the line measured last. A cache serves a line only while it holds as many characters as the line.
// The state is private; x_position_cache.cpp alone changes it.
#pragma once

#include <cstdint>
#include <vector>

class XPositionCache {
 public:
  // The caret line's positions when they are of `line` and measured for `chars` characters.
  const uint16_t* CaretLine(uint32_t line, uint32_t chars) const;
  // The measured line's positions when they are of `line` and hold `entries` or more.
  const uint16_t* Measured(uint32_t line, uint32_t entries) const;
  bool HoldsCaretLine(uint32_t line) const { return caretLine_ == static_cast<int32_t>(line); }

  void Drop();
  void DropCaretLine();
  void DropMeasured();
  // Room for `entries` positions of the caret's line, to be measured into; then CaretLineMeasured.
  uint16_t* CaretLineRoom(uint32_t entries);
  void CaretLineMeasured(uint32_t line, uint32_t chars);
  // The same for the measured line; answers its positions.
  uint16_t* MeasuredRoom(uint32_t entries);
  const uint16_t* LineMeasured(uint32_t line);

 private:
  std::vector<uint16_t> caretLineX_;
  int32_t caretLine_ = -1;
  uint32_t caretLineChars_ = 0;
  std::vector<uint16_t> measuredX_;
  int32_t measuredLine_ = -1;
};
