// Streams over string values: input from a string and output collected into a string.
#include "kernel/string_streams.h"

#include <cstring>

#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/kstring.h"
#include "kernel/memory.h"
#include "kernel/send.h"
#include "kernel/stream.h"

constexpr int16_t kEndOfStream = -1;

Value ConcatStrings(Value a, Value b) {
  uint32_t lengthA = StringLength(a);
  uint32_t lengthB = StringLength(b);
  ReserveTempBuffer(lengthA + lengthB);
  char* text = reinterpret_cast<char*>(TempString);
  memcpy(text, StringText(a), lengthA);
  memcpy(text + lengthA, StringText(b), lengthB + 1);
  return NewString(text);
}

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

void StringOutputStream::Mark() {
  CppObject::Mark();
  MarkValue(accumulated_);
}

Value StringOutputStream::PendingString() {
  pending_[count_] = 0;
  return NewStringCopy(pending_);
}

void StringOutputStream::WriteChar(uint8_t byte) {
  if (count_ == kPendingSize) {
    Value piece = PendingString();
    accumulated_ = accumulated_ == NIL ? piece : ConcatStrings(accumulated_, piece);
    count_ = 0;
  }
  pending_[count_++] = static_cast<char>(byte);
}

void StringOutputStream::Reset() {
  count_ = 0;
  accumulated_ = NIL;
}

Value StringOutputStream::GetString() {
  Value piece = PendingString();
  return accumulated_ == NIL ? piece : ConcatStrings(accumulated_, piece);
}
