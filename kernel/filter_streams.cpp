// Character-set filters over another stream: PC-Stream checks Windows text against the Mac
// character set, Mac-Stream converts between Mac OS Roman and Windows-1252.
#include "kernel/filter_streams.h"

#include <cstring>
#include <memory>

#include "kernel/char_tables.h"
#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/heap.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/persist.h"
#include "kernel/send.h"
#include "kernel/stream.h"

// Transfers fetch the underlying stream through Target() and look characters up in a table where
// zero marks one without an equivalent. PCStream uses the table only as a test and hands on the
// original byte, while MacStream hands on the table's entry. Reads filter what the target
// delivered, writes filter before the target is called, and a refused character leaves as a throw
// to this tag.
Value BadCharacterTag = NIL;

namespace {

[[noreturn]] void RefuseCharacter(uint8_t byte) { Throw(BadCharacterTag, MakeFixnum(byte)); }

// The end of the stream (-1) passes through unchanged.
int16_t Checked(int16_t c, const CharTable& table) {
  if (c >= 0 && table[c] == 0) RefuseCharacter(static_cast<uint8_t>(c));
  return c;
}

int16_t Converted(int16_t c, const CharTable& table) {
  // The end of the stream must return before the lookup, because -1 would index ahead of the
  // table.
  if (c < 0) return c;
  if (table[c] == 0) RefuseCharacter(static_cast<uint8_t>(c));
  return table[c];
}

void CheckBlock(const uint8_t* bytes, uint32_t count, const CharTable& table) {
  for (uint32_t i = 0; i < count; i++)
    if (table[bytes[i]] == 0) RefuseCharacter(bytes[i]);
}

void ConvertBlock(uint8_t* bytes, uint32_t count, const CharTable& table) {
  int16_t refused = TranslateCodeText(bytes, static_cast<int32_t>(count), false, table);
  if (refused != kAllTranslated) RefuseCharacter(static_cast<uint8_t>(refused));
}

}  // namespace

// --- FilterStream ---

// A filter over itself would recurse without end: kernel error 2.
void FilterStream::Open() {
  CppObject::Open();
  Value object = GetSymbolValue(StreamSlot);
  // Raised before the fields change, so a refused Open keeps the previous target.
  if (PeerOfValue(object) == this) RaiseError(kErrBadArgument, object);
  targetObject_ = object;
  // From here the object in the slot decides the target, and a stream given earlier by SetTarget
  // is no longer used or marked.
  target_ = nullptr;
}

void FilterStream::Mark() {
  CppObject::Mark();
  MarkValue(targetObject_);
  if (target_) target_->Mark();
}

CppObject* FilterStream::Target() {
  if (targetObject_ != NIL) return PeerOfValue(targetObject_);
  if (!target_) RaiseError(kErrNotSupported, NIL);
  return target_;
}

CppObject* FilterStream::LiveTarget() {
  if (targetObject_ == NIL) return target_;
  Value peer = GetObjectPeer(targetObject_);
  return GetTag(peer) == TAG_POINTER ? CppObjectOf(peer) : nullptr;
}

// --- PCStream ---

int16_t PCStream::ReadChar() { return Checked(Target()->ReadChar(), AnsiToMacTable); }

int16_t PCStream::PeekChar() { return Checked(Target()->PeekChar(), AnsiToMacTable); }

uint32_t PCStream::ReadBlock(void* buffer, uint32_t count) {
  uint32_t n = Target()->ReadBlock(buffer, count);
  // Only the n bytes delivered are checked; a refused one throws after the target has already read
  // the block.
  CheckBlock(static_cast<const uint8_t*>(buffer), n, AnsiToMacTable);
  return n;
}

// The byte widens to 0..255, so 0xFF is looked up as a character and not taken for the end of the
// stream.
void PCStream::WriteChar(uint8_t byte) { Target()->WriteChar(static_cast<uint8_t>(Checked(byte, AnsiToMacTable))); }

void PCStream::WriteBlock(const void* buffer, uint32_t count) {
  // The whole block is checked first, so a refused character means that none of it reaches the
  // target.
  CheckBlock(static_cast<const uint8_t*>(buffer), count, AnsiToMacTable);
  Target()->WriteBlock(buffer, count);
}

// --- MacStream ---

int16_t MacStream::ReadChar() { return Converted(Target()->ReadChar(), MacToAnsiTable); }

int16_t MacStream::PeekChar() { return Converted(Target()->PeekChar(), MacToAnsiTable); }

uint32_t MacStream::ReadBlock(void* buffer, uint32_t count) {
  uint32_t n = Target()->ReadBlock(buffer, count);
  ConvertBlock(static_cast<uint8_t*>(buffer), n, MacToAnsiTable);
  return n;
}

void MacStream::WriteChar(uint8_t byte) {
  Target()->WriteChar(static_cast<uint8_t>(Converted(byte, AnsiToMacTable)));
}

// The converted copy is freed also when a refused character throws.
void MacStream::WriteBlock(const void* buffer, uint32_t count) {
  // Conversion works in place and the caller's buffer is const, hence the copy.
  std::unique_ptr<uint8_t, PtrDisposer> copy(static_cast<uint8_t*>(NewPtrOrError(static_cast<int32_t>(count))));
  memcpy(copy.get(), buffer, count);
  ConvertBlock(copy.get(), count, AnsiToMacTable);
  Target()->WriteBlock(copy.get(), count);
}
