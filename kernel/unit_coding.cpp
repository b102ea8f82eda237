// The binary coding of program units: the symbol-number table and the decoding of the byte codes.
#include "kernel/unit_coding.h"

#include "kernel/char_tables.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/number.h"
#include "kernel/reader.h"
#include "kernel/symbol.h"

const char* const kFixedUnitSymbolNames[kFixedUnitSymbols] = {"define",  "quote", "set!", "t",
                                                              "nil",     "defslot", "when", "let"};

const Value* UnitSymbolTable = nullptr;
int32_t UnitSymbolCount = 0;

void SetUnitSymbolTable(const Value* table, int32_t count) {
  UnitSymbolTable = table;
  UnitSymbolCount = table ? count : 0;
}

void FillFixedUnitSymbols(Value* table) {
  for (int32_t i = 0; i < kFixedUnitSymbols; i++) table[i] = InternSymbol(kFixedUnitSymbolNames[i]);
}

namespace {

// The number is signed: a byte reclassified with typech can make a negative one.
Value UnitSymbol(int32_t number) {
  if (!UnitSymbolTable || number < 0 || number >= UnitSymbolCount) RaiseError(kErrBadArgument, LongToValue(number));
  return UnitSymbolTable[number];
}

// Operand bytes are taken as they are, whatever their class.
int32_t Operand(CppObject* stream) {
  int16_t c = stream->ReadChar();
  if (c < 0) RaiseError(kErrEndOfInput, NIL);
  return c;
}

int32_t WordOperand(CppObject* stream) {
  int32_t high = Operand(stream);
  return high * kCodePage + Operand(stream);
}

}  // namespace

Value ReadUnitCode(CppObject* stream, uint8_t byte, uint8_t codeClass) {
  switch (codeClass) {
    case kClassFixedSymbolCode: return UnitSymbol(byte);
    case kClassShortSymbolCode: {
      int32_t page = byte - kCodeShortSymbol;
      return UnitSymbol(page * kCodePage + Operand(stream) + kFixedUnitSymbols);
    }
    case kClassSymbolCode: return UnitSymbol(WordOperand(stream));
    case kClassByteCode: return MakeFixnum(static_cast<int8_t>(Operand(stream)));
    case kClassWordCode: return MakeFixnum(static_cast<int16_t>(WordOperand(stream)));
    default: return NewVariableRef(UnitSymbol(WordOperand(stream)));
  }
}
