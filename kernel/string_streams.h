// Streams over string values: input from a string and output collected into a string.
#pragma once

#include <cstdint>

#include "kernel/cpp_object.h"
#include "kernel/value.h"

// Reads the text of a string value; the text is fetched afresh at every read, so the string may
// move during a collection.
class InputStreamString : public CppObject {
 public:
  // Length of the text as it is now, position 0.
  void FromString(Value string);
  // Reads the string in slot target-string; anything else there is kernel error 2.
  void Open() override;

  bool IsInputStream() const override { return true; }
  bool IsInputStreamString() const override { return true; }
  void Mark() override;
  void SetStreamPos(uint32_t position) override;
  uint32_t GetStreamPos() override { return position_; }
  bool EndOfStream() override { return position_ >= length_; }
  int16_t ReadChar() override;
  int16_t PeekChar() override;
  uint32_t GetStreamLength() override { return length_; }

 private:
  uint32_t length_ = 0;
  uint32_t position_ = 0;
  Value string_ = NIL;
};

// Collects what is written into a string: formatted output, the printing of values into text and
// the error printer make one on the native stack.
class StringOutputStream : public CppObject {
 public:
  static constexpr uint32_t kPendingSize = 1024;  // characters kept before they join the accumulated string

  bool IsOutputStream() const override { return true; }
  void Mark() override;
  bool EndOfStream() override { return true; }
  void WriteChar(uint8_t byte) override;

  void Reset();
  // All text written so far as one new string; the stream keeps its contents.
  Value GetString();

 private:
  Value PendingString();

  char pending_[kPendingSize + 1];
  uint32_t count_ = 0;
  Value accumulated_ = NIL;
};

// A new string of the texts of two strings one after the other.
Value ConcatStrings(Value a, Value b);
