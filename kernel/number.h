// Numbers as Values: small integers, big integers, rationals, reals and complex numbers, and the
// conversions between language numbers and native numbers that every module uses.
#pragma once

#include <cstdint>

#include "kernel/value.h"

constexpr int32_t kFixnumMin = -8388608;
constexpr int32_t kFixnumMax = 8388607;
constexpr double kZeroTolerance = 1e-10;  // zero? without a tolerance, and the vanishing imaginary part

inline Value MakeFixnum(int32_t n) { return TAG_INTEGER | (static_cast<uint32_t>(n) & kPayloadMask); }
// The payload sign-extended from bit 23; the tag is not looked at.
inline int32_t GetFixnum(Value v) { return static_cast<int32_t>(v << 8) >> 8; }
inline bool IsFixnum(Value v) { return GetTag(v) == TAG_INTEGER; }
inline bool IsBigInteger(Value v) { return GetTag(v) == TAG_BIG_POSITIVE || GetTag(v) == TAG_BIG_NEGATIVE; }
inline bool IsInteger(Value v) { return IsFixnum(v) || IsBigInteger(v); }
inline bool IsReal(Value v) { return GetTag(v) == TAG_REAL; }
inline bool IsRational(Value v) { return GetTag(v) == TAG_RATIONAL; }
inline bool IsComplex(Value v) { return GetTag(v) == TAG_COMPLEX; }
// Integers, big integers and rationals.
inline bool IsExactReal(Value v) { return IsInteger(v) || IsRational(v); }
// The real numbers: exact ones and reals.
inline bool IsRealNumber(Value v) { return IsExactReal(v) || IsReal(v); }
inline bool IsNumber(Value v) { return IsRealNumber(v) || IsComplex(v); }
// Exact reals, and complex numbers whose two parts are exact.
bool IsExact(Value v);

// Error 2 with v for anything but an integer or a big integer within -2147483647..2147483647.
int32_t ValueToLong(Value v);
// A small integer within -8388608..8388607, else a big integer.
Value LongToValue(int32_t n);
// Error 2 with v for anything but a non-negative integer or big integer of at most 32 bits.
uint32_t ValueToULong(Value v);
Value ULongToValue(uint32_t n);
// A small integer within -8388608..8388607, else a big integer: the native sums of the arithmetic.
Value Int64ToValue(int64_t n);
// The form that exact arithmetic gives an integer (BigInteger::ToValue): a small integer for
// magnitudes up to 8388607, else a big integer, so -8388608 is a big integer here.
Value ExactIntegerToValue(int64_t n);
// Error 2 with v for anything but an integer, big integer, rational or real.
long double ValueToLongDouble(Value v);
// ValueToLongDouble rounded to a double, with its errors.
inline double ValueToDouble(Value v) { return static_cast<double>(ValueToLongDouble(v)); }
// A new real: every real result is a new box.
Value NewReal(double d);
double RealValue(Value real);

// The growth rule of buffers: n + (n + 1) / 2, 1 for 0. Held at 4294967295 where the rule would
// pass 32 bits, so that a buffer sized by it is never smaller than n.
uint32_t ProgressiveGrowth(uint32_t n);

// zero? of a number: the integer 0, or a real strictly within the tolerance; a big integer or a
// rational is never zero. Error 2 for a non-number.
bool NumberIsZero(Value x, long double tolerance);
// The number rules of structural equality, chosen by the kind of a: a small integer against a
// real, rational or big integer numerically; a real against any real number numerically; big
// integers of one sign by value; rationals as fractions; complex numbers part by part. The same
// word is equal; every other pair, and a non-number, is not.
bool NumberEqual(Value a, Value b);
