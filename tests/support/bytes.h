// Fields of test fixtures as bytes, in either byte order, and read back or spoiled in place: the one
// place the tests build binary fixtures from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Fixture bytes written field by field in order; a length or offset known only later is patched at
// the position remembered when its place was written. Numbers keep their low bits.
class ByteWriter {
 public:
  explicit ByteWriter(std::string start = std::string()) : bytes_(std::move(start)) {}

  ByteWriter& U8(uint32_t value);
  ByteWriter& Big16(uint32_t value);
  ByteWriter& Big32(uint32_t value);
  ByteWriter& Little16(uint32_t value);
  ByteWriter& Little32(uint32_t value);
  ByteWriter& Code(const std::string& code);  // a four-character code: its first four, space padded
  ByteWriter& PString(const std::string& text);  // its length in one byte, then the text
  ByteWriter& Append(const std::string& bytes);
  ByteWriter& Append(const std::vector<uint8_t>& bytes);
  ByteWriter& Fill(size_t count, uint8_t value = 0);
  ByteWriter& AlignTo(size_t unit);  // zeros up to a multiple of the unit

  // Fields written over bytes already there; the part of a field past the end is left out, so that
  // a fixture cut short keeps what lies inside it.
  ByteWriter& PutU8(size_t at, uint32_t value);
  ByteWriter& PutBig16(size_t at, uint32_t value);
  ByteWriter& PutBig32(size_t at, uint32_t value);
  ByteWriter& PutLittle16(size_t at, uint32_t value);
  ByteWriter& PutLittle32(size_t at, uint32_t value);
  ByteWriter& PutBytes(size_t at, const std::string& bytes);

  size_t Size() const { return bytes_.size(); }
  const std::string& Data() const { return bytes_; }
  std::vector<uint8_t> Vector() const { return std::vector<uint8_t>(bytes_.begin(), bytes_.end()); }

 private:
  std::string bytes_;
};

std::string Big16(uint32_t value);
std::string Big32(uint32_t value);
std::string Little16(uint32_t value);
std::string Little32(uint32_t value);

uint32_t Big32At(const std::string& bytes, size_t at);
uint16_t Big16At(const std::string& bytes, size_t at);
uint32_t Little32At(const std::string& bytes, size_t at);
void PutBig32(std::string& bytes, size_t at, uint32_t value);
void PutBig16(std::string& bytes, size_t at, uint16_t value);
