// A text view's bytes: one handle, locked while the view lives, with a gap at the caret that is
// open only while an insertion or deletion action is. The text is [0, Length()); the gap lies at
// the offset the caller names (the caret), `GapSize()` bytes wide. The state is private;
// gap_buffer.cpp alone changes it.
#pragma once

#include <cstdint>

#include "kernel/heap.h"

class GapBuffer {
 public:
  // The longest text a view holds: offsets are 32-bit signed in the line table and the runs, and
  // the handle keeps a free byte and its slack beyond the text within a 32-bit signed size.
  static constexpr uint32_t kMaxLength = 2147483632u;

  GapBuffer() = default;
  ~GapBuffer();
  GapBuffer(const GapBuffer&) = delete;
  GapBuffer& operator=(const GapBuffer&) = delete;

  bool IsOpen() const { return handle_ != 0; }
  uint32_t Length() const { return length_; }
  uint32_t Capacity() const { return capacity_; }
  uint32_t GapSize() const { return gapSize_; }
  uint8_t At(uint32_t offset, uint32_t gapAt) const { return bytes_[offset < gapAt ? offset : offset + gapSize_]; }
  // Where the byte at the offset is stored.
  const uint8_t* Address(uint32_t offset, uint32_t gapAt) const {
    return bytes_ + (offset < gapAt ? offset : offset + gapSize_);
  }
  // The storage as it lies, the gap included.
  const uint8_t* Storage() const { return bytes_; }
  // The storage handed to the language (get-text), which may write into it; contiguous only with
  // the gap closed.
  uint8_t* LanguageStorage() { return bytes_; }
  // What the open action inserted so far (the gap narrowed by it), or deleted (widened by it).
  uint32_t InsertedInAction() const { return gapAtActionStart_ - gapSize_; }
  uint32_t DeletedInAction() const { return gapSize_ - gapAtActionStart_; }

  // Allocates the empty buffer of a view opening.
  void Open();
  // No text and no gap.
  void Empty();
  // Room for `n` more bytes in the gap at `gapAt`, the buffer grown when needed; kernel error 9
  // when the text would pass kMaxLength.
  void EnsureGapRoom(uint32_t n, uint32_t gapAt);
  // Room for a text of `count` bytes set anew (no gap open).
  void Reserve(uint32_t count);
  // The gap opens at `gapAt`, as wide as the free room; the action starts with it.
  void OpenGap(uint32_t gapAt);
  void CloseGap(uint32_t gapAt);
  // Writes bytes at the start of the gap at `gapAt`; they count with CommitInsertion.
  void WriteIntoGap(uint32_t gapAt, const uint8_t* bytes, uint32_t n);
  // The `n` bytes written at the start of the gap join the text.
  void CommitInsertion(uint32_t n);
  // The `n` bytes before the gap leave the text into it.
  void CommitDeletion(uint32_t n);
  void Replace(uint32_t offset, uint32_t gapAt, uint8_t byte);
  // A text set anew: its bytes written at the start, then counted with AdoptWritten.
  void WriteAtStart(const uint8_t* bytes, uint32_t n);
  void AdoptWritten(uint32_t n);

 private:
  void Grow(uint32_t newCapacity, uint32_t gapAt);

  Handle handle_ = 0;
  uint8_t* bytes_ = nullptr;
  uint32_t length_ = 0;
  uint32_t capacity_ = 0;
  uint32_t gapSize_ = 0;
  uint32_t gapAtActionStart_ = 0;  // the gap's size when the action opened, grown with the buffer
};
