// The reader: program text into data, checked by writing the data back, its tokens and limits,
// its errors, and the reader primitives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kernel/char_tables.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/memory.h"
#include "kernel/number.h"
#include "kernel/number_text.h"
#include "kernel/reader.h"
#include "kernel/send.h"
#include "kernel/string_streams.h"
#include "kernel/symbol.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/number_support.h"
#include "tests/support/text_support.h"

namespace {

// Feeds text to the reader and compares what comes back as written text, as a value or as a kernel
// error. Most tests go through BytesInput; the primitives get a string stream wrapped as a
// language object. ReadBack also passes through the writer, so its tables depend on both
// directions, while tests that care about identity compare the value itself. What the reader does
// depends on global state that tests change: the character class table, the decimal mark, and the
// values of symbols such as Features and Machine. The fixture puts the table and the mark back
// before the kernel is torn down.
class ReaderTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    // The copy is taken after the base set-up, so it holds the table as the tests find it,
    // including anything that set-up put there.
    savedClasses_ = CharClassTable;
  }
  void TearDown() override {
    CharClassTable = savedClasses_;
    DotMark = '.';
    KernelTest::TearDown();
  }

 private:
  CharTable savedClasses_;
};

// The written form of the first datum of the text.
std::string ReadBack(const std::string& text) { return WrittenText(BytesInput(text).Read()); }

// The function is the value of its symbol. Tests pass it to CallFunction, whose argument list ends
// with END.
Value Primitive(const char* name) { return GetSymbolValue(InternSymbol(name)); }

// A string stream as a language object. The stream gets its string once the object holds it, so
// that the collector marks the string through the object.
Value StringStreamValue(const char* text) {
  auto* stream = new InputStreamString;
  Value object = StreamObject(stream);
  stream->FromString(NewStringCopy(text));
  return object;
}

// A token that is not a number as a whole becomes a symbol, so 1+, 123abc and 1.2.3 come back
// unchanged, while 12( ends at the bracket and gives 12.
TEST_F(ReaderTest, TextReadsAsTheDataItWrites) {
  struct Case {
    const char* text;
    const char* written;
  };
  // Characters read as their codes, so a space gives 32. Hexadecimal is unsigned: eight F digits
  // give 4294967295, and no digits give 0.
  const Case cases[] = {
      {"abc", "abc"},
      {"  \t\r\n abc", "abc"},
      {"; a comment\nabc", "abc"},
      {"a\\ b", "a\\ b"},                  // a backslash takes the next byte into the name
      {"a\\(b", "a\\(b"},
      {"a;b", "a"},
      {"(a b c)", "(a b c)"},
      {"(a . b)", "(a . b)"},
      {"(a]", "(a)"},                      // both brackets close both kinds of list
      {"[a b)", "(a b)"},
      {"()", "()"},
      {"((a) (b (c)))", "((a) (b (c)))"},
      {"'x", "(quote x)"},
      {"`x", "(quasiquote x)"},
      {",x", "(unquote x)"},
      {",@x", "(unquote-splicing x)"},
      {"@x", "(unquote-splicing x)"},
      {"'#q x", "(quote x)"},              // what reads nothing is skipped
      {"\"ab\\\"c\"", "\"ab\\\"c\""},
      {"\"a\nb\"", "\"ab\""},              // a line feed is dropped
      {"\"a\\\nb\"", "\"a\nb\""},          // unless escaped
      {"\"a\rb\"", "\"a\rb\""},
      {"\"open", "\"open\""},              // left open at the end: the text up to the end
      {"#\\a ", "97"},
      {"#\\space", "32"},
      {"#\\right-parenthesis", "41"},
      {"#\\(", "40"},
      {"#x1F", "31"},
      {"#xff", "255"},
      {"#x ", "0"},
      {"#xFFFFFFFF", "4294967295"},
      {"#t", "t"},
      {"#f", "()"},
      {":key", ":key"},
      {"_x", "_x"},
      {"1.5", "1.5"},
      {"-3", "-3"},
      {"1/2", "1/2"},
      {"+", "+"},
      {"-", "-"},
      {"...", "..."},
      {"1+", "1+"},
      {"123abc", "123abc"},
      {"1.2.3", "1.2.3"},
      {"1a.5", "1a.5"},
      {"12(", "12"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadBack(c.text), c.written) << c.text;
}

// At top level a close, a dot or the end of the text is not an error: Read returns a token word
// and leaves the decision to its caller. These words are not data, so they are compared directly
// and not sent through the writer. Round and square closes share one token, whereas the brace has
// its own.
TEST_F(ReaderTest, TokenWordsComeBackRaw) {
  struct Case {
    const char* text;
    Value token;
  };
  const Case cases[] = {
      {"", kTokenEnd},         {"   ; only a comment", kTokenEnd}, {")", kTokenClose}, {"]", kTokenClose},
      {"}", kTokenCloseBrace}, {".", kTokenDot},                  {"#q", kTokenNothing}, {"#", kTokenNothing},
  };
  for (const Case& c : cases) EXPECT_EQ(BytesInput(c.text).Read(), c.token) << c.text;
}

TEST_F(ReaderTest, ReadsTheValuesItsTextsName) {
  EXPECT_EQ(BytesInput("abc").Read(), InternSymbol("abc"));
  EXPECT_EQ(BytesInput("#t").Read(), T);
  EXPECT_EQ(BytesInput("\"\"").Read(), EmptyString);
  Value keyword = BytesInput(":some-key").Read();
  // A keyword evaluates to itself, so its symbol's value is the keyword.
  EXPECT_EQ(GetSymbolValue(keyword), keyword);
  Value variable = BytesInput("_v").Read();
  EXPECT_EQ(GetTag(variable), TAG_VARIABLE);
  // A variable node starts with 0 and ends in the symbol of its name without the underscore, so _v
  // holds v.
  EXPECT_EQ(NodeFirst(variable), MakeFixnum(0));
  EXPECT_EQ(Cdr(variable), InternSymbol("v"));
  EXPECT_EQ(GetTag(BytesInput("1.5").Read()), TAG_REAL);
  EXPECT_EQ(GetTag(BytesInput("4294967295").Read()), TAG_BIG_POSITIVE);
}

// A vector's data is a 4-byte count followed by the elements from offset 4. The count is asserted
// before the elements are copied, so a shorter vector stops the test instead of being read past
// its end.
TEST_F(ReaderTest, VectorsHoldTheirElements) {
  Value v = BytesInput("#(1 a \"s\")").Read();
  ASSERT_EQ(GetTag(v), TAG_VECTOR);
  int32_t count;
  memcpy(&count, DataOf(v), 4);
  ASSERT_EQ(count, 3);
  Value elements[3];
  memcpy(elements, DataOf(v) + 4, sizeof elements);
  EXPECT_EQ(elements[0], MakeFixnum(1));
  EXPECT_EQ(elements[1], InternSymbol("a"));
  // The string is a new object, so its text is compared; the integer and the interned symbol can
  // be compared as values.
  EXPECT_STREQ(StringText(elements[2]), "s");
  Value empty = BytesInput("#()").Read();
  memcpy(&count, DataOf(empty), 4);
  EXPECT_EQ(count, 0);
}

// Tokens need no blank between them: the bracket ends a, and d starts right after the closing
// quote. The comment after 1 is passed over up to its line feed, and the quoted e follows.
TEST_F(ReaderTest, ReadsOneDatumAfterAnother) {
  BytesInput input("a(b)\"c\"d 1;x\n'e");
  for (const char* written : {"a", "(b)", "\"c\"", "d", "1", "(quote e)"}) EXPECT_EQ(WrittenText(input.Read()), written);
  EXPECT_EQ(input.Read(), kTokenEnd);
}

// With no operands, and holds while or does not, so &(and) 1 gives 1 and &(or) 1 gives nothing.
TEST_F(ReaderTest, FeatureConditionalsTestTheFeatureList) {
  SetSymbolValue(InternSymbol("Features"), Cons(InternSymbol("ibm"), Cons(InternSymbol("windows"), NIL)));
  struct Case {
    const char* text;
    const char* first;  // the written first datum; "" for nothing read
  };
  const Case cases[] = {
      {"&ibm 1 2", "1"},
      {"&mac 1 2", ""},
      {"&(or mac unix) 1", ""},
      {"&(or mac ibm) 1", "1"},
      {"&(and ibm windows) 1", "1"},
      {"&(and ibm mac) 1", ""},
      {"&(and) 1", "1"},
      {"&(or) 1", ""},
      {"&(not mac) 1", "1"},
  };
  for (const Case& c : cases) {
    Value first = BytesInput(c.text).Read();
    EXPECT_EQ(first == kTokenNothing ? "" : WrittenText(first), c.first) << c.text;
  }
  // A failed condition also consumes the datum it guards. The first call drops 1 and returns the
  // nothing token, so the second call gives 2.
  BytesInput input("&mac 1 2");
  EXPECT_EQ(input.Read(), kTokenNothing);
  EXPECT_EQ(input.Read(), MakeFixnum(2));
  ExpectKernelError([] { BytesInput("&(xor a) 1").Read(); }, kErrBadArgument, InternSymbol("xor"));
  ExpectKernelErrorCode([] { BytesInput("&\"s\" 1").Read(); }, kErrBadArgument);
}

// The comma normally starts an unquote; as the decimal mark it belongs to the number. 1.5 is exact
// in binary, so plain equality is enough.
TEST_F(ReaderTest, CommaIsTheDecimalMarkWhenSet) {
  DotMark = ',';
  Value v = BytesInput("1,5").Read();
  ASSERT_EQ(GetTag(v), TAG_REAL);
  EXPECT_EQ(RealValue(v), 1.5);
}

TEST_F(ReaderTest, CharactersOfTheMacAreConvertedOnlyWhenTheMachineIsOne) {
  EXPECT_EQ(BytesInput("#\\\xE9").Read(), MakeFixnum(0xE9));
  SetSymbolValue(InternSymbol("Machine"), InternSymbol("mac"));
  // Hexadecimal E9 is an accented e in the Windows code page, and 142 is the same letter in Mac
  // Roman.
  EXPECT_EQ(BytesInput("#\\\xE9").Read(), MakeFixnum(142));
  EXPECT_EQ(BytesInput("#\\tab").Read(), MakeFixnum(9));  // named characters are never converted
}

TEST_F(ReaderTest, LocalisedTextWithoutALocaleIsTheFirstText) {
  EXPECT_EQ(ReadBack("#{:en \"hello\" :fr \"bonjour\"}"), "\"hello\"");
  // With no pair in the braces there is no first text to fall back on, so this is an error.
  ExpectKernelError([] { BytesInput("#{}").Read(); }, kErrBadArgument, NIL);
}

// The result lists the name, the file, the position just after the open brace and that of the
// close brace, counted from 0. In the first text the braces stand at 0 and 15, which gives 1 and
// 15; in the second they stand at 2 and 10, which gives 3 and 10. Without a loaded file the form
// is refused.
TEST_F(ReaderTest, LocatedDefinitionsNameTheFileAndBracePositions) {
  Value loadedFile = InternSymbol("Loaded-File");
  SetSymbolValue(loadedFile, NIL);
  ExpectKernelError([] { BytesInput("{(define foo 1)}").Read(); }, kErrBadArgument, NIL);
  SetSymbolValue(loadedFile, MakeFixnum(3));
  EXPECT_EQ(ReadBack("{(define foo 1)}"), "(foo 3 1 . 15)");
  EXPECT_EQ(ReadBack("  {bar baz}"), "(bar 3 3 . 10)");
}

// The end-of-input code also covers forms whose text goes on but cannot be completed, such as a
// second datum after the dot or a brace closing a round list. An unknown character name has a
// different code and names the symbol as culprit.
TEST_F(ReaderTest, MalformedTextRaisesItsError) {
  struct Case {
    const char* text;
    int32_t code;
  };
  const Case cases[] = {
      {"(", kErrEndOfInput},          {"(a . )", kErrEndOfInput},   {"(a . b c)", kErrEndOfInput},
      {"(. a)", kErrEndOfInput},      {"(a . b", kErrEndOfInput},   {"(a }", kErrEndOfInput},
      {"#{a )", kErrEndOfInput},       {"'", kErrEndOfInput},        {"')", kErrEndOfInput},
      {"#(1 2", kErrEndOfInput},      {"#\\", kErrEndOfInput},      {"#{a", kErrEndOfInput},
      {"&", kErrEndOfInput},          {"&ibm", kErrEndOfInput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ExpectKernelError([&] { BytesInput(c.text).Read(); }, c.code, NIL);
  }
  ExpectKernelError([] { BytesInput("#\\ab").Read(); }, kErrBadArgument, InternSymbol("ab"));
}

TEST_F(ReaderTest, ABytesClassDecidesHowItReads) {
  CharClassTable['%'] = kClassInnerConstituent;
  EXPECT_EQ(ReadBack("a%b"), "a%b");                        // taken inside a token
  ExpectKernelError([] { BytesInput("%a").Read(); }, kErrBadArgument, NIL);  // cannot start one
  CharClassTable['%'] = kClassInvalid;
  ExpectKernelError([] { BytesInput("%").Read(); }, kErrBadArgument, NIL);
  CharClassTable['%'] = 40;                                 // classes past the blank are skipped
  EXPECT_EQ(ReadBack("%%x"), "x");
  // The exclamation mark now closes a list opened by a round bracket, just as the square close
  // does.
  CharClassTable['!'] = kClassSecondClose;
  EXPECT_EQ(ReadBack("(a b!"), "(a b)");
}

// The limit is inclusive: a token of kMaxTokenLength bytes reads whole, and one byte more is
// refused, not cut. Numbers, character names and keywords are held to a limit too.
TEST_F(ReaderTest, TokensUpToTheLimitReadWholeAndLongerOnesAreRefused) {
  std::string longest(kMaxTokenLength, 'a');
  EXPECT_STREQ(SymbolName(BytesInput(longest).Read()), longest.c_str());
  std::string digits(kMaxTokenLength, '7');
  EXPECT_EQ(GetTag(BytesInput(digits).Read()), TAG_BIG_POSITIVE);
  for (const std::string& text : {std::string(kMaxTokenLength + 1, 'a'), std::string(10000, '1'),
                                  "#\\" + std::string(kMaxTokenLength + 2, 'b'), ":" + std::string(300, 'k')}) {
    ExpectKernelError([&] { BytesInput(text).Read(); }, kErrBadArgument, NIL);
  }
  std::string text(4000, 'x');
  EXPECT_EQ(StringLength(BytesInput("\"" + text + "\"").Read()), 4000u);  // strings have no limit
}

TEST_F(ReaderTest, DeepNestingIsAnErrorNotAStackOverflow) {
  const int kDeep = 1000;
  Value v = BytesInput(std::string(kDeep, '(') + std::string(kDeep, ')')).Read();
  int depth = 0;
  for (; v != NIL; v = Car(v)) depth++;
  // The innermost pair reads as NIL and adds no cell, so 1000 levels give 999 steps along the car.
  EXPECT_EQ(depth, kDeep - 1);
  // The brackets are never closed, yet the error is about memory, not the end of input: the depth
  // check must stop the descent first. Quotes nest in the same way and are counted too.
  ExpectKernelError([] { BytesInput(std::string(100000, '(')).Read(); }, kErrMemory, NIL);
  ExpectKernelError([] { BytesInput(std::string(100000, '\'') + "x").Read(); }, kErrMemory, NIL);
  ExpectKernelError([] { BytesInput(std::string(100000, '[') + "x").Read(); }, kErrMemory, NIL);
  EXPECT_EQ(ReadBack("((a))"), "((a))");  // the depth count is back at its start
}

// Where the reader reads a datum, the skip ends where it does; a form the reader refuses (a bad
// character name, a token too long, nesting too deep, a form left open) is passed whole, with its
// strings, characters and comments that hold closes, so that the next form follows.
TEST_F(ReaderTest, SkipDatumPassesOneWholeForm) {
  for (const char* text : {"abc", "  \t\r\n abc", "; a comment\nabc", "a\\ b", "a;b", "(a b c)", "(a . b)", "(a]",
                           "((a) (b (c)))", "'x", ",@x", "'#q x", "'  ; c\n (a)", "\"ab\\\"c\"", "\"a\\\nb\"",
                           "\"open", "#\\a ", "#\\space", "#\\( x", "#\\)", "#x1F", "#x ", "#t", ":key b", "_x",
                           "1.5", "-3", "1/2", "...", "1.2.3", "12(", "#(1 (2) 3)", "&ibm 1 2", ")", "  ] x", "}",
                           "#{a \"b\" c \"d\"}", "(a #\\) \"(\" ; )\n b)"}) {
    // The same text is read through one stream and skipped through another, and the end positions
    // are compared, so the expected end need not be written for each text.
    BytesInput read(text), skipped(text);
    read.Read();
    SkipDatum(skipped.Stream());
    EXPECT_EQ(skipped.Stream()->GetStreamPos(), read.Stream()->GetStreamPos()) << text;
  }
  DotMark = ',';
  BytesInput decimal("1,5 x");
  SkipDatum(decimal.Stream());
  // The skip must follow the decimal mark as the reader does: it takes the three bytes of 1,5 as
  // one token.
  EXPECT_EQ(decimal.Stream()->GetStreamPos(), 3u);
  DotMark = '.';
  for (const std::string& text :
       {std::string("(list 1 #\\nosuchname 2 3)"), std::string("(a \"x)y\" #\\) ; )\n #\\bad b)"),
        "(a " + std::string(kMaxTokenLength + 1, 't') + " b)", std::string(kMaxTokenLength + 1, 't'),
        std::string(100000, '(') + std::string(100000, ')'), std::string(100000, '\'') + "x",
        std::string("&(bad) (a)"), std::string("{(define foo 1) (c)}"), std::string("#(1 #\\bad)")}) {
    BytesInput input(text + " next");
    SkipDatum(input.Stream());
    // Reading the word after the form shows that the skip ended exactly there. The message is cut
    // to 60 bytes because some of the texts run to 100,000 bytes or more.
    EXPECT_EQ(input.Read(), InternSymbol("next")) << text.substr(0, 60);
  }
  // Unlike Read, the skip raises no error on a form left open. It runs to the end, so the next
  // read finds the end token.
  BytesInput open("(a (b)");
  SkipDatum(open.Stream());
  EXPECT_EQ(open.Read(), kTokenEnd);
}

// The primitive gives NIL both at the end and for text that reads as nothing, so a caller cannot
// tell either from an empty list by the result. Stray closes and a lone dot become errors here.
TEST_F(ReaderTest, ReadPrimitiveTurnsTokensIntoNilOrErrors) {
  Value read = Primitive("read");
  EXPECT_EQ(CallFunction(read, StringStreamValue("abc"), END), InternSymbol("abc"));
  EXPECT_EQ(CallFunction(read, StringStreamValue(""), END), NIL);
  EXPECT_EQ(CallFunction(read, StringStreamValue("#q"), END), NIL);
  ExpectKernelError([&] { CallFunction(read, StringStreamValue(")"), END); }, kErrEndOfInput, NIL);
  ExpectKernelError([&] { CallFunction(read, StringStreamValue("}"), END); }, kErrEndOfInput, NIL);
  ExpectKernelError([&] { CallFunction(read, StringStreamValue("."), END); }, kErrBadArgument, NIL);
  ExpectKernelError([&] { CallFunction(read, MakeFixnum(1), END); }, 69, MakeFixnum(1));
}

// A carriage return with a line feed counts as one end, and either alone counts too. An empty line
// and the end of the stream both give EmptyString, so the result does not tell them apart.
TEST_F(ReaderTest, ReadlineTakesEachKindOfLineEnd) {
  Value readline = Primitive("readline");
  Value stream = StringStreamValue("ab\r\ncd\rx\n\nlast");
  for (const char* line : {"ab", "cd", "x", "", "last", ""}) {
    Value result = CallFunction(readline, stream, END);
    EXPECT_STREQ(StringText(result), line);
    if (!*line) {
      EXPECT_EQ(result, EmptyString);
    }
  }
}

// A byte is read as unsigned, so E9 gives 233 and not a negative number. 65535 is beyond any byte
// and can therefore mark the end.
TEST_F(ReaderTest, ReadchAnswers65535AtTheEnd) {
  Value readch = Primitive("readch");
  Value stream = StringStreamValue("\xE9");
  EXPECT_EQ(CallFunction(readch, stream, END), MakeFixnum(0xE9));
  EXPECT_EQ(CallFunction(readch, stream, END), MakeFixnum(65535));
}

TEST_F(ReaderTest, TypechAndTheMacroTableAnswerWhatTheyHold) {
  Value typech = Primitive("typech");
  EXPECT_EQ(CallFunction(typech, MakeFixnum('('), END), MakeFixnum(kClassOpen));
  // With a second argument typech changes the class and returns the new one. The reader sees it at
  // once: #x on the next line is an ordinary symbol, not a hexadecimal number.
  EXPECT_EQ(CallFunction(typech, MakeFixnum('#'), MakeFixnum(kClassConstituent), END), MakeFixnum(kClassConstituent));
  EXPECT_EQ(ReadBack("#x"), "#x");
  EXPECT_EQ(CallFunction(Primitive("get-macro-character"), MakeFixnum('!'), END), NIL);
  Value fn = InternSymbol("read-bang");
  // The table stores the value as given, here a symbol and not a function, and returns that same
  // symbol.
  EXPECT_EQ(CallFunction(Primitive("set-macro-character"), MakeFixnum('!'), fn, END), NO_VALUE);
  EXPECT_EQ(CallFunction(Primitive("get-macro-character"), MakeFixnum('!'), END), fn);
  Value variable = CallFunction(Primitive("genvarlog"), InternSymbol("q"), END);
  EXPECT_EQ(WrittenText(variable), "_q");
}

TEST_F(ReaderTest, WithDotMarkRestoresTheMarkAfterTheCall) {
  Value five = Eval(BytesInput("(lambda () 5)").Read());
  EXPECT_EQ(CallFunction(Primitive("with-dot-mark"), MakeFixnum(','), five, END), MakeFixnum(5));
  EXPECT_EQ(DotMark, '.');
  // Calling this function fails on an unbound variable, so the mark has to be restored on the
  // error path too. Otherwise later text would be read with the comma as its mark.
  Value failing = Eval(BytesInput("(lambda () no-such-variable)").Read());
  ExpectKernelErrorCode([&] { CallFunction(Primitive("with-dot-mark"), MakeFixnum(','), failing, END); }, kErrUnbound);
  EXPECT_EQ(DotMark, '.');
}

}  // namespace
