// BigInteger: sign and 16-bit limbs, schoolbook arithmetic, shift-and-subtract division, limb cells.
#include "kernel/big_integer.h"

#include <cstring>

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/heap.h"
#include "kernel/memory.h"
#include "kernel/number.h"
#include "kernel/rational.h"

namespace {

// Limbs run from the least significant up, with the sign kept apart: 70000 is the limbs 4464 and
// 1. Between operations the top limb is not 0, and zero is a count of 0 with sign 1; comparisons
// rely on this single form.
constexpr uint32_t kLimbBase = 65536;
constexpr uint32_t kLimbMask = 0xFFFF;
constexpr uint16_t kGrowthStep = 16;          // blocks grow in steps of 16 limbs
constexpr uint16_t kDecimalChunk = 10000;     // four decimal digits per short division or product
constexpr int kDecimalChunkDigits = 4;
constexpr uint32_t kDecimalCharsPerLimb = 5;  // 65535 has five digits
constexpr uint32_t kSmallMagnitudeLimit = 128;  // a high limb below 128 keeps two limbs within 24 bits
constexpr uint16_t kMaxRadix = 62;

// Digit characters of the radix text: 'I', 'O' and 'l' are replaced by '+', '=' and '-'.
constexpr char kRadixDigits[] = "0123456789ABCDEFGH+JKLMN=PQRSTUVWXYZabcdefghijk-mnopqrstuvwxyz";

// The three substitutes are tested first because their codes would fall into the ranges below: '+'
// and '-' sort before '9', and '=' would give 6 instead of 24. Other characters are not checked.
uint16_t RadixDigitValue(unsigned char c) {
  if (c == '+') return 18;
  if (c == '-') return 47;
  if (c == '=') return 24;
  if (c <= '9') return static_cast<uint16_t>(c - 48);
  if (c > 'Z') return static_cast<uint16_t>(c - 61);
  return static_cast<uint16_t>(c - 55);
}

}  // namespace

// --- construction ---

BigInteger::BigInteger() = default;

BigInteger::BigInteger(int32_t n) { SetLong(n); }

BigInteger::BigInteger(uint16_t n) { SetShort(n); }

BigInteger::BigInteger(uint32_t n) { SetULong(n); }

BigInteger::BigInteger(const BigInteger& other) { Assign(other); }

BigInteger& BigInteger::operator=(const BigInteger& other) {
  Assign(other);
  return *this;
}

BigInteger::~BigInteger() {
  // limbs_ points at the built-in array until Grow first needs a block, and that array must not be
  // disposed of.
  if (limbs_ != inline_) DisposePtr(limbs_);
}

// Adds n limbs to the count; the added limbs are not cleared. A count past 65535 would wrap the
// 16-bit fields and overrun the block, so it raises error 9 (memory exhausted) instead.
void BigInteger::Grow(uint32_t n) {
  // n is tested on its own as well, because a huge n could wrap this 32-bit sum to a small number.
  uint32_t wanted = static_cast<uint32_t>(count_) + n;
  if (n > kMaxLimbs || wanted > kMaxLimbs) RaiseError(kErrMemory, NIL);
  if (wanted > capacity_) {
    // Rounds up to a whole step, 17 limbs to 32; the cap then keeps the capacity within its 16-bit
    // field.
    uint32_t capacity = (wanted + kGrowthStep - 1) / kGrowthStep * kGrowthStep;
    if (capacity > kMaxLimbs) capacity = kMaxLimbs;
    // The block is obtained before any field changes, so the number is still whole if this raises
    // an error.
    uint16_t* block = static_cast<uint16_t*>(NewPtrOrError(static_cast<int32_t>(capacity * 2)));
    memcpy(block, limbs_, count_ * sizeof(uint16_t));
    if (limbs_ != inline_) DisposePtr(limbs_);
    limbs_ = block;
    capacity_ = static_cast<uint16_t>(capacity);
  }
  count_ = static_cast<uint16_t>(wanted);
}

// Has to follow whatever can leave zero limbs on top, since Equals and GreaterMagnitude compare
// the counts first.
void BigInteger::Normalize() {
  while (count_ > 0 && limbs_[count_ - 1] == 0) count_--;
  if (count_ == 0) sign_ = 1;
}

void BigInteger::SetZero() {
  count_ = 0;
  sign_ = 1;
}

// Leaves the sign alone; the callers set it afterwards. Clearing the count first spares Grow from
// copying old limbs.
void BigInteger::SetMagnitude(uint32_t magnitude) {
  count_ = 0;
  if (magnitude == 0) return;
  Grow(magnitude > kLimbMask ? 2 : 1);
  limbs_[0] = static_cast<uint16_t>(magnitude & kLimbMask);
  if (count_ == 2) limbs_[1] = static_cast<uint16_t>(magnitude >> 16);
}

void BigInteger::SetLong(int32_t n) {
  // Negating as unsigned also handles -2147483648, whose magnitude 2147483648 does not fit an
  // int32_t.
  SetMagnitude(n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n));
  sign_ = n < 0 ? -1 : 1;
}

void BigInteger::SetShort(uint16_t n) { SetULong(n); }

void BigInteger::SetULong(uint32_t n) {
  SetMagnitude(n);
  sign_ = 1;
}

void BigInteger::SetUInt64(uint32_t high, uint32_t low) {
  // Sets the sign to 1 for both paths and completes the work when high is 0.
  SetULong(low);
  if (high == 0) return;
  count_ = 0;
  Grow(high > kLimbMask ? 4 : 3);
  limbs_[0] = static_cast<uint16_t>(low & kLimbMask);
  limbs_[1] = static_cast<uint16_t>(low >> 16);
  limbs_[2] = static_cast<uint16_t>(high & kLimbMask);
  if (count_ == 4) limbs_[3] = static_cast<uint16_t>(high >> 16);
  Normalize();
}

void BigInteger::Assign(const BigInteger& other) {
  // Without this test a self-assignment would clear its own count, then copy nothing and end as
  // zero.
  if (this == &other) return;
  count_ = 0;
  Grow(other.count_);
  memcpy(limbs_, other.limbs_, other.count_ * sizeof(uint16_t));
  sign_ = other.sign_;
}

// A big integer's cells run from the least significant pair; word 0 links to the next cell.
void BigInteger::FromValue(Value v) {
  if (IsFixnum(v)) {
    SetLong(GetFixnum(v));
    return;
  }
  if (!IsBigInteger(v)) RaiseError(kErrBadArgument, v);
  SetZero();
  uint32_t cell = GetPayload(v);
  for (;;) {
    const Node* node = reinterpret_cast<const Node*>(NodeSpaceBase + cell);
    // A cell holds 32 bits, thus two limbs; the upper one of the last cell may be 0, which
    // Normalize removes.
    Grow(2);
    limbs_[count_ - 2] = static_cast<uint16_t>(node->second & kLimbMask);
    limbs_[count_ - 1] = static_cast<uint16_t>(node->second >> 16);
    // The collector's bits share the link word and must go before it is compared or followed. A
    // bare NODE_DIGIT, with no payload, ends the chain.
    uint32_t link = node->first & ~(kMarkBit | kPermanentBit);
    if (link == NODE_DIGIT) break;
    cell = GetPayload(link);
  }
  Normalize();
  if (count_ != 0) sign_ = GetTag(v) == TAG_BIG_NEGATIVE ? -1 : 1;
}

bool BigInteger::FromDouble(double d) {
  Rational r;
  // Only a whole double has the denominator 1: 2.5 is 5/2 and is refused, with this number
  // unchanged.
  if (!r.FromDouble(d) || !r.Denominator().IsOne()) return false;
  Assign(r.Numerator());
  return true;
}

// Digits are taken four at a time; the text must hold at least one digit.
bool BigInteger::FromDecimalText(const char* text) {
  SetZero();
  const char* p = text;
  while (*p == ' ') p++;
  bool negative = *p == '-';
  if (negative) p++;
  if (*p < '0' || *p > '9') return false;
  while (*p >= '0' && *p <= '9') {
    // The scale follows the digits actually taken: "12345" gives 1234 with scale 10000, then 5
    // with scale 10, so 1234 * 10 + 5.
    uint16_t chunk = 0, scale = 1;
    for (int i = 0; i < kDecimalChunkDigits && *p >= '0' && *p <= '9'; i++, p++) {
      chunk = static_cast<uint16_t>(chunk * 10 + (*p - '0'));
      scale = static_cast<uint16_t>(scale * 10);
    }
    MultiplyShort(scale);
    AddShort(chunk);
  }
  while (*p == ' ') p++;
  // On this failure the number already holds the digits read, so the result must be checked before
  // the value is used.
  if (*p != 0) return false;
  // The sign comes last because AddShort respects signs and would subtract the chunks from a
  // negative number. "-0" stays plain zero.
  if (negative && count_ != 0) sign_ = -1;
  return true;
}

// Reads digits up to the ending 0: "1A" in radix 16 gives 1, then 1 * 16 + 10 = 26. There is no
// sign, space or error handling, and digits are not compared with the radix, so the caller must
// pass clean text.
void BigInteger::FromRadixText(const char* text, uint16_t radix) {
  SetZero();
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
    MultiplyShort(radix);
    AddShort(RadixDigitValue(*p));
  }
}

// --- addition and subtraction ---

void BigInteger::AddMagnitude(const BigInteger& other) {
  uint32_t carry = 0;
  // The counts are taken before Grow changes count_. Adding a number to itself works too: the
  // counts are equal, and both operands are read before the limb is written.
  uint16_t own = count_, theirs = other.count_;
  for (uint16_t i = 0; i < own; i++) {
    uint32_t sum = limbs_[i] + static_cast<uint32_t>(other.Limb(i)) + carry;
    limbs_[i] = static_cast<uint16_t>(sum & kLimbMask);
    carry = sum >> 16;
  }
  if (theirs > own) {
    Grow(theirs - own);
    for (uint16_t i = own; i < theirs; i++) {
      uint32_t sum = other.limbs_[i] + carry;
      limbs_[i] = static_cast<uint16_t>(sum & kLimbMask);
      carry = sum >> 16;
    }
  }
  // The carry is at most 1: 65535 + 1 leaves limb 0 and adds a limb 1.
  if (carry) {
    Grow(1);
    limbs_[count_ - 1] = static_cast<uint16_t>(carry);
  }
}

// The smaller magnitude is taken from the larger; the sign flips when other's was the larger.
void BigInteger::SubtractMagnitude(const BigInteger& other) {
  bool swapped = other.GreaterMagnitude(*this);
  if (swapped) {
    uint16_t own = count_;
    Grow(other.count_ - own);
    // Grow does not clear what it adds, and the loop below reads these limbs as the smaller
    // number's upper part.
    for (uint16_t i = own; i < count_; i++) limbs_[i] = 0;
  }
  int32_t borrow = 0;
  for (uint16_t i = 0; i < count_; i++) {
    int32_t a = swapped ? other.Limb(i) : limbs_[i];
    int32_t b = swapped ? limbs_[i] : other.Limb(i);
    // Adding 65536 keeps the value from going negative, so bit 16 tells whether a borrow is
    // needed: 3 - 5 gives 65534, bit 16 clear, borrow 1. As the smaller magnitude is taken from
    // the larger, no borrow is left at the end.
    int32_t running = a - b - borrow + static_cast<int32_t>(kLimbBase);
    limbs_[i] = static_cast<uint16_t>(running & kLimbMask);
    borrow = 1 - (running >> 16);
  }
  if (swapped) sign_ = static_cast<int16_t>(-sign_);
  Normalize();
}

// With equal signs the magnitudes add up and the sign stays. Otherwise they are subtracted and
// SubtractMagnitude settles the sign: 3 + (-5) finds 5 larger, gives 2 and flips the sign to -2.
void BigInteger::Add(const BigInteger& other) {
  if (sign_ == other.sign_)
    AddMagnitude(other);
  else
    SubtractMagnitude(other);
}

// The mirror of Add: 5 - (-3) adds the magnitudes to 8, while -5 - (-3) subtracts them to -2.
void BigInteger::Subtract(const BigInteger& other) {
  if (sign_ != other.sign_)
    AddMagnitude(other);
  else
    SubtractMagnitude(other);
}

void BigInteger::AddShort(uint16_t n) {
  if (n != 0) Add(BigInteger(n));
}

void BigInteger::SubtractShort(uint16_t n) {
  if (n != 0) Subtract(BigInteger(n));
}

// --- multiplication ---

void BigInteger::MultiplyShort(uint16_t m) {
  if (count_ == 0 || m == 1) return;
  if (m == 0) {
    SetZero();
    return;
  }
  uint32_t carry = 0;
  for (uint16_t i = 0; i < count_; i++) {
    // Cannot overflow: 65535 * 65535 plus a carry of at most 65534 stays below 2^32.
    uint32_t product = static_cast<uint32_t>(limbs_[i]) * m + carry;
    limbs_[i] = static_cast<uint16_t>(product & kLimbMask);
    carry = product >> 16;
  }
  if (carry) {
    Grow(1);
    limbs_[count_ - 1] = static_cast<uint16_t>(carry);
  }
}

// Schoolbook product into a separate number, so that squaring (other is this) works.
void BigInteger::Multiply(const BigInteger& other) {
  if (count_ == 0) return;
  if (other.count_ == 0) {
    SetZero();
    return;
  }
  BigInteger product;
  product.Grow(static_cast<uint32_t>(count_) + other.count_);
  memset(product.limbs_, 0, product.count_ * sizeof(uint16_t));
  product.sign_ = static_cast<int16_t>(sign_ * other.sign_);
  for (uint16_t j = 0; j < other.count_; j++) {
    uint32_t m = other.limbs_[j], carry = 0;
    for (uint16_t i = 0; i < count_; i++) {
      uint32_t sum = product.limbs_[i + j] + limbs_[i] * m + carry;  // at most 2^32 - 1
      product.limbs_[i + j] = static_cast<uint16_t>(sum & kLimbMask);
      carry = sum >> 16;
    }
    // Earlier rows end one limb lower, so this limb is still 0 and can be set rather than added
    // to.
    product.limbs_[count_ + j] = static_cast<uint16_t>(carry);
  }
  product.Normalize();
  Assign(product);
}

// --- division ---

int32_t BigInteger::DivideShort(uint16_t d) {
  // Leaves the quotient here, cut towards zero, and returns the remainder with the dividend's
  // sign: -7 by 2 leaves -3 and returns -1.
  if (d == 0) RaiseError(kErrDivisionByZero, NIL);
  if (count_ == 0 || d == 1) return 0;
  // Saved because Normalize resets the sign when the quotient is 0: -3 by 5 must still return -3.
  int16_t sign = sign_;
  uint32_t running = 0;
  for (int32_t i = count_ - 1; i >= 0; i--) {
    // running is below d here, so the next quotient digit fits one limb.
    running = running * kLimbBase + limbs_[i];
    limbs_[i] = static_cast<uint16_t>(running / d);
    running %= d;
  }
  Normalize();
  return sign * static_cast<int32_t>(running);
}

void BigInteger::Divide(const BigInteger& other) {
  BigInteger remainder;
  DivMod(other, remainder);
}

// One-limb divisors use the short division; longer ones subtract the aligned divisor bit by bit.
void BigInteger::DivMod(const BigInteger& other, BigInteger& remainder) {
  // The remainder must be another object than this number, where the quotient is left. It may be
  // the divisor, which is read or copied before the remainder is written.
  if (other.count_ == 0) RaiseError(kErrDivisionByZero, NIL);
  if (count_ == 0) {
    remainder.SetZero();
    return;
  }
  if (other.count_ == 1) {
    uint16_t divisor = other.limbs_[0];
    // A negative divisor is handled by negating the dividend, then the remainder: 7 by -2 becomes
    // -7 by 2, giving -3 and -1, and the remainder turns into 1.
    bool negative = other.sign_ < 0;
    if (negative) Negate();
    int32_t rest = DivideShort(divisor);
    remainder.SetLong(rest);
    if (negative) remainder.Negate();
    return;
  }
  // Both signs are taken before SetZero clears this number's own.
  int16_t quotientSign = static_cast<int16_t>(sign_ * other.sign_);
  int16_t dividendSign = sign_;
  BigInteger rest(*this), shifted(other);
  rest.sign_ = 1;
  shifted.sign_ = 1;
  SetZero();
  // A divisor larger than the dividend skips this: the quotient stays 0 and the whole dividend is
  // the remainder.
  if (!shifted.GreaterMagnitude(rest)) {
    // Equal bit lengths put the top bits in line: 40 bits against 33 shift by 7. If the shifted
    // divisor is then too large, one step back gives the quotient's highest bit.
    uint32_t bit = rest.BitLength() - shifted.BitLength();
    shifted.ShiftLeft(bit);
    if (shifted.GreaterMagnitude(rest)) {
      shifted.ShiftRight(1);
      bit--;
    }
    Grow(bit / 16 + 1);
    memset(limbs_, 0, count_ * sizeof(uint16_t));
    for (;;) {
      if (!shifted.GreaterMagnitude(rest)) {
        rest.SubtractMagnitude(shifted);
        limbs_[bit / 16] = static_cast<uint16_t>(limbs_[bit / 16] | (1u << (bit % 16)));
        // The lower quotient bits were cleared beforehand, so nothing more needs doing.
        if (rest.IsZero()) break;
      }
      if (bit == 0) break;
      // Loses nothing, as the bits dropped are the zeros that ShiftLeft brought in.
      shifted.ShiftRight(1);
      bit--;
    }
    Normalize();
    if (count_ != 0) sign_ = quotientSign;
  }
  // The remainder follows the dividend, as in DivideShort, so quotient * divisor + remainder gives
  // the dividend back.
  if (!rest.IsZero()) rest.sign_ = dividendSign;
  remainder.Assign(rest);
}

// --- powers, divisors, shifts ---

// Square and multiply, as deep as the bit length of n. A power that surely passes the limb limit
// is refused at once rather than after the squarings that lead up to it.
void BigInteger::Power(uint32_t n) {
  if (n == 1) return;
  if (n == 0) {
    SetLong(1);
    return;
  }
  // A magnitude of b bits is at least 2^(b-1), so its power is at least 2^((b-1) * n), which is
  // compared with the bits that kMaxLimbs can hold. 0, 1 and -1 have at most one bit and pass with
  // any exponent.
  uint32_t bits = BitLength();
  if (bits > 1 && static_cast<uint64_t>(bits - 1) * n >= static_cast<uint64_t>(kMaxLimbs) * 16)
    RaiseError(kErrMemory, NIL);
  if (n & 1) {
    // The recursion overwrites this number, so an odd exponent needs the base kept: for n = 5,
    // Power(2) is squared, then multiplied by the base.
    BigInteger base(*this);
    Power(n / 2);
    Multiply(*this);
    Multiply(base);
  } else {
    Power(n / 2);
    Multiply(*this);
  }
}

void BigInteger::Gcd(const BigInteger& other) {
  BigInteger a(other), b(*this);
  a.sign_ = 1;
  b.sign_ = 1;
  if (b.GreaterMagnitude(a)) {
    BigInteger t(a);
    a.Assign(b);
    b.Assign(t);
  }
  BigInteger r;
  // Euclid's steps on magnitudes: 18 and 12 leave 6, then 12 and 6 leave 0, so the answer is 6.
  // The result is not negative, and with one operand 0 it is the other's magnitude.
  while (!b.IsZero()) {
    a.DivMod(b, r);
    a.Assign(b);
    b.Assign(r);
  }
  Assign(a);
}

void BigInteger::Lcm(const BigInteger& other) {
  // Taken before Multiply changes this number: for 4 and 6 the divisor is 2, and 24 / 2 = 12.
  BigInteger g(*this);
  g.Gcd(other);
  Multiply(other);
  // The divisor is 0 only when both operands are, and then the product is 0 too, so this test
  // prevents a division by zero.
  if (!IsZero()) Divide(g);
  sign_ = 1;
}

// Grows by the limbs the shifted magnitude needs, so that a number just within the limit can be made.
void BigInteger::ShiftLeft(uint32_t bits) {
  if (count_ == 0) return;
  uint32_t whole = bits / 16, part = bits % 16;
  uint16_t own = count_;
  uint64_t needed = (static_cast<uint64_t>(BitLength()) + bits + 15) / 16;
  if (needed > kMaxLimbs) RaiseError(kErrMemory, NIL);
  Grow(static_cast<uint32_t>(needed) - own);
  // Runs from the top down because the shift is done in place and takes from limbs at or below k.
  // The tests against own keep the uncleared limbs from Grow out: 0x8001 shifted by 4 becomes the
  // limbs 0x0010 and 0x0008.
  for (int32_t k = count_ - 1; k >= 0; k--) {
    int32_t source = k - static_cast<int32_t>(whole);
    uint32_t high = source >= 0 && source < own ? limbs_[source] : 0;
    uint32_t low = source >= 1 && source - 1 < own ? limbs_[source - 1] : 0;
    uint32_t v = (high << part) | (part ? low >> (16 - part) : 0);
    limbs_[k] = static_cast<uint16_t>(v & kLimbMask);
  }
  Normalize();
}

void BigInteger::ShiftRight(uint32_t bits) {
  // Shifts the magnitude and keeps the sign, so negative numbers are cut towards zero: -5 by 1
  // gives -2.
  uint32_t whole = bits / 16, part = bits % 16;
  if (whole >= count_) {
    SetZero();
    return;
  }
  uint16_t kept = static_cast<uint16_t>(count_ - whole);
  // Upwards this time, since the sources lie at or above k.
  for (uint16_t k = 0; k < kept; k++) {
    uint32_t low = limbs_[k + whole];
    uint32_t high = k + whole + 1 < count_ ? limbs_[k + whole + 1] : 0;
    uint32_t v = (low >> part) | (part ? high << (16 - part) : 0);
    limbs_[k] = static_cast<uint16_t>(v & kLimbMask);
  }
  count_ = kept;
  Normalize();
}

void BigInteger::Negate() {
  // Zero keeps sign 1, or it would no longer equal another zero.
  if (count_ != 0) sign_ = static_cast<int16_t>(-sign_);
}

void BigInteger::Abs() { sign_ = 1; }

// --- questions ---

bool BigInteger::Equals(const BigInteger& other) const {
  return count_ == other.count_ && sign_ == other.sign_ &&
         memcmp(limbs_, other.limbs_, count_ * sizeof(uint16_t)) == 0;
}

bool BigInteger::GreaterMagnitude(const BigInteger& other) const {
  if (count_ != other.count_) return count_ > other.count_;
  for (int32_t i = count_ - 1; i >= 0; i--)
    if (limbs_[i] != other.limbs_[i]) return limbs_[i] > other.limbs_[i];
  return false;
}

bool BigInteger::Greater(const BigInteger& other) const {
  if (sign_ != other.sign_) return sign_ > 0;
  // Of two negative numbers the one with the smaller magnitude is greater: -3 is greater than -5.
  return sign_ > 0 ? GreaterMagnitude(other) : other.GreaterMagnitude(*this);
}

uint32_t BigInteger::BitLength() const {
  if (count_ == 0) return 0;
  // The limbs below the top count in full, then the top limb's bits are added: 65536 has the limbs
  // 0 and 1, so 16 + 1 = 17.
  uint32_t bits = 16u * (count_ - 1);
  for (uint32_t top = limbs_[count_ - 1]; top; top >>= 1) bits++;
  return bits;
}

// --- conversions ---

// Cells are made from the most significant down, each linked to the one made before. The chain is
// held on the stack as a big-integer Value until the next cell exists, and only then linked: a
// link word alone (cell tag 0x23) does not keep the cells it names through a collection.
Value BigInteger::ToValue() const {
  if (count_ == 0) return MakeFixnum(0);
  // Magnitudes up to 8388607 become fixnums; from 8388608 on, with either sign, cells are made.
  if (count_ == 1 || (count_ == 2 && limbs_[1] < kSmallMagnitudeLimit)) {
    int32_t magnitude = static_cast<int32_t>(Limb(1) * kLimbBase + limbs_[0]);
    return MakeFixnum(sign_ * magnitude);
  }
  Value tag = sign_ > 0 ? TAG_BIG_POSITIVE : TAG_BIG_NEGATIVE;
  volatile Value chain = 0;
  int32_t i = count_;
  // With an odd count the top limb gets a cell to itself: three limbs make a cell for limb 2, then
  // one for limbs 0 and 1 linked to it.
  if (i & 1) {
    i--;
    chain = NewNode(tag, NODE_DIGIT, limbs_[i]);
  }
  for (i -= 2; i >= 0; i -= 2) {
    uint32_t digit = limbs_[i] | static_cast<uint32_t>(limbs_[i + 1]) << 16;
    Value cell = NewNode(tag, NODE_DIGIT, digit);
    // For the first cell of an even count the chain is still 0, so the link stays the bare end
    // mark that FromValue looks for.
    NodeOf(cell)->first = NODE_DIGIT | GetPayload(chain);
    chain = cell;
  }
  return chain;
}

int32_t BigInteger::ToLong() const {
  // The accepted range is symmetric, from -2147483647 to 2147483647.
  if (count_ > 2 || (count_ == 2 && (limbs_[1] & 0x8000))) RaiseError(kErrBadArgument, ToValue());
  return sign_ * static_cast<int32_t>(Limb(1) * kLimbBase + Limb(0));
}

uint32_t BigInteger::ToULong() const {
  if (count_ > 2 || sign_ < 0) RaiseError(kErrBadArgument, ToValue());
  return Limb(1) * kLimbBase + Limb(0);
}

double BigInteger::ToDouble() const {
  double sum = 0;
  // Magnitudes beyond 53 bits may be rounded, and those beyond the range of a double end as
  // infinity.
  for (int32_t i = count_ - 1; i >= 0; i--) sum = sum * kLimbBase + limbs_[i];
  return sign_ * sum;
}

// --- text ---

uint32_t BigInteger::DecimalTextSize() const {
  // An upper bound that leaves out the ending 0, for which ToDecimalText needs one byte more:
  // 70000 has two limbs and is given 10.
  uint32_t size = count_ == 0 ? 1 : kDecimalCharsPerLimb * count_;
  return sign_ < 0 ? size + 1 : size;
}

// Digits are made from the right end of the buffer, four per short division, then moved to the start.
size_t BigInteger::ToDecimalText(char* buffer, size_t size) const {
  if (size == 0) return 0;
  BigInteger rest(*this);
  size_t at = size - 1;
  bool fits = true;
  do {
    int32_t chunk = rest.DivideShort(kDecimalChunk);
    // DivideShort gives the remainder the number's sign; the digits need its magnitude.
    if (chunk < 0) chunk = -chunk;
    // Zeros inside a number are kept and leading ones dropped: 50007 gives chunk 7, written as
    // 0007 because 5 is left, then just 5. The test on i lets zero itself print one digit.
    for (int i = 0; i < kDecimalChunkDigits && (chunk != 0 || !rest.IsZero() || i == 0); i++) {
      if (at == 0) fits = false;
      if (!fits) break;
      buffer[--at] = static_cast<char>('0' + chunk % 10);
      chunk /= 10;
    }
  } while (fits && !rest.IsZero());
  if (fits && sign_ < 0) {
    if (at == 0)
      fits = false;
    else
      buffer[--at] = '-';
  }
  // A text that does not fit gives an empty string and length 0, not a cut number.
  if (!fits) {
    buffer[0] = 0;
    return 0;
  }
  size_t length = size - 1 - at;
  memmove(buffer, buffer + at, length);
  buffer[length] = 0;
  return length;
}

size_t BigInteger::ToRadixText(char* buffer, size_t size, uint16_t radix) const {
  if (radix < 2 || radix > kMaxRadix) RaiseError(kErrBadArgument, MakeFixnum(radix));
  if (size == 0) return 0;
  BigInteger rest(*this);
  // The text shows the magnitude alone, since '-' stands for digit 47. It also keeps the remainder
  // usable as an index into kRadixDigits.
  rest.sign_ = 1;
  size_t at = size - 1;
  do {
    if (at == 0) {
      buffer[0] = 0;
      return 0;
    }
    buffer[--at] = kRadixDigits[rest.DivideShort(radix)];
  } while (!rest.IsZero());
  size_t length = size - 1 - at;
  memmove(buffer, buffer + at, length);
  buffer[length] = 0;
  return length;
}
