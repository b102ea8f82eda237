// A text view's line table: lines 0 .. Count() - 1, then one record holding the end of the last
// line; the width the lines are laid out to; the edit counter that the layout walks watch (a
// handler's edit stops them) and how many walks are running, one inside a handler of another's
// send. The state is private; line_table.cpp alone changes it.
#pragma once

#include <cstdint>
#include <vector>

struct LineRecord {
  int32_t start;
  uint16_t height, spaceAbove, extraAbove, ascent, descent, extraBelow, leading, spaceBelow;
  int16_t kind;
};

class LineTable {
 public:
  LineTable() { records_.assign(2, LineRecord{}); }
  const LineRecord& operator[](uint32_t i) const { return records_[i]; }
  uint32_t Count() const { return count_; }
  int16_t Width() const { return width_; }
  uint32_t Edits() const { return edits_; }
  uint32_t WalkDepth() const { return walkDepth_; }

  // Room kept for the lines of a view opening.
  void Reserve();
  // One empty line of the given kind, and its end record.
  void Reset(int16_t kind);
  // Bumped by every change of the text.
  void CountEdit();
  void SetWidth(int16_t width);
  // A new, empty record at i; the records from i on move down.
  void InsertRecord(uint32_t i);
  void DeleteRecord(uint32_t i);
  // The starts of the records from i on, the end record included, move by delta.
  void ShiftStartsFrom(uint32_t i, int32_t delta);
  // The table holds the record after line l, which keeps the start of the next line.
  void KeepRecordAfter(uint32_t l);
  void SetStart(uint32_t l, uint32_t start);
  void SetKind(uint32_t l, int16_t kind);
  // A line's record written whole, once its heights are known.
  void SetRecord(uint32_t l, const LineRecord& record);
  // At least lines 0 .. l counted.
  void CountAtLeast(uint32_t count);
  // The walk ended: `count` lines, the end record at `end`, no record past it.
  void EndAt(uint32_t count, uint32_t end);
  // Walks start inside one another; answers the depth before.
  uint32_t EnterWalks(uint32_t depth);
  void LeaveWalks(uint32_t depth);

 private:
  std::vector<LineRecord> records_;
  uint32_t count_ = 1;
  int16_t width_ = 0;
  uint32_t edits_ = 0;
  uint32_t walkDepth_ = 0;
};
