// CppObject defaults: life cycle, and the stream operations built on the few a stream provides.
#include "kernel/cpp_object.h"

#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/frame.h"
#include "kernel/object.h"
#include "kernel/persist.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "kernel/stream.h"
#include "kernel/symbol.h"

constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kCrLf[] = {0x0D, 0x0A};

[[noreturn]] static void NotSupported() { RaiseError(kErrNotSupported, NIL); }

void CppObject::Destroy() { delete this; }

void CppObject::Mark() {
  MarkValue(name);
  MarkValue(boundInstance);
}

void CppObject::Open() {
  name = GetSymbolValue(InternSymbol("name"));
  boundInstance = CurrentSelf;
}

// The bound instance's peer word is cleared only while it still names this object; clearing it
// nulls the pointer value, so the collector does not destroy the object a second time.
void CppObject::DestroyC() {
  OutputBinding::ForgetStream(this);
  Value peer = GetObjectPeer(boundInstance);
  if (GetTag(peer) == TAG_POINTER && CppObjectOf(peer) == this) SetObjectPeer(boundInstance, NIL);
  Destroy();
}

Value CppObject::GetParent() {
  return HasObjectRecord(boundInstance) ? GetSymbolValueIn(boundInstance, InternSymbol("parent")) : NIL;
}

Value CppObject::SearchProperty(Value symbol) { return SearchObjectProperty(boundInstance, symbol); }

void CppObject::SetStreamPos(uint32_t) { NotSupported(); }
uint32_t CppObject::GetStreamPos() { NotSupported(); }
bool CppObject::EndOfStream() { NotSupported(); }
int16_t CppObject::ReadChar() { NotSupported(); }
int16_t CppObject::PeekChar() { NotSupported(); }

uint32_t CppObject::ReadBlock(void* buffer, uint32_t count) {
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  for (; done < count; done++) {
    int16_t c = ReadChar();
    if (c < 0) break;
    bytes[done] = static_cast<uint8_t>(c);
  }
  return done;
}

void CppObject::MoveStreamPos(int32_t delta) { SetStreamPos(GetStreamPos() + static_cast<uint32_t>(delta)); }
void CppObject::SkipChar() { ReadChar(); }
uint32_t CppObject::GetStreamLength() { NotSupported(); }
uint32_t CppObject::GetStreamRemaining() { return GetStreamLength() - GetStreamPos(); }
void CppObject::WriteChar(uint8_t) { NotSupported(); }

void CppObject::WriteBlock(const void* buffer, uint32_t count) {
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  for (uint32_t i = 0; i < count; i++) WriteChar(bytes[i]);
}

// Runs without a carriage return go out whole; each carriage return goes out as a pair.
void CppObject::WriteBlockCrLf(const void* buffer, uint32_t count) {
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  uint32_t runStart = 0;
  for (uint32_t i = 0; i < count; i++) {
    if (bytes[i] != kCarriageReturn) continue;
    if (i > runStart) WriteBlock(bytes + runStart, i - runStart);
    WriteBlock(kCrLf, sizeof kCrLf);
    runStart = i + 1;
  }
  if (count > runStart) WriteBlock(bytes + runStart, count - runStart);
}
