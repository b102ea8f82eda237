// Number text: reals spelled as the runtime library spells them, exact rounding both ways, and the readers.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/kstring.h"
#include "kernel/memory.h"
#include "kernel/number.h"
#include "kernel/number_text.h"
#include "storage/settings.h"
#include "tests/support/number_support.h"

namespace {

class NumberTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    InitMemory();
  }
  void TearDown() override {
    // DotMark is global and one test sets it to a comma. Restoring it here works even if that test
    // stops at a failed ASSERT.
    DotMark = '.';
    DisposeMemory();
  }
};

// Builds values that have no handy literal, such as NaNs with a chosen payload and the smallest
// subnormal. Copying the bytes avoids reading one type through a pointer to another.
double FromBits(uint64_t bits) {
  double d;
  memcpy(&d, &bits, sizeof d);
  return d;
}

// Comparing bits is stricter than ==, which takes -0.0 and 0.0 as equal and never matches a NaN.
uint64_t Bits(double d) {
  uint64_t bits;
  memcpy(&bits, &d, sizeof bits);
  return bits;
}

std::string Real(double d) {
  // One byte more than kRealTextRoom, for the terminating zero.
  char text[kRealTextRoom + 1];
  RealText(d, text);
  return text;
}

std::string Format(double d, char conversion, int width, int precision, bool left = false) {
  char text[512];
  FormatDouble(text, sizeof text, d, conversion, width, precision, left);
  return text;
}

TEST_F(NumberTextTest, RealsPrintWithFifteenDigitsAndAThreeDigitExponent) {
  // The fixed form holds while the decimal exponent is from -4 to 14: 0.0001 stays, 0.00001
  // becomes 1e-005 and 1e15 becomes 1e+015. A whole number in fixed form gets ".0", without which
  // "100" would read back as an integer. 1234567890123456.0 has sixteen digits, so it is rounded
  // to fifteen and takes an exponent.
  const struct {
    double d;
    const char* text;
  } cases[] = {
      {1.0, "1.0"},
      {0.5, "0.5"},
      {-0.0, "-0.0"},
      {100.0, "100.0"},
      {1e15, "1e+015"},
      {1.5e-7, "1.5e-007"},
      {1e20, "1e+020"},
      {1e100, "1e+100"},
      {1e-300, "1e-300"},
      {123456789012345.0, "123456789012345.0"},
      {1234567890123456.0, "1.23456789012346e+015"},
      {1234567890123465.0, "1.23456789012347e+015"},  // an exact half rounds away from zero
      {0.1, "0.1"},
      {0.3, "0.3"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {0.0001, "0.0001"},
      {0.00001, "1e-005"},
      {-2.5, "-2.5"},
      {123.456, "123.456"},
      {DBL_MAX, "1.79769313486232e+308"},
      {FromBits(1), "4.94065645841247e-324"},
      {HUGE_VAL, "1.#INF"},
      {-HUGE_VAL, "-1.#INF"},
      {FromBits(0xFFF8000000000000ull), "-1.#IND"},
      {FromBits(0x7FF8000000000000ull), "1.#QNAN"},
      {FromBits(0xFFF8000000000001ull), "-1.#QNAN"},
      {FromBits(0x7FF0000000000001ull), "1.#SNAN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Real(c.d), c.text);
    // Printing a boxed real must give the same text, so the box has to keep each NaN's bits,
    // including those of the signalling one.
    EXPECT_EQ(Text(NewReal(c.d)), c.text);
  }
}

TEST_F(NumberTextTest, FormatDoubleConversions) {
  const struct {
    double d;
    char conversion;
    int width, precision;
    bool left;
    const char* text;
  } cases[] = {
      {3.14159, 'f', 0, 2, false, "3.14"},
      {2.5, 'f', 0, 0, false, "3"},
      {99.5, 'f', 0, 0, false, "100"},
      {0.125, 'f', 0, 2, false, "0.13"},
      {-0.0004, 'f', 0, 2, false, "-0.00"},
      {0.1, 'f', 0, 20, false, "0.10000000000000000555"},
      {1e22, 'f', 0, 0, false, "10000000000000000000000"},
      {std::ldexp(1.0, 70), 'f', 0, 0, false, "1180591620717411303424"},
      {HUGE_VAL, 'f', 0, 6, false, "1.#INF00"},
      {HUGE_VAL, 'f', 0, 2, false, "1.#J"},
      {12345.678, 'e', 0, 3, false, "1.235e+004"},
      {0.0, 'e', 0, 6, false, "0.000000e+000"},
      {-1e-5, 'e', 0, 2, false, "-1.00e-005"},
      {HUGE_VAL, 'e', 0, 6, false, "1.#INF00e+000"},
      {1.5, 'g', 8, 6, false, "     1.5"},
      {1.5, 'g', 8, 6, true, "1.5     "},
      {1.0, 'g', 27, 15, true, "1                          "},
      {3.14159265, 'g', 0, 6, false, "3.14159"},
      {1234567.0, 'g', 0, 6, false, "1.23457e+006"},
      {100000.0, 'g', 0, 6, false, "100000"},
      {1e-5, 'g', 0, 6, false, "1e-005"},
      {0.5, 'g', 0, 0, false, "0.5"},
      {9.9999999, 'g', 0, 3, false, "10"},
      {0.0, 'g', 0, 6, false, "0"},
      {2.5, 'g', 0, -1, false, "2.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Format(c.d, c.conversion, c.width, c.precision, c.left), c.text);
  }
  char small[4];
  // The result is the length of the whole text, 123.456, and not of what fitted. The buffer of 4
  // gets three characters and the terminating zero, so a caller can detect a cut by comparing the
  // length with the size.
  EXPECT_EQ(FormatDouble(small, sizeof small, 123.456, 'g', 0, 6, false), 7u);
  EXPECT_STREQ(small, "123");
}

// Seventeen significant digits name every double: formatting and reading must both be exact.
TEST_F(NumberTextTest, SeventeenDigitTextReadsBackToTheSameDouble) {
  // A fixed start makes a failure repeatable. It must not be zero, since shifts and exclusive ors
  // would then give zero for ever.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 3000; i++) {
    state ^= state << 7;
    state ^= state >> 9;
    // Any bits; then small exponents and subnormals; then exponents near the largest.
    uint64_t bits = i < 1000 ? state : i < 2000 ? state >> 12 : state | (0x7FE0000000000000ull >> (i % 12));
    double d = FromBits(bits);
    // Forcing exponent bits on also yields infinities and NaNs, which have no digits to read back.
    if (!std::isfinite(d)) continue;
    // Precision 16 counts the digits after the point, which makes seventeen with the one before
    // it.
    std::string text = Format(d, 'e', 0, 16);
    double back;
    ASSERT_TRUE(DecimalToDouble(text.c_str(), &back)) << text;
    ASSERT_EQ(Bits(back), Bits(d)) << text;
    // Fifteen digits may name a neighbouring double, so here the text alone has to come back the
    // same, not the bits.
    Value real = ParseReal(Real(d).c_str());
    ASSERT_EQ(GetTag(real), TAG_REAL) << Real(d);
    ASSERT_EQ(Real(RealValue(real)), Real(d));
  }
}

TEST_F(NumberTextTest, DecimalTextRoundsToTheNearestDouble) {
  const std::string half = "1.00000000000000011102230246251565404236316680908203125";  // 1 + 2^-53
  // 9007199254740993 lies halfway between two doubles and goes to the even one, 9007199254740992;
  // 9007199254740995 goes up to ...996 by the same rule. A lone 1 after 900 zeros must still tip
  // the tie upwards, so far digits cannot be dropped. Exponents too large for 32 bits give
  // infinity or zero, and an exponent without digits is ignored.
  const struct {
    std::string text;
    double d;
  } cases[] = {
      {"9007199254740993", 9007199254740992.0},
      {"9007199254740995", 9007199254740996.0},
      {"2.4703282292062327e-324", 0.0},
      {"2.4703282292062328e-324", FromBits(1)},
      {"2.2250738585072011e-308", FromBits(0x000FFFFFFFFFFFFFull)},
      {"1.7976931348623157e308", DBL_MAX},
      {"1.7976931348623159e308", HUGE_VAL},
      {"1e23", 1e23},
      {"-0.1", -0.1},
      {"1e99999999999", HUGE_VAL},
      {"1e-99999999999", 0.0},
      {half, 1.0},
      {half + std::string(900, '0') + "1", std::nextafter(1.0, 2.0)},
      {"0." + std::string(1000, '0') + "1e1000", 0.1},
      {"1" + std::string(300, '0'), 1e300},
      {"5.", 5.0},
      {".5", 0.5},
      {"1e", 1.0},
      {"1.5e+", 1.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    double d;
    // Overflow and underflow still count as success; false is kept for text that holds no number.
    ASSERT_TRUE(DecimalToDouble(c.text.c_str(), &d));
    EXPECT_EQ(Bits(d), Bits(c.d));
  }
  double d;
  // None of these has a digit before the exponent. One digit on either side of the point is
  // enough, as "5." and ".5" show above.
  for (const char* text : {".", "-", "", ".e5", "e5", "-.e1"}) {
    EXPECT_FALSE(DecimalToDouble(text, &d)) << text;
  }
}

TEST_F(NumberTextTest, ParseIntegerReadsSmallAndBigIntegers) {
  // Blanks around the number are allowed, but not inside it, and a leading plus is refused.
  // "99999999999x" puts the bad character after the number has outgrown 32 bits, so the
  // big-integer path must refuse it too.
  const struct {
    const char* text;
    Value tag;
    const char* value;  // nullptr: refused
  } cases[] = {
      {" 42 ", TAG_INTEGER, "42"},
      {"-8388608", TAG_INTEGER, "-8388608"},
      {"8388608", TAG_BIG_POSITIVE, "8388608"},
      {"4294967295", TAG_BIG_POSITIVE, "4294967295"},
      {"4294967296", TAG_BIG_POSITIVE, "4294967296"},
      {"99999999999999999999", TAG_BIG_POSITIVE, "99999999999999999999"},
      {"-2147483648", TAG_BIG_NEGATIVE, "-2147483648"},
      {"-2147483649", TAG_BIG_NEGATIVE, "-2147483649"},
      {"-99999999999999999999 ", TAG_BIG_NEGATIVE, "-99999999999999999999"},
      {"-0", TAG_INTEGER, "0"},
      {"007", TAG_INTEGER, "7"},
      {"+5", 0, nullptr},
      {"1 2", 0, nullptr},
      {"", 0, nullptr},
      {"-", 0, nullptr},
      {"- ", 0, nullptr},
      {"  ", 0, nullptr},
      {"12a", 0, nullptr},
      {"99999999999x", 0, nullptr},
      {"1.0", 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Value v = ParseInteger(c.text);
    if (!c.value) {
      EXPECT_EQ(v, NIL);
      continue;
    }
    // The text would be the same for a small and a big integer, so the tag is checked as well.
    EXPECT_EQ(GetTag(v), c.tag);
    EXPECT_EQ(Text(v), c.value);
  }
}

TEST_F(NumberTextTest, ParseRealReadsRealsAndIntegers) {
  // A point or an exponent makes the result a real, so "1e5" is one while "12" stays an integer.
  // "1e999" overflows to infinity and is not refused.
  const struct {
    const char* text;
    double d;
    bool real;
  } cases[] = {
      {"1.5", 1.5, true},   {"-.5", -0.5, true},    {"5.", 5.0, true},    {"1e5", 1e5, true},
      {"1.5E-3", 1.5e-3, true}, {" 2.5 ", 2.5, true}, {"1e", 1.0, true},    {"1e999", HUGE_VAL, true},
      {"12", 12, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Value v = ParseReal(c.text);
    if (c.real) {
      ASSERT_EQ(GetTag(v), TAG_REAL);
      EXPECT_EQ(RealValue(v), c.d);
    } else {
      EXPECT_EQ(v, MakeFixnum(static_cast<int32_t>(c.d)));
    }
  }
  // "1,5" fails because DotMark is a point in this test, and "1 .5" because blanks are accepted
  // only at the ends.
  for (const char* text : {"1.2.3", "+1.5", "1e5e5", ".", "-", "-.", "1,5", "1.5x", "1 .5"})
    EXPECT_EQ(ParseReal(text), NIL) << text;
}

TEST_F(NumberTextTest, ParseNumberTriesRealsRationalsThenComplexNumbers) {
  // The result is reduced to its simplest kind: 4/2 becomes the integer 2 and 1+0i the integer 1.
  // A zero denominator gives NIL, not an error.
  const struct {
    const char* text;
    Value tag;
    const char* value;  // nullptr: NIL
  } cases[] = {
      {"1/2", TAG_RATIONAL, "1/2"}, {"4/2", TAG_INTEGER, "2"},      {"1+2i", TAG_COMPLEX, "1+2i"},
      {"1+0i", TAG_INTEGER, "1"},   {"-1.5e-3", TAG_REAL, "-0.0015"}, {"1/0", 0, nullptr},
      {"1+", 0, nullptr},           {"1|2", 0, nullptr},             {"1/2/3", 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Value v = ParseNumber(c.text);
    if (!c.value) {
      EXPECT_EQ(v, NIL);
      continue;
    }
    EXPECT_EQ(GetTag(v), c.tag);
    EXPECT_EQ(Text(v), c.value);
  }
}

TEST_F(NumberTextTest, DotMarkIsTheDecimalPointBothWays) {
  DotMark = ',';
  EXPECT_EQ(Real(2.5), "2,5");
  EXPECT_EQ(Real(3.0), "3,0");
  // A number in exponent form with a single digit has no decimal mark, so DotMark does not show.
  EXPECT_EQ(Real(1e20), "1e+020");
  Value v = ParseReal("2,5");
  ASSERT_EQ(GetTag(v), TAG_REAL);
  EXPECT_EQ(RealValue(v), 2.5);
  // The point is no longer accepted once the mark is a comma, and ParseNumber's rational and
  // complex readers do not accept it either.
  EXPECT_EQ(ParseReal("2.5"), NIL);
  EXPECT_EQ(ParseNumber("2.5"), NIL);
}

TEST_F(NumberTextTest, NumberToTextWritesAtTempString) {
  const struct {
    Value v;
    const char* text;
  } cases[] = {
      {MakeFixnum(-8388608), "-8388608"},
      {LongToValue(INT32_MIN), "-2147483648"},
      {ParseInteger("-123456789012345678901234567890"), "-123456789012345678901234567890"},
      {ParseNumber("-3/4"), "-3/4"},
      {ParseNumber("1/2-3/4i"), "1/2-3/4i"},
      {NewReal(1e15), "1e+015"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // TempString is shared and is written again by the next call, so the text must be checked, or
    // copied, before that.
    uint32_t length = NumberToText(c.v);
    EXPECT_STREQ(reinterpret_cast<const char*>(TempString), c.text);
    EXPECT_EQ(length, strlen(c.text));
  }
  char text[kIntegerTextRoom + 1];
  // Eleven characters are the sign and ten digits; the length leaves out the terminating zero.
  // INT32_MIN is the hard case, since its magnitude does not fit in a signed 32-bit integer.
  EXPECT_EQ(IntegerText(INT32_MIN, text), 11u);
  EXPECT_STREQ(text, "-2147483648");
  // A string is refused even when its characters spell a number.
  Value string = NewStringCopy("12");
  ExpectKernelError([&] { NumberToText(string); }, kErrBadArgument, string);
}

}  // namespace
