// The stream module: the current and default output streams, the output binding, stream lookup,
// the block copy between streams, loading from a stream, and the output-stream primitives.
#include "kernel/stream.h"

#include "kernel/error.h"
#include "kernel/eval.h"
#include "kernel/filter_streams.h"
#include "kernel/frame.h"
#include "kernel/heap.h"
#include "kernel/module.h"
#include "kernel/module_list.h"
#include "kernel/number.h"
#include "kernel/persist.h"
#include "kernel/reader.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "windows/event.h"

CppObject* CurrentOutputStream = nullptr;
CppObject* DefaultOutputStream = nullptr;

namespace {

constexpr int32_t kCopyBufferFirst = 524288;  // the block copy tries this buffer size first, halving after each failure
constexpr int32_t kCopyBufferLeast = 2048;    // below this the copy gives up with kernel error 9

// Frees the copy buffer of CopyStreamBytes on every way out.
class CopyBuffer {
 public:
  CopyBuffer() {
    for (size_ = kCopyBufferFirst; size_ >= kCopyBufferLeast; size_ /= 2)
      if ((bytes_ = static_cast<uint8_t*>(NewPtr(size_)))) return;
    RaiseError(kErrMemory, NIL);
  }
  ~CopyBuffer() { DisposePtr(bytes_); }
  CopyBuffer(const CopyBuffer&) = delete;
  CopyBuffer& operator=(const CopyBuffer&) = delete;
  uint8_t* Bytes() const { return bytes_; }
  uint32_t Size() const { return static_cast<uint32_t>(size_); }

 private:
  int32_t size_ = 0;
  uint8_t* bytes_ = nullptr;
};

// Puts the default output stream back however the scope is left.
class DefaultOutputScope {
 public:
  DefaultOutputScope() : saved_(DefaultOutputStream) {}
  ~DefaultOutputScope() { DefaultOutputStream = saved_; }
  DefaultOutputScope(const DefaultOutputScope&) = delete;
  DefaultOutputScope& operator=(const DefaultOutputScope&) = delete;

 private:
  CppObject* saved_;
};

}  // namespace

// --- native operations ---

CppObject* GetInputStream(Value object) { return PeerOfValue(object); }

CppObject* GetOutputStream(Value object) { return PeerOfValue(object); }

void WriteOutputChar(uint8_t byte) {
  PollIfDue();
  if (CurrentOutputStream) CurrentOutputStream->WriteChar(byte);
}

void SetCurrentOutput(Value v) {
  if (v != NIL)
    CurrentOutputStream = GetOutputStream(v);
  else if (DefaultOutputStream)
    CurrentOutputStream = DefaultOutputStream;
}

// A flush that fails while another exception is on its way out is dropped: that exception goes on.
OutputBinding::~OutputBinding() noexcept(false) {
  bool unwinding = std::uncaught_exceptions() > uncaught_;
  try {
    if (CurrentOutputStream) CurrentOutputStream->FlushStream();
  } catch (...) {
    CurrentOutputStream = saved_;
    if (!unwinding) throw;
    return;
  }
  CurrentOutputStream = saved_;
}

void CopyStreamBytes(CppObject* source, CppObject* destination, uint32_t count, ChunkCallback callback,
                     Value fn) {
  if (count == 0) return;
  CopyBuffer buffer;
  while (count > 0) {
    uint32_t chunk = count < buffer.Size() ? count : buffer.Size();
    if (source->ReadBlock(buffer.Bytes(), chunk) != chunk) RaiseError(kErrInputOutput, MakeFixnum(-1));
    if (callback) callback(buffer.Bytes(), chunk);
    destination->WriteBlock(buffer.Bytes(), chunk);
    if (fn != NIL) CallFunction(fn, ULongToValue(chunk), END);
    count -= chunk;
  }
}

// The event flag is lowered only after a normal end: a catch that receives an exception restores
// the flag it saved.
void LoadFromStream(CppObject* stream) {
  EventLockCount++;
  SelfFrame frame;
  frame.lexical = nullptr;  // the forms are evaluated at the global context
  frame.MakeCurrent();
  SetSelf(ROOT_CLASS);
  while (!stream->EndOfStream()) {
    Value datum = ReadDatum(stream);
    if (datum == kTokenClose) RaiseError(kErrEndOfInput, NIL);
    if (!IsReaderToken(datum)) Eval(datum);
  }
  EventLockCount--;
}

// --- primitives ---

static Value PrimSetDefaultOutputStream(Value stream) {
  DefaultOutputStream = GetOutputStream(stream);
  return NO_VALUE;
}

static Value PrimWithOutputToStream(Value stream, Value fn) {
  DefaultOutputScope scope;
  DefaultOutputStream = GetOutputStream(stream);
  return CallFunction(fn, END);
}

// --- module ---

namespace {
class StreamModule : public Module {
 public:
  StreamModule() : Module("Kernel/Stream") {}
  void Init() override {
    Module::Init();
    BadCharacterTag = InternSymbol("bad-character");
    DefinePrimitive1("set-default-output-stream", PrimSetDefaultOutputStream);
    DefinePrimitive2("with-output-to-stream", PrimWithOutputToStream);
  }
  void MarkRoots() override {
    if (DefaultOutputStream) DefaultOutputStream->Mark();
  }
  void OnError() override {
    if (CurrentOutputStream) CurrentOutputStream->FlushStream();
  }
};
StreamModule module;
}  // namespace
Module& KernelStreamModule = module;
