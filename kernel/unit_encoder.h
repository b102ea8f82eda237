// The encoder of program units: data into the binary coding that the reader decodes, and the
// 'SYMB' resource naming the symbols it numbers.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/value.h"

class UnitEncoder {
 public:
  // Numbers 0 to 7 are the fixed symbols and the given symbols follow from 8 on. With grow, a
  // symbol met without a number takes the next one while the 'SYMB' count has room.
  UnitEncoder(const std::vector<Value>& symbols, bool grow);

  // Appends the coding of one datum: symbols, variables and small integers as codes, everything
  // else as text. Kernel error 2 with a value that the coding cannot hold.
  void Encode(Value datum);

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  // The bytes encoded since the last call, as a unit of their own; the symbol numbers carry on, so
  // units taken one after another share one table.
  std::vector<uint8_t> TakeBytes();
  // The symbol-number table the reader needs for these bytes.
  const std::vector<Value>& SymbolTable() const { return table_; }
  // The 'SYMB' resource of the symbols from number 8 on: a big-endian count, then each name ended by a zero.
  std::vector<uint8_t> SymbolResource() const;

 private:
  void EncodeDatum(Value datum, int32_t depth);
  bool SymbolNumber(Value symbol, uint32_t* number);
  void EncodeSymbol(Value symbol);
  void EncodeVariable(Value variable);
  void EncodeInteger(int32_t n);
  void EncodeString(Value string);
  void EncodeList(Value list, int32_t depth);
  void EncodeVector(Value vector, int32_t depth);
  void EncodeNumberText(Value number);
  void Code(uint8_t code, uint32_t operand, int operandBytes);
  // Text that a token runs into must be kept apart from the token before it.
  void TextAtom(const std::string& text);
  void Text(const char* text);

  std::vector<Value> table_;
  std::unordered_map<Value, uint32_t> numbers_;
  bool grow_;
  std::vector<uint8_t> bytes_;
  bool afterToken_ = false;  // the bytes end in a text token
};
