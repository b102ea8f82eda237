// Number text: the printed form of every kind of number, the real formatter and the number readers.
//
// Reals are formatted and read here with integer arithmetic, never printf or scanf, so that their
// text is the same on both builds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/value.h"

// The decimal mark of reals, both when they are printed and when they are read; '.' by default.
extern char DotMark;

constexpr uint32_t kIntegerTextRoom = 15;  // room made at TempString for an integer: sign and 10 digits
constexpr uint32_t kRealTextRoom = 30;     // room made at TempString for a real: a 27-wide field and the ".0"
constexpr int kRealDigits = 15;            // significant digits of a printed real
constexpr int kRealFieldWidth = 27;        // the field of the "%-27.15g" conversion

// One conversion %[-][width][.precision]{e,f,g} of a double ('g' for any other letter; a negative
// precision is the default 6), done by the kernel itself so that the text is the same whatever
// runtime library is linked: the exponent carries a sign and at least three digits (1e+020),
// halves of the last digit round away from zero, and infinities and NaNs read 1.#INF, -1.#INF,
// -1.#IND, 1.#QNAN. Writes at most size - 1 characters and a zero; answers the length of the
// whole conversion.
size_t FormatDouble(char* buffer, size_t size, double d, char conversion, int width, int precision,
                    bool leftJustify);

// The decimal text of an integer into a buffer of at least kIntegerTextRoom + 1 bytes; answers the length.
size_t IntegerText(int32_t n, char* buffer);
// The printed text of a real into a buffer of at least kRealTextRoom + 1 bytes: 15 significant
// digits, the DotMark for the point, ".0" added to an integral real (1.0, -0.0, 1e+020); answers the length.
size_t RealText(double d, char* buffer);

// Room for the text of a number Value (integer, big integer, rational, real, complex): an upper
// bound of its length. Error 2 for a Value that is not a number.
uint32_t NumberTextRoom(Value number);
// The text of a number Value, zero-ended, into a buffer of at least NumberTextRoom + 1 bytes
// (empty text when it is smaller); answers the length. Allocates nothing. Error 2 for a non-number.
size_t WriteNumberText(Value number, char* buffer, size_t size);
// The text of a number Value written zero-ended at TempString after room for it is made; answers
// its length. Error 2 for a Value that is not a number.
uint32_t NumberToText(Value number);

// The readers: a number Value, or NIL when the text is not one; they never raise.
Value ParseInteger(const char* text);
Value ParseReal(const char* text);
Value ParseNumber(const char* text);

// Reads a decimal real with an optional exponent ("-1.5e-3", ".5", "5."), rounded correctly to the
// nearest double; false when the text holds no such number. The point is '.', whatever the DotMark.
bool DecimalToDouble(const char* text, double* result);
