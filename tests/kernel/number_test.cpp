// Number representation: conversions at the 24- and 32-bit boundaries, limb cells, real boxes, equality.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "kernel/big_integer.h"
#include "kernel/collector.h"
#include "kernel/complex.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/memory.h"
#include "kernel/number.h"
#include "kernel/rational.h"
#include "kernel/kstring.h"
#include "kernel/symbol.h"
#include "storage/settings.h"
#include "tests/support/number_support.h"

namespace {

// Gives each test fresh settings and its own node space. Settings come first because InitMemory
// takes the number of cells from them, as the collection test below relies on.
class NumberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    InitMemory();
  }
  void TearDown() override {
    // The collector's flag is global. A failed ASSERT leaves the test body early and could
    // otherwise leave torture on for the tests that follow.
    Collector.torture = false;
    DisposeMemory();
  }
};

const Node* Cell(Value v) { return NodeOf(v); }

TEST_F(NumberTest, GetFixnumSignExtendsThePayloadWhateverTheTag) {
  EXPECT_EQ(GetFixnum(MakeFixnum(-1)), -1);
  EXPECT_EQ(GetFixnum(MakeFixnum(kFixnumMin)), kFixnumMin);
  EXPECT_EQ(GetFixnum(MakeFixnum(kFixnumMax)), kFixnumMax);
  // The tag sits above the 24 payload bits and is not checked. A payload of 0xFFFFFF has its top
  // bit set and reads as -1, while 0x000010 reads as 16.
  EXPECT_EQ(GetFixnum(TAG_ADDRESS | 0xFFFFFF), -1);
  EXPECT_EQ(GetFixnum(TAG_STRING | 0x000010), 16);
}

TEST_F(NumberTest, LongToValueIsSmallExactlyWithin24Bits) {
  // The cases sit on both sides of the limits: 8388607 and -8388608 still fit in the value itself,
  // while 8388608 and -8388609 need a big integer.
  const struct {
    int32_t n;
    Value tag;
  } cases[] = {
      {0, TAG_INTEGER},          {kFixnumMax, TAG_INTEGER},     {kFixnumMin, TAG_INTEGER},
      {8388608, TAG_BIG_POSITIVE}, {-8388609, TAG_BIG_NEGATIVE}, {65535, TAG_INTEGER},
      {INT_MAX, TAG_BIG_POSITIVE}, {INT_MIN, TAG_BIG_NEGATIVE},  {-INT_MAX, TAG_BIG_NEGATIVE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    Value v = LongToValue(c.n);
    EXPECT_EQ(GetTag(v), c.tag);
    // ValueToLong refuses a magnitude of 2^31, so INT_MIN cannot make this round trip; the long
    // double below covers it.
    if (c.n != INT_MIN) {
      EXPECT_EQ(ValueToLong(v), c.n);
    }
    EXPECT_EQ(ValueToLongDouble(v), static_cast<long double>(c.n));
  }
}

// The native sums and products of the arithmetic: small exactly within 24 bits, else every bit kept.
TEST_F(NumberTest, Int64ToValueKeepsEveryBit) {
  // 4294967296 is 2^32, the first number to need a third 16-bit limb, and -70368744177664 is
  // -2^46. The LL suffix makes INT_MAX + 1LL a 64-bit sum, which does not overflow.
  const struct {
    int64_t n;
    const char* text;
  } cases[] = {
      {kFixnumMin, "-8388608"},
      {kFixnumMax + 1LL, "8388608"},
      {INT_MIN, "-2147483648"},
      {INT_MAX + 1LL, "2147483648"},
      {4294967296LL, "4294967296"},
      {-70368744177664LL, "-70368744177664"},
      {LLONG_MAX, "9223372036854775807"},
      {-LLONG_MAX, "-9223372036854775807"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Value v = Int64ToValue(c.n);
    EXPECT_EQ(IsFixnum(v), c.n >= kFixnumMin && c.n <= kFixnumMax);
    EXPECT_EQ(Text(v), c.text);
  }
}

TEST_F(NumberTest, BigIntegerJustOutsideTheSmallRangeIsOneCell) {
  Value v = LongToValue(8388608);
  // With a single cell the first word is the bare NODE_DIGIT tag, its payload zero because no cell
  // follows.
  EXPECT_EQ(Cell(v)->first, NODE_DIGIT);
  EXPECT_EQ(Cell(v)->second, 8388608u);
  Value w = LongToValue(-8388609);
  EXPECT_EQ(GetTag(w), TAG_BIG_NEGATIVE);
  EXPECT_EQ(Cell(w)->first, NODE_DIGIT);
  // The cell holds the magnitude; the sign is kept in the value's tag alone.
  EXPECT_EQ(Cell(w)->second, 8388609u);
}

// Three limbs: the first cell holds limbs 0 and 1, the second limb 2 and a zero high half.
TEST_F(NumberTest, ThreeLimbNumberIsTwoCellsLeastSignificantFirst) {
  BigInteger b;
  // The high 32 bits are passed first, so the limbs from the least significant up are 1, 2 and 3.
  b.SetUInt64(0x0003, 0x00020001);
  ASSERT_EQ(b.Count(), 3);
  Value v = b.ToValue();
  ASSERT_EQ(GetTag(v), TAG_BIG_POSITIVE);
  const Node* low = Cell(v);
  EXPECT_EQ(low->second, 0x00020001u);
  EXPECT_EQ(low->first & kTagMask, NODE_DIGIT);
  // The payload of a cell's first word is the offset of the next cell from NodeSpaceBase.
  const Node* high = reinterpret_cast<const Node*>(NodeSpaceBase + (low->first & kPayloadMask));
  // A digit tag with a zero payload: this is the last cell of the chain.
  EXPECT_EQ(high->first, 0x23000000u);
  EXPECT_EQ(high->second, 3u);
  BigInteger back;
  back.FromValue(v);
  EXPECT_TRUE(back.Equals(b));
}

TEST_F(NumberTest, ValueToLongRefusesMagnitudesOf2To31) {
  EXPECT_EQ(ValueToLong(ULongToValue(2147483647u)), INT_MAX);
  // Built outside the lambda so that the value refused and the value expected in the error are the
  // same cell; converting the number twice would make two different values.
  Value twoTo31 = ULongToValue(2147483648u);
  ExpectKernelError([&] { ValueToLong(twoTo31); }, kErrBadArgument, twoTo31);
  // INT_MIN would fit in 32 signed bits but is refused too, because the limit is on the magnitude.
  Value minimum = LongToValue(INT_MIN);
  ExpectKernelError([&] { ValueToLong(minimum); }, kErrBadArgument, minimum);
  Value text = NewStringCopy("12");
  ExpectKernelError([&] { ValueToLong(text); }, kErrBadArgument, text);
  ExpectKernelError([] { ValueToLong(NIL); }, kErrBadArgument, NIL);
}

TEST_F(NumberTest, ValueToULongTakesNonNegativeNumbersOfAtMost32Bits) {
  const uint32_t good[] = {0, 1, 8388607, 8388608, 65536, 2147483648u, 4294967295u};
  for (uint32_t n : good) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ValueToULong(ULongToValue(n)), n);
  }
  EXPECT_EQ(GetTag(ULongToValue(8388607)), TAG_INTEGER);
  EXPECT_EQ(GetTag(ULongToValue(8388608)), TAG_BIG_POSITIVE);
  ExpectKernelError([] { ValueToULong(MakeFixnum(-1)); }, kErrBadArgument, MakeFixnum(-1));
  BigInteger twoTo32;
  // High half 1 and low half 0 make 2^32, one more than the largest number accepted.
  twoTo32.SetUInt64(1, 0);
  Value big = twoTo32.ToValue();
  ExpectKernelError([&] { ValueToULong(big); }, kErrBadArgument, big);
  // Below the small range, so this tests the sign of a big integer, where -1 above tested that of
  // a small one.
  Value negative = LongToValue(-9000000);
  ExpectKernelError([&] { ValueToULong(negative); }, kErrBadArgument, negative);
  // Refused although 1.0 is a whole number: the kind of the value decides, not its size.
  Value real = NewReal(1.0);
  ExpectKernelError([&] { ValueToULong(real); }, kErrBadArgument, real);
}

TEST_F(NumberTest, ValueToLongDoubleReadsEveryRealNumberKind) {
  // 1 shifted left by 100 is 2^100. Like -1/4 and 2.5, it is exact in binary, so the results can
  // be compared with plain equality.
  BigInteger twoTo100(static_cast<int32_t>(1));
  twoTo100.ShiftLeft(100);
  Rational quarter;
  ASSERT_TRUE(quarter.FromText("-1/4"));
  EXPECT_EQ(ValueToLongDouble(MakeFixnum(-7)), -7.0L);
  EXPECT_EQ(ValueToLongDouble(twoTo100.ToValue()), std::ldexp(1.0L, 100));
  EXPECT_EQ(ValueToLongDouble(quarter.ToValue()), -0.25L);
  EXPECT_EQ(ValueToLongDouble(NewReal(2.5)), 2.5L);
}

TEST_F(NumberTest, ValueToLongDoubleRefusesEverythingElse) {
  Value text = NewStringCopy("1");
  Value symbol = InternSymbol("one");
  // The imaginary part is not zero, so this is a true complex number; ParseNumber, for instance,
  // turns 1+0i into the integer 1.
  Value complex = Complex(MakeFixnum(1), MakeFixnum(2)).ToValue();
  for (Value v : {text, symbol, NIL, complex}) {
    SCOPED_TRACE(v);
    ExpectKernelError([&] { ValueToLongDouble(v); }, kErrBadArgument, v);
  }
}

TEST_F(NumberTest, EveryRealIsANewBox) {
  Value a = NewReal(1.5), b = NewReal(1.5);
  // Comparing two Values compares tag and payload, not the numbers: two boxes of 1.5 differ.
  // Numeric equality needs NumberEqual.
  EXPECT_NE(a, b);
  EXPECT_EQ(GetTag(a), TAG_REAL);
  EXPECT_EQ(NodeFirst(a) & kTagMask, NODE_REAL);
  EXPECT_EQ(RealValue(a), 1.5);
  // -0.0 compares equal to 0.0, so only the sign bit shows that the box kept the sign.
  EXPECT_TRUE(std::signbit(RealValue(NewReal(-0.0))));
}

// With a collection at every allocation, values made of several cells must keep their earlier
// cells; a small node space keeps the collections quick.
constexpr int32_t kFewCells = 1000;

TEST_F(NumberTest, NumbersSurviveACollectionAtEveryAllocation) {
  // SetUp has already made a node space of the usual size. It must go before the smaller one is
  // made, and the new cell count must be set before InitMemory.
  DisposeMemory();
  ResetSettings();
  PrefSettings.cells = kFewCells;
  InitMemory();
  Collector.torture = true;
  BigInteger b = Big("-123456789012345678901234567890123456789012345678901234567890");
  Value big = b.ToValue();
  Rational r;
  ASSERT_TRUE(r.FromText("123456789012345678901234567891/7"));
  Value rational = r.ToValue();
  // The complex number refers to the two values made before it, so its text below also shows that
  // their cells lived through later allocations.
  Value complex = Complex(rational, big).ToValue();
  CollectGarbage();
  Collector.torture = false;
  BigInteger back;
  back.FromValue(big);
  EXPECT_TRUE(back.Equals(b));
  EXPECT_EQ(Text(rational), "123456789012345678901234567891/7");
  // The imaginary part brings its own minus sign, so no plus stands between the parts.
  EXPECT_EQ(Text(complex), "123456789012345678901234567891/7" +
                               std::string("-123456789012345678901234567890123456789012345678901234567890i"));
}

// The rule would pass 32 bits above 2863311530; the result is held at the largest size instead.
TEST_F(NumberTest, ProgressiveGrowthNeverShrinks) {
  // From 2 on, these sizes grow by half: 10 gives 15, and 2863311530 gives exactly 4294967295, the
  // most that 32 bits hold. Half of 0 or 1 rounds down to nothing, so those grow by one; otherwise
  // a growing buffer would never get started.
  const struct {
    uint32_t n, grown;
  } cases[] = {
      {0, 1}, {1, 2}, {2, 3}, {10, 15}, {2863311530u, 4294967295u}, {2863311531u, 4294967295u},
      {4294967295u, 4294967295u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(ProgressiveGrowth(c.n), c.grown);
  }
}

TEST_F(NumberTest, ExactnessOfEachKind) {
  Rational r;
  ASSERT_TRUE(r.FromText("1/2"));
  Value half = r.ToValue();
  EXPECT_TRUE(IsExact(MakeFixnum(3)));
  EXPECT_TRUE(IsExact(LongToValue(INT_MAX)));
  EXPECT_TRUE(IsExact(half));
  EXPECT_FALSE(IsExact(NewReal(1.0)));
  // One real part is enough to make a complex number inexact, as the next line shows. NIL is
  // simply not exact and raises no error.
  EXPECT_TRUE(IsExact(Complex(half, MakeFixnum(2)).ToValue()));
  EXPECT_FALSE(IsExact(Complex(half, NewReal(2.0)).ToValue()));
  EXPECT_FALSE(IsExact(NIL));
}

TEST_F(NumberTest, ZeroIsTheIntegerZeroOrARealWithinTheTolerance) {
  Rational r;
  // Far smaller than kZeroTolerance but an exact number, so it must not count as zero: the
  // tolerance applies to reals alone. INT_MAX with a tolerance of 1e300 makes the same point. The
  // comparison is strict, so 0.0 with a tolerance of 0.0 is not zero either.
  ASSERT_TRUE(r.FromText("1/1000000000000"));
  const struct {
    Value x;
    double tolerance;
    bool zero;
  } cases[] = {
      {MakeFixnum(0), kZeroTolerance, true},  {MakeFixnum(1), kZeroTolerance, false},
      {NewReal(1e-11), kZeroTolerance, true}, {NewReal(1e-11), 1e-12, false},
      {NewReal(0.0), 0.0, false},             {NewReal(-1e-11), kZeroTolerance, true},
      {r.ToValue(), kZeroTolerance, false},   {LongToValue(INT_MAX), 1e300, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Text(c.x));
    EXPECT_EQ(NumberIsZero(c.x, c.tolerance), c.zero);
  }
  Value text = NewStringCopy("0");
  ExpectKernelError([&] { NumberIsZero(text, kZeroTolerance); }, kErrBadArgument, text);
}

// The rule is chosen by the first value's kind, so equality is not symmetric across kinds.
TEST_F(NumberTest, NumberEqualFollowsTheKindOfTheFirstValue) {
  Rational r;
  ASSERT_TRUE(r.FromText("1/2"));
  // Two separate conversions, so the rationals must be compared by content and not by cell.
  Value half = r.ToValue(), otherHalf = r.ToValue();
  Value realHalf = NewReal(0.5);
  Value smallMinimum = MakeFixnum(kFixnumMin);
  // BigInteger::ToValue keeps the big form even for a number in the small range, so -8388608
  // exists here in two kinds.
  Value bigMinimum = BigInteger(kFixnumMin).ToValue();
  ASSERT_EQ(GetTag(bigMinimum), TAG_BIG_NEGATIVE);
  // A small integer or a real in first place is compared by numeric value, so 0.5 equals 1/2. A
  // rational or big integer in first place wants its own kind, so 1/2 does not equal 0.5. A string
  // in second place gives false, not an error.
  const struct {
    Value a, b;
    bool equal;
  } cases[] = {
      {MakeFixnum(1), NewReal(1.0), true},  {NewReal(1.0), MakeFixnum(1), true},
      {MakeFixnum(1), MakeFixnum(2), false}, {realHalf, half, true},
      {half, realHalf, false},               {half, otherHalf, true},
      {smallMinimum, bigMinimum, true},      {bigMinimum, smallMinimum, false},
      {LongToValue(INT_MAX), LongToValue(INT_MAX), true},
      {LongToValue(INT_MAX), LongToValue(-INT_MAX), false},
      {NewReal(1.0), NewStringCopy("1"), false},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(NumberEqual(cases[i].a, cases[i].b), cases[i].equal);
  }
}

}  // namespace
