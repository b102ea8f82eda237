// Complex: the canonical Value, part-by-part exactness, arithmetic, polar parts and text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "kernel/complex.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/kstring.h"
#include "kernel/memory.h"
#include "kernel/number.h"
#include "kernel/number_text.h"
#include "kernel/rational.h"
#include "storage/settings.h"
#include "tests/support/number_support.h"

namespace {

// Checks complex arithmetic on parts that each keep their own exactness. N reads a Value from text
// and C loads it into a Complex, which the operations change in place; ToValue then turns the
// result back into a Value, and Text gives the string to compare. The fixture sets up kernel
// memory around each test, because numbers may need cells there. Errors are checked by code and by
// the culprit they name.
constexpr double kPi = 3.14159265358979323846;

class ComplexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    InitMemory();
  }
  void TearDown() override { DisposeMemory(); }
};

// A number from its text, complex numbers included.
Value N(const char* text) {
  Value v = ParseNumber(text);
  EXPECT_NE(v, NIL) << text;
  return v;
}

Complex C(const char* text) {
  Complex c;
  c.FromValue(N(text));
  return c;
}

TEST_F(ComplexTest, ToValueCollapsesAVanishingImaginaryPart) {
  const struct {
    Value real, imag;
    Value tag;
    const char* text;
  } cases[] = {
      {MakeFixnum(3), MakeFixnum(0), TAG_INTEGER, "3"},
      {MakeFixnum(3), NewReal(0.0), TAG_REAL, "3.0"},
      {NewReal(3.0), NewReal(1e-11), TAG_REAL, "3.0"},
      {N("1/2"), NewReal(-1e-11), TAG_REAL, "0.5"},
      {MakeFixnum(3), NewReal(1e-9), TAG_COMPLEX, "3+1e-009i"},
      {MakeFixnum(3), N("1/1000000000000"), TAG_COMPLEX, "3+1/1000000000000i"},
  };
  // An exact zero imaginary part leaves the real part as it is, an inexact one makes it inexact: 3
  // and 0.0 give 3.0. Inexact 1e-11 vanishes and 1e-9 stays, while the exact 1/1000000000000 stays
  // although it is smaller than both.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Value v = Complex(c.real, c.imag).ToValue();
    EXPECT_EQ(GetTag(v), c.tag);
    EXPECT_EQ(Text(v), c.text);
  }
  // With an exact zero the very same Value must come back, not a new cell holding an equal number.
  Value real = NewReal(3.0);
  EXPECT_EQ(Complex(real, MakeFixnum(0)).ToValue(), real);
}

// No complex cell may hold a part that is not a real number.
TEST_F(ComplexTest, ToValueRefusesPartsThatAreNotRealNumbers) {
  Value text = NewStringCopy("x");
  ExpectKernelError([&] { Complex(MakeFixnum(1), text).ToValue(); }, kErrBadArgument, text);
  ExpectKernelError([&] { Complex(text, MakeFixnum(1)).ToValue(); }, kErrBadArgument, text);
  // A complex number is no valid part either, so complex values cannot nest.
  Value inner = N("1+2i");
  ExpectKernelError([&] { Complex(MakeFixnum(1), inner).ToValue(); }, kErrBadArgument, inner);
  ExpectKernelError([&] { Complex().FromValue(text); }, kErrBadArgument, text);
}

TEST_F(ComplexTest, ArithmeticPartByPart) {
  const struct {
    const char *a, *b, *sum, *difference, *product, *quotient;
  } cases[] = {
      {"1+2i", "1-2i", "2", "0+4i", "5", "-3/5+4/5i"},
      {"1+2i", "1+2i", "2+4i", "0", "-3+4i", "1"},
      {"1+2i", "2", "3+2i", "-1+2i", "2+4i", "1/2+1i"},
      {"1+2i", "0.5", "1.5+2i", "0.5+2i", "0.5+1.0i", "2.0+4.0i"},
      {"0.5+1.0i", "0.5+1.0i", "1.0+2.0i", "0.0", "-0.75+1.0i", "1.0"},
      {"1/2+3/4i", "-1/2-3/4i", "0", "1+3/2i", "5/16-3/4i", "-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    // Each operation overwrites its left operand, so each gets its own copy. In the first row the
    // quotient is (1+2i)(1+2i)/5 = (-3+4i)/5. A real operand such as 0.5 has an exact 0 as its
    // imaginary part, so the sum 1.5+2i keeps its exact 2.
    Complex sum = C(c.a), difference = C(c.a), product = C(c.a), quotient = C(c.a);
    sum.Add(C(c.b));
    difference.Subtract(C(c.b));
    product.Multiply(C(c.b));
    quotient.Divide(C(c.b));
    EXPECT_EQ(Text(sum.ToValue()), c.sum);
    EXPECT_EQ(Text(difference.ToValue()), c.difference);
    EXPECT_EQ(Text(product.ToValue()), c.product);
    EXPECT_EQ(Text(quotient.ToValue()), c.quotient);
  }
}

TEST_F(ComplexTest, DivisionByZero) {
  ExpectKernelError([] { C("1+2i").Divide(C("0")); }, kErrDivisionByZero, NIL);
  // An inexact zero divisor raises no error and gives NaN, unlike the exact zero above.
  Complex inexact = C("1+2i");
  inexact.Divide(C("0.0"));
  EXPECT_TRUE(std::isnan(RealValue(inexact.Real())));
}

TEST_F(ComplexTest, NegateExactnessAndEquality) {
  Complex c = C("1/2-3i");
  c.Negate();
  EXPECT_EQ(Text(c.ToValue()), "-1/2+3i");
  // The negated real part, 8388608, must come out as a big integer, while 1.5 just changes its
  // sign.
  Complex d = C("-8388608+1.5i");
  d.Negate();
  EXPECT_EQ(GetTag(d.Real()), TAG_BIG_POSITIVE);
  EXPECT_EQ(Text(d.ToValue()), "8388608-1.5i");
  EXPECT_TRUE(C("1+2i").IsExact());
  EXPECT_FALSE(C("1+2.0i").IsExact());
  EXPECT_TRUE(C("1+2i").Equals(C("1+2i")));
  // Equality compares the numbers whatever their exactness: 1.0 equals 1. IsExact, in contrast,
  // needs both parts exact.
  EXPECT_TRUE(C("1+2i").Equals(Complex(NewReal(1.0), MakeFixnum(2))));
  EXPECT_FALSE(C("1+2i").Equals(C("1+3i")));
}

TEST_F(ComplexTest, PolarParts) {
  EXPECT_EQ(RealValue(C("3+4i").Magnitude()), 5.0);
  EXPECT_EQ(RealValue(C("-1").Angle()), kPi);
  EXPECT_EQ(RealValue(C("-3").Magnitude()), 3.0);
  Complex polar;
  // 2 cos 0 = 2 and 2 sin 0 = 0; ToValue drops the zero imaginary part, so a plain real is left.
  polar.FromPolar(MakeFixnum(2), MakeFixnum(0));
  Value v = polar.ToValue();
  ASSERT_EQ(GetTag(v), TAG_REAL);
  EXPECT_EQ(RealValue(v), 2.0);
  Value inner = N("1+2i");
  ExpectKernelError([&] { polar.FromPolar(inner, MakeFixnum(0)); }, kErrBadArgument, inner);
}

TEST_F(ComplexTest, TextOfEachKindOfPart) {
  const struct {
    Value real, imag;
    const char* text;
  } cases[] = {
      {MakeFixnum(1), MakeFixnum(2), "1+2i"},
      {MakeFixnum(1), MakeFixnum(-2), "1-2i"},
      {NewReal(0.5), NewReal(1.0), "0.5+1.0i"},
      {N("1/2"), N("3/4"), "1/2+3/4i"},
      {MakeFixnum(0), NewReal(2.0), "0+2.0i"},
      {NewReal(-0.0), NewReal(-2.5), "-0.0-2.5i"},
      {N("-100000000000000000000"), N("-1/3"), "-100000000000000000000-1/3i"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Complex z(c.real, c.imag);
    // ToText leaves zero-ended text in the shared TempString and returns its length without the
    // zero. The sign of the imaginary part serves as the separator, and -0.0 keeps its sign.
    uint32_t length = z.ToText();
    EXPECT_STREQ(reinterpret_cast<const char*>(TempString), c.text);
    EXPECT_EQ(length, strlen(c.text));
  }
}

TEST_F(ComplexTest, TextIsReadWithASplitSign) {
  const struct {
    const char* text;
    const char* value;  // nullptr: refused
  } cases[] = {
      {"1+2i", "1+2i"},           {"1-i", "1-1i"},          {"-1+2i", "-1+2i"},
      {" 1+i ", "1+1i"},          {"1.5e-3+2i", "0.0015+2i"}, {"1/2-3/4i", "1/2-3/4i"},
      {"2.5+1e+2i", "2.5+100.0i"}, {"1E+2-1E-2i", "100.0-0.01i"}, {"1+-2i", "1-2i"},
      {"2i", nullptr},            {"+2i", nullptr},         {"i", nullptr},
      {"1+2", nullptr},           {"1+2j", nullptr},        {"1e+i", nullptr},
      {"1e", nullptr},            {"1+2ii", nullptr},       {"a+2i", nullptr},
      {"", nullptr},
  };
  // A sign inside an exponent does not split the parts: 2.5+1e+2i is 2.5 and 1e+2, which gives
  // 2.5+100.0i. A bare i after the splitting sign counts as 1, outer blanks are ignored, and text
  // without both parts or without the closing i is refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Complex z;
    bool read = z.FromText(c.text);
    EXPECT_EQ(read, c.value != nullptr);
    if (read) {
      EXPECT_EQ(Text(Complex(z.Real(), z.Imag()).ToValue()), c.value);
    }
  }
}

}  // namespace
