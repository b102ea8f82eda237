// String values: making strings, counted strings, equality, order, case, accents and value text.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>

#include "kernel/buffer_bytes.h"
#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/exceptions.h"
#include "kernel/kstring.h"
#include "kernel/memory.h"
#include "kernel/number.h"
#include "kernel/number_text.h"
#include "kernel/symbol.h"
#include "storage/settings.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/number_support.h"

namespace {

class KStringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    InitMemory();
  }
  void TearDown() override { DisposeMemory(); }
};

char* Temp() { return reinterpret_cast<char*>(TempString); }

std::string PStr(const uint8_t* pstr) { return std::string(reinterpret_cast<const char*>(pstr + 1), pstr[0]); }

// --- making strings ---

TEST_F(KStringTest, NewStringClaimsTextAtTempStringInPlace) {
  ReserveTempBuffer(5);
  uint8_t* at = TempString;
  strcpy(Temp(), "hello");
  Value s = NewString(Temp());
  EXPECT_EQ(GetTag(s), TAG_STRING);
  EXPECT_EQ(DataOf(s), at);
  EXPECT_EQ(TempString, at + 6);
  EXPECT_STREQ(StringText(s), "hello");
}

TEST_F(KStringTest, NewStringCopiesTextFromElsewhere) {
  const char text[] = "elsewhere";
  Value s = NewString(text);
  EXPECT_NE(StringText(s), text);
  EXPECT_STREQ(StringText(s), text);
  EXPECT_EQ(StringLength(s), 9u);
  EXPECT_EQ(StringLength(EmptyString), 0u);
}

TEST_F(KStringTest, NewStringFormatKeepsTextLongerThanItsBuffer) {
  EXPECT_STREQ(StringText(NewStringFormat("%d-%s", -5, "x")), "-5-x");
  const std::string longText(600, 'q');
  EXPECT_EQ(StringText(NewStringFormat("<%s>", longText.c_str())), "<" + longText + ">");
}

TEST_F(KStringTest, NewStringFromPStrStopsAtTheLengthOrAZeroByte) {
  const uint8_t hello[] = {5, 'h', 'e', 'l', 'l', 'o', 'X'};
  const uint8_t withZero[] = {3, 'a', 0, 'c'};
  const uint8_t empty[] = {0, 'X'};
  EXPECT_STREQ(StringText(NewStringFromPStr(hello)), "hello");
  EXPECT_STREQ(StringText(NewStringFromPStr(withZero)), "a");
  EXPECT_STREQ(StringText(NewStringFromPStr(empty)), "");
}

// Each operation runs on a fresh memory whose node space grows at the first reservation made
// with the torture flag, which slides the whole heap and reuses its bottom for cells.
const char kHeapText[] = "text that lives in the heap";

std::string RunWhileHeapMoves(const std::function<std::string(Value)>& operation) {
  ResetSettings();
  constexpr int32_t kFewCells = 1000;
  PrefSettings.cells = kFewCells;
  InitMemory();
  Value source = NewStringCopy(kHeapText);
  uint8_t* before = DataOf(source);
  Collector.torture = true;
  std::string result = operation(source);
  Collector.torture = false;
  EXPECT_NE(DataOf(source), before) << "the heap did not move";
  DisposeMemory();
  return result;
}

TEST(KStringMovingHeap, TextFromTheHeapSurvivesTheRoomMadeForItsCopy) {
  EXPECT_EQ(RunWhileHeapMoves([](Value s) { return StringText(NewStringCopy(StringText(s))); }), kHeapText);
  EXPECT_EQ(RunWhileHeapMoves([](Value s) { return ValueToText(s); }), kHeapText);
}

// --- lengths ---

// The length is read off the block: strings of 0 to 40 bytes made one after the other, over free
// heap bytes of 0 and of 'J' (the byte that rounds a block up to an even size is left as it was),
// measured as the heap's last block, with the next one after it, and after a collection that moved
// every block.
TEST_F(KStringTest, LengthIsReadOffTheBlockAtEveryLengthAndPlace) {
  constexpr int kCount = 41;
  for (uint8_t free : {uint8_t{0}, uint8_t{'J'}}) {
    memset(TempString, free, static_cast<size_t>(IndirectEnd - TempString));
    Value strings[kCount];
    for (int n = 0; n < kCount; n++) {
      strings[n] = NewStringCopy(std::string(static_cast<size_t>(n), 'x').c_str());
      EXPECT_EQ(StringLength(strings[n]), static_cast<uint32_t>(n)) << "the last block, free byte " << int{free};
    }
    for (int n = 0; n < kCount; n++)
      EXPECT_EQ(StringLength(strings[n]), static_cast<uint32_t>(n)) << "a block after it, free byte " << int{free};
    Collector.torture = true;
    CollectGarbage();
    Collector.torture = false;
    for (int n = 0; n < kCount; n++)
      EXPECT_EQ(StringLength(strings[n]), static_cast<uint32_t>(n)) << "moved, free byte " << int{free};
    EXPECT_EQ(StringLength(EmptyString), 0u) << "the head of the chain, free byte " << int{free};
  }
}

// A zero written in place, and told, ends the text there; the string made after it keeps its
// length, and both keep theirs through a collection, which sizes the block by the text.
TEST_F(KStringTest, AZeroWrittenInPlaceEndsTheTextThroughCollections) {
  const struct {
    uint32_t length, zeroAt;
  } cases[] = {{6, 3}, {6, 0}, {6, 5}, {5, 4}, {5, 2}, {2, 1}, {1, 0}, {40, 39}};
  for (const auto& c : cases) {
    Value s = NewStringCopy(std::string(c.length, 'a').c_str());
    Value after = NewStringCopy("after");
    const_cast<char*>(StringText(s))[c.zeroAt] = 0;
    NoteStringWritten(s, c.zeroAt, 1);
    EXPECT_EQ(StringLength(s), c.zeroAt) << c.length;
    EXPECT_EQ(StringLength(after), 5u);
    CollectGarbage();
    EXPECT_EQ(StringLength(s), c.zeroAt) << c.length << ", collected";
    EXPECT_EQ(StringLength(after), 5u);
    EXPECT_STREQ(StringText(after), "after");
  }
}

// Only the first zero of the range counts, and a range without one changes nothing.
TEST_F(KStringTest, AWrittenRangeEndsTheTextAtItsFirstZero) {
  Value s = NewStringCopy("abcdefgh");
  NoteStringWritten(s, 0, 8);
  EXPECT_EQ(StringLength(s), 8u);
  char* text = const_cast<char*>(StringText(s));
  text[6] = 0;
  text[4] = 0;
  NoteStringWritten(s, 2, 5);
  EXPECT_EQ(StringLength(s), 4u);
}

// A zero that a writer through BufferBytes left in a string ends its text once the writer is done.
TEST_F(KStringTest, AStringWrittenThroughBufferBytesIsToldWhenItEnds) {
  Value s = NewStringCopy("abcdef");
  {
    BufferBytes bytes(s, true);
    bytes.Need(4, NIL);
    bytes.Data()[3] = 0;
  }
  EXPECT_EQ(StringLength(s), 3u);
}

// What was noted of a string that memory laid out anew dropped never answers for the string that
// takes its node: that one holds no zero where the note says.
TEST_F(KStringTest, ANoteOfAGoneStringDoesNotAnswerForTheNextOnItsNode) {
  auto layOutAnew = [] {
    DisposeMemory();
    ResetSettings();
    InitMemory();
  };
  for (const char* next : {"abcdef", "a", ""}) {
    layOutAnew();
    Value s = NewStringCopy("abcdef");
    const uint32_t node = GetPayload(s);
    const_cast<char*>(StringText(s))[2] = 0;
    NoteStringWritten(s, 2, 1);
    ASSERT_EQ(StringLength(s), 2u);
    const uint32_t collections = Collector.collections;
    layOutAnew();
    Value t = NewStringCopy(next);
    ASSERT_EQ(GetPayload(t), node) << "the next string took another node";
    ASSERT_EQ(Collector.collections, collections) << "a collection dropped the note: nothing is checked";
    EXPECT_EQ(StringLength(t), strlen(next)) << next;
  }
}

// --- counted strings ---

TEST_F(KStringTest, CountedStringsOfLongTextAreCutAt255) {
  const std::string longText(300, 'w');
  const CountedString fromString = StringToPStr(NewStringCopy(longText.c_str()));
  EXPECT_EQ(PStr(fromString.Bytes()), longText.substr(0, 255));
  const CountedString fromText(longText.c_str());
  EXPECT_EQ(PStr(fromText.Bytes()), longText.substr(0, 255));
  EXPECT_EQ(PStr(StringToPStr(NewStringCopy("name")).Bytes()), "name");
  EXPECT_EQ(PStr(CountedString("").Bytes()), "");
}

// Every result holds its own bytes: a later conversion changes no earlier one.
TEST_F(KStringTest, EachCountedStringResultKeepsItsOwnBytes) {
  const CountedString p = StringToPStr(NewStringCopy("first"));
  const CountedString q = StringToPStr(NewStringCopy("second"));
  const CountedString r("third");
  const CountedString s("fourth");
  EXPECT_EQ(PStr(p.Bytes()), "first");
  EXPECT_EQ(PStr(q.Bytes()), "second");
  EXPECT_EQ(PStr(r.Bytes()), "third");
  EXPECT_EQ(PStr(s.Bytes()), "fourth");
  EXPECT_EQ(PStrText(CountedString("round trip").Bytes()), "round trip");
  const uint8_t withZero[] = {5, 'a', 'b', 0, 'c', 'd'};
  EXPECT_EQ(PStrText(withZero), "ab");
}

TEST_F(KStringTest, StringToPStrRefusesAValueThatIsNotAString) {
  Value five = MakeFixnum(5);
  ExpectKernelError([five] { StringToPStr(five); }, kErrBadArgument, five);
}

// The conversions in place write only where the text and its zero stood.
TEST(CountedStrings, InPlaceConversionsStayInsideTheText) {
  char text[] = "abc\0S";
  EXPECT_EQ(C2PStr(text), reinterpret_cast<uint8_t*>(text));
  EXPECT_EQ(std::string(text, 5), std::string("\3abcS", 5));

  uint8_t counted[] = {3, 'a', 'b', 'c', 'S'};
  EXPECT_STREQ(P2CStr(counted), "abc");
  EXPECT_EQ(counted[4], 'S');

  std::string longText(300, 'x');
  longText += '\0';
  longText += 'S';
  C2PStr(&longText[0]);
  EXPECT_EQ(static_cast<uint8_t>(longText[0]), 300 % 256);
  EXPECT_EQ(longText.substr(1, 300), std::string(300, 'x'));
  EXPECT_EQ(longText[301], 'S');
}

// --- equality and order ---

struct EqualCase {
  const char* a;
  const char* b;
  bool caseSensitive;
  bool diacriticSensitive;
  bool expected;
};

TEST(EqualCString, FoldsThroughTheTableTheFlagsChoose) {
  const EqualCase cases[] = {
      {"\xE9", "E", false, false, true},   // é and E: neither case nor accent counts
      {"\xE9", "E", true, false, false},   // case counts
      {"\xE9", "E", false, true, false},   // accents count
      {"\xE9", "E", true, true, false},
      {"\xE9", "e", true, false, true},    // same case, accent ignored
      {"\xE9", "\xC9", false, true, true}, // é É: same accent, case ignored
      {"abc", "ABC", false, true, true},
      {"abc", "ABC", true, true, false},
      {"abc", "abc", true, true, true},
      {"ab", "abc", false, false, false},
      {"abc", "ab", false, false, false},
      {"", "", false, false, true},
      {"\xE6", "\xC6", false, false, false},  // æ Æ do not fold together
  };
  for (const EqualCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.caseSensitive << c.diacriticSensitive);
    EXPECT_EQ(EqualCString(c.a, c.b, c.caseSensitive, c.diacriticSensitive), c.expected);
    std::string a = std::string(1, static_cast<char>(strlen(c.a))) + c.a;
    std::string b = std::string(1, static_cast<char>(strlen(c.b))) + c.b;
    EXPECT_EQ(EqualString(reinterpret_cast<const uint8_t*>(a.data()), reinterpret_cast<const uint8_t*>(b.data()),
                          c.caseSensitive, c.diacriticSensitive),
              c.expected);
  }
}

TEST(EqualString, ComparesOnlyTheCountedBytes) {
  const uint8_t a[] = {2, 'a', 'b', 'X'};
  const uint8_t b[] = {2, 'A', 'B', 'Y'};
  EXPECT_TRUE(EqualString(a, b, false, false));
  EXPECT_FALSE(EqualString(a, b, true, true));
}

TEST(CompareStrings, OrdersByFoldedTextThenByTheFirstDifferingByte) {
  const struct {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"abc", "ABD", -1}, {"a", "A", 1},     {"A", "a", -1},          {"ab", "abc", -1},
      {"abc", "ab", 1},   {"abc", "abc", 0}, {"", "", 0},             {"", "a", -1},
      {"a", "", 1},       {"\xE9", "E", 1},  {"e", "\xE9", -1},       {"\xE9" "a", "Eb", -1},
      {"Ab", "aBc", -1},  {"b", "A", 1},     {"\xE0" "b", "ab", 1},  {"10", "9", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
    EXPECT_EQ(CompareStrings(c.a, c.b), c.expected);
  }
}

// --- characters ---

TEST(Characters, AlphaNumIsAsciiLettersDigitsAndTheWindows1252Letters) {
  for (int c : std::initializer_list<int>{'0', '9', 'A', 'Z', 'a', 'z', 0x8C, 0x9C, 0x9F, 0xC0, 0xD6, 0xD8, 0xF6, 0xF8, 0xFF}) {
    SCOPED_TRACE(c);
    EXPECT_TRUE(IsAlphaNum(c));
  }
  for (int c : std::initializer_list<int>{0, ' ', '_', '@', '[', '`', '{', 0x7F, 0x8A, 0x9A, 0xAA, 0xBF, 0xD7, 0xF7, -1, 0x141}) {
    SCOPED_TRACE(c);
    EXPECT_FALSE(IsAlphaNum(c));
  }
}

TEST(Characters, UpperAndLowerGoThroughTheCaseTables) {
  EXPECT_EQ(UpperChar(0xE4), 0xC4);
  EXPECT_EQ(UpperChar(0xFF), 0x9F);
  EXPECT_EQ(UpperChar('1'), '1');
  EXPECT_EQ(LowerChar(0xC4), 0xE4);
  EXPECT_EQ(LowerChar(0x9F), 0xFF);
  EXPECT_EQ(LowerChar('Q'), 'q');
}

TEST(Characters, RemoveAccentsKeepsCaseAndBlanksWhatHasNoBase) {
  const struct {
    const char* text;
    bool blank;
    const char* expected;
  } cases[] = {
      {"\xC9\xE7\xE0", false, "Eca"},
      {"\xE6\xE9", true, " e"},          // æ has no base letter
      {"\xE6\xE9", false, "\xE6" "e"},
      {"\x9F\xFF\xDD", false, "Yy\xDD"},
      {"\x9F\xFF\xDD", true, "Yy "},
      {"", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    std::string text = std::string(c.text) + '\0' + 'S';
    RemoveAccents(&text[0], c.blank);
    EXPECT_STREQ(text.c_str(), c.expected);
    EXPECT_EQ(text.back(), 'S');
  }
}

// --- the text of values ---

TEST_F(KStringTest, StringAnswersStringsAndSymbolNamesThemselves) {
  Value s = NewStringCopy("itself");
  EXPECT_EQ(string(s), s);
  Value symbol = InternSymbol("some-symbol");
  EXPECT_EQ(string(symbol), SymbolEntryOf(symbol)->name);
  EXPECT_STREQ(StringText(string(symbol)), "some-symbol");
}

TEST_F(KStringTest, ValueToTextWritesAtTempString) {
  Value s = NewStringCopy("copied");
  const char* text = ValueToText(s);
  EXPECT_EQ(text, Temp());
  EXPECT_STREQ(text, "copied");
  EXPECT_NE(text, StringText(s));
  EXPECT_STREQ(ValueToText(InternSymbol("sym")), "sym");
}

TEST_F(KStringTest, IntegerTextsAreTheSignedPayload) {
  const struct {
    Value v;
    const char* expected;
  } cases[] = {
      {MakeFixnum(-5), "-5"},
      {MakeFixnum(0), "0"},
      {MakeFixnum(kFixnumMax), "8388607"},
      {MakeFixnum(kFixnumMin), "-8388608"},
      {TAG_ADDRESS | 0xFFFFFF, "-1"},
      {0x01000000 | 42, "42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_STREQ(ValueToText(c.v), c.expected);
  }
  Value minusFive = string(MakeFixnum(-5));
  EXPECT_EQ(GetTag(minusFive), TAG_STRING);
  EXPECT_STREQ(StringText(minusFive), "-5");
}

TEST_F(KStringTest, RealTextsUseTheDecimalMark) {
  const char savedMark = DotMark;
  const struct {
    double d;
    char mark;
    const char* expected;
  } cases[] = {
      {3.0, '.', "3.0"}, {3.0, ',', "3,0"}, {0.5, '.', "0.5"}, {1e20, '.', "1e+020"}, {-2.5, ',', "-2,5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    DotMark = c.mark;
    Value real = NewReal(c.d);
    EXPECT_STREQ(ValueToText(real), c.expected);
    EXPECT_STREQ(StringText(string(real)), c.expected);
  }
  DotMark = savedMark;
}

}  // namespace
