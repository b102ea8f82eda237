// Fields of test fixtures as bytes.
#include "tests/support/bytes.h"

// The cast keeps the low eight bits, so the wider writers pass shifted values without masking:
// Big16(0x1234) gives 0x12, then 0x34.
ByteWriter& ByteWriter::U8(uint32_t v) {
  bytes_ += static_cast<char>(v);
  return *this;
}

ByteWriter& ByteWriter::Big16(uint32_t v) { return U8(v >> 8).U8(v); }
ByteWriter& ByteWriter::Big32(uint32_t v) { return Big16(v >> 16).Big16(v); }
ByteWriter& ByteWriter::Little16(uint32_t v) { return U8(v).U8(v >> 8); }
ByteWriter& ByteWriter::Little32(uint32_t v) { return Little16(v).Little16(v >> 16); }

ByteWriter& ByteWriter::Code(const std::string& code) { return Append((code + "    ").substr(0, 4)); }

// The text may have at most 255 bytes, since its length is kept in one.
ByteWriter& ByteWriter::PString(const std::string& text) { return U8(static_cast<uint32_t>(text.size())).Append(text); }

ByteWriter& ByteWriter::Append(const std::string& bytes) {
  bytes_ += bytes;
  return *this;
}

ByteWriter& ByteWriter::Append(const std::vector<uint8_t>& bytes) {
  bytes_.append(bytes.begin(), bytes.end());
  return *this;
}

ByteWriter& ByteWriter::Fill(size_t count, uint8_t value) {
  bytes_.append(count, static_cast<char>(value));
  return *this;
}

// The outer remainder adds nothing at a multiple: with unit 4, ten bytes get two more, eight get
// none. The unit must not be zero.
ByteWriter& ByteWriter::AlignTo(size_t unit) { return Fill((unit - bytes_.size() % unit) % unit); }

ByteWriter& ByteWriter::PutBytes(size_t at, const std::string& bytes) {
  // The position is checked before the unsigned subtraction, which would wrap for one past the
  // end. Four bytes put at 6 of 8 write only two.
  for (size_t i = 0; i < bytes.size() && at < bytes_.size() && i < bytes_.size() - at; i++) bytes_[at + i] = bytes[i];
  return *this;
}

ByteWriter& ByteWriter::PutU8(size_t at, uint32_t v) { return PutBytes(at, ByteWriter().U8(v).Data()); }
// The :: picks the free function; the plain name would find the member, which appends to this
// writer.
ByteWriter& ByteWriter::PutBig16(size_t at, uint32_t v) { return PutBytes(at, ::Big16(v)); }
ByteWriter& ByteWriter::PutBig32(size_t at, uint32_t v) { return PutBytes(at, ::Big32(v)); }
ByteWriter& ByteWriter::PutLittle16(size_t at, uint32_t v) { return PutBytes(at, ::Little16(v)); }
ByteWriter& ByteWriter::PutLittle32(size_t at, uint32_t v) { return PutBytes(at, ::Little32(v)); }

std::string Big16(uint32_t v) { return ByteWriter().Big16(v).Data(); }
std::string Big32(uint32_t v) { return ByteWriter().Big32(v).Data(); }
std::string Little16(uint32_t v) { return ByteWriter().Little16(v).Data(); }
std::string Little32(uint32_t v) { return ByteWriter().Little32(v).Data(); }

uint32_t Big32At(const std::string& bytes, size_t at) {
  uint32_t n = 0;
  // The cast to uint8_t stops bytes from 0x80 up from extending their sign; at() throws past the
  // end.
  for (int i = 0; i < 4; i++) n = n << 8 | static_cast<uint8_t>(bytes.at(at + i));
  return n;
}

uint16_t Big16At(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes.at(at)) << 8 | static_cast<uint8_t>(bytes.at(at + 1)));
}

uint32_t Little32At(const std::string& bytes, size_t at) {
  uint32_t n = 0;
  // Runs from the last byte, the highest: 78 56 34 12 gives 0x12345678.
  for (int i = 3; i >= 0; i--) n = n << 8 | static_cast<uint8_t>(bytes.at(at + i));
  return n;
}

// The whole field must lie inside the string: unlike PutBytes, replace would lengthen it at the
// end, and throws when the position is past it.
void PutBig32(std::string& bytes, size_t at, uint32_t n) { bytes.replace(at, 4, Big32(n)); }
void PutBig16(std::string& bytes, size_t at, uint16_t n) { bytes.replace(at, 2, Big16(n)); }
