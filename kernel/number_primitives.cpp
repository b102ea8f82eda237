// The number primitives that classify, compare and combine numbers: predicates, order, arithmetic, division, rounding.
#include "kernel/number_primitives.h"

#include <cmath>

#include "kernel/big_integer.h"
#include "kernel/complex.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/list.h"
#include "kernel/number.h"
#include "kernel/rational.h"

namespace {

// Implements the number primitives over END-ended argument arrays or single Values. Work is done
// in the cheapest form that holds the operands: native integers first, then BigInteger or Rational
// for exact numbers, then doubles or Complex once an inexact or complex operand appears. The Prim
// functions are thin entries that choose a mode and call a shared worker, and subtraction and
// division first fold their later arguments with NumberSum and NumberProduct.
// RegisterArithmeticPrimitives binds the entries to their names in the language.
const Value kZero = MakeFixnum(0);
const Value kOne = MakeFixnum(1);

// Exactly two small integers: the common case, answered before the general rules.
inline bool TwoFixnums(const Value* args) {
  // The order of the tests guards the reads: args[1] is read only once args[0] is a small integer,
  // and args[2] only once both are, so a shorter list is not read past its END. This relies on END
  // not carrying the small-integer tag.
  return IsFixnum(args[0]) && IsFixnum(args[1]) && args[2] == END;
}
// The sum or difference of two small integers, which 32 bits always hold.
inline Value SmallResult(int32_t n) { return n >= kFixnumMin && n <= kFixnumMax ? MakeFixnum(n) : LongToValue(n); }

int32_t ArgumentCount(const Value* args) {
  int32_t n = 0;
  while (args[n] != END) n++;
  return n;
}

// The sign of an integer or big-integer Value.
int IntegerSign(Value v) {
  if (IsFixnum(v)) return GetFixnum(v) > 0 ? 1 : GetFixnum(v) < 0 ? -1 : 0;
  // The sign of a big integer lies in its tag, and a big integer is taken to be non-zero.
  return GetTag(v) == TAG_BIG_POSITIVE ? 1 : -1;
}

// --- comparison ---

enum class Relation { kEqual, kNotEqual, kLess, kGreater, kLessEqual, kGreaterEqual };

// The value must differ from -1, 0 and 1, since Holds tests for exactly those and kNotEqual
// accepts whatever is not 0.
constexpr int kUnordered = 2;  // a NaN, or two complex numbers that differ: only "not equal" holds

// With a NaN the three comparisons all fail, which is what leads to kUnordered.
int ThreeWay(long double x, long double y) { return x < y ? -1 : x > y ? 1 : x == y ? 0 : kUnordered; }

// -1, 0 or 1 as earlier is below, equal to or above later; kUnordered when they cannot be ordered.
// Complex numbers are compared only for equality: the order relations refuse them with error 2.
int PairOrder(Value earlier, Value later, bool equality) {
  if (IsFixnum(earlier) && IsFixnum(later)) return ThreeWay(GetFixnum(earlier), GetFixnum(later));
  // Two integers of which at least one is big: compared exactly, without building fractions.
  if (IsInteger(earlier) && IsInteger(later)) {
    BigInteger a, b;
    a.FromValue(earlier);
    b.FromValue(later);
    return a.Equals(b) ? 0 : a.Greater(b) ? 1 : -1;
  }
  // At least one side is a real, a complex number or no number. For equality, a side that is not a
  // real number sends both through Complex; two real numbers, and every order relation, go on to
  // the floating-point comparison, where ValueToLongDouble raises error 2 for a complex operand.
  if (!IsExactReal(earlier) || !IsExactReal(later)) {
    if (equality && !(IsRealNumber(earlier) && IsRealNumber(later))) {
      Complex a, b;
      a.FromValue(earlier);
      b.FromValue(later);
      return a.Equals(b) ? 0 : kUnordered;
    }
    return ThreeWay(ValueToLongDouble(earlier), ValueToLongDouble(later));
  }
  Rational a, b;
  a.FromValue(earlier);
  b.FromValue(later);
  return a.Equals(b) ? 0 : a.Greater(b) ? 1 : -1;
}

bool Holds(int order, Relation relation) {
  switch (relation) {
    case Relation::kEqual: return order == 0;
    case Relation::kNotEqual: return order != 0;
    case Relation::kLess: return order == -1;
    case Relation::kGreater: return order == 1;
    case Relation::kLessEqual: return order == -1 || order == 0;
    case Relation::kGreaterEqual: return order == 1 || order == 0;
  }
  return false;
}

// Adjacent pairs from the last to the first: the rightmost failing pair answers nil.
Value Compare(const Value* args, Relation relation) {
  if (TwoFixnums(args)) {
    int32_t x = GetFixnum(args[0]), y = GetFixnum(args[1]);
    return Bool(Holds(x < y ? -1 : x > y ? 1 : 0, relation));
  }
  int32_t n = ArgumentCount(args);
  if (n == 0) RaiseError(kErrNoArgument, NIL);
  bool equality = relation == Relation::kEqual || relation == Relation::kNotEqual;
  // Only neighbours are compared, so (/= 1 2 1) answers T. In (< 1 3 2) the pair 3, 2 fails first
  // and the pair 1, 3 is never examined, so an unsuitable argument further left raises no error. A
  // single argument forms no pair and answers T.
  for (int32_t i = n - 1; i >= 1; i--)
    if (!Holds(PairOrder(args[i - 1], args[i], equality), relation)) return NIL;
  return T;
}

// From the last argument to the first, in the cheapest form that holds the extreme so far: small
// integers natively, exact numbers as a Rational, and doubles once a real is met.
Value Extreme(const Value* args, bool largest) {
  int32_t i = ArgumentCount(args) - 1;
  if (i < 0) RaiseError(kErrNoArgument, NIL);
  Value best = args[i--];
  if (IsFixnum(best)) {
    // Stops at the first argument that is not a small integer and leaves i on it, so that the next
    // stage takes over from there with best as its start.
    for (; i >= 0 && IsFixnum(args[i]); i--) {
      int32_t x = GetFixnum(args[i]), y = GetFixnum(best);
      if (largest ? x > y : x < y) best = args[i];
    }
    if (i < 0) return best;
  }
  // The exact stage is skipped when the next argument is a real, because best would be turned into
  // a double straight afterwards. With no arguments left it still runs, and a lone rational or big
  // integer is answered from it.
  if (!IsReal(best) && (i < 0 || !IsReal(args[i]))) {
    Rational extreme;
    extreme.FromValue(best);
    for (; i >= 0 && !IsReal(args[i]); i--) {
      Rational x;
      x.FromValue(args[i]);
      if (largest ? x.Greater(extreme) : extreme.Greater(x)) {
        extreme.Assign(x);
        // best keeps the argument's own word next to its Rational copy, so an exact answer is the
        // argument itself and nothing new is built.
        best = args[i];
      }
    }
    if (i < 0) return best;
  }
  // Once a real has been met the answer is a real, even when an exact argument wins: (max 1 2.0 3)
  // starts from 3, skips to this stage at 2.0 and answers 3.0.
  long double extreme = ValueToLongDouble(best);
  for (; i >= 0; i--) {
    long double x = ValueToLongDouble(args[i]);
    if (largest ? x > extreme : x < extreme) extreme = x;
  }
  return NewReal(static_cast<double>(extreme));
}

// --- arithmetic ---

Value Negation(Value x) {
  // Negating -8388608 gives 8388608, one past the small integers, which LongToValue turns into a
  // big integer.
  if (IsFixnum(x)) return LongToValue(-GetFixnum(x));
  if (IsReal(x)) return NewReal(-RealValue(x));
  if (IsExactReal(x)) {
    Rational q;
    q.FromValue(x);
    q.Negate();
    return q.ToValue();
  }
  Complex z;
  z.FromValue(x);
  z.Negate();
  return z.ToValue();
}

Value Difference(Value minuend, Value subtrahend) {
  if (IsFixnum(minuend) && IsFixnum(subtrahend)) return LongToValue(GetFixnum(minuend) - GetFixnum(subtrahend));
  if (IsExactReal(minuend) && IsExactReal(subtrahend)) {
    Rational a, b;
    a.FromValue(minuend);
    b.FromValue(subtrahend);
    a.Subtract(b);
    return a.ToValue();
  }
  // Any operand that is not exact brings both here, so a real is subtracted as a complex number
  // too.
  Complex a, b;
  a.FromValue(minuend);
  b.FromValue(subtrahend);
  a.Subtract(b);
  return a.ToValue();
}

Value Reciprocal(Value x) {
  if (IsReal(x)) {
    // The comparison also catches -0.0.
    if (RealValue(x) == 0.0) RaiseError(kErrDivisionByZero, NIL);
    return NewReal(1.0 / RealValue(x));
  }
  if (IsExactReal(x)) {
    Rational q;
    q.FromValue(x);
    q.Invert();
    return q.ToValue();
  }
  // Divide works in place on its left operand, so a complex 1 is built to receive the result.
  Complex z, one(kOne, kZero);
  z.FromValue(x);
  one.Divide(z);
  return one.ToValue();
}

// A divisor that is the small integer 0 has been refused already.
Value Quotient(Value dividend, Value divisor) {
  // The caller must have excluded a zero divisor, since % by 0 is undefined. 6 / 2 leaves no
  // remainder and is answered natively as 3; 7 / 2 leaves 1 and goes on to the Rational division.
  if (IsFixnum(dividend) && IsFixnum(divisor) && GetFixnum(dividend) % GetFixnum(divisor) == 0)
    return LongToValue(GetFixnum(dividend) / GetFixnum(divisor));
  if (IsExactReal(dividend) && IsExactReal(divisor)) {
    Rational a, b;
    a.FromValue(dividend);
    b.FromValue(divisor);
    a.Divide(b);
    return a.ToValue();
  }
  if (IsRealNumber(dividend) && IsRealNumber(divisor)) {
    double d = ValueToDouble(divisor);
    // Zero is tested again because a real 0.0 is a different word from the small integer 0 that
    // the caller refuses.
    if (d == 0.0) RaiseError(kErrDivisionByZero, NIL);
    return NewReal(ValueToDouble(dividend) / d);
  }
  Complex a, b;
  a.FromValue(dividend);
  b.FromValue(divisor);
  a.Divide(b);
  return a.ToValue();
}

// The magnitude of a real number: exact stays exact, a real gives a new real.
Value Magnitude(Value x) {
  if (IsFixnum(x)) return LongToValue(GetFixnum(x) < 0 ? -GetFixnum(x) : GetFixnum(x));
  // The sign of a rational is read from its numerator, the Car, which relies on a positive
  // denominator. A non-negative x is answered as the same word.
  if (IsExactReal(x)) return IntegerSign(IsRational(x) ? Car(x) : x) < 0 ? Negation(x) : x;
  // Complex numbers and non-numbers end here too and are refused with error 2 by the conversion.
  return NewReal(std::fabs(ValueToDouble(x)));
}

// --- integer division and divisors ---

enum class Division { kQuotient, kRemainder, kModulo };

Value IntegerDivision(Value n, Value d, Division kind) {
  if (IsFixnum(n) && IsFixnum(d)) {
    int32_t a = GetFixnum(n), b = GetFixnum(d);
    if (b == 0) RaiseError(kErrDivisionByZero, NIL);
    if (kind == Division::kQuotient) return LongToValue(a / b);
    int32_t r = a % b;
    // The native remainder takes the sign of the dividend, while a modulo takes that of the
    // divisor: -7 and 2 leave r = -1, the signs differ, and -1 + 2 = 1. An r of 0 must stay 0,
    // hence the first test.
    if (kind == Division::kModulo && r != 0 && (r < 0) != (b < 0)) r += b;
    return LongToValue(r);
  }
  BigInteger quotient, divisor, remainder;
  quotient.FromValue(n);
  divisor.FromValue(d);
  // DivMod leaves the quotient in the object it is called on and fills remainder; the sign
  // correction below follows the same rule as the native one.
  quotient.DivMod(divisor, remainder);
  if (kind == Division::kQuotient) return quotient.ToValue();
  if (kind == Division::kModulo && !remainder.IsZero() && remainder.IsNegative() != divisor.IsNegative())
    remainder.Add(divisor);
  return remainder.ToValue();
}

// An integer, or a real integral at 15 significant digits, which makes the answer inexact.
void LoadIntegral(Value v, BigInteger& b, bool& exact) {
  if (IsInteger(v)) {
    b.FromValue(v);
    return;
  }
  if (!IsReal(v) || !b.FromDouble(RealValue(v))) RaiseError(kErrBadArgument, v);
  // The flag is only ever cleared, so one real among the arguments makes the whole fold inexact.
  exact = false;
}

Value DivisorFold(const Value* args, bool multiple) {
  // Without arguments the answer is the neutral element of the fold: 1 for lcm, 0 for gcd.
  if (args[0] == END) return multiple ? kOne : kZero;
  if (args[1] == END) return Magnitude(args[0]);
  bool exact = true;
  BigInteger result;
  LoadIntegral(args[0], result, exact);
  for (args++; *args != END; args++) {
    BigInteger b;
    LoadIntegral(*args, b, exact);
    if (multiple)
      result.Lcm(b);
    else
      result.Gcd(b);
  }
  // The fold itself is exact in either case; (gcd 12 18.0) reaches 6 with exact cleared and
  // answers 6.0.
  return exact ? result.ToValue() : NewReal(result.ToDouble());
}

// A real is made exact through its 15-digit text and the part answered as a real; an infinite or
// NaN real has no such text and is refused with error 2.
Value FractionPart(Value x, bool numerator) {
  Rational q;
  if (IsReal(x)) {
    if (!q.FromDouble(RealValue(x))) RaiseError(kErrBadArgument, x);
    // Going through the decimal text gives the fraction a reader would expect: 0.1 becomes 1/10,
    // so its numerator is 1.0 and its denominator 10.0.
    return NewReal((numerator ? q.Numerator() : q.Denominator()).ToDouble());
  }
  q.FromValue(x);
  return (numerator ? q.Numerator() : q.Denominator()).ToValue();
}

// --- rounding ---

enum class Rounding { kFloor, kCeiling, kTruncate, kRound };

double RoundDouble(double v, Rounding kind) {
  switch (kind) {
    case Rounding::kFloor: return std::floor(v);
    case Rounding::kCeiling: return std::ceil(v);
    case Rounding::kTruncate: return v < 0 ? std::ceil(v) : std::floor(v);
    case Rounding::kRound: break;
  }
  // A half moves upwards here: 2.5 gives floor(3.0) = 3, and -2.5 gives floor(-2.0) = -2.
  return std::floor(v + 0.5);
}

void RoundRational(Rational& q, Rounding kind) {
  switch (kind) {
    case Rounding::kFloor: q.Floor(); break;
    case Rounding::kCeiling: q.Ceiling(); break;
    case Rounding::kTruncate: q.Truncate(); break;
    case Rounding::kRound: q.Round(); break;
  }
}

// x, or x / d when d is given: exact operands round exactly, halves to even; others round as doubles.
Value Rounded(Value x, Value d, Rounding kind) {
  // NIL stands for an absent divisor.
  if (d == NIL) {
    if (IsInteger(x)) return x;
    if (IsRational(x)) {
      Rational q;
      q.FromValue(x);
      RoundRational(q, kind);
      return q.ToValue();
    }
    return NewReal(RoundDouble(ValueToDouble(x), kind));
  }
  if (IsExactReal(x) && IsExactReal(d)) {
    Rational q, divisor;
    q.FromValue(x);
    divisor.FromValue(d);
    // An exact zero divisor has to be refused before Divide uses it.
    if (divisor.IsZero()) RaiseError(kErrDivisionByZero, NIL);
    q.Divide(divisor);
    RoundRational(q, kind);
    return q.ToValue();
  }
  // x is converted in a statement of its own, so that when neither operand is suitable error 2
  // names x.
  double a = ValueToDouble(x);
  return NewReal(RoundDouble(a / ValueToDouble(d), kind));
}

}  // namespace

// --- native operations ---

// Leading zeros are skipped; the leading small integers are summed in 64 bits, the following exact
// numbers as a Rational, and the rest part by part as complex numbers.
Value NumberSum(const Value* args) {
  while (*args == kZero) args++;
  if (*args == END) return kZero;
  // With one argument left after the zeros there is nothing to add, and its own word is answered;
  // (+ 0 2.5) makes no new box.
  if (args[1] == END) return *args;
  // Each small integer is at most 2^23 in magnitude, so it would take about 2^40 of them to
  // overflow the sum.
  int64_t small = 0;
  for (; IsFixnum(*args); args++) small += GetFixnum(*args);
  Value sum = Int64ToValue(small);
  if (*args == END) return sum;
  // Ends at the first argument that is not exact, and exact arguments after that one are added as
  // complex numbers. For (+ 1 2 1/2 0.5) the native sum is 3, the rational sum 7/2, and 0.5 is
  // added last.
  if (IsExactReal(*args)) {
    Rational exact;
    exact.FromValue(sum);
    for (; IsExactReal(*args); args++) {
      Rational term;
      term.FromValue(*args);
      exact.Add(term);
    }
    sum = exact.ToValue();
    if (*args == END) return sum;
  }
  // The running sum starts as the real part beside an exact zero imaginary part.
  Complex total(sum, kZero);
  for (; *args != END; args++) {
    Complex term;
    term.FromValue(*args);
    total.Add(term);
  }
  return total.ToValue();
}

// Leading ones are skipped; a leading run of exact numbers is multiplied exactly (in 64 bits while
// it can be), and an exact zero product or a later small integer 0 answers 0 at once.
Value NumberProduct(const Value* args) {
  while (*args == kOne) args++;
  if (*args == END) return kOne;
  if (args[1] == END) return *args;
  Value first;
  if (IsExactReal(*args)) {
    int64_t small = 1;
    for (; IsFixnum(*args); args++) {
      int64_t next;
      // On overflow small still holds the product so far and args still points at the factor that
      // did not fit, so the Rational stage resumes with that factor and nothing is lost or
      // multiplied twice.
      if (__builtin_mul_overflow(small, static_cast<int64_t>(GetFixnum(*args)), &next)) break;
      if (next == 0) return kZero;
      small = next;
    }
    // This converter gives a product of -8388608 as a big integer, the same form that the Rational
    // path gives.
    first = ExactIntegerToValue(small);
    if (*args == END) return first;
    if (IsExactReal(*args)) {
      Rational exact;
      exact.FromValue(first);
      for (; IsExactReal(*args); args++) {
        if (IsFixnum(*args)) {
          exact.MultiplyLong(GetFixnum(*args));
        } else {
          Rational factor;
          factor.FromValue(*args);
          exact.Multiply(factor);
        }
        if (exact.IsZero()) return kZero;
      }
      first = exact.ToValue();
      if (*args == END) return first;
    }
  } else {
    // A leading real or complex number is taken over as it is; exact numbers after it are not
    // gathered into an exact product of their own.
    first = *args++;
  }
  Complex product;
  product.FromValue(first);
  for (; *args != END; args++) {
    // Only the small integer 0 matches, so (* 2.5 0) answers the exact 0 while a factor of 0.0 is
    // multiplied in as usual. Arguments after the 0 are not looked at.
    if (*args == kZero) return kZero;
    Complex factor;
    factor.FromValue(*args);
    product.Multiply(factor);
  }
  return product.ToValue();
}

// --- primitives ---

static Value PrimIsNumber(Value x) { return Bool(IsNumber(x)); }
static Value PrimIsReal(Value x) { return Bool(IsRealNumber(x)); }
static Value PrimIsRational(Value x) { return Bool(IsExactReal(x)); }
static Value PrimIsInteger(Value x) { return Bool(IsInteger(x)); }
static Value PrimIsExact(Value x) { return Bool(IsExact(x)); }
static Value PrimIsInexact(Value x) { return Bool(!IsExact(x)); }

static Value PrimEqual(Value* args) { return Compare(args, Relation::kEqual); }
static Value PrimLess(Value* args) { return Compare(args, Relation::kLess); }
static Value PrimGreater(Value* args) { return Compare(args, Relation::kGreater); }
static Value PrimLessEqual(Value* args) { return Compare(args, Relation::kLessEqual); }
static Value PrimGreaterEqual(Value* args) { return Compare(args, Relation::kGreaterEqual); }
static Value PrimNotEqual(Value* args) { return Compare(args, Relation::kNotEqual); }

// The tolerance is looked at only for a real: the integer 0 is zero whatever it says.
static Value PrimIsZero(Value x, Value tolerance) {
  if (IsFixnum(x)) return Bool(GetFixnum(x) == 0);
  if (IsBigInteger(x) || IsRational(x) || IsComplex(x)) return NIL;
  long double d = ValueToLongDouble(x);
  // The default applies when the tolerance is NIL. The bounds are strict: with 1e-10, the real
  // 1e-11 counts as zero and 1e-10 itself does not. x has been converted already, so a non-number
  // x raises its error before the tolerance can.
  long double t = tolerance == NIL ? kZeroTolerance : ValueToLongDouble(tolerance);
  return Bool(-t < d && d < t);
}

static Value PrimIsPositive(Value x) {
  if (IsExactReal(x)) return Bool(IntegerSign(IsRational(x) ? Car(x) : x) > 0);
  // A NaN is neither positive nor negative, and a complex number is refused with error 2.
  return Bool(ValueToLongDouble(x) > 0);
}

static Value PrimIsNegative(Value x) {
  if (IsExactReal(x)) return Bool(IntegerSign(IsRational(x) ? Car(x) : x) < 0);
  return Bool(ValueToLongDouble(x) < 0);
}

// A non-integer rational is not even, so it is odd.
static bool IsEvenNumber(Value x) {
  // The low bit decides for negative numbers as well: in two's complement -3 & 1 is 1.
  if (IsFixnum(x)) return (GetFixnum(x) & 1) == 0;
  Rational q;
  q.FromValue(x);
  return q.IsEven();
}

static Value PrimIsEven(Value x) { return Bool(IsEvenNumber(x)); }
static Value PrimIsOdd(Value x) { return Bool(!IsEvenNumber(x)); }

static Value PrimMax(Value* args) { return Extreme(args, true); }
static Value PrimMin(Value* args) { return Extreme(args, false); }

static Value PrimAdd(Value* args) {
  if (TwoFixnums(args)) return SmallResult(GetFixnum(args[0]) + GetFixnum(args[1]));
  return NumberSum(args);
}
static Value PrimMultiply(Value* args) { return NumberProduct(args); }

// The arguments after the first are combined before the first is looked at.
static Value PrimSubtract(Value* args) {
  if (TwoFixnums(args)) return SmallResult(GetFixnum(args[0]) - GetFixnum(args[1]));
  if (args[0] == END) RaiseError(kErrNoArgument, NIL);
  if (args[1] == END) return Negation(args[0]);
  // Several subtrahends are summed first: (- 10 1 2) becomes 10 - 3 = 7.
  Value subtrahend = args[2] == END ? args[1] : NumberSum(args + 1);
  return Difference(args[0], subtrahend);
}

static Value PrimDivide(Value* args) {
  if (args[0] == END) RaiseError(kErrNoArgument, NIL);
  if (args[1] == END) return Reciprocal(args[0]);
  if (args[0] == kZero) return kZero;
  // Later arguments are multiplied into one divisor: (/ 12 2 3) becomes 12 / 6 = 2.
  Value divisor = args[2] == END ? args[1] : NumberProduct(args + 1);
  // This test is what Quotient's native % relies on; a real zero divisor passes it and is refused
  // in Quotient.
  if (divisor == kZero) RaiseError(kErrDivisionByZero, NIL);
  return Quotient(args[0], divisor);
}

static Value PrimOldDivide(Value* args) {
  if (args[0] == END) RaiseError(kErrNoArgument, NIL);
  bool reciprocal = args[1] == END;
  Value divisor = reciprocal ? args[0] : args[2] == END ? args[1] : NumberProduct(args + 1);
  // Everything is computed in doubles, whatever the arguments are: (old/ 1 2) answers 0.5 where /
  // answers 1/2. With one argument that argument becomes the divisor of 1.0.
  double d = ValueToDouble(divisor);
  if (d == 0.0) RaiseError(kErrDivisionByZero, NIL);
  return NewReal((reciprocal ? 1.0 : ValueToDouble(args[0])) / d);
}

static Value PrimAbs(Value x) { return Magnitude(x); }

static Value PrimQuotient(Value n, Value d) { return IntegerDivision(n, d, Division::kQuotient); }
static Value PrimRemainder(Value n, Value d) { return IntegerDivision(n, d, Division::kRemainder); }
static Value PrimModulo(Value n, Value d) { return IntegerDivision(n, d, Division::kModulo); }

static Value PrimGcd(Value* args) { return DivisorFold(args, false); }
static Value PrimLcm(Value* args) { return DivisorFold(args, true); }

static Value PrimNumerator(Value x) { return FractionPart(x, true); }
static Value PrimDenominator(Value x) { return FractionPart(x, false); }

static Value PrimFloor(Value x, Value d) { return Rounded(x, d, Rounding::kFloor); }
static Value PrimCeiling(Value x, Value d) { return Rounded(x, d, Rounding::kCeiling); }
static Value PrimTruncate(Value x, Value d) { return Rounded(x, d, Rounding::kTruncate); }
static Value PrimRound(Value x, Value d) { return Rounded(x, d, Rounding::kRound); }

// --- registration ---

void RegisterArithmeticPrimitives(Module& m) {
  m.DefinePrimitive1("number?", PrimIsNumber);
  // The same test as number?, since the other kinds of number count as complex too.
  m.DefinePrimitive1("complex?", PrimIsNumber);
  m.DefinePrimitive1("real?", PrimIsReal);
  m.DefinePrimitive1("rational?", PrimIsRational);
  m.DefinePrimitive1("integer?", PrimIsInteger);
  m.DefinePrimitive1("exact?", PrimIsExact);
  m.DefinePrimitive1("inexact?", PrimIsInexact);
  // The comparisons, + and - also pass the result of their definition to DefineSmallIntegerOp; the
  // operation named there must stay the one that the primitive on the same line computes.
  DefineSmallIntegerOp(m.DefinePrimitive("=", reinterpret_cast<NativeFunction>(PrimEqual), kArityRest), SmallIntegerOp::kEqual);
  DefineSmallIntegerOp(m.DefinePrimitive("<", reinterpret_cast<NativeFunction>(PrimLess), kArityRest), SmallIntegerOp::kLess);
  DefineSmallIntegerOp(m.DefinePrimitive(">", reinterpret_cast<NativeFunction>(PrimGreater), kArityRest), SmallIntegerOp::kGreater);
  DefineSmallIntegerOp(m.DefinePrimitive("<=", reinterpret_cast<NativeFunction>(PrimLessEqual), kArityRest), SmallIntegerOp::kLessEqual);
  DefineSmallIntegerOp(m.DefinePrimitive(">=", reinterpret_cast<NativeFunction>(PrimGreaterEqual), kArityRest), SmallIntegerOp::kGreaterEqual);
  DefineSmallIntegerOp(m.DefinePrimitive("/=", reinterpret_cast<NativeFunction>(PrimNotEqual), kArityRest), SmallIntegerOp::kNotEqual);
  m.DefinePrimitive2("zero?", PrimIsZero);
  m.DefinePrimitive1("positive?", PrimIsPositive);
  m.DefinePrimitive1("negative?", PrimIsNegative);
  m.DefinePrimitive1("odd?", PrimIsOdd);
  m.DefinePrimitive1("even?", PrimIsEven);
  m.DefinePrimitiveRest("max", PrimMax);
  m.DefinePrimitiveRest("min", PrimMin);
  DefineSmallIntegerOp(m.DefinePrimitive("+", reinterpret_cast<NativeFunction>(PrimAdd), kArityRest), SmallIntegerOp::kAdd);
  m.DefinePrimitiveRest("*", PrimMultiply);
  DefineSmallIntegerOp(m.DefinePrimitive("-", reinterpret_cast<NativeFunction>(PrimSubtract), kArityRest), SmallIntegerOp::kSubtract);
  m.DefinePrimitiveRest("/", PrimDivide);
  m.DefinePrimitiveRest("old/", PrimOldDivide);
  DefineUnaryOp(m.DefinePrimitive("abs", reinterpret_cast<NativeFunction>(PrimAbs), 1), UnaryOp::kAbs);
  m.DefinePrimitive2("quotient", PrimQuotient);
  m.DefinePrimitive2("remainder", PrimRemainder);
  m.DefinePrimitive2("modulo", PrimModulo);
  m.DefinePrimitiveRest("gcd", PrimGcd);
  m.DefinePrimitiveRest("lcm", PrimLcm);
  m.DefinePrimitive1("numerator", PrimNumerator);
  m.DefinePrimitive1("denominator", PrimDenominator);
  m.DefinePrimitive2("floor", PrimFloor);
  m.DefinePrimitive2("ceiling", PrimCeiling);
  m.DefinePrimitive2("truncate", PrimTruncate);
  m.DefinePrimitive2("round", PrimRound);
}
