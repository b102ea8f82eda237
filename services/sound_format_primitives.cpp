// The sound header and conversion primitives: files are read whole (the header query its first
// 1024 bytes), handles are read locked, and every result is a new handle value or a file.
#include "services/sound_format_primitives.h"

#include <algorithm>
#include <new>

#include "kernel/list.h"
#include "kernel/number.h"
#include "kernel/pointer_arguments.h"
#include "services/sound_formats.h"
#include "storage/file_spec.h"
#include "storage/obj_file.h"

namespace {

// The first `limit` bytes of a file (all of it by default); nothing when they cannot all be read
// or held. Opening raises as files do.
std::optional<SoundBytes> ReadFileBytes(Value pathname, uint32_t limit = UINT32_MAX) {
  ObjFile file;
  file.FromFileSpec(FileSpec::FromValue(pathname), OpenMode::kRead, RaiseMode::kRaise, ObjFileKind::kPlain);
  uint32_t length = file.GetLength();
  if (length > limit) length = limit;
  try {
    SoundBytes bytes(length);
    if (file.ReadData(bytes.data(), length) != length) return std::nullopt;
    return bytes;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

// A converter over the bytes of a handle value, locked while it runs; nothing for a null handle.
template <typename Converter>
std::optional<SoundBytes> ConvertHandle(Value handle, Converter convert) {
  Handle h = HandleArgument(handle);
  if (!h) return std::nullopt;
  HandleLock lock(h);
  try {
    return convert(static_cast<const uint8_t*>(lock.Address()), static_cast<uint32_t>(GetHandleSize(h)));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

Value NewHandleOf(const std::optional<SoundBytes>& bytes) {
  if (!bytes) return NIL;
  Handle h = NewHandle(static_cast<int32_t>(bytes->size()));
  if (!h) return NIL;
  if (!bytes->empty()) {
    HandleLock lock(h);
    std::copy(bytes->begin(), bytes->end(), static_cast<uint8_t*>(lock.Address()));
  }
  return NewHandleValue(h);
}

// (channels frames bits rate)
Value InfoList(const SoundInfo& info) {
  Value rest = Cons(Int64ToValue(info.rate), NIL);
  rest = Cons(Int64ToValue(info.bits), rest);
  rest = Cons(Int64ToValue(static_cast<int64_t>(info.frames)), rest);
  return Cons(Int64ToValue(info.channels), rest);
}

// --- primitives ---

Value PrimSoundFileHeader(Value pathname) {
  std::optional<SoundBytes> head = ReadFileBytes(pathname, kSoundFileHeadBytes);
  if (!head) return NIL;
  const uint32_t length = static_cast<uint32_t>(head->size());
  if (std::optional<AiffInfo> aiff = ReadAiffInfo(head->data(), length)) return InfoList(*aiff);
  if (std::optional<SoundInfo> wave = ReadWaveInfo(head->data(), length)) return InfoList(*wave);
  return NIL;
}

Value PrimResourceHeader(Value handle) {
  Handle h = HandleArgument(handle);
  if (!h) return NIL;
  HandleLock lock(h);
  std::optional<SndInfo> info =
      ReadSndInfo(static_cast<const uint8_t*>(lock.Address()), static_cast<uint32_t>(GetHandleSize(h)));
  lock.Unlock();
  return info ? InfoList(*info) : NIL;
}

// The WAVE file is written only once the AIFF converted.
Value PrimConvertAiffToWave(Value aiffPathname, Value wavePathname) {
  std::optional<SoundBytes> wave;
  if (std::optional<SoundBytes> aiff = ReadFileBytes(aiffPathname)) {
    try {
      wave = AiffToWave(aiff->data(), static_cast<uint32_t>(aiff->size()));
    } catch (const std::bad_alloc&) {
    }
  }
  if (!wave) return NIL;
  ObjFile out;
  out.FromFileSpec(FileSpec::FromValue(wavePathname), OpenMode::kReplace, RaiseMode::kRaise, ObjFileKind::kPlain);
  out.WriteOrFail(wave->data(), static_cast<uint32_t>(wave->size()));
  return T;
}

Value PrimConvertAiffToResource(Value aiffPathname) {
  std::optional<SoundBytes> snd;
  if (std::optional<SoundBytes> aiff = ReadFileBytes(aiffPathname)) {
    try {
      snd = AiffToSnd(aiff->data(), static_cast<uint32_t>(aiff->size()));
    } catch (const std::bad_alloc&) {
    }
  }
  return NewHandleOf(snd);
}

Value PrimConvertResourceToWave(Value handle) { return NewHandleOf(ConvertHandle(handle, SndToWave)); }

Value PrimConvertWaveToResource(Value handle) { return NewHandleOf(ConvertHandle(handle, WaveToSnd)); }

}  // namespace

// --- registration ---

void DefineSoundFormatPrimitives(Module& m) {
  m.DefinePrimitive1("sound-file-header", PrimSoundFileHeader);
  m.DefinePrimitive1("resource-header", PrimResourceHeader);
  m.DefinePrimitive2("convert-aiff-to-wave", PrimConvertAiffToWave);
  m.DefinePrimitive1("convert-aiff-to-resource", PrimConvertAiffToResource);
  m.DefinePrimitive1("convert-resource-to-wave", PrimConvertResourceToWave);
  m.DefinePrimitive1("convert-wave-to-resource", PrimConvertWaveToResource);
}
