// Helpers of the stream, reader and printer tests: data read from bytes the test holds, and what
// printing writes, captured as text.
#pragma once

#include <functional>
#include <string>

#include "kernel/handle_streams.h"
#include "kernel/value.h"

// An input stream over bytes kept by the test; the bytes may hold zeros, as binary units do.
class BytesInput {
 public:
  explicit BytesInput(std::string bytes) : bytes_(std::move(bytes)) { stream_.FromPointer(bytes_.data(), bytes_.size()); }
  BytesInput(const BytesInput&) = delete;
  BytesInput& operator=(const BytesInput&) = delete;

  // The next datum or reader token.
  Value Read();
  CppObject* Stream() { return &stream_; }

 private:
  std::string bytes_;
  ObjInputHandle stream_;
};

// A language stream object: an instance of obj-kernel-class whose native peer is the stream.
Value StreamObject(CppObject* peer);
// Ends the object's native peer, as the collector does when the object dies.
void EndStreamObject(Value object);

// Everything the body writes to the current output stream.
std::string CaptureOutput(const std::function<void()>& body);
std::string PrintedText(Value v);
std::string DisplayedText(Value v);
std::string WrittenText(Value v);
