// The steps that change a styled text's linked-object records.
#include "text/linked_records.h"

#include <algorithm>
#include <cstring>

#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/memory.h"
#include "kernel/number.h"

// Packs the records into 22-byte entries of a heap block and reads them back by value. At and Set
// copy field by field at the same offsets, because the struct may be padded and an entry need not
// be aligned; a change to one must be made in the other. Insert and Remove shift whole entries to
// keep the order.
LinkedObjectRecord LinkedRecords::At(uint32_t i) const {
  const uint8_t* p = DataOf(block_) + 4 + i * kLinkedRecordSize;
  LinkedObjectRecord r;
  memcpy(&r.start, p, 4);
  memcpy(&r.end, p + 4, 4);
  memcpy(&r.object, p + 8, 4);
  memcpy(&r.pictureId, p + 12, 4);
  memcpy(&r.height, p + 16, 2);
  memcpy(&r.width, p + 18, 2);
  r.alignment = p[20];
  r.flags = p[21];
  return r;
}

void LinkedRecords::Mark() const {
  MarkValue(block_);
  for (uint32_t i = 0; i < count_; i++) MarkValue(At(i).object);
}

void LinkedRecords::Set(uint32_t i, const LinkedObjectRecord& r) {
  uint8_t* p = DataOf(block_) + 4 + i * kLinkedRecordSize;
  memcpy(p, &r.start, 4);
  memcpy(p + 4, &r.end, 4);
  memcpy(p + 8, &r.object, 4);
  memcpy(p + 12, &r.pictureId, 4);
  memcpy(p + 16, &r.height, 2);
  memcpy(p + 18, &r.width, 2);
  p[20] = r.alignment;
  p[21] = r.flags;
}

uint32_t LinkedRecords::Insert(const LinkedObjectRecord& record) {
  // With records [0, 1) and [5, 6), one starting at 3 passes the first and lands at index 1.
  uint32_t at = 0;
  while (at < count_ && At(at).end <= record.start) at++;
  if (count_ == capacity_) {
    // The count has 16 bits, so the capacity stops at 65535. A full buffer raises the error before
    // anything is moved.
    const uint32_t capacity = std::min<uint32_t>(ProgressiveGrowth(capacity_), UINT16_MAX);
    if (capacity <= count_) RaiseError(kErrMemory, NIL);
    Value grown = NewRawBlock(capacity * kLinkedRecordSize);
    if (count_) memcpy(DataOf(grown) + 4, DataOf(block_) + 4, count_ * kLinkedRecordSize);
    block_ = grown;
    capacity_ = static_cast<uint16_t>(capacity);
  }
  uint8_t* data = DataOf(block_) + 4;
  memmove(data + (at + 1) * kLinkedRecordSize, data + at * kLinkedRecordSize, (count_ - at) * kLinkedRecordSize);
  count_++;
  Set(at, record);
  return at;
}

LinkedObjectRecord LinkedRecords::Remove(uint32_t i) {
  const LinkedObjectRecord removed = At(i);
  uint8_t* data = DataOf(block_) + 4;
  memmove(data + i * kLinkedRecordSize, data + (i + 1) * kLinkedRecordSize, (count_ - i - 1) * kLinkedRecordSize);
  count_--;
  return removed;
}

// The block and its capacity stay for reuse, unlike in Clear.
void LinkedRecords::ForgetOnOpen() { count_ = 0; }

void LinkedRecords::Clear() {
  count_ = 0;
  capacity_ = 0;
  block_ = NIL;
}
