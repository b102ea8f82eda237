// Complex: a pair of real-number Values worked part by part, exact parts staying exact, and its Value form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/value.h"

// A plain native object of two Values, reached by the collector through the native stack while an
// operation runs. Its Value form is the complex cell, which never has a zero imaginary part.
class Complex {
 public:
  static constexpr uint32_t kMaxText = 1023;  // longest text, after its leading blanks, that FromText reads

  Complex();
  Complex(Value real, Value imag);

  void Set(Value real, Value imag);
  void Assign(const Complex& other);
  // Error 2 with the Value unless it is a number.
  void FromValue(Value v);
  // A complex cell, or the real part when the imaginary part is zero? (an inexact zero makes the
  // whole number inexact). Error 2 with a part that is not a real number.
  Value ToValue() const;
  // Error 2 for a magnitude or angle that is not a real number.
  void FromPolar(Value magnitude, Value angle);

  void Add(const Complex& other);
  void Subtract(const Complex& other);
  void Multiply(const Complex& other);
  void Divide(const Complex& other);
  void Negate();

  bool IsExact() const;
  bool Equals(const Complex& other) const;
  Value Magnitude() const;
  Value Angle() const;
  Value Real() const { return real_; }
  Value Imag() const { return imag_; }

  // Room for the text at TempString: both parts' text room and the sign and 'i'.
  uint32_t TextSize() const;
  // real part, '+' unless the imaginary part brings its '-', imaginary part, 'i', written
  // zero-ended at TempString; answers the length.
  uint32_t ToText() const;
  // The same text into a buffer of at least TextSize() + 1 bytes (empty text when smaller);
  // allocates nothing.
  size_t WriteText(char* buffer, size_t size) const;
  bool FromText(const char* text);

 private:
  Value real_;
  Value imag_;
};
