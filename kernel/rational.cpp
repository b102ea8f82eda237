// Rational: exact fractions in lowest terms, their rounding, their Value cells and their text.
#include "kernel/rational.h"

#include <cstring>

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/memory.h"
#include "kernel/number.h"
#include "kernel/number_text.h"

namespace {

constexpr int32_t kMaxExponent = 65535;  // larger decimal exponents are refused, not wrapped
constexpr size_t kDoubleTextSize = 32;   // the 27-wide "%-27.15g" field and its zero

}  // namespace

// --- construction and Values ---

Rational::Rational() { denominator_.SetLong(1); }

Rational::Rational(int32_t n) : numerator_(n) { denominator_.SetLong(1); }

void Rational::SetZero() {
  numerator_.SetZero();
  denominator_.SetLong(1);
}

void Rational::SetLong(int32_t n) {
  numerator_.SetLong(n);
  denominator_.SetLong(1);
}

void Rational::SetBigInteger(const BigInteger& b) {
  numerator_.Assign(b);
  denominator_.SetLong(1);
}

// Normalize is not called here, so the caller must pass a denominator of at least 1 and, where a
// later step counts on lowest terms, a pair without a common factor.
void Rational::Set(const BigInteger& numerator, const BigInteger& denominator) {
  numerator_.Assign(numerator);
  denominator_.Assign(denominator);
}

void Rational::Assign(const Rational& other) {
  numerator_.Assign(other.numerator_);
  denominator_.Assign(other.denominator_);
}

void Rational::FromValue(Value v) {
  if (IsInteger(v)) {
    numerator_.FromValue(v);
    denominator_.SetLong(1);
  } else if (IsRational(v)) {
    // The cell's two parts are taken as they stand, with no reduction: ToValue stored them
    // numerator first.
    numerator_.FromValue(Car(v));
    denominator_.FromValue(Cdr(v));
  } else {
    RaiseError(kErrBadArgument, v);
  }
}

// The denominator's Value is made first; both stay on the native stack while the cell is made.
Value Rational::ToValue() const {
  if (denominator_.IsOne()) return numerator_.ToValue();
  Value denominator = denominator_.ToValue();
  Value numerator = numerator_.ToValue();
  return TAG_RATIONAL | GetPayload(Cons(numerator, denominator));
}

// Expects a positive denominator: the sign is not moved here, so callers that may get a negative
// one flip both parts first. Zero becomes 0/1 whatever its denominator was, and 6/4 has the
// divisor 2 and becomes 3/2.
void Rational::Normalize() {
  if (denominator_.IsOne()) return;
  if (numerator_.IsZero()) {
    denominator_.SetLong(1);
    return;
  }
  BigInteger g(numerator_);
  g.Gcd(denominator_);
  if (g.IsOne()) return;
  numerator_.Divide(g);
  denominator_.Divide(g);
}

// --- arithmetic ---

void Rational::Add(const Rational& other) {
  if (denominator_.Equals(other.denominator_)) {
    numerator_.Add(other.numerator_);
  } else {
    // An operand that is this same object has an equal denominator and took the branch above, so
    // other stays unchanged here. t needs the old denominator_, which is therefore multiplied
    // last: 1/2 + 1/3 gives t = 2, numerator 3 + 2 = 5, denominator 6.
    BigInteger t(other.numerator_);
    t.Multiply(denominator_);
    numerator_.Multiply(other.denominator_);
    numerator_.Add(t);
    denominator_.Multiply(other.denominator_);
  }
  Normalize();
}

void Rational::Subtract(const Rational& other) {
  if (denominator_.Equals(other.denominator_)) {
    numerator_.Subtract(other.numerator_);
  } else {
    BigInteger t(other.numerator_);
    t.Multiply(denominator_);
    numerator_.Multiply(other.denominator_);
    numerator_.Subtract(t);
    denominator_.Multiply(other.denominator_);
  }
  Normalize();
}

void Rational::Multiply(const Rational& other) {
  numerator_.Multiply(other.numerator_);
  denominator_.Multiply(other.denominator_);
  Normalize();
}

// A zero divisor would leave a zero denominator behind, so it raises error 58 here as well.
void Rational::Divide(const Rational& other) {
  if (other.IsZero()) RaiseError(kErrDivisionByZero, NIL);
  // Without this case the first multiplication below would change numerator_, which is also the
  // divisor's numerator that the second one reads.
  if (&other == this) {
    SetLong(1);
    return;
  }
  numerator_.Multiply(other.denominator_);
  denominator_.Multiply(other.numerator_);
  // A negative divisor puts its sign in the denominator, and Normalize would leave it there: 1/2
  // by -3/4 gives 4/-6, then -4/6, then -2/3.
  if (denominator_.IsNegative()) {
    numerator_.Negate();
    denominator_.Negate();
  }
  Normalize();
}

void Rational::MultiplyLong(int32_t n) {
  if (n >= 0 && n <= 0xFFFF)
    numerator_.MultiplyShort(static_cast<uint16_t>(n));
  else
    numerator_.Multiply(BigInteger(n));
  Normalize();
}

void Rational::Invert() {
  if (IsZero()) RaiseError(kErrDivisionByZero, NIL);
  // Swapping the parts brings in no common factor, so only the sign needs mending: -2/3 turns into
  // 3/-2 and then -3/2.
  BigInteger t(numerator_);
  numerator_.Assign(denominator_);
  denominator_.Assign(t);
  if (denominator_.IsNegative()) {
    numerator_.Negate();
    denominator_.Negate();
  }
}

void Rational::Power(int32_t n) {
  uint32_t power = static_cast<uint32_t>(n);
  if (n < 0) {
    Invert();
    // Negated as unsigned, so that INT32_MIN gives 2147483648 without signed overflow.
    power = 0u - power;
  }
  // Powers of two numbers without a common factor share none either, so no Normalize follows.
  numerator_.Power(power);
  if (!denominator_.IsOne()) denominator_.Power(power);
}

// --- rounding ---

void Rational::Truncate() {
  if (denominator_.IsOne()) return;
  numerator_.Divide(denominator_);
  denominator_.SetLong(1);
}

void Rational::Floor() {
  if (denominator_.IsOne()) return;
  // The sign is read before Truncate, which turns -1/2 into 0 and loses it; subtracting 1 then
  // gives -1. The step down is right only in lowest terms, where a denominator other than 1 means
  // a fraction was cut off.
  bool negative = IsNegative();
  Truncate();
  if (negative) numerator_.SubtractShort(1);
}

void Rational::Ceiling() {
  if (denominator_.IsOne()) return;
  bool positive = numerator_.IsPositive();
  Truncate();
  if (positive) numerator_.AddShort(1);
}

void Rational::Round() {
  if (denominator_.IsOne()) return;
  BigInteger quotient(numerator_), remainder;
  quotient.DivMod(denominator_, remainder);
  remainder.Abs();
  BigInteger half(denominator_);
  // For an odd denominator half is cut down, so a remainder equal to it lies below the true half:
  // 1/3 has half 1 and remainder 1 and stays 0. A tie needs an even denominator, and then an odd
  // quotient moves: 5/2 stays 2, 7/2 goes from 3 to 4.
  bool odd = half.DivideShort(2) != 0;
  if (remainder.Greater(half) || (remainder.Equals(half) && !odd && !quotient.IsEven())) {
    // The direction comes from the numerator because the quotient may be 0 and have no sign: -2/3
    // has quotient 0 and rounds to -1.
    if (numerator_.IsPositive())
      quotient.AddShort(1);
    else
      quotient.SubtractShort(1);
  }
  numerator_.Assign(quotient);
  denominator_.SetLong(1);
}

// --- comparison ---

bool Rational::Greater(const Rational& other) const {
  if (denominator_.Equals(other.denominator_)) return numerator_.Greater(other.numerator_);
  BigInteger a(numerator_), b(other.numerator_);
  // Cross multiplication keeps the order because both denominators are positive: 1/2 against 1/3
  // compares 3 with 2.
  a.Multiply(other.denominator_);
  b.Multiply(denominator_);
  return a.Greater(b);
}

bool Rational::Equals(const Rational& other) const {
  // Comparing part by part is enough in lowest terms; an unreduced 2/4 from Set would not equal
  // 1/2.
  return numerator_.Equals(other.numerator_) && denominator_.Equals(other.denominator_);
}

// --- doubles and text ---

double Rational::ToDouble() const { return numerator_.ToDouble() / denominator_.ToDouble(); }

// The formatter always writes '.', so the text is read with '.' whatever the DotMark is.
bool Rational::FromDouble(double d) {
  char text[kDoubleTextSize];
  FormatDouble(text, sizeof text, d, 'g', kRealFieldWidth, kRealDigits, true);
  // ReadText drops the blanks that pad the field, and 0.1 becomes 1/10 rather than the double's
  // binary fraction.
  return ReadText(text, '.');
}

uint32_t Rational::TextSize() const {
  return numerator_.DecimalTextSize() + denominator_.DecimalTextSize() + 1;
}

uint32_t Rational::ToText() const {
  uint32_t size = TextSize();
  ReserveTempBuffer(size);
  return static_cast<uint32_t>(WriteText(reinterpret_cast<char*>(TempString), size + 1));
}

size_t Rational::WriteText(char* buffer, size_t size) const {
  // TextSize leaves out the closing zero, so a buffer of exactly that size is refused too.
  if (size <= TextSize()) {
    if (size > 0) buffer[0] = 0;
    return 0;
  }
  size_t length = numerator_.ToDecimalText(buffer, size);
  // The slash takes the place of the numerator's closing zero, and is written for whole numbers
  // too: 5 gives 5/1.
  buffer[length++] = '/';
  return length + denominator_.ToDecimalText(buffer + length, size - length);
}

bool Rational::FromText(const char* text) { return ReadText(text, DotMark); }

// Text longer than kMaxText is refused rather than cut, which would read another number.
bool Rational::ReadText(const char* text, char mark) {
  while (*text == ' ') text++;
  size_t length = strlen(text);
  if (length == 0 || length > kMaxText) return false;
  // The text is cut at the slash or the exponent and its mark removed in place, so this works on a
  // copy.
  char copy[kMaxText + 1];
  memcpy(copy, text, length + 1);
  while (length > 0 && copy[length - 1] == ' ') copy[--length] = 0;
  if (char* slash = strchr(copy, '/')) {
    *slash = 0;
    if (!denominator_.FromDecimalText(slash + 1) || !numerator_.FromDecimalText(copy)) return false;
    // The parts are already overwritten here, so after a false answer the object must be set again
    // before use.
    if (denominator_.IsZero()) return false;
    if (denominator_.IsNegative()) {
      numerator_.Negate();
      denominator_.Negate();
    }
    Normalize();
    return true;
  }
  if (numerator_.FromDecimalText(copy)) {
    denominator_.SetLong(1);
    return true;
  }
  return ReadDecimal(copy, mark);
}

// Digits with one decimal mark and an exponent after a lowercase 'e': the mark is removed and
// every digit after it lowers the exponent by one.
bool Rational::ReadDecimal(char* text, char mark) {
  int32_t exponent = 0;
  if (char* e = strchr(text, 'e')) {
    *e = 0;
    const char* digits = e[1] == '+' ? e + 2 : e + 1;
    Value v = ParseInteger(digits);
    // The bound holds for the written exponent; the digits after the mark, fewer than kMaxText,
    // can lower it a little further.
    if (!IsFixnum(v) || GetFixnum(v) > kMaxExponent || GetFixnum(v) < -kMaxExponent) return false;
    exponent = GetFixnum(v);
  }
  // A zero mark means no mark at all: strchr would find the closing zero and the step past it
  // would leave the text.
  if (char* dot = mark ? strchr(text, mark) : nullptr) {
    size_t moved = strlen(dot + 1);
    // The closing zero moves along with the digits. For 12.34e1 the text becomes 1234 and the
    // exponent 1 - 2 = -1, so the result is 1234/10, reduced to 617/5.
    memmove(dot, dot + 1, moved + 1);
    exponent -= static_cast<int32_t>(moved);
  }
  if (!numerator_.FromDecimalText(text)) return false;
  denominator_.SetLong(1);
  BigInteger scale(static_cast<int32_t>(10));
  if (exponent < 0) {
    scale.Power(static_cast<uint32_t>(-exponent));
    denominator_.Assign(scale);
    Normalize();
  } else if (exponent > 0) {
    scale.Power(static_cast<uint32_t>(exponent));
    numerator_.Multiply(scale);
  }
  return true;
}
