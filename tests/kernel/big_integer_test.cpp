// BigInteger: limb growth, arithmetic against known values, division signs, gcd, shifts, text, limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "kernel/big_integer.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/memory.h"
#include "kernel/number.h"
#include "storage/settings.h"
#include "tests/support/number_support.h"

namespace {

// Checks big number arithmetic, conversion and limits, largely through tables of decimal strings:
// Big turns text into an operand, an operation changes that object in place, and Decimal turns the
// result back into text to compare. Because an operation overwrites the object it is called on, a
// table test builds a new operand for each operation. Division is also checked by rebuilding
// pseudo-random dividends from quotient and remainder, and radix text by reading it back. The
// fixture resets the settings and then sets up kernel memory before each test, and disposes of
// that memory afterwards.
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
  // A 32-bit xorshift step. The state must never be zero, since zero would map to itself and the
  // sequence would stay there.
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // Builds the magnitude from the highest limb down: each round moves what is there up by 16 bits
  // and adds a new low limb, so 0x1234 then 0x5678 gives 0x12345678. The first limbs drawn may be
  // zero, so the result can have fewer limbs than asked for, or be zero. One more draw decides the
  // sign.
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
  // A fixed non-zero seed, so each Numbers object yields the same sequence and a failing division
  // can be repeated.
  uint32_t state_ = 2463534242u;
};

// The result has n + 1 bits and so n / 16 + 1 limbs; the limb limit test relies on this to hit
// exact sizes.
BigInteger PowerOfTwo(uint32_t n) {
  BigInteger b(static_cast<int32_t>(1));
  b.ShiftLeft(n);
  return b;
}

TEST_F(BigIntegerTest, GrowsAndNormalisesAcrossALimb) {
  // 65535 fills one 16-bit limb, so adding 1 must carry into a second limb. Subtracting 1 again
  // leaves the top limb zero, and Count must drop it.
  BigInteger a(static_cast<int32_t>(65535));
  a.AddShort(1);
  EXPECT_EQ(a.Count(), 2);
  EXPECT_EQ(Decimal(a), "65536");
  a.SubtractShort(1);
  EXPECT_EQ(a.Count(), 1);
  BigInteger five(static_cast<int32_t>(5));
  five.Subtract(BigInteger(static_cast<int32_t>(5)));
  EXPECT_TRUE(five.IsZero());
  // Zero has the sign 1 whichever side it is reached from: here from 5 - 5, below from -5 + 5. A
  // negative zero would upset code that looks at the sign alone.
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
  // The object is its own argument here, so Multiply must not overwrite limbs it still has to
  // read. The square, 2^64 - 2^33 + 1, takes 64 bits and therefore exactly four limbs.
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
  // Bit 100 lies in limb 6, counted from the lowest, at bit 100 - 96 = 4, so that limb holds 16
  // and is the seventh and last one.
  EXPECT_EQ(two.Limb(6), 16);
  EXPECT_TRUE(two.Equals(PowerOfTwo(100)));
  // A power of two has a single significant bit, so the double is exact and can be compared
  // without a tolerance.
  EXPECT_EQ(two.ToDouble(), 1267650600228229401496703205376.0);

  // Zero to the power zero is 1. The last row has an exponent above the signed 32-bit range and
  // would take billions of steps if Power multiplied once per unit of the exponent.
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

// The quotient is cut toward zero and the remainder takes the dividend's sign, whatever the
// divisor's sign: -7 / 2 gives -3 and -1, as -3 * 2 - 1 = -7. The 2^64 rows divide by 2^32 + 1,
// where the quotient is 2^32 - 1 and 1 is left over. A dividend smaller than the divisor gives
// quotient 0 and comes back whole as the remainder.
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
    // The object holds the dividend on entry and the quotient on return; the remainder goes to the
    // second argument.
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
    // Dividends are drawn with 1 to 24 limbs and divisors with 1 to 12, so the divisor may also be
    // the longer of the two.
    BigInteger n = numbers.Make(1 + numbers.Next() % 24), d = numbers.Make(1 + numbers.Next() % 12);
    // A divisor can be drawn as zero, for instance from a single zero limb, and dividing by it
    // would raise an error.
    if (d.IsZero()) continue;
    BigInteger q(n), r;
    q.DivMod(d, r);
    BigInteger rebuilt(q);
    rebuilt.Multiply(d);
    rebuilt.Add(r);
    ASSERT_TRUE(rebuilt.Equals(n)) << Decimal(n) << " / " << Decimal(d);
    ASSERT_TRUE(d.GreaterMagnitude(r));
    // A zero remainder is exempt because its sign is 1 even when the dividend is negative.
    ASSERT_TRUE(r.IsZero() || r.Sign() == n.Sign());
  }
}

// DivideShort leaves the quotient in the object and returns the remainder with the dividend's
// sign: -987 by 10 leaves -98 and returns -7. With -3 by 10 the quotient is zero, which must have
// the sign 1 again although the dividend was negative.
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
  // A BigInteger made without arguments is zero, which the last two checks use as the divisor.
  BigInteger zero, remainder;
  ExpectKernelError([] { Big("12345678901234567890").DivideShort(0); }, kErrDivisionByZero, NIL);
  ExpectKernelError([&] { Big("-5").Divide(zero); }, kErrDivisionByZero, NIL);
  ExpectKernelError([&] { BigInteger().DivMod(zero, remainder); }, kErrDivisionByZero, NIL);
}

// A gcd with zero is the other number's magnitude, and an lcm with zero is zero. For two zeros the
// gcd is itself zero, so Lcm must not divide by it. In the last row 30! holds 15 + 7 + 3 + 1 = 26
// factors of two, so its gcd with 2^100 is 2^26 = 67108864.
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
  // 37 is two whole limbs and 5 bits, so this covers both the limb move and the carry of bits
  // between limbs.
  b.ShiftLeft(37);
  EXPECT_EQ(Decimal(b), "-1696683880611840");
  b.ShiftRight(37);
  EXPECT_EQ(Decimal(b), "-12345");
  b.ShiftRight(1);
  // The shift works on the magnitude, so -12345 becomes -6172; an arithmetic shift of a two's
  // complement number would round down to -6173.
  EXPECT_EQ(Decimal(b), "-6172");
  b.ShiftRight(200);
  EXPECT_TRUE(b.IsZero());
  EXPECT_EQ(PowerOfTwo(100).BitLength(), 101u);
}

// Between two negative numbers the larger magnitude is the smaller number, so -2^64 is not greater
// than -5. GreaterMagnitude ignores the signs, so there -10 beats 9.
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

// A number has one form as a value: TAG_INTEGER up to a magnitude of 8388607 = 2^23 - 1, and a big
// number beyond it with the sign in its tag. The small range is symmetric, so -8388608 is already
// big.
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
  // A real is no integer form, and the error must carry the refused value itself.
  ExpectKernelError([&] { BigInteger().FromValue(text); }, kErrBadArgument, text);
}

TEST_F(BigIntegerTest, NativeConversionsRefuseWhatDoesNotFit) {
  BigInteger wide;
  // The high 32 bits come first, so the number is 0x123456789ABCD, whose 49 bits need four limbs.
  wide.SetUInt64(0x12345, 0x6789ABCD);
  EXPECT_EQ(wide.Count(), 4);
  EXPECT_EQ(Decimal(wide), "320255973501901");
  EXPECT_EQ(Big("4294967295").ToULong(), 4294967295u);
  EXPECT_EQ(Big("-2147483647").ToLong(), -2147483647);
  BigInteger fromDouble = Big("7");
  // A double with a fraction is refused, and the object must keep its former value of 7.
  EXPECT_FALSE(fromDouble.FromDouble(2.5));
  EXPECT_EQ(Decimal(fromDouble), "7");
  EXPECT_TRUE(fromDouble.FromDouble(-1e20));
  EXPECT_EQ(Decimal(fromDouble), "-100000000000000000000");
  // 2^31 is one more than a signed 32-bit integer can hold.
  ExpectKernelErrorCode([] { PowerOfTwo(31).ToLong(); }, kErrBadArgument);
  ExpectKernelError([] { Big("-1").ToULong(); }, kErrBadArgument, MakeFixnum(-1));
}

// If copies shared their limbs, AddShort on b would change a, and if assignment did, Negate on c
// could reach b. The 601-bit number takes 38 limbs.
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

// Spaces around the number are accepted, but the minus must stand directly before a digit, and a
// plus sign is refused. Leading zeros are dropped and -0 reads as plain zero.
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
  // The text needs six characters and a terminator. When the buffer is too small the result is
  // length 0 and an empty string, not a cut-off number.
  EXPECT_EQ(Big("-12345").ToDecimalText(small, sizeof small), 0u);
  EXPECT_STREQ(small, "");
}

// Digits run 0-9, A-Z, a-z, except that 18, 24 and 47 are written +, = and - where I, O and l
// would stand. The sign is not written, so -255 gives FF, and reading it back is compared with the
// magnitude.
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

// 3^100 in every radix from 2 to 62, as python3 writes it with the same digit characters.
TEST_F(BigIntegerTest, RadixTextInEveryRadixMatchesAnOutsideOracle) {
  // Entry i is the text for radix i + 2. Radix 3, 9 and 27 give a digit followed by zeros alone,
  // since 3^100 is 9^50 and 3 * 27^33.
  const char* const digits[] = {
      "101101001000110010100111100101001100111001101110110100001010110010110110100000111110111011101011101011010010100011111010101010111001111001110000001001111010001",
      "10000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
      "11221012110330221213031312201112112310013313131131122110133111113033032001033101",
      "123003224403131121423224422304043220313442211412042423422404011201001",
      "14313423522011412241035544440223523234135534040541211210520213",
      "230231613340145623403214021055230445262243332056242021334",
      "55106247451471566412626640767353532243725271716011721",
      "100000000000000000000000000000000000000000000000000",
      "515377520732011331036461129765621272702107522001",
      "7085A2A24818032145A0328184AA19380A593147313701",
      "183611893688541BA4A32A16157A1615241B780A36069",
      "859B7B94AA215CC5861C2A2C663244461B6511C2733",
      "5389B17531B25875668478A822429393377B28C61B",
      "49DAAE4E77713E9E3771CA37915D5049484D11A86",
      "5A4653CA673768565B41F775D6947D55CF3813D1",
      "904FG7GC0EF8F6G5A902D728DFAG0543F8B492D",
      "108G3H89EBA38C59G8623C5E7F6A112A3951249",
      "29A285FE02BHD390DB1E2B416E95GB64+4+56G",
      "79JHGFJA2GCCCE0D+54J7B2J4HC84+A8C0501",
      "1640J700GK19+6A4C55K9B++3E8EGA93906C+",
      "5796J95+0B6C+80DH62AF8905C2H27+EBA01",
      "12K+DJ3K75KD05BLHC7AKJL93C415D12J8B3",
      "626B8LMB34H9NLBJ8MM7A2+3B0A2E67H639",
      "1D0HEKGG79DC=CFKNC38=C6LAMMJCKK6A51",
      "AB03L5DKKDG9EEHNK7LK2CP=FAGFBLN1L3",
      "3000000000000000000000000000000000",
      "P88N125A12=+9BGA0GEH133GLEH0EFFEP",
      "86J7K+9PAPPPEDP46A3DSF4QDP2AKSK5K",
      "2ND4JSJ1A25=D4=ME02C42CM0+3AL+SQL",
      "U5USGEQG8KNSU9J88CL1PEKFB3HL47HP",
      "B9357+J76TK5CMQ1UTQTD53TAN7JG4UH",
      "4BEUFEWWS=0D4F+J3AJEMW2EUMT6V37C",
      "1=JPRTTFSM29GSU=HPSV6S+ACQ+BB6+D",
      "=JB0D29+77HQ17179U=7G8DXH4E4SYB",
      "AJMFWC7PEP3ZSS2FWKM9ZM45PD86W29",
      "4N+=NJF6=35BXUE09GZX9ZXPRJHWSHY",
      "235DJC2ANX0aDH2Q7540N3CRaB9UTVZ",
      "bA6=WJJTRM1NBT3FQCREGTNZJ22cE3",
      "HZ97d7Q1HbY9UGY2N+cHXUPUVKU1A1",
      "8U9d6VHGaYUQaF6WdPHSMDaS7E2V8e",
      "4E+cb+dE0fXPKCSb89=cXf=1J5Y6bd",
      "28HNFJ6KJA97GZNJWP5GT943Kg0a9N",
      "15QAVH=NB9C9Uc2SfNPAbdXcRHHf01",
      "QJPFfK9WG2RZ0XTbBDNTAQPcBcgba",
      "ED6db+A4c2GAgcWbViG6HaNgKDgH3",
      "7cWMkZeNhjgZW1Y0GjQXh6KDg5U3S",
      "4GCTgVZ0=U=TVD7GV2D9gbgkXN7PX",
      "2LHDAP1XiP3FSF5bLWbi+=N5iU2AP",
      "1J8VnnH88-S+82bjbPnm4T2kbA8e1",
      "eQfK0=T0jk1-6YfX9j5YYJkS=4eU",
      "NpPaHLZBGEZf4BpPmimji0CSpWnT",
      "E+CmbfAiCi1m+DdnH-1Gd1iMKJ-a",
      "8ZX94eDZrb0H0NT1h-pooj7W3KDR",
      "5FApCmdb=M9+42YVq+BpdHJjBo01",
      "3Da=A-rAZn0DESfM2Wi9FBZnoqnP",
      "20b7Fu9KjWTnjnqimnLdiPYDpJXs",
      "1EsmA0auXt7QpKLVGCkfu95i-52n",
      "kjRW5o7viq9FFmAsNf7Crrr+RXP",
      "UCkYcj5KbARnQP6wP8uvJiNp7DL",
      "JeAAek8mGNe1JF4FvjQpW8Vjng1",
      "CsbeAWyrB8rn+HUZHQ8P-2UNm=P",
  };
  BigInteger n = Big("515377520732011331036461129765621272702107522001");
  for (uint16_t radix = 2; radix <= 62; radix++) {
    SCOPED_TRACE(radix);
    // Radix 2 needs the most room: 159 digits and the terminator.
    char text[200];
    const char* expected = digits[radix - 2];
    EXPECT_EQ(n.ToRadixText(text, sizeof text, radix), strlen(expected));
    EXPECT_STREQ(text, expected);
    BigInteger back;
    back.FromRadixText(text, radix);
    EXPECT_TRUE(back.Equals(n));
  }
}

// The 16-bit limb count would wrap past 65535 limbs: such numbers are refused with error 9.
TEST_F(BigIntegerTest, NumbersPastTheLimbLimitRaiseError9) {
  // The highest bit set is the second from the top of the last limb. MultiplyShort(4) below moves
  // it up two places, just into a limb beyond the limit, while doubling would still fit.
  BigInteger largest = PowerOfTwo(BigInteger::kMaxLimbs * 16 - 2);
  EXPECT_EQ(largest.Count(), BigInteger::kMaxLimbs);
  ExpectKernelError([] { PowerOfTwo(2000000); }, kErrMemory, NIL);
  ExpectKernelError([] {
    BigInteger two(static_cast<int32_t>(2));
    two.Power(2000000);
  }, kErrMemory, NIL);
  ExpectKernelError([] {
    // Bit 639999 is the top bit of limb 39999, so this number has 40000 limbs. Its square has bit
    // 1279998 set and would need 80000.
    BigInteger half = PowerOfTwo(40000 * 16 - 1);
    half.Multiply(half);
  }, kErrMemory, NIL);
  ExpectKernelError([&] { largest.MultiplyShort(4); }, kErrMemory, NIL);
}

}  // namespace
