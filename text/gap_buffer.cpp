// The steps that change a text view's gap buffer.
#include "text/gap_buffer.h"

#include <algorithm>
#include <cstring>

#include "kernel/error.h"
#include "kernel/error_codes.h"

namespace {

// Keeps the spare room as one gap at the caret during an edit, so that bytes typed or deleted
// there leave the tail where it is. OpenGap moves the tail to the end of the storage, WriteIntoGap
// and the Commit calls trade gap bytes for text bytes, and CloseGap joins the halves again.
// EnsureGapRoom comes before OpenGap and before a write, since neither checks the capacity.
constexpr uint32_t kInitialCapacity = 16;
constexpr uint32_t kFastGrowthLimit = 2048;  // below it the buffer grows by half, above by 1024
constexpr uint32_t kSlowGrowth = 1024;
constexpr uint32_t kHandleSlack = 2;         // the handle keeps two bytes beyond the capacity

}  // namespace

GapBuffer::~GapBuffer() {
  if (handle_) {
    HUnlock(handle_);
    DisposeHandle(handle_);
  }
}

void GapBuffer::Open() {
  capacity_ = kInitialCapacity;
  length_ = 0;
  handle_ = NewHandleOrError(static_cast<int32_t>(capacity_ + kHandleSlack));
  bytes_ = static_cast<uint8_t*>(HLock(handle_));
}

void GapBuffer::Empty() {
  gapSize_ = gapAtActionStart_ = 0;
  length_ = 0;
}

void GapBuffer::Grow(uint32_t newCapacity, uint32_t gapAt) {
  // Resizing may move the block, so it is unlocked and bytes_ fetched anew; on failure it is
  // locked again before the error, which leaves bytes_ usable.
  HUnlock(handle_);
  if (SetHandleSize(handle_, static_cast<int32_t>(newCapacity + kHandleSlack))) {
    bytes_ = static_cast<uint8_t*>(HLock(handle_));
    RaiseError(kErrMemory, NIL);
  }
  bytes_ = static_cast<uint8_t*>(HLock(handle_));
  uint32_t growth = newCapacity - capacity_;
  // A nonzero start size marks an open gap. Both sizes rise by the same growth, so their
  // difference, the count of the action, stays the same.
  if (gapAtActionStart_) {
    uint32_t after = gapAt + gapSize_;
    memmove(bytes_ + after + growth, bytes_ + after, length_ + gapSize_ - after);
    gapSize_ += growth;
    gapAtActionStart_ += growth;
  }
  capacity_ = newCapacity;
}

void GapBuffer::EnsureGapRoom(uint32_t n, uint32_t gapAt) {
  const uint64_t needed = static_cast<uint64_t>(length_) + n;
  // Strictly less keeps one byte free, so a gap opened next is never of size 0. With 10 bytes in
  // 16, n = 6 needs 16 and the buffer grows to 24.
  if (needed < capacity_) return;
  if (needed > kMaxLength) RaiseError(kErrMemory, NIL);
  uint32_t growth = capacity_ < kFastGrowthLimit ? std::max(n, capacity_ / 2) : std::max(n, kSlowGrowth);
  Grow(static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(capacity_) + growth, kMaxLength + 1)), gapAt);
}

void GapBuffer::Reserve(uint32_t count) {
  if (capacity_ < count) Grow(count + 1, 0);
}

void GapBuffer::OpenGap(uint32_t gapAt) {
  gapSize_ = gapAtActionStart_ = capacity_ - length_;
  memmove(bytes_ + gapAt + gapSize_, bytes_ + gapAt, length_ - gapAt);
}

void GapBuffer::CloseGap(uint32_t gapAt) {
  if (gapSize_) memmove(bytes_ + gapAt, bytes_ + gapAt + gapSize_, length_ - gapAt);
  gapSize_ = gapAtActionStart_ = 0;
}

void GapBuffer::WriteIntoGap(uint32_t gapAt, const uint8_t* bytes, uint32_t n) {
  if (n) memcpy(bytes_ + gapAt, bytes, n);
}

void GapBuffer::CommitInsertion(uint32_t n) {
  gapSize_ -= n;
  length_ += n;
}

void GapBuffer::CommitDeletion(uint32_t n) {
  gapSize_ += n;
  length_ -= n;
}

void GapBuffer::Replace(uint32_t offset, uint32_t gapAt, uint8_t byte) {
  bytes_[offset < gapAt ? offset : offset + gapSize_] = byte;
}

void GapBuffer::WriteAtStart(const uint8_t* bytes, uint32_t n) {
  if (n) memcpy(bytes_, bytes, n);
}

void GapBuffer::AdoptWritten(uint32_t n) { length_ = n; }
