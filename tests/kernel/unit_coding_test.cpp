// The binary coding of program units: hand-made units decoded, malformed units refused, and data
// encoded and decoded back.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kernel/char_tables.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/logical.h"
#include "kernel/number.h"
#include "kernel/number_text.h"
#include "kernel/reader.h"
#include "kernel/symbol.h"
#include "kernel/unit_coding.h"
#include "kernel/unit_encoder.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/number_support.h"
#include "tests/support/text_support.h"

namespace {

// The tests feed byte strings to the reader and check the data or errors that come out, then run
// the encoder and read its bytes back through the same reader. Symbol codes carry numbers that
// index one global table, set through SetUnitSymbolTable, so bytes have meaning only beside the
// table they were made for. The fixture installs its own table for hand-made units, while round
// trips install the encoder's. Encoding must be finished before the bytes and table are taken, and
// the table must stay installed until reading ends.
constexpr int kTableNames = 4200;  // enough names to reach the long symbol code

// A table of the fixed symbols and the names s0, s1, ... from number 8 on.
class UnitCodingTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    // The vector needs its full size first, because the fill writes through a bare pointer.
    table_.resize(kFixedUnitSymbols);
    FillFixedUnitSymbols(table_.data());
    for (int i = 0; i < kTableNames; i++)
      table_.push_back(InternCopiedName(("s" + std::to_string(i)).c_str(), NO_VALUE));
    // The pointer is taken after the last push_back, since growing the vector could move its
    // storage.
    SetUnitSymbolTable(table_.data(), static_cast<int32_t>(table_.size()));
  }
  void TearDown() override {
    // The table is taken away before the kernel that owns its symbols is torn down.
    SetUnitSymbolTable(nullptr, 0);
    KernelTest::TearDown();
  }

  std::vector<Value> table_;
};

// Appending byte by byte keeps zeros, where building from a C string would stop at the first one.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Reads the first datum only; anything after it in the bytes goes unnoticed.
std::string Decoded(const std::string& bytes) { return WrittenText(BytesInput(bytes).Read()); }

TEST_F(UnitCodingTest, HandMadeUnitsDecode) {
  struct Case {
    std::string bytes;
    const char* written;
  };
  // Integers are signed with the high byte first: 0xFF38 is 65336 - 65536 = -200. A short symbol
  // code gives (first - 0x10) * 256 + second + 8, so 0x1F 0xFF is 3840 + 255 + 8 = 4103, and name
  // s4095 sits there because the names start at 8.
  const Case cases[] = {
      {Bytes({0x28, 0x00, 0x10, 0x00, 0x0F, 0x05, 0x29}), "(define s0 5)"},
      {Bytes({0x28, 0x01, 0x0C, 0xFF, 0x38, 0x29}), "(quote -200)"},
      {Bytes({0x28, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x29}), "(define quote set! t nil defslot when let)"},
      {Bytes({0x0F, 0x80}), "-128"},
      {Bytes({0x0F, 0x7F}), "127"},
      {Bytes({0x0C, 0x80, 0x00}), "-32768"},
      {Bytes({0x0C, 0x7F, 0xFF}), "32767"},
      {Bytes({0x1F, 0xFF}), "s4095"},   // number 4103, the last of the short codes
      {Bytes({0x08, 0x10, 0x08}), "s4096"},  // number 4104
      {Bytes({0x0E, 0x00, 0x09}), "_s1"},
      {Bytes({0x28, 0x0A, 0x0F, 0x01, 0x0A, 0x0F, 0x02, 0x0D, 0x29}), "(1 2)"},  // line ends between codes
      {"(a" + Bytes({0x0F, 0x01}) + "b)", "(a 1 b)"},  // a code ends the text token before it
      {"; comment" + Bytes({0x0B, 0x03}), "t"},
      {"(\"a" + Bytes({0x01}) + "b\" 1.5 " + Bytes({0x10, 0x02}) + ")", "(\"a\x01" "b\" 1.5 s2)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decoded(c.bytes), c.written) << c.written;
  // The long code may also name a fixed symbol. Comparing with T itself checks identity, which the
  // written form alone would not.
  EXPECT_EQ(BytesInput(Bytes({0x08, 0x00, 0x03})).Read(), T);
  EXPECT_EQ(BytesInput(Bytes({0x03})).Read(), T);
}

TEST_F(UnitCodingTest, ATextTokenRunningIntoACodeMakesTwoData) {
  // A plus sign could begin a number, so the code byte must end the token rather than let it
  // become +1.
  BytesInput input("+" + Bytes({0x0F, 0x01}));
  EXPECT_EQ(input.Read(), InternSymbol("+"));
  EXPECT_EQ(input.Read(), MakeFixnum(1));
  EXPECT_EQ(input.Read(), kTokenEnd);
}

TEST_F(UnitCodingTest, MalformedUnitsRaiseTheirErrors) {
  struct Case {
    std::string bytes;
    int32_t code;
    Value culprit;
  };
  // Units cut short, within a code or an open list, report the end of input with NIL. Numbers
  // outside the table report themselves: 0x1070 is 4208, exactly the table's size and so the first
  // number past its end.
  const Case cases[] = {
      {Bytes({0x08, 0x00}), kErrEndOfInput, NIL},
      {Bytes({0x08}), kErrEndOfInput, NIL},
      {Bytes({0x0F}), kErrEndOfInput, NIL},
      {Bytes({0x0C, 0x01}), kErrEndOfInput, NIL},
      {Bytes({0x0E, 0x00}), kErrEndOfInput, NIL},
      {Bytes({0x1A}), kErrEndOfInput, NIL},
      {Bytes({0x28, 0x0F, 0x01}), kErrEndOfInput, NIL},
      {Bytes({0x08, 0xFF, 0xFF}), kErrBadArgument, MakeFixnum(65535)},
      {Bytes({0x0E, 0x20, 0x00}), kErrBadArgument, MakeFixnum(8192)},
      {Bytes({0x08, 0x10, 0x70}), kErrBadArgument, MakeFixnum(8 + kTableNames)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    ExpectKernelError([&] { BytesInput(c.bytes).Read(); }, c.code, c.culprit);
  }
}

TEST_F(UnitCodingTest, WithoutATableOnlyIntegerCodesRead) {
  // Integer codes never consult the table, while any symbol number is now out of range, even that
  // of a fixed symbol.
  SetUnitSymbolTable(nullptr, 0);
  EXPECT_EQ(BytesInput(Bytes({0x0C, 0x01, 0x00})).Read(), MakeFixnum(256));
  ExpectKernelError([] { BytesInput(Bytes({0x03})).Read(); }, kErrBadArgument, MakeFixnum(3));
  ExpectKernelError([] { BytesInput(Bytes({0x10, 0x00})).Read(); }, kErrBadArgument, MakeFixnum(8));
}

TEST_F(UnitCodingTest, ReclassifiedBytesReadThroughTheTableCheckedForRange) {
  // The class table is global, so it is put back at the end; an ASSERT in between would return
  // before that.
  CharTable saved = CharClassTable;
  CharClassTable['a'] = kClassFixedSymbolCode;  // symbol number 97
  EXPECT_EQ(BytesInput("a").Read(), table_[97]);
  CharClassTable[0x05] = kClassShortSymbolCode;  // a byte below 0x10 makes a negative number
  // The number is (5 - 16) * 256 + 8 = -2808, so the range check has to cover the low end as well
  // as the high one.
  ExpectKernelError([] { BytesInput(Bytes({0x05, 0x00})).Read(); }, kErrBadArgument, LongToValue((0x05 - 0x10) * 256 + 8));
  CharClassTable = saved;
}

// Data encoded and decoded back are equal, and symbols come back as the same symbols. The
// written forms tell symbols from strings, which are equal when their texts are.
void ExpectRoundTrip(UnitEncoder& encoder, Value datum) {
  std::vector<uint8_t> bytes = encoder.Bytes();
  std::vector<Value> table = encoder.SymbolTable();
  // Replaces the fixture's table, and is cleared below before the local vector goes away.
  SetUnitSymbolTable(table.data(), static_cast<int32_t>(table.size()));
  Value back = BytesInput(std::string(bytes.begin(), bytes.end())).Read();
  EXPECT_TRUE(EqualValue(datum, back));
  EXPECT_EQ(WrittenText(back), WrittenText(datum));
  if (GetTag(datum) == TAG_SYMBOL) {
    EXPECT_EQ(back, datum);
  }
  SetUnitSymbolTable(nullptr, 0);
}

TEST_F(UnitCodingTest, EncodedDataDecodeToEqualData) {
  // The integers straddle the limits of one, two and three signed bytes, and the escaped symbols
  // would read as numbers or punctuation without their backslashes.
  const char* texts[] = {
      "()",
      "(a b c)",
      "(define (f _x) (set! y (+ _x 1)) 'z)",
      "(a . b)",
      "((a . 1) (b . 2) . 3)",
      "(0 -1 127 128 -128 -129 32767 32768 -32768 -32769 8388607 -8388608 8388608 1099511627776)",
      "(1/3 -7/2 0.1 1.5 -0.25 3.0 1e300 123456789.123 -2.5e-10)",
      "(\"\" \"plain\" \"q\\\"b\\\\s\" \"line\\\nfeed\" \"\x01\x08 codes\")",
      "(:key :other-key t nil)",
      "(\\1 \\. \\+1 a\\ b \\#a \\:b a\\:b \\( \\; \\[x])",
      "(+ - ... 1+ 1a -a)",
      "(_x _\\1 _a\\ b)",
      "(((((deep)))))",
  };
  // Without growth only the fixed symbols, a and x have numbers, so a name such as y must travel
  // as text; with growth it gets a number.
  for (bool grow : {false, true}) {
    for (const char* text : texts) {
      SCOPED_TRACE(text);
      Value datum = BytesInput(text).Read();
      UnitEncoder encoder({InternSymbol("a"), InternSymbol("x")}, grow);
      encoder.Encode(datum);
      ExpectRoundTrip(encoder, datum);
    }
  }
}

TEST_F(UnitCodingTest, SymbolTextFollowsTheClassesOfTheMoment) {
  CharTable saved = CharClassTable;
  CharClassTable['%'] = kClassInnerConstituent;  // taken inside a symbol token, not inside a number
  for (const char* name : {"1%a", "%b", "a%"}) {
    Value symbol = InternCopiedName(name, NO_VALUE);
    // With no names given and no growth, the symbol must be written as text, so its escaping is
    // what gets tested. The changed class has to hold through both encoding and reading back.
    UnitEncoder encoder({}, false);
    encoder.Encode(symbol);
    ExpectRoundTrip(encoder, symbol);
  }
  CharClassTable = saved;
}

TEST_F(UnitCodingTest, EncodedVectorsDecodeWithEqualElements) {
  Value vector = BytesInput("#(1 a \"s\" (b . 2.5) #())").Read();
  UnitEncoder encoder({}, true);
  encoder.Encode(vector);
  std::vector<Value> table = encoder.SymbolTable();
  SetUnitSymbolTable(table.data(), static_cast<int32_t>(table.size()));
  Value back = BytesInput(std::string(encoder.Bytes().begin(), encoder.Bytes().end())).Read();
  ASSERT_EQ(GetTag(back), TAG_VECTOR);
  int32_t count;
  // A vector's data is a 4-byte count followed by 4-byte values, so element i lies at offset 4 + 4
  // * i.
  memcpy(&count, DataOf(back), 4);
  ASSERT_EQ(count, 5);
  for (int32_t i = 0; i < count; i++) {
    Value a, b;
    memcpy(&a, DataOf(vector) + 4 + 4 * i, 4);
    memcpy(&b, DataOf(back) + 4 + 4 * i, 4);
    EXPECT_EQ(GetTag(a), GetTag(b));
    // The nested empty vector passes on its tag alone, without relying on EqualValue for vectors.
    EXPECT_TRUE(EqualValue(a, b) || GetTag(a) == TAG_VECTOR) << i;
  }
}

TEST_F(UnitCodingTest, TheEncoderUsesTheShortestCodes) {
  // The first eight entries are left out because the encoder numbers the fixed symbols itself; s0
  // is then 8 on both sides.
  UnitEncoder encoder(std::vector<Value>(table_.begin() + 8, table_.end()), false);
  encoder.Encode(BytesInput("(define s0 5 s4095 s4096 -200 70000 _s1)").Read());
  // 70000 does not fit in 16 bits and is written as digits, which the following 0x0E ends without
  // a space.
  std::string expected = Bytes({0x28, 0x00, 0x10, 0x00, 0x0F, 0x05, 0x1F, 0xFF, 0x08, 0x10, 0x08, 0x0C, 0xFF, 0x38}) +
                         "70000" + Bytes({0x0E, 0x00, 0x09, 0x29});
  EXPECT_EQ(std::string(encoder.Bytes().begin(), encoder.Bytes().end()), expected);
}

TEST_F(UnitCodingTest, AGrowingEncoderNumbersNewSymbolsAndWritesTheirResource) {
  UnitEncoder encoder({}, true);
  encoder.Encode(BytesInput("(define alpha :beta alpha t)").Read());
  std::vector<uint8_t> resource = encoder.SymbolResource();
  // A two-byte count, high byte first, precedes the zero-ended names. The explicit length 12 is
  // needed to keep the zeros inside the literal. The fixed symbols define and t are not listed.
  std::string expected = Bytes({0x00, 0x02}) + std::string("alpha\0:beta\0", 12);
  EXPECT_EQ(std::string(resource.begin(), resource.end()), expected);
  // alpha takes number 8 and :beta 9 in order of first use, and the second alpha reuses 8.
  EXPECT_EQ(std::string(encoder.Bytes().begin(), encoder.Bytes().end()),
            Bytes({0x28, 0x00, 0x10, 0x00, 0x10, 0x01, 0x10, 0x00, 0x03, 0x29}));
}

TEST_F(UnitCodingTest, ValuesWithoutACodingAreRefused) {
  for (Value v : {NO_VALUE, NewReal(std::numeric_limits<double>::infinity())}) {
    UnitEncoder encoder({}, false);
    // The culprit must be the refused value itself, not a copy or a part of it.
    ExpectKernelError([&] { encoder.Encode(v); }, kErrBadArgument, v);
  }
}

}  // namespace
