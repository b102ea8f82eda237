// BigInteger: limb growth, arithmetic against known values, division signs, gcd, shifts, text, limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kernel/big_integer.h"
#include "kernel/error.h"
#include "kernel/memory.h"
#include "kernel/number.h"
#include "storage/settings.h"
#include "tests/support/number_support.h"

namespace {

class BigIntegerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    InitMemory();
  }
  void TearDown() override { DisposeMemory(); }
};

// A small deterministic generator for numbers of many sizes.
class Numbers {
 public:
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  BigInteger Make(int limbs) {
    BigInteger b;
    for (int i = 0; i < limbs; i++) {
      b.ShiftLeft(16);
      b.AddShort(static_cast<uint16_t>(Next()));
    }
    if (Next() & 1) b.Negate();
    return b;
  }

 private:
  uint32_t state_ = 2463534242u;
};

BigInteger PowerOfTwo(uint32_t n) {
  BigInteger b(static_cast<int32_t>(1));
  b.ShiftLeft(n);
  return b;
}

TEST_F(BigIntegerTest, GrowsAndNormalisesAcrossALimb) {
  BigInteger a(static_cast<int32_t>(65535));
  a.AddShort(1);
  EXPECT_EQ(a.Count(), 2);
  EXPECT_EQ(Decimal(a), "65536");
  a.SubtractShort(1);
  EXPECT_EQ(a.Count(), 1);
  BigInteger five(static_cast<int32_t>(5));
  five.Subtract(BigInteger(static_cast<int32_t>(5)));
  EXPECT_TRUE(five.IsZero());
  EXPECT_EQ(five.Sign(), 1);
  BigInteger minusFive(static_cast<int32_t>(-5));
  minusFive.Add(BigInteger(static_cast<int32_t>(5)));
  EXPECT_EQ(minusFive.Sign(), 1);
}

TEST_F(BigIntegerTest, SignedAdditionSubtractionAndMultiplication) {
  const struct {
    const char *a, *b, *sum, *difference, *product;
  } cases[] = {
      {"7", "-9", "-2", "16", "-63"},
      {"-7", "-9", "-16", "2", "63"},
      {"0", "-5", "-5", "5", "0"},
      {"-5", "0", "-5", "-5", "0"},
      {"4294967295", "4294967295", "8589934590", "0", "18446744065119617025"},
      {"18446744073709551616", "-1", "18446744073709551615", "18446744073709551617", "-18446744073709551616"},
      {"-123456789012345678901234567890", "987654321098765432109876543210",
       "864197532086419753208641975320", "-1111111110111111111011111111100",
       "-121932631137021795226185032733622923332237463801111263526900"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    BigInteger sum = Big(c.a), difference = Big(c.a), product = Big(c.a);
    sum.Add(Big(c.b));
    difference.Subtract(Big(c.b));
    product.Multiply(Big(c.b));
    EXPECT_EQ(Decimal(sum), c.sum);
    EXPECT_EQ(Decimal(difference), c.difference);
    EXPECT_EQ(Decimal(product), c.product);
  }
  BigInteger square = Big("4294967295");
  square.Multiply(square);
  EXPECT_EQ(square.Count(), 4);
}

TEST_F(BigIntegerTest, KnownProductsAndPowers) {
  BigInteger factorial(static_cast<int32_t>(1));
  for (uint16_t i = 2; i <= 30; i++) factorial.MultiplyShort(i);
  EXPECT_EQ(Decimal(factorial), "265252859812191058636308480000000");

  BigInteger two(static_cast<int32_t>(2));
  two.Power(100);
  EXPECT_EQ(Decimal(two), "1267650600228229401496703205376");
  EXPECT_EQ(two.Count(), 7);
  EXPECT_EQ(two.Limb(6), 16);
  EXPECT_TRUE(two.Equals(PowerOfTwo(100)));
  EXPECT_EQ(two.ToDouble(), 1267650600228229401496703205376.0);

  const struct {
    int32_t base;
    uint32_t power;
    const char* expected;
  } powers[] = {{0, 0, "1"}, {0, 5, "0"}, {-3, 3, "-27"}, {-3, 4, "81"}, {7, 1, "7"}, {-1, 4000000000u, "1"}};
  for (const auto& p : powers) {
    SCOPED_TRACE(p.expected);
    BigInteger b(p.base);
    b.Power(p.power);
    EXPECT_EQ(Decimal(b), p.expected);
  }
}

TEST_F(BigIntegerTest, DivisionTruncatesTowardZero) {
  const struct {
    const char *n, *d, *quotient, *remainder;
  } cases[] = {
      {"7", "-2", "-3", "1"},
      {"-7", "2", "-3", "-1"},
      {"-7", "-2", "3", "-1"},
      {"0", "-7", "0", "0"},
      {"18446744073709551616", "4294967297", "4294967295", "1"},
      {"-18446744073709551616", "4294967297", "-4294967295", "-1"},
      {"265252859812191058636308480000000", "-1267650600228229401496703205376", "-209",
       "313884364491113723497510076416"},
      {"1267650600228229401496703205376", "265252859812191058636308480000000", "0",
       "1267650600228229401496703205376"},
      {"-1267650600228229401496703205376", "-1267650600228229401496703205376", "1", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.n) + " / " + c.d);
    BigInteger quotient = Big(c.n), remainder;
    quotient.DivMod(Big(c.d), remainder);
    EXPECT_EQ(Decimal(quotient), c.quotient);
    EXPECT_EQ(Decimal(remainder), c.remainder);
    BigInteger divided = Big(c.n);
    divided.Divide(Big(c.d));
    EXPECT_TRUE(divided.Equals(quotient));
  }
}

// n = q * d + r with |r| < |d| and r carrying n's sign, for numbers of many sizes.
TEST_F(BigIntegerTest, DivisionRebuildsTheDividend) {
  Numbers numbers;
  for (int i = 0; i < 200; i++) {
    BigInteger n = numbers.Make(1 + numbers.Next() % 24), d = numbers.Make(1 + numbers.Next() % 12);
    if (d.IsZero()) continue;
    BigInteger q(n), r;
    q.DivMod(d, r);
    BigInteger rebuilt(q);
    rebuilt.Multiply(d);
    rebuilt.Add(r);
    ASSERT_TRUE(rebuilt.Equals(n)) << Decimal(n) << " / " << Decimal(d);
    ASSERT_TRUE(d.GreaterMagnitude(r));
    ASSERT_TRUE(r.IsZero() || r.Sign() == n.Sign());
  }
}

TEST_F(BigIntegerTest, ShortDivisionAnswersASignedRemainder) {
  BigInteger a(static_cast<int32_t>(987)), b(static_cast<int32_t>(-987));
  EXPECT_EQ(a.DivideShort(10), 7);
  EXPECT_EQ(Decimal(a), "98");
  EXPECT_EQ(b.DivideShort(10), -7);
  EXPECT_EQ(Decimal(b), "-98");
  BigInteger c(static_cast<int32_t>(-3));
  EXPECT_EQ(c.DivideShort(10), -3);
  EXPECT_TRUE(c.IsZero());
  EXPECT_EQ(c.Sign(), 1);
}

// Every division by zero raises error 58, also a zero divided by zero.
TEST_F(BigIntegerTest, DivisionByZeroRaisesError58) {
  BigInteger zero, remainder;
  ExpectKernelError([] { Big("12345678901234567890").DivideShort(0); }, kErrDivisionByZero, NIL);
  ExpectKernelError([&] { Big("-5").Divide(zero); }, kErrDivisionByZero, NIL);
  ExpectKernelError([&] { BigInteger().DivMod(zero, remainder); }, kErrDivisionByZero, NIL);
}

TEST_F(BigIntegerTest, GcdAndLcmAreNeverNegative) {
  const struct {
    const char *a, *b, *gcd, *lcm;
  } cases[] = {
      {"-12", "18", "6", "36"},
      {"-4", "6", "2", "12"},
      {"0", "5", "5", "0"},
      {"0", "0", "0", "0"},
      {"-7", "-7", "7", "7"},
      {"265252859812191058636308480000000", "1267650600228229401496703205376", "67108864",
       "5010484858649647000956191271112481257736707768320000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    BigInteger gcd = Big(c.a), lcm = Big(c.a);
    gcd.Gcd(Big(c.b));
    lcm.Lcm(Big(c.b));
    EXPECT_EQ(Decimal(gcd), c.gcd);
    EXPECT_EQ(Decimal(lcm), c.lcm);
  }
}

TEST_F(BigIntegerTest, ShiftsMoveTheMagnitude) {
  BigInteger b = Big("-12345");
  b.ShiftLeft(37);
  EXPECT_EQ(Decimal(b), "-1696683880611840");
  b.ShiftRight(37);
  EXPECT_EQ(Decimal(b), "-12345");
  b.ShiftRight(1);
  EXPECT_EQ(Decimal(b), "-6172");
  b.ShiftRight(200);
  EXPECT_TRUE(b.IsZero());
  EXPECT_EQ(PowerOfTwo(100).BitLength(), 101u);
}

TEST_F(BigIntegerTest, ComparisonsBySignThenMagnitude) {
  const struct {
    const char *a, *b;
    bool greater, equals;
  } cases[] = {
      {"1", "0", true, false},
      {"0", "-1", true, false},
      {"-1", "-2", true, false},
      {"-18446744073709551616", "-5", false, false},
      {"18446744073709551616", "18446744073709551616", false, true},
      {"0", "0", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    EXPECT_EQ(Big(c.a).Greater(Big(c.b)), c.greater);
    EXPECT_EQ(Big(c.a).Equals(Big(c.b)), c.equals);
  }
  EXPECT_TRUE(Big("-10").GreaterMagnitude(Big("9")));
}

TEST_F(BigIntegerTest, ValueFormsAreCanonical) {
  const struct {
    const char* n;
    Value tag;
  } cases[] = {
      {"0", TAG_INTEGER},
      {"8388607", TAG_INTEGER},
      {"-8388607", TAG_INTEGER},
      {"8388608", TAG_BIG_POSITIVE},
      {"-8388608", TAG_BIG_NEGATIVE},
      {"-18446744073709551616", TAG_BIG_NEGATIVE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    Value v = Big(c.n).ToValue();
    EXPECT_EQ(GetTag(v), c.tag);
    BigInteger back;
    back.FromValue(v);
    EXPECT_EQ(Decimal(back), c.n);
  }
  Value text = NewReal(1.0);
  ExpectKernelError([&] { BigInteger().FromValue(text); }, kErrBadArgument, text);
}

TEST_F(BigIntegerTest, NativeConversionsRefuseWhatDoesNotFit) {
  BigInteger wide;
  wide.SetUInt64(0x12345, 0x6789ABCD);
  EXPECT_EQ(wide.Count(), 4);
  EXPECT_EQ(Decimal(wide), "320255973501901");
  EXPECT_EQ(Big("4294967295").ToULong(), 4294967295u);
  EXPECT_EQ(Big("-2147483647").ToLong(), -2147483647);
  BigInteger fromDouble = Big("7");
  EXPECT_FALSE(fromDouble.FromDouble(2.5));
  EXPECT_EQ(Decimal(fromDouble), "7");
  EXPECT_TRUE(fromDouble.FromDouble(-1e20));
  EXPECT_EQ(Decimal(fromDouble), "-100000000000000000000");
  ExpectKernelErrorCode([] { PowerOfTwo(31).ToLong(); }, kErrBadArgument);
  ExpectKernelError([] { Big("-1").ToULong(); }, kErrBadArgument, MakeFixnum(-1));
}

TEST_F(BigIntegerTest, CopiesAreDeep) {
  BigInteger a = PowerOfTwo(600);
  BigInteger b(a);
  b.AddShort(1);
  EXPECT_TRUE(a.Equals(PowerOfTwo(600)));
  BigInteger c;
  c = b;
  c.Negate();
  EXPECT_TRUE(b.IsPositive());
}

TEST_F(BigIntegerTest, DecimalTextReadsAndWrites) {
  const struct {
    const char* text;
    const char* value;  // nullptr: refused
  } cases[] = {
      {" -123 ", "-123"}, {"007", "7"},     {"-0", "0"},
      {"99999999999999999999", "99999999999999999999"},
      {"+1", nullptr},    {"- 1", nullptr}, {"1 2", nullptr}, {"", nullptr},
      {"-", nullptr},     {"- ", nullptr},  {"  ", nullptr},  {"12a", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    BigInteger b;
    bool read = b.FromDecimalText(c.text);
    EXPECT_EQ(read, c.value != nullptr);
    if (read) {
      EXPECT_EQ(Decimal(b), c.value);
    }
  }
  char small[4];
  EXPECT_EQ(Big("-12345").ToDecimalText(small, sizeof small), 0u);
  EXPECT_STREQ(small, "");
}

TEST_F(BigIntegerTest, RadixTextUpTo62) {
  const struct {
    const char* n;
    uint16_t radix;
    std::string text;
  } table[] = {
      {"18", 62, "+"},
      {"24", 62, "="},
      {"47", 62, "-"},
      {"61", 62, "z"},
      {"62", 62, "10"},
      {"0", 62, "0"},
      {"-255", 16, "FF"},
      {"1267650600228229401496703205376", 2, "1" + std::string(100, '0')},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.n);
    char text[128];
    EXPECT_EQ(Big(c.n).ToRadixText(text, sizeof text, c.radix), c.text.size());
    EXPECT_EQ(text, c.text);
    BigInteger back;
    back.FromRadixText(text, c.radix);
    BigInteger magnitude = Big(c.n);
    magnitude.Abs();
    EXPECT_TRUE(back.Equals(magnitude));
  }
  BigInteger letter;
  letter.FromRadixText("I", 62);
  EXPECT_EQ(Decimal(letter), "18");
  char small[3];
  EXPECT_EQ(Big("65535").ToRadixText(small, sizeof small, 10), 0u);
  ExpectKernelError([] {
    char text[8];
    Big("5").ToRadixText(text, sizeof text, 63);
  }, kErrBadArgument, MakeFixnum(63));
}

// The 16-bit limb count would wrap past 65535 limbs: such numbers are refused with error 9.
TEST_F(BigIntegerTest, NumbersPastTheLimbLimitRaiseError9) {
  BigInteger largest = PowerOfTwo(BigInteger::kMaxLimbs * 16 - 2);
  EXPECT_EQ(largest.Count(), BigInteger::kMaxLimbs);
  ExpectKernelError([] { PowerOfTwo(2000000); }, kErrMemory, NIL);
  ExpectKernelError([] {
    BigInteger two(static_cast<int32_t>(2));
    two.Power(2000000);
  }, kErrMemory, NIL);
  ExpectKernelError([] {
    BigInteger half = PowerOfTwo(40000 * 16 - 1);
    half.Multiply(half);
  }, kErrMemory, NIL);
  ExpectKernelError([&] { largest.MultiplyShort(4); }, kErrMemory, NIL);
}

}  // namespace
