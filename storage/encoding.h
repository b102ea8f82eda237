// Base64 and URL encoding (module Interfac/Encoding): a filter stream that writes bytes to its
// target as base64 text and reads base64 text back as bytes, and the percent-encoding of a stream.
#pragma once

#include <cstdint>

#include "kernel/filter_streams.h"
#include "kernel/pin_table.h"

// Bytes written become base64 text on the target, with CR LF after every line of L characters
// when L is a positive multiple of 4 and at the end of the text when L is positive; reading
// decodes the target's text from its start. The first write makes the stream a writer, the first
// read, positioning or length request a reader, for good. The text's last group and line end are
// written when the object is destroyed.
class Base64Stream : public FilterStream {
 public:
  static constexpr int16_t kDefaultLineLength = 76;


  // Native use: the stream over a target, L characters a line (0 or less: no line breaks).
  void SetTarget(CppObject* target, int16_t lineLength);
  // Reads the slots stream and line-length (its low 16 bits; nil gives 0). The target's language
  // object is kept alive until this object is destroyed, so that the text can be ended then.
  void Open() override;
  // Ends a text being written, then deletes the object.
  void Destroy() override;

  bool EndOfStream() override;
  int16_t ReadChar() override;
  int16_t PeekChar() override;
  // Reading: the decoded bytes before the next one to read; writing: the bytes written.
  uint32_t GetStreamPos() override;
  void SetStreamPos(uint32_t position) override;
  uint32_t GetStreamLength() override;
  void WriteChar(uint8_t byte) override;

 private:
  enum class Mode : int16_t { kUnused = 0, kReading = 1, kWriting = 2 };

  // The text length of the first n decoded bytes, n a multiple of 3.
  uint32_t EncodedLength(uint32_t n) const;
  // The decoded length that a whole text of m characters gives, counting its last group as three
  // bytes; 0 for a text too short to hold a group.
  uint32_t DecodedLength(uint32_t m) const;
  void StartReading();
  void FillGroup();
  void FinishText();
  bool BreaksLines() const { return lineLength_ > 0 && lineLength_ % 4 == 0; }

  uint8_t group_[3] = {};
  int16_t index_ = 0;          // reading: the next byte of the group; writing: the bytes gathered
  Mode mode_ = Mode::kUnused;
  uint32_t encoded_ = 0;       // characters of the text read or written, line breaks included
  uint32_t decoded_ = 0;       // bytes of the groups read or written
  int64_t length_ = -1;        // the decoded length once known
  int16_t groupSize_ = 0;      // valid bytes of the group read (0 before the first)
  int16_t lineLength_ = kDefaultLineLength;
  ValuePin keptTarget_;        // the target's language object
};

// Copies the input stream to the output stream: ASCII letters and digits unchanged, every other
// byte as '%' and two uppercase hexadecimal digits.
void EncodeURL(CppObject* input, CppObject* output);
