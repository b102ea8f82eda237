// The bytes that a buffer argument names: a string's text or the data behind a pointer value.
#pragma once

#include <cstdint>
#include <optional>

#include "kernel/heap.h"
#include "kernel/value.h"

// A string's text, the data of a handle kind (locked while the object lives), a block of NewPtr,
// or the address of a plain "pointer", whose size is not known. Anything else is kernel error 2.
// A string written through it is told so when it ends (NoteStringWritten), over the bytes that
// Need allowed: a zero byte written there ends the string's text.
class BufferBytes {
 public:
  // For writing, a symbol's name (static text) is refused with kernel error 2.
  explicit BufferBytes(Value buffer, bool writing = false);
  ~BufferBytes();
  BufferBytes(const BufferBytes&) = delete;
  BufferBytes& operator=(const BufferBytes&) = delete;

  // Fetched afresh at every call: a string's text moves when the heap is compacted.
  uint8_t* Data() const;
  // Kernel error 2 with the culprit when a known size is smaller than n or n is negative, and
  // with the buffer when the n bytes of a plain pointer are not memory that may be used.
  void Need(int64_t n, Value culprit) const;
  // A string's length, a block's size; -1 for a plain pointer, whose size is not known.
  int64_t Size() const;

 private:
  Value buffer_;
  bool writing_;
  bool isString_ = false;
  std::optional<HandleLock> lock_;
  uint8_t* data_ = nullptr;
  int64_t size_ = -1;  // -1: not known, or a string's, asked of the string
  mutable uint32_t stringBytesAllowed_ = 0;  // writing a string: the largest n that Need allowed
};
