// Rational: the kernel's exact fraction of two BigIntegers, always in lowest terms, and its Value form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/big_integer.h"
#include "kernel/value.h"

// Lives on the native stack during one operation. The numerator carries the sign, the denominator
// is at least 1, they share no factor, and zero is 0/1 (after every operation but Set).
class Rational {
 public:
  static constexpr uint32_t kMaxText = 1023;  // longest text, after its leading blanks, that FromText reads

  Rational();
  explicit Rational(int32_t n);

  void SetZero();
  void SetLong(int32_t n);
  void SetBigInteger(const BigInteger& b);
  // Numerator and denominator as given, not reduced.
  void Set(const BigInteger& numerator, const BigInteger& denominator);
  void Assign(const Rational& other);
  // Error 2 with the Value unless it is an integer, a big integer or a rational.
  void FromValue(Value v);
  // The numerator's Value when the denominator is 1, else a rational cell.
  Value ToValue() const;

  void Add(const Rational& other);
  void Subtract(const Rational& other);
  void Multiply(const Rational& other);
  // Error 58 for a zero divisor.
  void Divide(const Rational& other);
  void MultiplyLong(int32_t n);
  // Error 58 for zero.
  void Invert();
  // Error 58 for zero to a negative power; anything to the power 0 is 1.
  void Power(int32_t n);
  void Floor();
  void Ceiling();
  void Truncate();
  // To the nearest integer, halves to the even neighbour.
  void Round();
  void Negate() { numerator_.Negate(); }

  bool IsZero() const { return numerator_.IsZero(); }
  bool IsNegative() const { return numerator_.IsNegative(); }
  bool IsEven() const { return denominator_.IsOne() && numerator_.IsEven(); }
  bool Greater(const Rational& other) const;
  bool Equals(const Rational& other) const;
  const BigInteger& Numerator() const { return numerator_; }
  const BigInteger& Denominator() const { return denominator_; }

  double ToDouble() const;
  // The exact value of the double's 15-significant-digit text; false for infinities and NaNs.
  bool FromDouble(double d);
  uint32_t TextSize() const;
  // numerator/denominator written zero-ended at TempString after room is made; answers the length.
  uint32_t ToText() const;
  // The same text into a buffer of at least TextSize() + 1 bytes (empty text when smaller).
  size_t WriteText(char* buffer, size_t size) const;
  // n/d forms with a minus sign on either side, integers, and decimals with the DotMark and an
  // exponent after a lowercase 'e'; false on other text.
  bool FromText(const char* text);

 private:
  void Normalize();
  bool ReadText(const char* text, char mark);
  bool ReadDecimal(char* text, char mark);

  BigInteger numerator_;
  BigInteger denominator_;
};
