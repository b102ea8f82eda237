// Number text: exact decimal formatting of doubles, the printed forms of numbers and the number readers.
#include "kernel/number_text.h"

#include <cmath>
#include <cstring>
#include <string>

#include "kernel/big_integer.h"
#include "kernel/complex.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/kstring.h"
#include "kernel/memory.h"
#include "kernel/number.h"
#include "kernel/rational.h"

// Turns numbers into text and text into numbers. For output, a double is expanded into its exact
// decimal digits, rounded once to the wanted length and laid out in fixed or exponent form;
// RealText then adapts that to the language's notation. For input, decimal text is reduced to a
// quotient of two big integers that is rounded once to a double, and ParseNumber tries the
// integer, real, rational and complex readings in turn. DotMark is shared by both directions:
// RealText writes it and ParseReal expects it.
char DotMark = '.';

namespace {

// --- exact decimal digits of a double ---

constexpr uint32_t kBillion = 1000000000;  // decimal limbs of nine digits
constexpr int kLimbDigits = 9;
constexpr int kMaxDecimalLimbs = 90;       // 2^53 * 5^1074, the longest expansion, has 767 digits
constexpr int kMaxDigits = kMaxDecimalLimbs * kLimbDigits;
constexpr int kTwoChunkBits = 31;          // the largest powers of two and of five within 32 bits:
constexpr uint32_t kTwoChunk = 1u << kTwoChunkBits;  // limb * factor + carry stays within 64 bits
constexpr uint32_t kFiveChunk = 1220703125;  // 5^13
constexpr int kFiveChunkPower = 13;
constexpr int kMantissaBits = 52;
constexpr int kExponentBias = 1075;        // the unbiased exponent of the mantissa's lowest bit
constexpr uint32_t kExponentField = 0x7FF;
constexpr uint64_t kQuietBit = 1ull << 51;
constexpr int kMinExponentDigits = 3;      // the runtime library's three-digit exponent: 1e+020
constexpr int kDefaultPrecision = 6;

// value = digits[0].digits[1]... * 10^exponent; no trailing zeros. Infinities and NaNs carry
// their runtime-library spelling as digits ("1#INF") with exponent 0.
struct Decimal {
  char digits[kMaxDigits + 2];
  // The digits carry no terminating zero, so this count alone marks their end.
  int length;
  int exponent;
};

void MultiplyLimbs(uint32_t* limbs, int& count, uint32_t factor) {
  uint64_t carry = 0;
  for (int i = 0; i < count; i++) {
    uint64_t product = static_cast<uint64_t>(limbs[i]) * factor + carry;
    limbs[i] = static_cast<uint32_t>(product % kBillion);
    carry = product / kBillion;
  }
  // The carry can need two limbs, as a factor may exceed a billion: 999999999 * 2^31 leaves
  // 2147483645, stored as 147483645 and then 2.
  while (carry) {
    limbs[count++] = static_cast<uint32_t>(carry % kBillion);
    carry /= kBillion;
  }
}

// mantissa * 2^binaryExponent exactly: times 2^e for e >= 0, else times 5^-e over 10^-e.
void ExactDigits(uint64_t mantissa, int binaryExponent, Decimal* out) {
  uint32_t limbs[kMaxDecimalLimbs];
  int count = 0;
  // Limbs are stored lowest first. The mantissa must not be 0, which would leave no limb and so no
  // digit; Decompose deals with zero itself.
  for (uint64_t m = mantissa; m; m /= kBillion) limbs[count++] = static_cast<uint32_t>(m % kBillion);
  int shift = 0;
  if (binaryExponent >= 0) {
    for (int e = binaryExponent; e > 0; e -= kTwoChunkBits)
      MultiplyLimbs(limbs, count, e >= kTwoChunkBits ? kTwoChunk : 1u << e);
  } else {
    shift = -binaryExponent;
    for (int e = shift; e > 0; e -= kFiveChunkPower) {
      uint32_t factor = kFiveChunk;
      if (e < kFiveChunkPower) {
        factor = 1;
        for (int i = 0; i < e; i++) factor *= 5;
      }
      MultiplyLimbs(limbs, count, factor);
    }
  }
  char* d = out->digits;
  int length = 0;
  for (int i = count - 1; i >= 0; i--) {
    char nine[kLimbDigits];
    uint32_t v = limbs[i];
    for (int k = kLimbDigits - 1; k >= 0; k--, v /= 10) nine[k] = static_cast<char>('0' + v % 10);
    int k = 0;
    // Only the highest limb sheds its leading zeros; in the others they are digits of the number.
    if (length == 0)
      while (k < kLimbDigits - 1 && nine[k] == '0') k++;
    for (; k < kLimbDigits; k++) d[length++] = nine[k];
  }
  // Taken before the trailing zeros are cut, while length still counts every place. For 0.5 the
  // product is 2^52 * 5^53 = 5 * 10^52, which has 53 digits, so the exponent is 53 - 1 - 53 = -1.
  out->exponent = length - 1 - shift;
  while (length > 1 && d[length - 1] == '0') length--;
  out->length = length;
}

void SetSpecial(Decimal* out, const char* spelling) {
  out->length = static_cast<int>(strlen(spelling));
  memcpy(out->digits, spelling, out->length);
  out->exponent = 0;
}

// The digits of a double's magnitude; answers whether its sign bit is set.
bool Decompose(double d, Decimal* out) {
  uint64_t bits;
  memcpy(&bits, &d, sizeof bits);
  bool negative = (bits >> 63) != 0;
  uint32_t field = static_cast<uint32_t>(bits >> kMantissaBits) & kExponentField;
  uint64_t mantissa = bits & ((1ull << kMantissaBits) - 1);
  if (field == kExponentField) {
    if (mantissa == 0)
      SetSpecial(out, "1#INF");
    else if (!(mantissa & kQuietBit))
      SetSpecial(out, "1#SNAN");
    else if (negative && mantissa == kQuietBit)
      SetSpecial(out, "1#IND");
    else
      SetSpecial(out, "1#QNAN");
  } else if (field == 0 && mantissa == 0) {
    SetSpecial(out, "0");
  } else if (field == 0) {
    // A subnormal has no implicit top bit and shares the exponent of field 1, which makes its
    // lowest bit 2^-1074.
    ExactDigits(mantissa, 1 - kExponentBias, out);
  } else {
    // A normal number gets its implicit bit back: 1.0 has field 1023 and becomes 2^52 * 2^-52.
    ExactDigits(mantissa | (1ull << kMantissaBits), static_cast<int>(field) - kExponentBias, out);
  }
  return negative;
}

bool IsZeroDecimal(const Decimal& x) { return x.length == 1 && x.digits[0] == '0'; }

// Places outside the stored digits read as 0 on both sides, which lets the layouts pad without
// special cases.
char DigitAt(const Decimal& x, int i) { return i >= 0 && i < x.length ? x.digits[i] : '0'; }

// Keeps the first keep digits, rounding half away from zero as the runtime library does; the
// carry works on the characters, so a special spelling rounds as it does there (1.#INF to 1.#J).
void RoundDecimal(Decimal* x, int keep) {
  if (keep >= x->length) return;
  // Not even the first digit reaches the place that decides the rounding, so the result is zero.
  if (keep < 0) {
    SetSpecial(x, "0");
    return;
  }
  // keep may be 0, and then the first digit decides alone: 0.6 to no decimals has no digit left to
  // raise, so the carry below creates the 1.
  bool up = x->digits[keep] >= '5';
  x->length = keep;
  if (up) {
    int i = keep - 1;
    for (; i >= 0 && x->digits[i] == '9'; i--) x->digits[i] = '0';
    if (i >= 0) {
      x->digits[i]++;
    } else {
      // Only nines were kept, so the number gains a digit: 9.96 cut to two digits turns 99 into
      // 00, then 100, and the exponent rises from 0 to 1.
      memmove(x->digits + 1, x->digits, x->length);
      x->digits[0] = '1';
      x->length++;
      x->exponent++;
    }
  }
  if (x->length == 0) SetSpecial(x, "0");
}

void AppendExponentForm(std::string& text, const Decimal& x, int precision) {
  text += DigitAt(x, 0);
  if (precision > 0) {
    text += '.';
    for (int i = 1; i <= precision; i++) text += DigitAt(x, i);
  }
  int exponent = IsZeroDecimal(x) ? 0 : x.exponent;
  text += 'e';
  text += exponent < 0 ? '-' : '+';
  std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
  for (size_t n = digits.size(); n < kMinExponentDigits; n++) text += '0';
  text += digits;
}

void AppendFixedForm(std::string& text, const Decimal& x, int precision) {
  int exponent = IsZeroDecimal(x) ? 0 : x.exponent;
  if (exponent < 0) {
    text += '0';
  } else {
    for (int i = 0; i <= exponent; i++) text += DigitAt(x, i);
  }
  if (precision > 0) {
    text += '.';
    // A negative exponent makes the first indices negative and so yields the zeros after the
    // point: 0.05 with three decimals reads indices -1, 0 and 1, giving 0.050.
    for (int i = 0; i < precision; i++) text += DigitAt(x, exponent + 1 + i);
  }
}

// Drops the zeros that end the fraction, and the point when nothing is left after it.
void DropTrailingZeros(std::string& text, size_t from) {
  size_t point = text.find('.', from);
  // Without a point the zeros belong to the integer, and 100 has to keep them.
  if (point == std::string::npos) return;
  // The search for zeros stops before the exponent, whose own zeros count: 1.500e+020 becomes
  // 1.5e+020.
  size_t end = text.find('e', point);
  if (end == std::string::npos) end = text.size();
  size_t cut = end;
  while (cut > point + 1 && text[cut - 1] == '0') cut--;
  if (cut == point + 1) cut = point;
  text.erase(cut, end - cut);
}

// --- exact reading of decimal text ---

constexpr int kMaxSignificant = 800;     // past the 768 digits of any halfway point between doubles
constexpr int64_t kExponentCap = 100000;  // far past every double; keeps the exponent arithmetic small
constexpr int kMaxDecimalExponent = 309;  // 10^309 is beyond the largest double
constexpr int kMinDecimalExponent = -325; // below half of the smallest subnormal
constexpr int kQuotientBits = 55;         // two bits past the 53 of a double, and a sticky bit
constexpr int kMinNormalExponent = -1022;
constexpr int kMaxBinaryExponent = 1023;
constexpr int kDoubleBits = 53;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// num / den (both positive) rounded to the nearest double, ties to even.
double RoundQuotient(BigInteger num, BigInteger den) {
  // Scaling by a power of two makes the integer quotient 55 or 56 bits long, enough for 53 kept
  // bits and at least two to round by. Both numbers were passed by value, so they can be shifted
  // in place.
  int32_t ratioBits = static_cast<int32_t>(num.BitLength()) - static_cast<int32_t>(den.BitLength());
  int32_t shift = kQuotientBits - ratioBits;
  if (shift > 0)
    num.ShiftLeft(static_cast<uint32_t>(shift));
  else
    den.ShiftLeft(static_cast<uint32_t>(-shift));
  BigInteger rest;
  num.DivMod(den, rest);
  bool sticky = !rest.IsZero();
  uint64_t q = 0;
  // Four 16-bit limbs cover the whole quotient.
  for (int i = 3; i >= 0; i--) q = q << 16 | num.Limb(static_cast<uint32_t>(i));
  int bits = static_cast<int>(num.BitLength());
  // The power of two of the top bit once the scaling is undone. For 1 / 10 the shift is 55 + 3 =
  // 58 and the quotient has 55 bits, so the exponent is 55 - 1 - 58 = -4.
  int exponent = bits - 1 - shift;
  if (exponent > kMaxBinaryExponent) return HUGE_VAL;
  // Below the normal range fewer bits exist: at exponent -1074 a single one is kept. At -1075 none
  // is, and the rounding below chooses between 0 and the smallest subnormal.
  int keep = exponent >= kMinNormalExponent ? kDoubleBits : kDoubleBits - (kMinNormalExponent - exponent);
  if (keep < 0) return 0.0;
  int drop = bits - keep;
  uint64_t mantissa = q >> drop;
  uint64_t rest64 = q & ((1ull << drop) - 1);
  uint64_t half = 1ull << (drop - 1);
  // A rest of exactly half is a true tie only if the division left nothing over; then the even
  // mantissa wins. Otherwise the value lies above half and rounds up.
  if (rest64 > half || (rest64 == half && (sticky || (mantissa & 1)))) mantissa++;
  return std::ldexp(static_cast<double>(mantissa), drop - shift);
}

// --- readers ---

Value BigIntegerFromText(const char* text) {
  BigInteger b;
  return b.FromDecimalText(text) ? b.ToValue() : NIL;
}

}  // namespace

// --- formatting ---

size_t FormatDouble(char* buffer, size_t size, double d, char conversion, int width, int precision,
                    bool leftJustify) {
  Decimal x;
  bool negative = Decompose(d, &x);
  if (precision < 0) precision = kDefaultPrecision;
  std::string text = negative ? "-" : "";
  size_t body = text.size();
  if (conversion == 'f') {
    RoundDecimal(&x, x.exponent + 1 + precision);
    AppendFixedForm(text, x, precision);
  } else if (conversion == 'e') {
    RoundDecimal(&x, precision + 1);
    AppendExponentForm(text, x, precision);
  } else {
    // A precision of 0 counts as one significant digit in this conversion.
    int significant = precision == 0 ? 1 : precision;
    RoundDecimal(&x, significant);
    // Read after the rounding, which may have raised it: 999999.5 at six digits becomes 1000000,
    // its exponent 6 is no longer below 6, and the exponent form is chosen.
    int exponent = IsZeroDecimal(x) ? 0 : x.exponent;
    if (exponent < -4 || exponent >= significant)
      AppendExponentForm(text, x, significant - 1);
    else
      AppendFixedForm(text, x, significant - 1 - exponent);
    DropTrailingZeros(text, body);
  }
  if (width > 0 && text.size() < static_cast<size_t>(width))
    text.insert(leftJustify ? text.size() : 0, static_cast<size_t>(width) - text.size(), ' ');
  // A short buffer receives a cut but terminated text, and size 0 leaves it untouched. The
  // returned length is that of the full text in either case, so a caller can detect the cut.
  if (size > 0) {
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    memcpy(buffer, text.data(), n);
    buffer[n] = 0;
  }
  return text.size();
}

size_t IntegerText(int32_t n, char* buffer) {
  char digits[kIntegerTextRoom];
  // Negated as unsigned, because the magnitude of -2147483648 does not fit an int32_t.
  uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  size_t at = sizeof digits;
  do {
    digits[--at] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (n < 0) digits[--at] = '-';
  size_t length = sizeof digits - at;
  memcpy(buffer, digits + at, length);
  buffer[length] = 0;
  return length;
}

// "%-27.15g" cut at its padding, the point made the DotMark, and ".0" added to an integral real.
size_t RealText(double d, char* buffer) {
  size_t length = FormatDouble(buffer, kRealTextRoom + 1, d, 'g', 0, kRealDigits, true);
  bool marked = false;
  for (size_t i = 0; i < length; i++) {
    if (buffer[i] == '.') {
      buffer[i] = DotMark;
      marked = true;
    } else if (buffer[i] == 'e' || buffer[i] == 'E') {
      // An exponent already marks the text as a real, so 1e+020 stays as it is, while 2 becomes
      // 2.0.
      marked = true;
    }
  }
  if (!marked) {
    buffer[length++] = DotMark;
    buffer[length++] = '0';
    buffer[length] = 0;
  }
  return length;
}

uint32_t NumberTextRoom(Value number) {
  switch (GetTag(number)) {
    case TAG_INTEGER: return kIntegerTextRoom;
    case TAG_REAL: return kRealTextRoom;
    case TAG_BIG_POSITIVE:
    case TAG_BIG_NEGATIVE: {
      BigInteger b;
      b.FromValue(number);
      return b.DecimalTextSize();
    }
    case TAG_RATIONAL: {
      Rational r;
      r.FromValue(number);
      return r.TextSize();
    }
    case TAG_COMPLEX: {
      Complex c;
      c.FromValue(number);
      return c.TextSize();
    }
    default: RaiseError(kErrBadArgument, number);
  }
}

size_t WriteNumberText(Value number, char* buffer, size_t size) {
  // The size must be greater than the room, which leaves a byte for the terminating zero.
  // Otherwise the answer is an empty text of length 0.
  if (size <= NumberTextRoom(number)) {
    if (size > 0) buffer[0] = 0;
    return 0;
  }
  switch (GetTag(number)) {
    case TAG_INTEGER: return IntegerText(GetFixnum(number), buffer);
    case TAG_REAL: return RealText(RealValue(number), buffer);
    case TAG_RATIONAL: {
      Rational r;
      r.FromValue(number);
      return r.WriteText(buffer, size);
    }
    case TAG_COMPLEX: {
      Complex c;
      c.FromValue(number);
      return c.WriteText(buffer, size);
    }
    // Only big integers are left, since NumberTextRoom has already refused anything that is not a
    // number.
    default: {
      BigInteger b;
      b.FromValue(number);
      return b.ToDecimalText(buffer, size);
    }
  }
}

uint32_t NumberToText(Value number) {
  uint32_t room = NumberTextRoom(number);
  ReserveTempBuffer(room);
  // The text stays in TempString and only its length is returned.
  return static_cast<uint32_t>(WriteNumberText(number, reinterpret_cast<char*>(TempString), room + 1));
}

// --- reading ---

// The longest prefix that reads as [sign] digits [. digits] [e [sign] digits], as "%lf" reads it;
// at most 800 significant digits are kept, and a non-zero digit dropped after them counts as a
// final 1, which leaves every rounding decision as the whole text would make it.
bool DecimalToDouble(const char* text, double* result) {
  const char* p = text;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  char significant[kMaxSignificant + 2];
  int count = 0;
  int64_t scale = 0;
  bool sticky = false, anyDigit = false;
  for (; IsDigit(*p); p++) {
    anyDigit = true;
    // Leading zeros prove that there are digits but are not stored, so they do not use up the
    // significant places.
    if (count == 0 && *p == '0') continue;
    if (count < kMaxSignificant) {
      significant[count++] = *p;
    } else {
      sticky |= *p != '0';
      // A dropped digit before the point still multiplies the number by ten.
      scale++;
    }
  }
  if (*p == '.') {
    for (p++; IsDigit(*p); p++) {
      anyDigit = true;
      if (count >= kMaxSignificant) {
        sticky |= *p != '0';
      } else {
        // A zero right after the point is not stored but still lowers the scale: 0.05 is kept as
        // the digit 5 with scale -2.
        if (count > 0 || *p != '0') significant[count++] = *p;
        scale--;
      }
    }
  }
  if (!anyDigit) return false;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    bool negativeExponent = *q == '-';
    if (*q == '-' || *q == '+') q++;
    // An e without digits after it does not belong to the number, so 2e reads as 2.
    if (IsDigit(*q)) {
      int64_t exponent = 0;
      // Digits past the cap are skipped, so the exponent stays below 1000000 however long the text
      // is.
      for (; IsDigit(*q); q++)
        if (exponent < kExponentCap) exponent = exponent * 10 + (*q - '0');
      scale += negativeExponent ? -exponent : exponent;
    }
  }
  double magnitude;
  // Numbers far outside the range are settled from the place of their first digit, which avoids
  // building huge powers: 1e400 has one digit and scale 400, and 400 exceeds 309.
  if (count == 0) {
    magnitude = 0.0;
  } else if (count + scale - 1 > kMaxDecimalExponent) {
    magnitude = HUGE_VAL;
  } else if (count + scale < kMinDecimalExponent) {
    magnitude = 0.0;
  } else {
    if (sticky) {
      // The extra 1 stands one place below the last kept digit, so the scale drops with it.
      significant[count++] = '1';
      scale--;
    }
    significant[count] = 0;
    BigInteger num, den(static_cast<int32_t>(1)), ten(static_cast<int32_t>(10));
    num.FromDecimalText(significant);
    // The number becomes an exact fraction: 1.25 is held as 125 with scale -2 and read as 125 /
    // 100.
    ten.Power(static_cast<uint32_t>(scale < 0 ? -scale : scale));
    if (scale < 0)
      den.Assign(ten);
    else
      num.Multiply(ten);
    magnitude = RoundQuotient(num, den);
  }
  *result = negative ? -magnitude : magnitude;
  return true;
}

Value ParseInteger(const char* text) {
  const char* p = text;
  while (*p == ' ') p++;
  bool negative = *p == '-';
  if (negative) p++;
  if (*p == 0) return NIL;
  const char* digits = p;
  uint32_t value = 0;
  for (; IsDigit(*p); p++) {
    uint32_t digit = static_cast<uint32_t>(*p - '0');
    // Checked before the multiplication, which would wrap: with 429496729 read so far, a 5 still
    // fits 32 bits and a 6 does not. The whole text then goes to the big integer reader.
    if (value > (UINT32_MAX - digit) / 10) return BigIntegerFromText(text);
    value = value * 10 + digit;
  }
  if (p == digits) return NIL;
  while (*p == ' ') p++;
  if (*p != 0) return NIL;
  if (!negative) return ULongToValue(value);
  // Exactly 2147483648 is allowed through, as -2147483648 still fits an int32_t.
  if (value > 2147483648u) return BigIntegerFromText(text);
  return LongToValue(static_cast<int32_t>(0u - value));
}

Value ParseReal(const char* text) {
  // The integer reading comes first, so that 12 gives an exact integer and not the real 12.0.
  Value integer = ParseInteger(text);
  if (integer != NIL) return integer;
  const char* p = text;
  while (*p == ' ') p++;
  std::string copy;
  if (*p == '-') copy += *p++;
  if (*p == 0) return NIL;
  for (; IsDigit(*p); p++) copy += *p;
  if (*p == DotMark) {
    // DecimalToDouble knows only the plain point, so the DotMark is replaced in the copy.
    copy += '.';
    for (p++; IsDigit(*p); p++) copy += *p;
  }
  if (*p == 'e' || *p == 'E') {
    copy += *p++;
    if (*p == '+' || *p == '-') copy += *p++;
    for (; IsDigit(*p); p++) copy += *p;
  }
  while (*p == ' ') p++;
  // DecimalToDouble would accept a mere prefix, so the demand that nothing but spaces follows is
  // enforced here.
  if (*p != 0) return NIL;
  double d;
  if (!DecimalToDouble(copy.c_str(), &d)) return NIL;
  return NewReal(d);
}

Value ParseNumber(const char* text) {
  // NIL from a reader means that the text does not have that form, and the next one is tried.
  Value real = ParseReal(text);
  if (real != NIL) return real;
  Rational r;
  if (r.FromText(text)) return r.ToValue();
  Complex c;
  if (c.FromText(text)) return c.ToValue();
  return NIL;
}
