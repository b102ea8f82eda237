// The output state every print and format operation writes through, stream lookup, block copy and loading from a stream.
#pragma once

#include <cstdint>
#include <exception>

#include "kernel/cpp_object.h"
#include "kernel/value.h"

// The stream that every print and format operation writes to; null when none is set.
extern CppObject* CurrentOutputStream;
// The stream that printing uses when no stream is named; null when none is set.
extern CppObject* DefaultOutputStream;

// The slots that the language stream classes read when they are opened.
extern Value HandleSlot, DisposeHandleSlot, PointerSlot, PointerSizeSlot, StreamSlot, TargetStringSlot;

// The native stream behind a language object; kernel error 69 when it has none. There is no
// kind check: a peer that is not a stream answers the stream operations with error 47.
CppObject* GetInputStream(Value object);
CppObject* GetOutputStream(Value object);

// Polls events when due, then writes the byte to the current output stream; with no current
// output stream the byte is dropped.
void WriteOutputChar(uint8_t byte);
// nil selects the default output stream when one is set (else nothing changes); any other value
// selects its stream.
void SetCurrentOutput(Value v);

// A scoped change of the current output stream. Its end flushes the current output stream and
// restores the one it replaced, also when an exception passes; bindings nest strictly. The
// current stream and the streams the bindings will restore are roots of the collector.
class OutputBinding {
 public:
  OutputBinding() : saved_(CurrentOutputStream), outer_(innermost_) { innermost_ = this; }
  ~OutputBinding() noexcept(false);
  OutputBinding(const OutputBinding&) = delete;
  OutputBinding& operator=(const OutputBinding&) = delete;

  void FromValue(Value v) { SetCurrentOutput(v); }
  void FromStream(CppObject* stream) { CurrentOutputStream = stream; }

  static void MarkOutputStreams();
  // A stream destroyed while output is bound to it: output to it is dropped from then on.
  static void ForgetStream(CppObject* stream);

 private:
  CppObject* saved_;
  OutputBinding* outer_;
  int uncaught_ = std::uncaught_exceptions();  // exceptions in flight when the binding began
  static inline OutputBinding* innermost_ = nullptr;
};

// The buffer of a copy in chunks: 524288 bytes, halved after each failure to get it; kernel error 9
// when not even 2048 bytes can be had. Freed on every way out.
class CopyBuffer {
 public:
  static constexpr int32_t kFirstSize = 524288;
  static constexpr int32_t kLeastSize = 2048;
  CopyBuffer();
  ~CopyBuffer();
  CopyBuffer(const CopyBuffer&) = delete;
  CopyBuffer& operator=(const CopyBuffer&) = delete;
  uint8_t* Bytes() const { return bytes_; }
  uint32_t Size() const { return static_cast<uint32_t>(size_); }

 private:
  int32_t size_ = 0;
  uint8_t* bytes_ = nullptr;
};

// Receives each chunk that CopyStreamBytes moves, before it is written.
typedef void (*ChunkCallback)(uint8_t* buffer, uint32_t count);

// Copies count bytes from source to destination in chunks; a short read is kernel error 36 with
// -1. fn, when not nil, is called with the size of each chunk.
void CopyStreamBytes(CppObject* source, CppObject* destination, uint32_t count,
                     ChunkCallback callback = nullptr, Value fn = NIL);

// Reads and evaluates every datum of the stream at the global context; a stray closing
// parenthesis or bracket is kernel error 25.
void LoadFromStream(CppObject* stream);
