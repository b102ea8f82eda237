// String values, counted strings, case and accent operations, string order and the text of any value.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "kernel/value.h"

constexpr uint32_t kMaxPStrLength = 255;  // a counted string is a length byte and at most 255 bytes
constexpr uint32_t kPStrBufferSize = kMaxPStrLength + 1;

// Makes n + 1 bytes available at TempString; may collect, grow memory or end in the out-of-memory alert.
void ReserveTempBuffer(uint32_t n);
// A string from zero-ended text; text lying at TempString is claimed in place, other text copied.
Value NewString(const char* text);
Value NewStringCopy(const char* text);
// A string of printf-formatted text.
Value NewStringFormat(const char* format, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)));
// A string of a counted string's bytes, up to a zero byte among them.
Value NewStringFromPStr(const uint8_t* pstr);

// The zero-ended text of a string value; valid until the next allocation.
const char* StringText(Value string);
// The length, read off the string's heap block without counting its text (a symbol's static name
// is counted), so that a call at any index of a long string costs what it costs near its start.
uint32_t StringLength(Value string);
// Native code that wrote bytes [from, from + n) of a string in place, all within its length, calls
// this: a zero byte among them ends the text there, and the string keeps that shorter length.
void NoteStringWritten(Value string, uint32_t from, uint32_t n) noexcept;
bool IsStaticString(Value string);

// A string argument: the value itself; kernel error 2 with it when it is no string.
Value StringArgument(Value v);
// A string argument's native copy (as NativeText); kernel error 2 with it when it is no string.
std::string StringArgumentText(Value v);

// A counted string held by value, so that every result has bytes of its own for as long as it
// lives; text over 255 bytes is cut at 255.
class CountedString {
 public:
  explicit CountedString(const char* text);
  const uint8_t* Bytes() const { return bytes_; }

 private:
  uint8_t bytes_[kPStrBufferSize] = {};
};
// A string argument as a counted string; kernel error 2 with it when it is no string.
CountedString StringToPStr(Value string);
// A counted string's text, up to a zero byte among its bytes.
std::string PStrText(const uint8_t* pstr);
// In place: C2PStr stores the length modulo 256 in front of the text; P2CStr ends the text with a zero.
uint8_t* C2PStr(char* buffer);
char* P2CStr(uint8_t* buffer);

// Equality with or without regard to case and to accents.
bool EqualCString(const char* a, const char* b, bool caseSensitive, bool diacriticSensitive);
bool EqualString(const uint8_t* a, const uint8_t* b, bool caseSensitive, bool diacriticSensitive);
// -1, 0 or +1: folded text first (case and accents ignored), then the first differing raw byte.
int CompareStrings(const char* a, const char* b);

// Characters are byte codes.
bool IsAlphaNum(int c);
uint8_t UpperChar(uint8_t c);
uint8_t LowerChar(uint8_t c);
// Removes accents in place; with blank, a byte left at 0x80 or above becomes a blank.
void RemoveAccents(char* text, bool blank);

// The text of any value, zero-ended at TempString; valid until the next allocation.
const char* ValueToText(Value v);
// A native copy of the text of any value: what Win32 is given, since a Win32 call may run a
// callback that allocates, and so moves blocks and overwrites TempString, before the text is read.
std::string NativeText(Value v);
// A string for any value: strings themselves, a symbol's own name string, the text of numbers,
// the printed form of everything else.
Value string(Value v);
