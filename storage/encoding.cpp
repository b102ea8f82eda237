// Base64 and URL encoding (module Interfac/Encoding): the class Base64-Stream over a target stream,
// and encode-url.
#include "storage/encoding.h"

#include <memory>

#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/persist.h"
#include "kernel/send.h"
#include "kernel/stream.h"
#include "kernel/symbol.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kHexDigits[] = "0123456789ABCDEF";
constexpr uint8_t kPad = '=';
const uint8_t kLineBreak[] = {13, 10};

// The value of each character of the alphabet; every other byte, the pad included, decodes as 0.
uint8_t decodingTable[256];

Value lineLengthSlot = NIL;
Value base64Class = NIL;  // kept alive whatever happens to its name

void BuildDecodingTable() {
  for (int i = 0; i < 64; i++) decodingTable[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
}

// The alphabet's character for the low 6 bits.
uint8_t Digit(uint32_t bits) { return static_cast<uint8_t>(kAlphabet[bits & 63]); }

bool IsUnreserved(int16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

// --- Base64Stream ---

void Base64Stream::SetTarget(CppObject* target, int16_t lineLength) {
  FilterStream::SetTarget(target);
  lineLength_ = lineLength;
}

void Base64Stream::Open() {
  FilterStream::Open();
  Value lineLength = GetSymbolValue(lineLengthSlot);
  lineLength_ = lineLength == NIL ? 0 : static_cast<int16_t>(ValueToLong(lineLength));
  keptTarget_.Set(TargetObject());
}

// The object is deleted also when ending the text fails.
void Base64Stream::Destroy() {
  std::unique_ptr<Base64Stream> owner(this);
  if (mode_ == Mode::kWriting) FinishText();
}

void Base64Stream::StartReading() {
  if (mode_ == Mode::kWriting) RaiseError(kErrBase64WasWritten, NIL);
  mode_ = Mode::kReading;
}

uint32_t Base64Stream::EncodedLength(uint32_t n) const {
  uint32_t r = n / 3 * 4;
  return BreaksLines() ? r + r / lineLength_ * 2 : r;
}

// Line breaks are counted only where the writer puts them, inside the text when L is a multiple
// of 4. The text's own last line end, when L is positive, rounds away.
uint32_t Base64Stream::DecodedLength(uint32_t m) const {
  if (!BreaksLines()) return m / 4 * 3;
  int64_t lines = (int64_t{m} + lineLength_ + 1) / (lineLength_ + 2);
  int64_t characters = int64_t{m} - lines * 2;
  return characters < 0 ? 0 : static_cast<uint32_t>(characters / 4 * 3);
}

// No character is tested for being in the alphabet; a target that ends inside a group gives the
// values of its end-of-stream reads.
void Base64Stream::FillGroup() {
  CppObject* target = Target();
  int16_t c[4];
  for (int16_t& character : c) character = target->ReadChar();
  encoded_ += 4;
  decoded_ += 3;
  uint8_t v[4];
  for (int i = 0; i < 4; i++) v[i] = decodingTable[static_cast<uint8_t>(c[i])];
  group_[0] = static_cast<uint8_t>(v[0] << 2 | v[1] >> 4);
  group_[1] = static_cast<uint8_t>(v[1] << 4 | v[2] >> 2);
  group_[2] = static_cast<uint8_t>(v[2] << 6 | v[3]);
  groupSize_ = c[2] == kPad ? 1 : c[3] == kPad ? 2 : 3;
  if (BreaksLines() && encoded_ % (lineLength_ + 2) == static_cast<uint32_t>(lineLength_)) {
    target->ReadChar();
    target->ReadChar();
    encoded_ += 2;
  }
  index_ = 0;
}

uint32_t Base64Stream::GetStreamPos() {
  if (mode_ == Mode::kWriting) return decoded_ + index_;
  return groupSize_ ? decoded_ - 3 + index_ : 0;
}

void Base64Stream::SetStreamPos(uint32_t position) {
  StartReading();
  decoded_ = position - position % 3;
  encoded_ = EncodedLength(decoded_);
  Target()->SetStreamPos(encoded_);
  FillGroup();
  index_ = static_cast<int16_t>(position % 3);
}

uint32_t Base64Stream::GetStreamLength() {
  StartReading();
  if (length_ >= 0) return static_cast<uint32_t>(length_);
  uint32_t length = DecodedLength(Target()->GetStreamLength());
  if (length > 0) {
    uint32_t noted = GetStreamPos();
    SetStreamPos(length - 3);
    length = length - 3 + groupSize_;
    SetStreamPos(noted);
  }
  length_ = length;
  return length;
}

bool Base64Stream::EndOfStream() { return mode_ == Mode::kWriting || GetStreamPos() >= GetStreamLength(); }

int16_t Base64Stream::ReadChar() {
  StartReading();
  if (EndOfStream()) return -1;
  if (index_ >= groupSize_) FillGroup();
  return group_[index_++];
}

// The end is tested first: asking for the length the first time moves back to the position.
int16_t Base64Stream::PeekChar() {
  StartReading();
  if (EndOfStream()) return -1;
  if (index_ >= groupSize_) FillGroup();
  return group_[index_];
}

void Base64Stream::WriteChar(uint8_t byte) {
  if (mode_ == Mode::kReading) RaiseError(kErrBase64WasRead, NIL);
  mode_ = Mode::kWriting;
  group_[index_++] = byte;
  if (index_ < 3) return;
  uint8_t text[4] = {Digit(group_[0] >> 2), Digit(group_[0] << 4 | group_[1] >> 4),
                     Digit(group_[1] << 2 | group_[2] >> 6), Digit(group_[2])};
  CppObject* target = Target();
  target->WriteBlock(text, 4);
  index_ = 0;
  encoded_ += 4;
  decoded_ += 3;
  if (BreaksLines() && encoded_ % (lineLength_ + 2) == static_cast<uint32_t>(lineLength_)) {
    target->WriteBlock(kLineBreak, 2);
    encoded_ += 2;
  }
}

// A text with anything in it ends with a line end when L is positive, unless its last line ended
// already. Nothing is written when the target has gone (at shutdown every peer goes at once).
void Base64Stream::FinishText() {
  CppObject* target = LiveTarget();
  if (!target) return;
  bool lineEnded = encoded_ == 0 || (BreaksLines() && encoded_ % (lineLength_ + 2) == 0);
  if (index_ > 0) {
    uint8_t b1 = index_ == 2 ? group_[1] : 0;
    uint8_t text[4] = {Digit(group_[0] >> 2), Digit(group_[0] << 4 | b1 >> 4),
                       index_ == 2 ? Digit(b1 << 2) : kPad, kPad};
    target->WriteBlock(text, 4);
    lineEnded = false;
  }
  if (lineLength_ > 0 && !lineEnded) target->WriteBlock(kLineBreak, 2);
}

void EncodeURL(CppObject* input, CppObject* output) {
  while (!input->EndOfStream()) {
    int16_t c = input->ReadChar();
    if (c < 0) return;
    if (IsUnreserved(c)) {
      output->WriteChar(static_cast<uint8_t>(c));
      continue;
    }
    uint8_t byte = static_cast<uint8_t>(c);
    uint8_t escape[3] = {'%', static_cast<uint8_t>(kHexDigits[byte >> 4]), static_cast<uint8_t>(kHexDigits[byte & 15])};
    output->WriteBlock(escape, 3);
  }
}

// --- primitives ---

static Value PrimEncodeURL(Value input, Value output) {
  EncodeURL(GetInputStream(input), GetOutputStream(output));
  return NO_VALUE;
}

// --- module ---

namespace {
class EncodingModule : public Module {
 public:
  EncodingModule() : Module("Interfac/Encoding") {}
  void Init() override {
    Module::Init();
    BuildDecodingTable();
    lineLengthSlot = InternSymbol("line-length");
    base64Class = DefineClass("Base64-Stream", CreatePeer<Base64Stream>, GetSymbolValue(InternSymbol("obj-kernel-class")));
    DefinePrimitive2("encode-url", PrimEncodeURL);
  }
  void MarkRoots() override { MarkValue(base64Class); }
};
EncodingModule module;
}  // namespace
Module& InterfacEncodingModule = module;
