// Rational: lowest terms, arithmetic, rounding, the rational cell, and reading text and doubles.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/memory.h"
#include "kernel/number.h"
#include "kernel/number_text.h"
#include "kernel/rational.h"
#include "storage/settings.h"
#include "tests/support/number_support.h"

namespace {

// Checks exact fractions by the text they print. Q parses an operand, the operation under test
// changes that object in place, and Show turns the result back into text to compare with a table
// row. Memory is set up before a test and disposed of after it, because several tests build
// language values or write to the shared TempString buffer. DotMark is global as well, so
// tear-down puts the period back; otherwise a test that sets a comma would change how later tests
// read their operands.
class RationalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    InitMemory();
  }
  void TearDown() override {
    DotMark = '.';
    DisposeMemory();
  }
};

// A literal that fails to parse is recorded as a failure naming the text, and the test goes on.
// ASSERT_TRUE could not be used here, since it returns without a value.
Rational Q(const char* text) {
  Rational r;
  EXPECT_TRUE(r.FromText(text)) << text;
  return r;
}

// The denominator is written even when it is 1, so 5 shows as 5/1 and a result left unreduced
// cannot hide.
std::string Show(const Rational& r) {
  return Decimal(r.Numerator()) + "/" + Decimal(r.Denominator());
}

// A sign on the denominator moves to the numerator, so 1/-2 gives -1/2, and zero reduces to 0/1
// whatever it was divided by. Blanks around the text are accepted. A leading plus is refused,
// although an exponent may carry one.
TEST_F(RationalTest, TextIsReadInLowestTerms) {
  const struct {
    const char* text;
    const char* value;  // nullptr: refused
  } cases[] = {
      {"6/4", "3/2"},     {"-6/4", "-3/2"},   {"0/5", "0/1"},      {"3/6", "1/2"},       {"1/-2", "-1/2"},
      {"-1/-2", "1/2"},   {" 4/2 ", "2/1"},   {"-17", "-17/1"},    {"1.5", "3/2"},       {"2.5e-1", "1/4"},
      {"1e+020", "100000000000000000000/1"},  {"-.5", "-1/2"},      {"5.", "5/1"},        {"1.25e2", "125/1"},
      {"1/0", nullptr},   {"1/2/3", nullptr}, {"", nullptr},       {"   ", nullptr},     {".", nullptr},
      {"1.2.3", nullptr}, {"1e", nullptr},    {"1e++2", nullptr},  {"+1/2", nullptr},    {"1/ 2x", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Rational r;
    bool read = r.FromText(c.text);
    EXPECT_EQ(read, c.value != nullptr);
    if (read) {
      EXPECT_EQ(Show(r), c.value);
    }
  }
}

// A wrapped exponent or a cut text would read another number, so both are refused.
TEST_F(RationalTest, TextThatCannotBeReadExactlyIsRefused) {
  Rational r;
  EXPECT_FALSE(r.FromText("1e70000"));
  EXPECT_FALSE(r.FromText("1e-70000"));
  EXPECT_TRUE(r.FromText("1e-300"));
  // The denominator is 10 to the power 300, and 300 times log2(10) is about 996.6, hence 997 bits.
  EXPECT_EQ(r.Denominator().BitLength(), 997u);
  std::string longText(Rational::kMaxText, '1');
  EXPECT_TRUE(r.FromText(longText.c_str()));
  longText += "/3";
  EXPECT_FALSE(r.FromText(longText.c_str()));
}

// In the last row the difference has the numerator 123456789012345678901234567890, which 7
// divides, so the denominator cancels to 1. The other large results keep 7 or 49.
TEST_F(RationalTest, ArithmeticKeepsLowestTerms) {
  const struct {
    const char *a, *b, *sum, *difference, *product, *quotient;
  } cases[] = {
      {"1/2", "1/3", "5/6", "1/6", "1/6", "3/2"},
      {"1/2", "1/2", "1/1", "0/1", "1/4", "1/1"},
      {"1/2", "-1/3", "1/6", "5/6", "-1/6", "-3/2"},
      {"-3/4", "5", "17/4", "-23/4", "-15/4", "-3/20"},
      {"123456789012345678901234567891/7", "1/7", "123456789012345678901234567892/7",
       "17636684144620811271604938270/1", "123456789012345678901234567891/49",
       "123456789012345678901234567891/1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    // Four separate copies are parsed because an operation overwrites its left operand.
    Rational sum = Q(c.a), difference = Q(c.a), product = Q(c.a), quotient = Q(c.a);
    sum.Add(Q(c.b));
    difference.Subtract(Q(c.b));
    product.Multiply(Q(c.b));
    quotient.Divide(Q(c.b));
    EXPECT_EQ(Show(sum), c.sum);
    EXPECT_EQ(Show(difference), c.difference);
    EXPECT_EQ(Show(product), c.product);
    EXPECT_EQ(Show(quotient), c.quotient);
  }
  // The argument is the object being changed, so Divide and Add must not lose parts of it that
  // they still need: -2/3 by itself gives 1/1, and adding that to itself gives 2/1.
  Rational self = Q("-2/3");
  self.Divide(self);
  EXPECT_EQ(Show(self), "1/1");
  self.Add(self);
  EXPECT_EQ(Show(self), "2/1");
}

// 65535 is the largest factor that fits 16 bits and 70000 lies beyond it. 65535/3 reduces to
// 21845, while 70000/3 stays as it is.
TEST_F(RationalTest, MultiplyLongBySmallAndLargeFactors) {
  const struct {
    int32_t n;
    const char* expected;
  } cases[] = {{0, "0/1"}, {3, "1/1"}, {65535, "21845/1"}, {-6, "-2/1"}, {70000, "70000/3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    Rational r = Q("1/3");
    r.MultiplyLong(c.n);
    EXPECT_EQ(Show(r), c.expected);
  }
}

// A negative power inverts as well, so -2 to the power -3 is -1/8 with the sign on the numerator.
// Zero to the power 0 counts as 1.
TEST_F(RationalTest, InvertAndPower) {
  Rational r = Q("-2/3");
  r.Invert();
  EXPECT_EQ(Show(r), "-3/2");
  const struct {
    const char* base;
    int32_t power;
    const char* expected;
  } cases[] = {
      {"-2", -3, "-1/8"}, {"2/3", 0, "1/1"}, {"0", 0, "1/1"}, {"-2/3", 3, "-8/27"}, {"2/3", -2, "9/4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    Rational p = Q(c.base);
    p.Power(c.power);
    EXPECT_EQ(Show(p), c.expected);
  }
}

TEST_F(RationalTest, ZeroDivisorsRaiseError58) {
  ExpectKernelError([] { Q("0").Power(-1); }, kErrDivisionByZero, NIL);
  ExpectKernelError([] { Q("0/7").Invert(); }, kErrDivisionByZero, NIL);
  ExpectKernelError([] { Q("1/2").Divide(Q("0")); }, kErrDivisionByZero, NIL);
}

// Round takes exact halves to the even neighbour: 5/2 gives 2 and 7/2 gives 4. Floor goes down, so
// -1/3 gives -1, while Truncate goes towards zero and gives 0.
TEST_F(RationalTest, RoundingToIntegers) {
  const struct {
    const char *x, *floor, *ceiling, *truncate, *round;
  } cases[] = {
      {"-7/2", "-4", "-3", "-3", "-4"}, {"7/2", "3", "4", "3", "4"},  {"5/2", "2", "3", "2", "2"},
      {"-5/2", "-3", "-2", "-2", "-2"}, {"7/3", "2", "3", "2", "2"},  {"8/3", "2", "3", "2", "3"},
      {"-8/3", "-3", "-2", "-2", "-3"}, {"5", "5", "5", "5", "5"},    {"1/3", "0", "1", "0", "0"},
      {"-1/3", "-1", "0", "0", "0"},    {"3/5", "0", "1", "0", "1"},  {"-1/2", "-1", "0", "0", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    Rational f = Q(c.x), ce = Q(c.x), t = Q(c.x), r = Q(c.x);
    f.Floor();
    ce.Ceiling();
    t.Truncate();
    r.Round();
    EXPECT_EQ(Show(f), std::string(c.floor) + "/1");
    EXPECT_EQ(Show(ce), std::string(c.ceiling) + "/1");
    EXPECT_EQ(Show(t), std::string(c.truncate) + "/1");
    EXPECT_EQ(Show(r), std::string(c.round) + "/1");
  }
}

TEST_F(RationalTest, ComparisonAndQuestions) {
  EXPECT_TRUE(Q("1/2").Greater(Q("1/3")));
  EXPECT_TRUE(Q("-1/3").Greater(Q("-1/2")));
  EXPECT_FALSE(Q("2/4").Greater(Q("1/2")));
  EXPECT_TRUE(Q("2/4").Equals(Q("1/2")));
  EXPECT_TRUE(Q("3/7").Greater(Q("2/7")));
  EXPECT_TRUE(Q("-4").IsEven());
  EXPECT_FALSE(Q("1/2").IsEven());
  EXPECT_TRUE(Q("-1/2").IsNegative());
  EXPECT_TRUE(Q("0/3").IsZero());
}

// The cell holds the numerator in its car and the denominator in its cdr. A fraction that reduces
// to a whole number becomes a plain integer, as 4/2 becomes 2. FromValue refuses a real and names
// it as the culprit.
TEST_F(RationalTest, ValueFormIsTheRationalCellOrAnInteger) {
  Value v = Q("-3/4").ToValue();
  ASSERT_EQ(GetTag(v), TAG_RATIONAL);
  EXPECT_EQ(Car(v), MakeFixnum(-3));
  EXPECT_EQ(Cdr(v), MakeFixnum(4));
  EXPECT_EQ(Text(v), "-3/4");
  EXPECT_EQ(Q("4/2").ToValue(), MakeFixnum(2));
  EXPECT_EQ(GetTag(Q("100000000000000000000/3").ToValue()), TAG_RATIONAL);
  Rational back;
  back.FromValue(Q("100000000000000000000/3").ToValue());
  EXPECT_EQ(Show(back), "100000000000000000000/3");
  back.FromValue(LongToValue(-9000000));
  EXPECT_EQ(Show(back), "-9000000/1");
  Value real = NewReal(0.5);
  ExpectKernelError([&] { back.FromValue(real); }, kErrBadArgument, real);
}

TEST_F(RationalTest, TextAtTempStringHasTheSignInFront) {
  uint32_t length = Q("-1/3").ToText();
  EXPECT_EQ(length, 4u);
  EXPECT_STREQ(reinterpret_cast<const char*>(TempString), "-1/3");
  // The text needs five bytes with its terminator, so four are too few: WriteText returns 0 and
  // leaves an empty string, not a cut one.
  char small[4];
  EXPECT_EQ(Q("-1/3").WriteText(small, sizeof small), 0u);
  EXPECT_STREQ(small, "");
}

// The value comes from the decimal digits, not from the exact binary fraction, so 0.1 gives 1/10.
// One third gives fifteen threes over 10 to the power 15, not 1/3.
TEST_F(RationalTest, DoublesBecomeTheirFifteenDigitDecimal) {
  const struct {
    double d;
    const char* value;  // nullptr: refused
  } cases[] = {
      {0.1, "1/10"},
      {1e20, "100000000000000000000/1"},
      {1.0 / 3.0, "333333333333333/1000000000000000"},
      {-2.5, "-5/2"},
      {1.5e-7, "3/20000000"},
      {0.0, "0/1"},
      {HUGE_VAL, nullptr},
      {std::nan(""), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.d);
    Rational r;
    bool read = r.FromDouble(c.d);
    EXPECT_EQ(read, c.value != nullptr);
    if (read) {
      EXPECT_EQ(Show(r), c.value);
    }
  }
  EXPECT_DOUBLE_EQ(Q("1/3").ToDouble(), 1.0 / 3.0);
}

// The decimal mark of text is the DotMark; doubles are read whatever the mark is.
TEST_F(RationalTest, DecimalMarkOfText) {
  DotMark = ',';
  EXPECT_EQ(Show(Q("2,5")), "5/2");
  Rational r;
  EXPECT_FALSE(r.FromText("2.5"));
  ASSERT_TRUE(r.FromDouble(0.25));
  EXPECT_EQ(Show(r), "1/4");
}

}  // namespace
