// The stream module: the current and default output streams, the output binding, stream lookup,
// the block copy between streams, loading from a stream, the language stream classes and their methods.
#include "kernel/stream.h"

#include "kernel/buffer_bytes.h"
#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/event_flag.h"
#include "kernel/filter_streams.h"
#include "kernel/frame.h"
#include "kernel/handle_streams.h"
#include "kernel/heap.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/peer_of_kind.h"
#include "kernel/persist.h"
#include "kernel/pointer_type.h"
#include "kernel/reader.h"
#include "kernel/send.h"
#include "kernel/string_streams.h"
#include "kernel/symbol.h"

CppObject* CurrentOutputStream = nullptr;
CppObject* DefaultOutputStream = nullptr;
Value HandleSlot = NIL, DisposeHandleSlot = NIL, PointerSlot = NIL, PointerSizeSlot = NIL, StreamSlot = NIL,
      TargetStringSlot = NIL;

namespace {

// The language stream classes, kept alive whatever happens to their names.
Value streamClasses[5] = {NIL, NIL, NIL, NIL, NIL};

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

CopyBuffer::CopyBuffer() {
  // Nine tries at most: 524288, 262144 and so on down to 2048. When they all fail bytes_ is null,
  // so the error leaves nothing to free.
  for (size_ = kFirstSize; size_ >= kLeastSize; size_ /= 2)
    if ((bytes_ = static_cast<uint8_t*>(NewPtr(size_)))) return;
  RaiseError(kErrMemory, NIL);
}

CopyBuffer::~CopyBuffer() { DisposePtr(bytes_); }

CppObject* GetInputStream(Value object) { return PeerOfValue(object); }

// The same lookup as GetInputStream: a peer has no direction of its own here, and the operation
// called on it decides whether it can answer.
CppObject* GetOutputStream(Value object) { return PeerOfValue(object); }

void WriteOutputChar(uint8_t byte) {
  // Polling comes first and the stream is read afterwards, so a change of CurrentOutputStream
  // during the poll already holds for this byte.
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
  innermost_ = outer_;
  // Compares counts instead of testing for any exception: a binding begun while one exception was
  // in flight and left normally sees 1 > 1, which is false, so its own flush failure is still
  // thrown on. A higher count means that this scope is being left by a newer exception.
  bool unwinding = std::uncaught_exceptions() > uncaught_;
  try {
    if (CurrentOutputStream) CurrentOutputStream->FlushStream();
  } catch (...) {
    // Restored here as well, because both the throw and the return skip the restore at the end.
    CurrentOutputStream = saved_;
    if (!unwinding) throw;
    return;
  }
  CurrentOutputStream = saved_;
}

void OutputBinding::MarkOutputStreams() {
  if (CurrentOutputStream) CurrentOutputStream->Mark();
  for (OutputBinding* b = innermost_; b; b = b->outer_)
    if (b->saved_) b->saved_->Mark();
}

void OutputBinding::ForgetStream(CppObject* stream) {
  if (DefaultOutputStream == stream) DefaultOutputStream = nullptr;
  if (CurrentOutputStream == stream) CurrentOutputStream = nullptr;
  // Without this the end of an outer binding would make the destroyed stream current again, and
  // MarkOutputStreams would follow a dead pointer.
  for (OutputBinding* b = innermost_; b; b = b->outer_)
    if (b->saved_ == stream) b->saved_ = nullptr;
}

void CopyStreamBytes(CppObject* source, CppObject* destination, uint32_t count, ChunkCallback callback,
                     Value fn) {
  // Leaves before the buffer is made, so an empty copy cannot fail for lack of memory.
  if (count == 0) return;
  CopyBuffer buffer;
  while (count > 0) {
    // With the full buffer, 1200000 bytes go as 524288, 524288 and 151424.
    uint32_t chunk = count < buffer.Size() ? count : buffer.Size();
    // The error comes before this chunk is written; the chunks before it stay in the destination.
    if (source->ReadBlock(buffer.Bytes(), chunk) != chunk) RaiseError(kErrInputOutput, MakeFixnum(-1));
    // The callback gets the buffer itself, not a copy: what it changes there is what is written
    // next.
    if (callback) callback(buffer.Bytes(), chunk);
    destination->WriteBlock(buffer.Bytes(), chunk);
    // Called after the write, so fn hears only of chunks that the destination has taken.
    if (fn != NIL) CallFunction(fn, ULongToValue(chunk), END);
    count -= chunk;
  }
}

void LoadFromStream(CppObject* stream) {
  EventLock lock;
  SelfFrame frame;
  frame.lexical = nullptr;  // the forms are evaluated at the global context
  frame.MakeCurrent();
  SetSelf(ROOT_CLASS);
  while (!stream->EndOfStream()) {
    Value datum = ReadDatum(stream);
    if (datum == kTokenClose) RaiseError(kErrEndOfInput, NIL);
    // A reader token is a marker and no form, so it is passed over and EndOfStream decides whether
    // the loop goes on.
    if (!IsReaderToken(datum)) Eval(datum);
  }
}

// --- primitives ---

// Methods of obj-kernel-class: they act on the stream of the receiver, the current object.

static Value MethodEndOfStream() { return Bool(GetInputStream(CurrentSelf)->EndOfStream()); }

// The memory of the buffer is fetched after the stream is found: finding it may allocate.
static Value MethodReadBlock(Value buffer, Value count) {
  CppObject* stream = GetInputStream(CurrentSelf);
  // The second argument is true where the memory is stored into; WriteBlockWith, which only reads
  // the buffer, leaves it out.
  BufferBytes bytes(buffer, true);
  uint32_t n = ValueToULong(count);
  // The room for n bytes is settled before the stream stores anything.
  bytes.Need(n, count);
  // Answers the bytes really read: a short read is a result here, while CopyStreamBytes makes it
  // an error.
  return ULongToValue(stream->ReadBlock(bytes.Data(), n));
}

// Writes count bytes of the buffer to the stream of self through one of its block writers.
static Value WriteBlockWith(void (CppObject::*write)(const void*, uint32_t), Value buffer, Value count) {
  CppObject* stream = GetOutputStream(CurrentSelf);
  BufferBytes bytes(buffer);
  uint32_t n = ValueToULong(count);
  bytes.Need(n, count);
  (stream->*write)(bytes.Data(), n);
  return NO_VALUE;
}

static Value MethodWriteBlock(Value buffer, Value count) {
  return WriteBlockWith(&CppObject::WriteBlock, buffer, count);
}

static Value MethodWriteBlockCrLf(Value buffer, Value count) {
  return WriteBlockWith(&CppObject::WriteBlockCrLf, buffer, count);
}

static Value MethodGetStreamPos() { return ULongToValue(GetInputStream(CurrentSelf)->GetStreamPos()); }

static Value MethodSetStreamPos(Value position) {
  GetInputStream(CurrentSelf)->SetStreamPos(ValueToULong(position));
  // Answers the argument as it was given; the stream is not asked where it stands.
  return position;
}

static Value MethodGetStreamLength() { return ULongToValue(GetInputStream(CurrentSelf)->GetStreamLength()); }

static Value MethodLoadFromStream() {
  LoadFromStream(GetInputStream(CurrentSelf));
  return NO_VALUE;
}

// Methods of obj-output-handle; a receiver whose peer is of another kind is kernel error 69.

static ObjOutputHandle* OutputHandlePeer() {
  // The kind is checked here because the handle operations belong to ObjOutputHandle alone; the
  // stream methods above need no such check, being operations of CppObject.
  return SelfOfKind<ObjOutputHandle>(&CppObject::IsObjOutputHandle, kErrNoNativePeer);
}

static Value MethodGetHandle() { return OutputHandlePeer()->GetHandleValue(); }

static Value MethodRemoveHandle() {
  return PointerTypeAt(kHandleType).NewHandlePointer(OutputHandlePeer()->RemoveHandle());
}

// The change outlasts the call. Made inside the function run by with-output-to-stream, it lasts
// only until that function ends, since the scope then puts the earlier stream back.
static Value PrimSetDefaultOutputStream(Value stream) {
  DefaultOutputStream = GetOutputStream(stream);
  return NO_VALUE;
}

static Value PrimWithOutputToStream(Value stream, Value fn) {
  // Saved before the new stream is looked up and set, so an error in the lookup or in fn also
  // restores it. Only the default changes: CurrentOutputStream keeps its stream until something
  // selects another, as SetCurrentOutput does with nil.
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
    // The classes come before the methods, because DefineMethods takes the output handle class
    // from streamClasses.
    DefineClasses();
    InternSymbols();
    DefineMethods();
    DefinePrimitive1("set-default-output-stream", PrimSetDefaultOutputStream);
    DefinePrimitive2("with-output-to-stream", PrimWithOutputToStream);
  }
  void MarkRoots() override {
    // Marked here because MarkOutputStreams covers only the current stream and those that bindings
    // will restore.
    if (DefaultOutputStream) DefaultOutputStream->Mark();
    OutputBinding::MarkOutputStreams();
    for (Value cls : streamClasses) MarkValue(cls);
  }
  void OnError() override {
    // Sends on what the current stream still holds, so text written before the error is not left
    // waiting in it.
    if (CurrentOutputStream) CurrentOutputStream->FlushStream();
  }

 private:
  // Every class is a subclass of obj-kernel-class whose creator makes its native stream.
  static void DefineClasses() {
    // The class obj-kernel-class must already have its value when this runs: it is the superclass
    // of all the classes below.
    Value kernelClass = GetSymbolValue(InternSymbol("obj-kernel-class"));
    streamClasses[0] = DefineClass("PC-Stream", CreatePeer<PCStream>, kernelClass);
    streamClasses[1] = DefineClass("Mac-Stream", CreatePeer<MacStream>, kernelClass);
    streamClasses[2] = DefineClass("obj-input-handle", CreatePeer<ObjInputHandle>, kernelClass);
    streamClasses[3] = DefineClass("Input-Stream-String", CreatePeer<InputStreamString>, kernelClass);
    // DefineMethods fetches this class by its index, 4, so a change in the order of the entries
    // must be made there too.
    streamClasses[4] = DefineClass("obj-output-handle", CreatePeer<ObjOutputHandle>, kernelClass);
  }
  static void InternSymbols() {
    HandleSlot = InternSymbol("handle");
    DisposeHandleSlot = InternSymbol("dispose-handle?");
    PointerSlot = InternSymbol("pointer");
    PointerSizeSlot = InternSymbol("pointer-size");
    StreamSlot = InternSymbol("stream");
    TargetStringSlot = InternSymbol("target-string");
    BadCharacterTag = InternSymbol("bad-character");
  }
  void DefineMethods() {
    Value kernelClass = GetSymbolValue(InternSymbol("obj-kernel-class"));
    // Defined once on the common superclass, these reach the instances of all five stream classes;
    // the two handle methods go on obj-output-handle alone.
    DefineClassPrimitive0(kernelClass, "end-of-stream?", MethodEndOfStream);
    DefineClassPrimitive2(kernelClass, "read-block", MethodReadBlock);
    DefineClassPrimitive2(kernelClass, "write-block", MethodWriteBlock);
    DefineClassPrimitive2(kernelClass, "write-block-cr-lf", MethodWriteBlockCrLf);
    DefineClassPrimitive0(kernelClass, "get-stream-pos", MethodGetStreamPos);
    DefineClassPrimitive1(kernelClass, "set-stream-pos", MethodSetStreamPos);
    DefineClassPrimitive0(kernelClass, "get-stream-length", MethodGetStreamLength);
    DefineClassPrimitive0(kernelClass, "load-from-stream", MethodLoadFromStream);
    Value outputHandle = streamClasses[4];
    DefineClassPrimitive0(outputHandle, "get-handle", MethodGetHandle);
    DefineClassPrimitive0(outputHandle, "remove-handle", MethodRemoveHandle);
  }
};
StreamModule module;
}  // namespace
// The class and its instance are local to this file; other code reaches the module through this
// reference.
Module& KernelStreamModule = module;
