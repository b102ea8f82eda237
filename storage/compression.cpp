// Data compression (module Interfac/KCompress): the contents of a handle as a compressed block, its
// 32-bit length in host order followed by a zlib stream, and back.
#include "storage/compression.h"

#include <zlib.h>

#include <cstring>
#include <optional>

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/module.h"
#include "kernel/pointer_arguments.h"

namespace {

constexpr int kCompressionLevel = 9;
constexpr uint32_t kFirstOutputSize = 65536;  // the output handle starts here and doubles up to the length field

class InflateStream {
 public:
  InflateStream(const uint8_t* bytes, uint32_t count) {
    stream_.next_in = const_cast<Bytef*>(bytes);
    stream_.avail_in = count;
    ready_ = inflateInit(&stream_) == Z_OK;
  }
  ~InflateStream() {
    if (ready_) inflateEnd(&stream_);
  }
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;
  bool Ready() const { return ready_; }
  // Expands into the room given; answers zlib's code and the bytes written.
  int Inflate(uint8_t* out, uint32_t room, uint32_t* written) {
    stream_.next_out = out;
    stream_.avail_out = room;
    int code = inflate(&stream_, Z_NO_FLUSH);
    *written = room - stream_.avail_out;
    return code;
  }

 private:
  z_stream stream_ = {};
  bool ready_ = false;
};

// The output grows with what the stream gives, never past the length field: a damaged length field
// costs no more memory than the data.
Handle Expand(const uint8_t* stream, uint32_t count, uint32_t length) {
  if (length > static_cast<uint32_t>(INT32_MAX)) return 0;
  InflateStream inflater(stream, count);
  if (!inflater.Ready()) return 0;
  OwnedHandle out(NewHandleOrError(0));
  uint32_t capacity = 0, total = 0;
  for (;;) {
    if (total == capacity) {
      // Full: the stream must end here, giving not one byte more.
      if (capacity == length) {
        uint8_t extra;
        uint32_t written;
        return inflater.Inflate(&extra, 1, &written) == Z_STREAM_END && written == 0 ? out.Release() : 0;
      }
      uint64_t next = capacity ? uint64_t{capacity} * 2 : kFirstOutputSize;
      capacity = next < length ? static_cast<uint32_t>(next) : length;
      if (SetHandleSize(out.Get(), static_cast<int32_t>(capacity))) RaiseError(kErrPurgedHandle, NIL);
    }
    HandleLock lock(out.Get());
    uint32_t written;
    int code = inflater.Inflate(static_cast<uint8_t*>(lock.Address()) + total, capacity - total, &written);
    total += written;
    if (code == Z_STREAM_END) return total == length ? out.Release() : 0;
    // Z_BUF_ERROR with room left: the stream was cut short.
    if (code != Z_OK) return 0;
  }
}

}  // namespace

// --- native operations ---

// An empty handle is not locked: there is nothing to read.
Handle CompressHandle(Handle data) {
  uint32_t n = static_cast<uint32_t>(GetHandleSize(data));
  uint64_t room = uint64_t{n} * 11 / 10 + 22;
  if (room + kCompressedLengthSize > static_cast<uint64_t>(INT32_MAX)) RaiseError(kErrPurgedHandle, NIL);
  OwnedHandle out(NewHandle(static_cast<int32_t>(room + kCompressedLengthSize)));
  uLongf compressed = static_cast<uLongf>(room);
  {
    HandleLock outLock(out.Get());
    std::optional<HandleLock> inLock;
    const Bytef* source = n ? static_cast<const Bytef*>(inLock.emplace(data).Address()) : nullptr;
    uint8_t* block = static_cast<uint8_t*>(outLock.Address());
    if (compress2(block + kCompressedLengthSize, &compressed, source, n, kCompressionLevel) != Z_OK) return 0;
    memcpy(block, &n, kCompressedLengthSize);
  }
  SetHandleSize(out.Get(), static_cast<int32_t>(compressed + kCompressedLengthSize));
  return out.Release();
}

Handle UncompressHandle(Handle block) {
  int32_t size = GetHandleSize(block);
  if (size < static_cast<int32_t>(kCompressedLengthSize)) return 0;
  HandleLock lock(block);
  const uint8_t* bytes = static_cast<const uint8_t*>(lock.Address());
  uint32_t length;
  memcpy(&length, bytes, kCompressedLengthSize);
  return Expand(bytes + kCompressedLengthSize, static_cast<uint32_t>(size) - kCompressedLengthSize, length);
}

// --- primitives ---

static Value HandleOrNil(Handle h) { return h ? NewHandleValue(h) : NIL; }

static Value PrimCompressData(Value handle) { return HandleOrNil(CompressHandle(LiveHandleArgument(handle))); }

static Value PrimUncompressData(Value handle) { return HandleOrNil(UncompressHandle(LiveHandleArgument(handle))); }

// --- module ---

namespace {
class CompressionModule : public Module {
 public:
  CompressionModule() : Module("Interfac/KCompress") {}
  void Init() override {
    Module::Init();
    DefinePrimitive1("compress-data", PrimCompressData);
    DefinePrimitive1("uncompress-data", PrimUncompressData);
  }
};
CompressionModule module;
}  // namespace
Module& InterfacKCompressModule = module;
