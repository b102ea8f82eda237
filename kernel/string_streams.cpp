// Streams over string values: input from a string and output collected into a string.
#include "kernel/string_streams.h"

#include <algorithm>
#include <cstring>

#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/kstring.h"
#include "kernel/memory.h"
#include "kernel/send.h"
#include "kernel/stream.h"

constexpr int16_t kEndOfStream = -1;
constexpr uint32_t kFirstCapacity = 16 * StringOutputStream::kPendingSize;  // the collected text's first block

// --- InputStreamString ---

void InputStreamString::FromString(Value string) {
  string_ = string;
  length_ = StringLength(string);
  position_ = 0;
}

void InputStreamString::Open() {
  CppObject::Open();
  Value string = GetSymbolValue(TargetStringSlot);
  FromString(StringArgument(string));
}

void InputStreamString::Mark() {
  CppObject::Mark();
  MarkValue(string_);
}

void InputStreamString::SetStreamPos(uint32_t position) { position_ = position < length_ ? position : length_; }

int16_t InputStreamString::PeekChar() {
  if (position_ >= length_) return kEndOfStream;
  return static_cast<uint8_t>(StringText(string_)[position_]);
}

int16_t InputStreamString::ReadChar() {
  int16_t c = PeekChar();
  if (c != kEndOfStream) position_++;
  return c;
}

// --- StringOutputStream ---

StringOutputStream::~StringOutputStream() { Release(); }

uint32_t StringOutputStream::PendingLength() const {
  const void* zero = memchr(pending_, 0, count_);
  return zero ? static_cast<uint32_t>(static_cast<const char*>(zero) - pending_) : count_;
}

// Twice the capacity, at least the first block; no string is longer than the kernel block, and text
// beyond it ends as the string's allocation would. A block that cannot grow gives up the text: the
// error ends the output.
void StringOutputStream::Grow(uint64_t needed) {
  if (needed >= KernelBlockSize) OutOfMemory();
  uint64_t doubled = std::max<uint64_t>(2ULL * capacity_, kFirstCapacity);
  auto capacity = static_cast<int32_t>(std::min<uint64_t>(std::max(needed, doubled), KernelBlockSize));
  // Unlocked, the block may move as it grows.
  if (collected_) HUnlock(collected_);
  data_ = nullptr;
  capacity_ = 0;
  if (collected_ ? SetHandleSize(collected_, capacity) : !(collected_ = NewHandle(capacity))) {
    Release();
    RaiseError(kErrMemory, NIL);
  }
  data_ = static_cast<char*>(HLock(collected_));
  capacity_ = static_cast<uint32_t>(capacity);
}

void StringOutputStream::Collect(const char* bytes, uint32_t count) {
  if (!count) return;
  uint64_t needed = static_cast<uint64_t>(length_) + count;
  if (needed > capacity_) Grow(needed);
  memcpy(data_ + length_, bytes, count);
  length_ += count;
}

// Disposing unlocks the block; disposing no handle does nothing.
void StringOutputStream::Release() {
  DisposeHandle(collected_);
  collected_ = 0;
  data_ = nullptr;
  length_ = capacity_ = 0;
}

void StringOutputStream::WriteChar(uint8_t byte) {
  if (count_ == kPendingSize) {
    Collect(pending_, PendingLength());
    count_ = 0;
  }
  pending_[count_++] = static_cast<char>(byte);
}

void StringOutputStream::Reset() {
  count_ = 0;
  Release();
}

// Text lying at TempString becomes the string in place.
Value StringOutputStream::GetString() {
  pending_[count_] = 0;
  if (!length_) return NewStringCopy(pending_);
  uint32_t tail = PendingLength();
  if (static_cast<uint64_t>(length_) + tail >= KernelBlockSize) OutOfMemory();
  ReserveTempBuffer(length_ + tail);
  char* text = reinterpret_cast<char*>(TempString);
  memcpy(text, data_, length_);
  memcpy(text + length_, pending_, tail + 1);
  return NewString(text);
}
