// The mathematical, complex, conversion and bit primitives of numbers, and the kernel's pseudo-random generator.
#include "kernel/math_primitives.h"

#include <windows.h>

#include <cmath>
#include <cstring>
#include <string>

#include "kernel/complex.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/kstring.h"
#include "kernel/number.h"
#include "kernel/number_text.h"
#include "kernel/rational.h"

namespace {

constexpr uint32_t kRandomMultiplier = 214013;   // the classic runtime library's generator
constexpr uint32_t kRandomIncrement = 2531011;
constexpr int kRandomShift = 16;                 // a value is bits 16 to 30 of the state
constexpr DWORD kSkipTickUnit = 64;              // 0 to 3 values are skipped by the millisecond ticks
constexpr DWORD kSkipCycle = 4;
constexpr int kBitIndexMask = 31;                // bit indices are taken modulo 32
constexpr uint64_t kDefaultNaNBits = 0xFFF8000000000000ull;  // the NaN of invalid operations: -1.#IND

const Value kZero = MakeFixnum(0);

RandomGenerator sharedGenerator;

// A domain error gives the NaN of invalid operations, whichever runtime library computed it; a NaN
// argument passes through as the library gives it.
double DomainResult(double result, double x, double y = 0.0) {
  if (!std::isnan(result) || std::isnan(x) || std::isnan(y)) return result;
  double nan;
  memcpy(&nan, &kDefaultNaNBits, sizeof nan);
  return nan;
}

Value MathResult(double (*f)(double), Value x) {
  double d = ValueToDouble(x);
  return NewReal(DomainResult(f(d), d));
}

int32_t BitIndex(Value i) { return ValueToLong(i) & kBitIndexMask; }

// The text of any value, copied out of the heap: the readers may allocate while they read.
std::string TextOf(Value v) { return ValueToText(v); }

}  // namespace

// --- native operations ---

int32_t RandomGenerator::Next() {
  state_ = state_ * kRandomMultiplier + kRandomIncrement;
  return static_cast<int32_t>((state_ >> kRandomShift) & kMax);
}

int32_t NextRandom() { return sharedGenerator.Next(); }

// --- primitives ---

static Value PrimExp(Value x) { return MathResult(std::exp, x); }
static Value PrimLog(Value x) { return MathResult(std::log, x); }
static Value PrimSin(Value x) { return MathResult(std::sin, x); }
static Value PrimCos(Value x) { return MathResult(std::cos, x); }
static Value PrimTan(Value x) { return MathResult(std::tan, x); }
static Value PrimAsin(Value x) { return MathResult(std::asin, x); }
static Value PrimAcos(Value x) { return MathResult(std::acos, x); }

static Value PrimAtan(Value y, Value x) {
  if (x == NIL) return MathResult(std::atan, y);
  double a = ValueToDouble(y), b = ValueToDouble(x);
  return NewReal(DomainResult(std::atan2(a, b), a, b));
}

// Exact for the exact square of an exact number; the root of a negative number is imaginary.
static Value PrimSqrt(Value x) {
  double d = ValueToDouble(x);
  bool negative = d < 0;
  double r = std::sqrt(negative ? -d : d);
  Value root = NewReal(r);
  if (!IsReal(x)) {
    Rational q, square, target;
    target.FromValue(x);
    if (negative) target.Negate();
    if (q.FromDouble(r)) {
      square.Assign(q);
      square.Multiply(q);
      if (square.Equals(target)) root = q.ToValue();
    }
  }
  if (!negative) return root;
  return Complex(kZero, root).ToValue();
}

static Value PrimExpt(Value base, Value power) {
  if (IsExactReal(base) && IsFixnum(power)) {
    Rational q;
    q.FromValue(base);
    q.Power(GetFixnum(power));
    return q.ToValue();
  }
  double b = ValueToDouble(base), p = ValueToDouble(power);
  return NewReal(DomainResult(std::pow(b, p), b, p));
}

static Value PrimMakeRectangular(Value re, Value im) { return Complex(re, im).ToValue(); }

static Value PrimMakePolar(Value magnitude, Value angle) {
  Complex z;
  z.FromPolar(magnitude, angle);
  return z.ToValue();
}

static Complex ComplexOf(Value x) {
  Complex z;
  z.FromValue(x);
  return z;
}

static Value PrimRealPart(Value x) { return ComplexOf(x).Real(); }
static Value PrimImagPart(Value x) { return ComplexOf(x).Imag(); }
static Value PrimMagnitude(Value x) { return ComplexOf(x).Magnitude(); }
static Value PrimAngle(Value x) { return ComplexOf(x).Angle(); }

static Value PrimExactToInexact(Value x) { return NewReal(ValueToDouble(x)); }

// An infinite or NaN real has no decimal text to be read exactly: error 2.
static Value PrimInexactToExact(Value x) {
  if (IsExactReal(x)) return x;
  Rational q;
  if (!q.FromDouble(ValueToDouble(x))) RaiseError(kErrBadArgument, x);
  return q.ToValue();
}

static Value PrimNumberToString(Value x) { return string(x); }
static Value PrimStringToNumber(Value x) { return ParseNumber(TextOf(x).c_str()); }
static Value PrimStringToInt(Value x) { return ParseInteger(TextOf(x).c_str()); }

// Draws c = r / (32767 / n) until c < n. A bound the generator cannot serve (not 1 to 32767)
// is refused with error 2.
static Value PrimRandom(Value n) {
  if (!IsFixnum(n) || GetFixnum(n) < 1 || GetFixnum(n) > RandomGenerator::kMax) RaiseError(kErrBadArgument, n);
  int32_t bound = GetFixnum(n);
  for (DWORD skip = (GetTickCount() / kSkipTickUnit) % kSkipCycle; skip > 0; skip--) NextRandom();
  int32_t step = RandomGenerator::kMax / bound;
  for (;;) {
    int32_t c = NextRandom() / step;
    if (c < bound) return MakeFixnum(c);
  }
}

static Value PrimBitTest(Value x, Value i) {
  uint32_t bits = static_cast<uint32_t>(ValueToLong(x));
  return Bool((bits >> BitIndex(i)) & 1);
}

static Value PrimBitSet(Value x, Value i) {
  uint32_t bits = static_cast<uint32_t>(ValueToLong(x));
  return LongToValue(static_cast<int32_t>(bits | 1u << BitIndex(i)));
}

static Value PrimBitClear(Value x, Value i) {
  uint32_t bits = static_cast<uint32_t>(ValueToLong(x));
  return LongToValue(static_cast<int32_t>(bits & ~(1u << BitIndex(i))));
}

static Value PrimBitAnd(Value x, Value y) {
  int32_t a = ValueToLong(x);
  return LongToValue(a & ValueToLong(y));
}

static Value PrimBitOr(Value x, Value y) {
  int32_t a = ValueToLong(x);
  return LongToValue(a | ValueToLong(y));
}

static Value PrimBitXor(Value x, Value y) {
  int32_t a = ValueToLong(x);
  return LongToValue(a ^ ValueToLong(y));
}

static Value PrimBitNot(Value x) { return LongToValue(~ValueToLong(x)); }

// a + (b - a) * t: exactly when all three are exact (rounded halves to even), else in doubles.
static Value PrimInterpolate(Value a, Value b, Value t, Value round) {
  if (IsExactReal(a) && IsExactReal(b) && IsExactReal(t)) {
    Rational value, start, step;
    value.FromValue(b);
    start.FromValue(a);
    step.FromValue(t);
    value.Subtract(start);
    value.Multiply(step);
    value.Add(start);
    if (IsTrue(round)) value.Round();
    return value.ToValue();
  }
  double x = ValueToDouble(a), y = ValueToDouble(b), s = ValueToDouble(t);
  double v = x + (y - x) * s;
  return NewReal(IsTrue(round) ? std::floor(v + 0.5) : v);
}

static Value PrimProgressiveGrowth(Value n) { return ULongToValue(ProgressiveGrowth(ValueToULong(n))); }

// --- registration ---

void RegisterMathPrimitives(Module& m) {
  m.DefinePrimitive1("exp", PrimExp);
  m.DefinePrimitive1("log", PrimLog);
  m.DefinePrimitive1("sin", PrimSin);
  m.DefinePrimitive1("cos", PrimCos);
  m.DefinePrimitive1("tan", PrimTan);
  m.DefinePrimitive1("asin", PrimAsin);
  m.DefinePrimitive1("acos", PrimAcos);
  m.DefinePrimitive2("atan", PrimAtan);
  m.DefinePrimitive1("sqrt", PrimSqrt);
  m.DefinePrimitive2("expt", PrimExpt);
  m.DefinePrimitive2("make-rectangular", PrimMakeRectangular);
  m.DefinePrimitive2("make-polar", PrimMakePolar);
  m.DefinePrimitive1("real-part", PrimRealPart);
  m.DefinePrimitive1("imag-part", PrimImagPart);
  m.DefinePrimitive1("magnitude", PrimMagnitude);
  m.DefinePrimitive1("angle", PrimAngle);
  m.DefinePrimitive1("exact->inexact", PrimExactToInexact);
  m.DefinePrimitive1("inexact->exact", PrimInexactToExact);
  m.DefinePrimitive1("number->string", PrimNumberToString);
  m.DefinePrimitive1("string->number", PrimStringToNumber);
  m.DefinePrimitive1("string->int", PrimStringToInt);
  m.DefinePrimitive1("random", PrimRandom);
  m.DefinePrimitive2("bit-test", PrimBitTest);
  m.DefinePrimitive2("bit-set", PrimBitSet);
  m.DefinePrimitive2("bit-clear", PrimBitClear);
  m.DefinePrimitive2("bit-and", PrimBitAnd);
  m.DefinePrimitive2("bit-or", PrimBitOr);
  m.DefinePrimitive2("bit-xor", PrimBitXor);
  m.DefinePrimitive1("bit-not", PrimBitNot);
  m.DefinePrimitive4("interpolate", PrimInterpolate);
  m.DefinePrimitive1("progressive-growth", PrimProgressiveGrowth);
}
