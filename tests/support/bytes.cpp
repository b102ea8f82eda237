// Fields of test fixtures as bytes.
#include "tests/support/bytes.h"

std::string Big16(uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string Big32(uint32_t v) { return Big16(v >> 16) + Big16(v); }
std::string Little16(uint32_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string Little32(uint32_t v) { return Little16(v) + Little16(v >> 16); }

uint32_t Big32At(const std::string& bytes, size_t at) {
  uint32_t n = 0;
  for (int i = 0; i < 4; i++) n = n << 8 | static_cast<uint8_t>(bytes.at(at + i));
  return n;
}

uint16_t Big16At(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes.at(at)) << 8 | static_cast<uint8_t>(bytes.at(at + 1)));
}

uint32_t Little32At(const std::string& bytes, size_t at) {
  uint32_t n = 0;
  for (int i = 3; i >= 0; i--) n = n << 8 | static_cast<uint8_t>(bytes.at(at + i));
  return n;
}

void PutBig32(std::string& bytes, size_t at, uint32_t n) { bytes.replace(at, 4, Big32(n)); }
void PutBig16(std::string& bytes, size_t at, uint16_t n) { bytes.replace(at, 2, Big16(n)); }
