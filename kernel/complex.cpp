// Complex: part-by-part arithmetic, exact when both inputs of a part are exact, else in doubles.
#include "kernel/complex.h"

#include <cmath>
#include <cstring>

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/memory.h"
#include "kernel/number.h"
#include "kernel/number_text.h"
#include "kernel/rational.h"

namespace {

double ToDouble(Value v) { return static_cast<double>(ValueToLongDouble(v)); }

enum class PartOperation { kAdd, kSubtract, kMultiply, kDivide };

// One part: exact arithmetic when both inputs are exact, else a new real of the doubles. Small
// integers, the common parts, are worked natively.
Value Combine(Value a, Value b, PartOperation operation) {
  if (IsFixnum(a) && IsFixnum(b) && operation != PartOperation::kDivide) {
    int64_t x = GetFixnum(a), y = GetFixnum(b);
    if (operation == PartOperation::kAdd) return ExactIntegerToValue(x + y);
    return ExactIntegerToValue(operation == PartOperation::kSubtract ? x - y : x * y);
  }
  if (IsExactReal(a) && IsExactReal(b)) {
    Rational x, y;
    x.FromValue(a);
    y.FromValue(b);
    switch (operation) {
      case PartOperation::kAdd: x.Add(y); break;
      case PartOperation::kSubtract: x.Subtract(y); break;
      case PartOperation::kMultiply: x.Multiply(y); break;
      case PartOperation::kDivide: x.Divide(y); break;
    }
    return x.ToValue();
  }
  double x = ToDouble(a), y = ToDouble(b);
  switch (operation) {
    case PartOperation::kAdd: return NewReal(x + y);
    case PartOperation::kSubtract: return NewReal(x - y);
    case PartOperation::kMultiply: return NewReal(x * y);
    case PartOperation::kDivide: break;
  }
  return NewReal(x / y);
}

Value NegatePart(Value v) {
  if (IsReal(v)) return NewReal(-RealValue(v));
  Rational r;
  r.FromValue(v);
  r.Negate();
  return r.ToValue();
}

bool IsNonNegative(Value v) {
  if (IsReal(v)) return RealValue(v) >= 0.0;
  Rational r;
  r.FromValue(v);
  return !r.IsNegative();
}

}  // namespace

Complex::Complex() : real_(MakeFixnum(0)), imag_(MakeFixnum(0)) {}

Complex::Complex(Value real, Value imag) : real_(real), imag_(imag) {}

void Complex::Set(Value real, Value imag) {
  real_ = real;
  imag_ = imag;
}

void Complex::Assign(const Complex& other) {
  real_ = other.real_;
  imag_ = other.imag_;
}

void Complex::FromValue(Value v) {
  if (IsRealNumber(v)) {
    Set(v, MakeFixnum(0));
  } else if (IsComplex(v)) {
    Set(Car(v), Cdr(v));
  } else {
    RaiseError(kErrBadArgument, v);
  }
}

// Both parts are checked, so that no complex cell ever holds a part that is not a real number.
Value Complex::ToValue() const {
  if (!IsRealNumber(real_)) RaiseError(kErrBadArgument, real_);
  if (!IsRealNumber(imag_)) RaiseError(kErrBadArgument, imag_);
  if (!NumberIsZero(imag_, kZeroTolerance)) return TAG_COMPLEX | GetPayload(Cons(real_, imag_));
  if (IsExactReal(imag_) || IsReal(real_)) return real_;
  return NewReal(ToDouble(real_));
}

void Complex::FromPolar(Value magnitude, Value angle) {
  double m = ToDouble(magnitude), a = ToDouble(angle);
  real_ = NewReal(m * std::cos(a));
  imag_ = NewReal(m * std::sin(a));
}

// --- arithmetic ---

void Complex::Add(const Complex& other) {
  real_ = Combine(real_, other.real_, PartOperation::kAdd);
  imag_ = Combine(imag_, other.imag_, PartOperation::kAdd);
}

void Complex::Subtract(const Complex& other) {
  real_ = Combine(real_, other.real_, PartOperation::kSubtract);
  imag_ = Combine(imag_, other.imag_, PartOperation::kSubtract);
}

// (a + bi)(c + di) = (ac - bd) + (ad + cb)i. Two numbers whose imaginary parts are the exact 0
// multiply as real numbers: in doubles an infinite part times that 0 would make a NaN imaginary part.
void Complex::Multiply(const Complex& other) {
  Value a = real_, b = imag_, c = other.real_, d = other.imag_;
  if (b == MakeFixnum(0) && d == MakeFixnum(0)) {
    real_ = Combine(a, c, PartOperation::kMultiply);
    return;
  }
  if (IsExact() && other.IsExact()) {
    real_ = Combine(Combine(a, c, PartOperation::kMultiply), Combine(b, d, PartOperation::kMultiply),
                    PartOperation::kSubtract);
    imag_ = Combine(Combine(a, d, PartOperation::kMultiply), Combine(c, b, PartOperation::kMultiply),
                    PartOperation::kAdd);
    return;
  }
  double x = ToDouble(a), y = ToDouble(b), u = ToDouble(c), v = ToDouble(d);
  real_ = NewReal(x * u - y * v);
  imag_ = NewReal(x * v + u * y);
}

// (a + bi)/(c + di) = ((ac + bd) + (bc - ad)i) / (cc + dd); an exact zero divisor raises error 58.
void Complex::Divide(const Complex& other) {
  Value a = real_, b = imag_, c = other.real_, d = other.imag_;
  if (IsExact() && other.IsExact()) {
    Rational x, y, u, v;
    x.FromValue(a);
    y.FromValue(b);
    u.FromValue(c);
    v.FromValue(d);
    Rational divisor(u), t(v), re(x), im(y);
    divisor.Multiply(u);
    t.Multiply(v);
    divisor.Add(t);
    re.Multiply(u);
    t.Assign(y);
    t.Multiply(v);
    re.Add(t);
    re.Divide(divisor);
    im.Multiply(u);
    t.Assign(x);
    t.Multiply(v);
    im.Subtract(t);
    im.Divide(divisor);
    real_ = re.ToValue();
    imag_ = im.ToValue();
    return;
  }
  double x = ToDouble(a), y = ToDouble(b), u = ToDouble(c), v = ToDouble(d);
  double divisor = u * u + v * v;
  real_ = NewReal((x * u + y * v) / divisor);
  imag_ = NewReal((y * u - x * v) / divisor);
}

void Complex::Negate() {
  real_ = NegatePart(real_);
  imag_ = NegatePart(imag_);
}

// --- questions ---

bool Complex::IsExact() const { return IsExactReal(real_) && IsExactReal(imag_); }

bool Complex::Equals(const Complex& other) const {
  return NumberEqual(real_, other.real_) && NumberEqual(imag_, other.imag_);
}

Value Complex::Magnitude() const {
  double re = ToDouble(real_), im = ToDouble(imag_);
  return NewReal(std::sqrt(re * re + im * im));
}

Value Complex::Angle() const { return NewReal(std::atan2(ToDouble(imag_), ToDouble(real_))); }

// --- text ---

uint32_t Complex::TextSize() const { return NumberTextRoom(real_) + NumberTextRoom(imag_) + 2; }

uint32_t Complex::ToText() const {
  uint32_t size = TextSize();
  ReserveTempBuffer(size);
  return static_cast<uint32_t>(WriteText(reinterpret_cast<char*>(TempString), size + 1));
}

// The parts are written straight into the buffer, so nothing is allocated while the text is unclaimed.
size_t Complex::WriteText(char* buffer, size_t size) const {
  if (size <= TextSize()) {
    if (size > 0) buffer[0] = 0;
    return 0;
  }
  size_t length = WriteNumberText(real_, buffer, size);
  if (IsNonNegative(imag_)) buffer[length++] = '+';
  length += WriteNumberText(imag_, buffer + length, size - length);
  buffer[length++] = 'i';
  buffer[length] = 0;
  return length;
}

// real part, a '+' or '-' that is not the first character nor follows an 'e', imaginary part, 'i'.
bool Complex::FromText(const char* text) {
  while (*text == ' ') text++;
  size_t length = strlen(text);
  if (length == 0 || length > kMaxText) return false;
  char copy[kMaxText + 1];
  memcpy(copy, text, length + 1);
  while (length > 0 && copy[length - 1] == ' ') copy[--length] = 0;
  if (length == 0 || copy[length - 1] != 'i') return false;
  copy[--length] = 0;
  size_t split = 0;
  for (size_t i = 1; i < length && split == 0; i++) {
    if (copy[i] == 'e' || copy[i] == 'E') {
      if (i + 1 >= length) return false;
      i++;
    } else if (copy[i] == '+' || copy[i] == '-') {
      split = i;
    }
  }
  if (split == 0) return false;
  char sign = copy[split];
  Value imag;
  if (split == length - 1) {
    imag = MakeFixnum(sign == '+' ? 1 : -1);
  } else {
    imag = ParseNumber(sign == '+' ? copy + split + 1 : copy + split);
    if (!IsRealNumber(imag)) return false;
  }
  copy[split] = 0;
  Value real = ParseNumber(copy);
  if (!IsRealNumber(real)) return false;
  Set(real, imag);
  return true;
}
