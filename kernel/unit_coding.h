// The binary coding of program units: the symbol-number table and the decoding of the byte codes.
#pragma once

#include <cstdint>

#include "kernel/cpp_object.h"
#include "kernel/value.h"

constexpr int32_t kFixedUnitSymbols = 8;         // numbers 0 to 7 are fixed by the runtime
constexpr int32_t kShortSymbolCodeCount = 4096;  // the short codes 0x10-0x1F name numbers 8 to 4103
constexpr int32_t kCodePage = 256;               // a high operand byte counts 256 of the low one

// Unit code bytes.
constexpr uint8_t kCodeSymbol = 0x08;       // 0x08 HH LL: symbol HH*256+LL
constexpr uint8_t kCodeWord = 0x0C;         // 0x0C HH LL: signed 16-bit integer
constexpr uint8_t kCodeVariable = 0x0E;     // 0x0E HH LL: variable named by symbol HH*256+LL
constexpr uint8_t kCodeByte = 0x0F;         // 0x0F NN: signed 8-bit integer
constexpr uint8_t kCodeShortSymbol = 0x10;  // 0x10-0x1F NN: symbol (byte-0x10)*256+NN+8

// The names of the fixed numbers 0 to 7, in order.
extern const char* const kFixedUnitSymbolNames[kFixedUnitSymbols];

// The symbol-number table of the units being read: entry k is the symbol of number k. Null when
// no table is set; the loader keeps the table's block and sets it here.
extern const Value* UnitSymbolTable;
extern int32_t UnitSymbolCount;
void SetUnitSymbolTable(const Value* table, int32_t count);
// Interns the fixed symbols into entries 0 to 7 of a table.
void FillFixedUnitSymbols(Value* table);

// Decodes the code whose byte (already consumed) has the given class; its operands are read from
// the stream. A unit that ends inside the operands is kernel error 25; a symbol number outside the
// table, or any symbol while no table is set, is kernel error 2 with the number.
Value ReadUnitCode(CppObject* stream, uint8_t byte, uint8_t codeClass);
