// Character sets of the lexer: 257 bits, one for each 8-bit character and one for no character.
#pragma once

#include <bitset>
#include <cstdint>

#include "kernel/cpp_object.h"
#include "kernel/module.h"
#include "kernel/value.h"

class Charset : public CppObject {
 public:
  // Bit i stands for the character of unsigned code (i + 128) mod 256; bit 256 for no character.
  static constexpr int kBitCount = 257;
  typedef std::bitset<kBitCount> Bits;

  static bool IsKind(const CppObject& peer) { return peer.IsCharset(); }
  bool IsCharset() const override { return true; }

  bool Contains(uint8_t c) const { return bits[BitOf(c)]; }
  // Sets the bit of every character of the text, or clears it when remove is true.
  void SetChars(const char* text, uint32_t length, bool remove);

  // The set whose bits a predicate answers true for, asked with each bit's unsigned code (bit 256
  // with 128). A language function may run any code, so the caller stores the answer.
  static Bits ByPredicate(Prim1 predicate);
  static Bits ByFunction(Value function);

  Bits bits;

 private:
  static int BitOf(uint8_t c) { return static_cast<int8_t>(c) + 128; }
};
