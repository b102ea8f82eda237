// The steps that change a text view's line table.
#include "text/line_table.h"

#include <algorithm>

// Changes the line records so that index count_ is the end record, which count_ itself leaves out.
// Inserting and deleting move the vector and the count together, while a layout walk writes
// records first, raises the count with CountAtLeast and settles both with EndAt.
void LineTable::Reserve() { records_.reserve(40); }

void LineTable::Reset(int16_t kind) {
  count_ = 1;
  records_.assign(2, LineRecord{});
  records_[0].kind = records_[1].kind = kind;
}

void LineTable::CountEdit() { edits_++; }

void LineTable::SetWidth(int16_t width) { width_ = width; }

void LineTable::InsertRecord(uint32_t i) {
  records_.insert(records_.begin() + i, LineRecord{});
  count_++;
}

void LineTable::DeleteRecord(uint32_t i) {
  records_.erase(records_.begin() + i);
  count_--;
}

void LineTable::ShiftStartsFrom(uint32_t i, int32_t delta) {
  for (; i <= count_; i++) records_[i].start += delta;
}

void LineTable::KeepRecordAfter(uint32_t l) {
  // For l = 3 the table needs indexes 0 to 4, thus five records; a longer table is left alone.
  if (l + 1 >= records_.size()) records_.resize(l + 2, LineRecord{});
}

void LineTable::SetStart(uint32_t l, uint32_t start) { records_[l].start = static_cast<int32_t>(start); }

void LineTable::SetKind(uint32_t l, int16_t kind) { records_[l].kind = kind; }

void LineTable::SetRecord(uint32_t l, const LineRecord& record) { records_[l] = record; }

void LineTable::CountAtLeast(uint32_t count) { count_ = std::max(count_, count); }

void LineTable::EndAt(uint32_t count, uint32_t end) {
  count_ = count;
  records_.resize(count_ + 1);
  records_[count_].start = static_cast<int32_t>(end);
}

uint32_t LineTable::EnterWalks(uint32_t depth) {
  // The caller gives the former depth back to LeaveWalks, so an inner walk restores the outer
  // one's depth.
  const uint32_t was = walkDepth_;
  walkDepth_ = depth;
  return was;
}

void LineTable::LeaveWalks(uint32_t depth) { walkDepth_ = depth; }
