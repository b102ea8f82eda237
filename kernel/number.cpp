// Kernel/Number: conversions between language and native numbers, real boxes, the kinds' questions, the printers.
#include "kernel/number.h"

#include <cstring>
#include <vector>

#include "kernel/big_integer.h"
#include "kernel/complex.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/math_primitives.h"
#include "kernel/memory.h"
#include "kernel/module.h"
#include "kernel/number_primitives.h"
#include "kernel/number_text.h"
#include "kernel/printer.h"
#include "kernel/rational.h"
#include "kernel/type_printer.h"

namespace {

// Converts between Values and native integers and doubles, boxes reals, and answers the zero and
// equality questions. An integer result becomes a small integer where 24 bits hold it, else a big
// integer, with -8388608 the boundary where two of the converters differ. Conversions to native
// integers raise error 2 with the original Value when it does not fit. The module object's Init
// hooks the printers to the number tags and registers the arithmetic and math primitives.
constexpr uint32_t kRealSize = 8;  // a real's block: one IEEE 754 double

// The numeric comparison of structural equality: a rounded to double, compared at extended precision.
bool NumericallyEqual(Value a, Value b) {
  return static_cast<long double>(static_cast<double>(ValueToLongDouble(a))) == ValueToLongDouble(b);
}

}  // namespace

bool IsExact(Value v) {
  if (IsExactReal(v)) return true;
  return IsComplex(v) && IsExactReal(Car(v)) && IsExactReal(Cdr(v));
}

int32_t ValueToLong(Value v) {
  if (IsFixnum(v)) return GetFixnum(v);
  if (!IsBigInteger(v)) RaiseError(kErrBadArgument, v);
  BigInteger b;
  b.FromValue(v);
  // Limbs are 16 bits wide, so two of them hold 32 bits; bit 0x8000 of the upper one marks a
  // magnitude of 2147483648 or more, which refuses -2147483648 too.
  if (b.Count() > 2 || (b.Limb(1) & 0x8000)) RaiseError(kErrBadArgument, v);  // v itself is the culprit
  return b.ToLong();
}

Value LongToValue(int32_t n) {
  if (n >= kFixnumMin && n <= kFixnumMax) return MakeFixnum(n);
  return BigInteger(n).ToValue();
}

uint32_t ValueToULong(Value v) {
  if (IsFixnum(v)) {
    if (GetFixnum(v) < 0) RaiseError(kErrBadArgument, v);
    return static_cast<uint32_t>(GetFixnum(v));
  }
  if (!IsBigInteger(v)) RaiseError(kErrBadArgument, v);
  BigInteger b;
  b.FromValue(v);
  if (b.Count() > 2 || b.IsNegative()) RaiseError(kErrBadArgument, v);  // v itself is the culprit
  return b.ToULong();
}

Value ULongToValue(uint32_t n) {
  if (n <= static_cast<uint32_t>(kFixnumMax)) return MakeFixnum(static_cast<int32_t>(n));
  return BigInteger(n).ToValue();
}

Value Int64ToValue(int64_t n) {
  if (n >= INT32_MIN && n <= INT32_MAX) return LongToValue(static_cast<int32_t>(n));
  // The negation is done unsigned because the magnitude of the smallest int64_t, 2^63, has no
  // signed form.
  uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  BigInteger b;
  b.SetUInt64(static_cast<uint32_t>(magnitude >> 32), static_cast<uint32_t>(magnitude));
  if (n < 0) b.Negate();
  return b.ToValue();
}

Value ExactIntegerToValue(int64_t n) {
  // The one value where the two forms part: Int64ToValue would make -8388608 a small integer.
  if (n == kFixnumMin) return BigInteger(static_cast<int32_t>(n)).ToValue();
  return Int64ToValue(n);
}

// Big integers and rationals pass through double, so their result carries at most 53 significant
// bits although the type may be wider.
long double ValueToLongDouble(Value v) {
  if (IsFixnum(v)) return GetFixnum(v);
  if (IsReal(v)) return RealValue(v);
  if (IsBigInteger(v)) {
    BigInteger b;
    b.FromValue(v);
    return b.ToDouble();
  }
  if (!IsRational(v)) RaiseError(kErrBadArgument, v);
  Rational r;
  r.FromValue(v);
  return r.ToDouble();
}

Value NewReal(double d) {
  ReserveIndirect(kRealSize);
  // NewIndirect is given only a size and the tags, so the bytes must lie in TempString before it
  // is called.
  memcpy(TempString, &d, kRealSize);
  return NewIndirect(kRealSize, TAG_REAL, NODE_REAL);
}

double RealValue(Value real) {
  double d;
  memcpy(&d, DataOf(real), kRealSize);
  return d;
}

uint32_t ProgressiveGrowth(uint32_t n) {
  // The formula would give 0 for 0, and a buffer would never grow; from 5 it gives 5 + 3 = 8.
  if (n == 0) return 1;
  uint64_t grown = n + (static_cast<uint64_t>(n) + 1) / 2;
  return grown > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(grown);
}

bool NumberIsZero(Value x, long double tolerance) {
  if (IsFixnum(x)) return GetFixnum(x) == 0;
  if (IsBigInteger(x) || IsRational(x) || IsComplex(x)) return false;
  // Only reals and non-numbers get here. The test is strict, so a tolerance of 0 accepts nothing,
  // and a NaN is never zero.
  long double d = ValueToLongDouble(x);
  return -tolerance < d && d < tolerance;
}

bool NumberEqual(Value a, Value b) {
  // Identity comes first, so a NaN box equals itself.
  if (a == b) return true;
  switch (GetTag(a)) {
    case TAG_INTEGER:
      return IsReal(b) || IsRational(b) || IsBigInteger(b) ? NumericallyEqual(a, b) : false;
    case TAG_REAL:
      return IsRealNumber(b) && NumericallyEqual(a, b);
    case TAG_RATIONAL: {
      // The kind of a decides: 1/2 against the real 0.5 is unequal here, while 0.5 as a takes the
      // real rule and is equal.
      if (!IsRational(b)) return false;
      Rational x, y;
      x.FromValue(a);
      y.FromValue(b);
      return x.Equals(y);
    }
    case TAG_COMPLEX:
      return IsComplex(b) && NumberEqual(Car(a), Car(b)) && NumberEqual(Cdr(a), Cdr(b));
    case TAG_BIG_POSITIVE:
    case TAG_BIG_NEGATIVE: {
      if (GetTag(b) != GetTag(a)) return false;
      BigInteger x, y;
      x.FromValue(a);
      y.FromValue(b);
      return x.Equals(y);
    }
    default:
      return false;
  }
}

// --- module ---

namespace {

// Every number prints as its text in all three modes. The text is made whole in a buffer of its
// own, so that a number of any length prints entire and writing may allocate.
class NumberPrinter : public TypePrinter {
 public:
  void Print(Value v) override {
    if (IsFixnum(v)) {
      char text[kIntegerTextRoom + 1];
      IntegerText(GetFixnum(v), text);
      PrintCString(text);
      return;
    }
    // The extra byte is required: WriteNumberText leaves the text empty unless the size is greater
    // than the room.
    std::vector<char> text(NumberTextRoom(v) + 1);
    WriteNumberText(v, text.data(), text.size());
    PrintCString(text.data());
  }
  void Write(Value v) override { Print(v); }
};

class IntegerPrinter : public NumberPrinter {};

class NumberModule : public Module {
 public:
  NumberModule() : Module("Kernel/Number") {}
  void Init() override {
    Module::Init();
    SetTypePrinter(TAG_INTEGER, &integerPrinter_);
    for (Value tag : {TAG_REAL, TAG_RATIONAL, TAG_COMPLEX, TAG_BIG_POSITIVE, TAG_BIG_NEGATIVE})
      SetTypePrinter(tag, &numberPrinter_);
    RegisterArithmeticPrimitives(*this);
    RegisterMathPrimitives(*this);
  }

 private:
  NumberPrinter numberPrinter_;
  IntegerPrinter integerPrinter_;
};

NumberModule module;

}  // namespace

Module& KernelNumberModule = module;
