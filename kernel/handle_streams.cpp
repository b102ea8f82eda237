// Streams over memory: input from a handle or a block of memory, output into a growing handle.
#include "kernel/handle_streams.h"

#include <cstring>

#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/number.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "kernel/stream.h"

constexpr int16_t kEndOfStream = -1;

// Growth of an output handle for a needed capacity c: small handles grow by a fixed step, middle
// ones by a quarter, large ones by a fixed large step.
constexpr uint32_t kSmallCapacity = 4095;
constexpr uint32_t kSmallGrowth = 1024;
constexpr uint32_t kMiddleCapacity = 409604;
constexpr uint32_t kLargeGrowth = 102400;
constexpr uint64_t kMaxCapacity = INT32_MAX;  // a handle's size is a signed 32-bit number

// --- ObjInputHandle ---

ObjInputHandle::~ObjInputHandle() { Release(); }

// A handle value disposes through the value, so that the value reads null afterwards.
void ObjInputHandle::Release() {
  if (handle_ && size_) HUnlock(handle_);
  if (handle_ && dispose_) {
    if (handleValue_.Get() != NIL)
      DisposeHandleValue(handleValue_.Get());
    else
      DisposeHandle(handle_);
  }
  handle_ = 0;
  handleValue_.Set(NIL);
  memoryValue_ = NIL;
  data_ = nullptr;
  size_ = 0;
  position_ = 0;
}

void ObjInputHandle::FromHandle(Handle h) {
  Release();
  int32_t size = GetHandleSize(h);
  if (size > 0) data_ = static_cast<const uint8_t*>(HLock(h));
  handle_ = h;
  size_ = size > 0 ? static_cast<uint32_t>(size) : 0;
}

void ObjInputHandle::FromPointer(const void* address, uint32_t count) {
  Release();
  data_ = static_cast<const uint8_t*>(address);
  size_ = count;
}

void ObjInputHandle::Mark() {
  CppObject::Mark();
  MarkValue(memoryValue_);
}

void ObjInputHandle::Open() {
  CppObject::Open();
  Value handle = GetSymbolValue(HandleSlot);
  if (IsTrue(handle))
    FromHandleValue(handle, IsTrue(GetSymbolValue(DisposeHandleSlot)));
  else if (IsTrue(GetSymbolValue(PointerSlot)))
    FromPointerValue(GetSymbolValue(PointerSlot), GetSymbolValue(PointerSizeSlot));
}

// Anything but a live handle of a handle kind is kernel error 2. Opened again on the same handle,
// the stream keeps it.
void ObjInputHandle::FromHandleValue(Value handle, bool dispose) {
  if (handle == handleValue_.Get()) dispose_ = false;
  Release();
  if (GetTag(handle) != TAG_POINTER || !PointerTypeOf(handle).IsHandleKind()) RaiseError(kErrBadArgument, handle);
  Handle h = GetRawHandle(handle);
  if (!IsLiveHandle(h)) RaiseError(kErrBadArgument, handle);
  ReloadPurgedHandle(h);
  FromHandle(h);
  handleValue_.Set(handle);
  dispose_ = dispose;
}

// Only memory that does not move is read: a block of new-ptr, whose size bounds the count, or a
// plain pointer to that many readable bytes; anything else is kernel error 2.
void ObjInputHandle::FromPointerValue(Value pointer, Value size) {
  uint32_t count = ValueToULong(size);
  if (GetTag(pointer) != TAG_POINTER) RaiseError(kErrBadArgument, pointer);
  uint32_t type = PointerTypeOf(pointer).Index();
  void* raw = PointerType::GetRawPointer(pointer);
  if (type == kMemoryPointerType) {
    if (!PtrHandle(raw)) RaiseError(kErrBadArgument, pointer);
    if (count > static_cast<uint32_t>(GetPtrSize(raw))) RaiseError(kErrBadArgument, size);
  } else if (type != kGenericPointerType || !IsMemoryAccessible(raw, count, false)) {
    RaiseError(kErrBadArgument, pointer);
  }
  FromPointer(raw, count);
  memoryValue_ = pointer;
}

void ObjInputHandle::SetStreamPos(uint32_t position) { position_ = position < size_ ? position : size_; }

int16_t ObjInputHandle::PeekChar() { return position_ < size_ ? data_[position_] : kEndOfStream; }

int16_t ObjInputHandle::ReadChar() {
  int16_t c = PeekChar();
  if (c != kEndOfStream) position_++;
  return c;
}

uint32_t ObjInputHandle::ReadBlock(void* buffer, uint32_t count) {
  uint32_t n = size_ - position_;
  if (count < n) n = count;
  if (n) memcpy(buffer, data_ + position_, n);
  position_ += n;
  return n;
}

// --- ObjOutputHandle ---

ObjOutputHandle::ObjOutputHandle() : handle_(NewHandleOrError(0)) {}

// A handle value disposes through the value, so that the value reads null afterwards.
ObjOutputHandle::~ObjOutputHandle() {
  if (handleValue_.Get() != NIL) {
    DisposeHandleValue(handleValue_.Get());
  } else if (handle_) {
    if (data_) HUnlock(handle_);
    DisposeHandle(handle_);
  }
}

void ObjOutputHandle::SetStreamPos(uint32_t position) {
  if (capacity_ == 0)
    length_ = 0;
  else
    length_ = position < capacity_ ? position : capacity_ - 1;
}

// The whole old capacity moves into a new locked handle of the needed size plus the growth.
void ObjOutputHandle::Grow(uint32_t needed) {
  uint32_t growth = needed <= kSmallCapacity ? kSmallGrowth
                    : needed < kMiddleCapacity ? needed / 4
                                               : kLargeGrowth;
  uint64_t capacity = static_cast<uint64_t>(needed) + growth;
  if (capacity > kMaxCapacity) RaiseError(kErrMemory, NIL);
  Handle fresh = NewHandleOrError(static_cast<int32_t>(capacity));
  uint8_t* data = static_cast<uint8_t*>(HLock(fresh));
  if (capacity_) {
    memcpy(data, data_, capacity_);
    HUnlock(handle_);
  }
  DisposeHandle(handle_);
  handle_ = fresh;
  data_ = data;
  capacity_ = static_cast<uint32_t>(capacity);
}

void ObjOutputHandle::WriteChar(uint8_t byte) {
  if (finished_) RaiseError(kErrNotSupported, NIL);
  if (length_ >= capacity_) Grow(capacity_);
  data_[length_++] = byte;
}

void ObjOutputHandle::WriteBlock(const void* buffer, uint32_t count) {
  if (finished_) RaiseError(kErrNotSupported, NIL);
  if (static_cast<uint64_t>(length_) + count > capacity_) {
    if (static_cast<uint64_t>(capacity_) + count > kMaxCapacity) RaiseError(kErrMemory, NIL);
    Grow(capacity_ + count);
  }
  if (count) memcpy(data_ + length_, buffer, count);
  length_ += count;
}

void ObjOutputHandle::Finish() {
  if (data_) HUnlock(handle_);
  data_ = nullptr;
  SetHandleSize(handle_, static_cast<int32_t>(length_));
  finished_ = true;
}

// Asked again, the same value: a second value would dispose the handle twice.
Value ObjOutputHandle::GetHandleValue() {
  if (handleValue_.Get() != NIL) return handleValue_.Get();
  if (finished_) RaiseError(kErrNotSupported, NIL);
  Finish();
  handleValue_.Set(PointerTypeAt(kHandleType).NewHandlePointer(handle_));
  return handleValue_.Get();
}

Handle ObjOutputHandle::RemoveHandle() {
  if (finished_) RaiseError(kErrNotSupported, NIL);
  Finish();
  Handle h = handle_;
  handle_ = 0;
  return h;
}
