// Streams over string values: input from a string and output collected into a string.
#pragma once

#include <cstdint>

#include "kernel/cpp_object.h"
#include "kernel/heap.h"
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
// the error printer make one on the native stack. Every 1024 characters the pending text, up to a
// zero byte among them, joins the text collected so far: a handle outside the kernel block that
// doubles when full, so that the cost of a long output grows with its length. Only GetString makes
// a string value, and no collection moves what the stream holds.
class StringOutputStream : public CppObject {
 public:
  static constexpr uint32_t kPendingSize = 1024;  // characters kept before they join the collected text

  ~StringOutputStream() override;

  bool IsOutputStream() const override { return true; }
  bool EndOfStream() override { return true; }
  void WriteChar(uint8_t byte) override;

  // Nothing written; the collected text's memory goes back.
  void Reset();
  // All text written so far as one new string; the stream keeps its contents. Text longer than any
  // string the kernel block can hold ends in the out-of-memory alert.
  Value GetString();

 private:
  // The pending characters up to the first zero byte among them, as a string would keep them.
  uint32_t PendingLength() const;
  void Grow(uint64_t needed);
  void Collect(const char* bytes, uint32_t count);
  void Release();

  char pending_[kPendingSize + 1];
  uint32_t count_ = 0;
  Handle collected_ = 0;
  char* data_ = nullptr;  // the collected text, locked while the stream holds it
  uint32_t length_ = 0;
  uint32_t capacity_ = 0;
};
