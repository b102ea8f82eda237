// BigInteger: the kernel's native arbitrary-precision integer in 16-bit limbs, and its Value form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/value.h"

// A short-lived native number: primitives load Values into it on the native stack, compute in
// place and make a Value of the result. Sign and magnitude; the magnitude is the sum of
// limb[i] * 65536^i. Zero is count 0 with sign +1.
class BigInteger {
 public:
  static constexpr uint16_t kInlineLimbs = 16;  // numbers up to 256 bits need no block
  static constexpr uint32_t kMaxLimbs = 65535;  // the count is 16 bits: 1,048,560 bits at most

  BigInteger();
  explicit BigInteger(int32_t n);
  explicit BigInteger(uint16_t n);
  explicit BigInteger(uint32_t n);
  BigInteger(const BigInteger& other);
  BigInteger& operator=(const BigInteger& other);
  ~BigInteger();

  void SetZero();
  void SetLong(int32_t n);
  void SetShort(uint16_t n);
  void SetULong(uint32_t n);
  void SetUInt64(uint32_t high, uint32_t low);
  void Assign(const BigInteger& other);
  // Error 2 with the Value unless it is an integer or a big integer.
  void FromValue(Value v);
  // A double integral at 15 significant digits; false (number unchanged) otherwise.
  bool FromDouble(double d);
  // Optional blanks, an optional '-', at least one digit, optional blanks; false on other text.
  bool FromDecimalText(const char* text);
  // Digits of a radix up to 62 ('+', '=', '-' stand for 18, 24, 47); every character is taken.
  void FromRadixText(const char* text, uint16_t radix);

  void Add(const BigInteger& other);
  void Subtract(const BigInteger& other);
  void AddShort(uint16_t n);
  void SubtractShort(uint16_t n);
  void AddMagnitude(const BigInteger& other);
  void SubtractMagnitude(const BigInteger& other);
  void Multiply(const BigInteger& other);
  void MultiplyShort(uint16_t m);
  // Truncating quotient in place; answers the remainder with the number's former sign. Error 58 for 0.
  int32_t DivideShort(uint16_t d);
  // Truncating quotient (toward zero) in place. Error 58 for a zero divisor.
  void Divide(const BigInteger& other);
  // Quotient in place, remainder (with the dividend's sign) into remainder. Error 58 for a zero divisor.
  void DivMod(const BigInteger& other, BigInteger& remainder);
  void Power(uint32_t n);
  void Gcd(const BigInteger& other);
  void Lcm(const BigInteger& other);
  void ShiftLeft(uint32_t bits);
  void ShiftRight(uint32_t bits);
  void Negate();
  void Abs();

  bool IsZero() const { return count_ == 0; }
  bool IsOne() const { return count_ == 1 && limbs_[0] == 1 && sign_ > 0; }
  bool IsEven() const { return count_ == 0 || (limbs_[0] & 1) == 0; }
  bool IsPositive() const { return count_ != 0 && sign_ > 0; }
  bool IsNegative() const { return count_ != 0 && sign_ < 0; }
  bool Equals(const BigInteger& other) const;
  bool Greater(const BigInteger& other) const;
  bool GreaterMagnitude(const BigInteger& other) const;

  uint16_t Count() const { return count_; }
  int16_t Sign() const { return sign_; }
  uint16_t Limb(uint32_t i) const { return i < count_ ? limbs_[i] : 0; }
  // Number of bits of the magnitude; 0 for zero.
  uint32_t BitLength() const;

  // The canonical Value: a small integer for magnitudes up to 8388607, else limb cells.
  Value ToValue() const;
  // Error 2 with the number's Value outside -2147483647..2147483647.
  int32_t ToLong() const;
  // Error 2 with the number's Value unless it is 0..4294967295.
  uint32_t ToULong() const;
  double ToDouble() const;

  // An upper bound of the length of the decimal text.
  uint32_t DecimalTextSize() const;
  // The decimal text and a zero into buffer; answers its length, or 0 (empty text) when size is too small.
  size_t ToDecimalText(char* buffer, size_t size) const;
  // The magnitude's digits in a radix from 2 to 62 and a zero; answers the length, or 0 (empty
  // text) when size is too small. Error 2 with the radix outside 2..62.
  size_t ToRadixText(char* buffer, size_t size, uint16_t radix) const;

 private:
  void Grow(uint32_t n);
  void Normalize();
  void SetMagnitude(uint32_t magnitude);

  uint16_t count_ = 0;
  uint16_t capacity_ = kInlineLimbs;
  int16_t sign_ = 1;
  uint16_t inline_[kInlineLimbs];
  uint16_t* limbs_ = inline_;
};
