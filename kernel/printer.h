// The native print operations that write to the current output stream, used by every printer.
#pragma once

#include <cstdint>
#include <cstdio>

#include "kernel/value.h"

constexpr uint8_t kNewline = 0x0D;  // a newline written by printing and formatted output

void PrintPString(const uint8_t* pstr);
void PrintCString(const char* text);
void PrintFormat(const char* format, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)));
// The text of a string, fetched afresh for every character: writing may let the string move.
void PrintStringText(Value string);
void PrintSymbolName(Value symbol);

// Through the printer of the value's tag. Nesting deeper than the native stack allows is kernel
// error 9.
void PrintValue(Value v);
void DisplayValue(Value v);
void WriteValue(Value v);

// The plain printed form of a value as a new string: the current output stream is flushed, then
// the value is printed into a string stream bound as the current output.
Value PrintToString(Value v);
