// The bytes that a buffer argument names: a string's text or the data behind a pointer value.
#include "kernel/buffer_bytes.h"

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/kstring.h"
#include "kernel/pointer_type.h"

// Sorts the value by tag and pointer kind once, leaving either a string flag or an address and
// size that the other methods answer from. Callers pass Need the byte count before using Data. For
// a written string, Need also records the extent that the destructor reports.
BufferBytes::BufferBytes(Value buffer, bool writing) : buffer_(buffer), writing_(writing) {
  if (GetTag(buffer) == TAG_STRING) {
    if (writing && IsStaticString(buffer)) RaiseError(kErrBadArgument, buffer);
    isString_ = true;
    return;
  }
  if (GetTag(buffer) != TAG_POINTER) RaiseError(kErrBadArgument, buffer);
  const PointerType& type = PointerTypeOf(buffer);
  void* raw = PointerType::GetRawPointer(buffer);
  if (type.IsHandleKind()) {
    Handle h = GetRawHandle(buffer);
    if (!IsLiveHandle(h)) RaiseError(kErrBadArgument, buffer);
    // Comes before the size and address are read, so both describe the reloaded block.
    ReloadPurgedHandle(h);
    size_ = GetHandleSize(h);
    // An empty handle is left unlocked with null data; its size of 0 makes Need refuse any
    // positive count.
    if (size_ > 0) data_ = static_cast<uint8_t*>(lock_.emplace(h).Address());
  } else if (type.Index() == kMemoryPointerType) {
    if (!PtrHandle(raw)) RaiseError(kErrBadArgument, buffer);
    data_ = static_cast<uint8_t*>(raw);
    size_ = GetPtrSize(raw);
  } else if (type.Index() == kGenericPointerType && raw) {
    // size_ stays -1, which sends Need to the memory probe; a null address falls through to the
    // error.
    data_ = static_cast<uint8_t*>(raw);
  } else {
    RaiseError(kErrBadArgument, buffer);
  }
}

BufferBytes::~BufferBytes() {
  if (stringBytesAllowed_) NoteStringWritten(buffer_, 0, stringBytesAllowed_);
}

uint8_t* BufferBytes::Data() const {
  if (isString_) return const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(StringText(buffer_)));
  return data_;
}

int64_t BufferBytes::Size() const { return isString_ ? StringLength(buffer_) : size_; }

// A plain pointer's size is not known: its bytes must be memory that may be read (or written).
void BufferBytes::Need(int64_t n, Value culprit) const {
  if (isString_) {
    if (n < 0 || n > StringLength(buffer_)) RaiseError(kErrBadArgument, culprit);
    // Keeps the maximum: Need(4), Need(10), Need(6) leaves 10.
    if (writing_ && n > stringBytesAllowed_) stringBytesAllowed_ = static_cast<uint32_t>(n);
    return;
  }
  if (n < 0 || (size_ >= 0 && n > size_)) RaiseError(kErrBadArgument, culprit);
  if (size_ < 0 && !IsMemoryAccessible(data_, static_cast<size_t>(n), writing_)) RaiseError(kErrBadArgument, buffer_);
}
