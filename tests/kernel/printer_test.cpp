// The printers: every kernel kind in the three modes, escapes, lists, errors of unreadable kinds,
// nesting limits, the native print operations and the print primitives.
#include <gtest/gtest.h>

#include <string>

#include "kernel/char_tables.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/memory.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/printer.h"
#include "kernel/reader.h"
#include "kernel/send.h"
#include "kernel/stream.h"
#include "kernel/string_streams.h"
#include "kernel/symbol.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/number_support.h"
#include "tests/support/text_support.h"

namespace {

// Some tests overwrite entries of the global CharClassTable, so each test starts by saving the
// whole table and ends by putting it back. Without this a changed class would leak into later
// tests and alter what they escape.
class PrinterTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    savedClasses_ = CharClassTable;
  }
  void TearDown() override {
    CharClassTable = savedClasses_;
    KernelTest::TearDown();
  }

 private:
  CharTable savedClasses_;
};

// Makes a single Read call, so text should hold one datum.
Value Read(const char* text) { return BytesInput(text).Read(); }

// Interns the name directly, without the reader, so names such as "a b" or "#hash" can be given
// raw, with no escapes.
Value Symbol(const char* name) { return InternCopiedName(name, NO_VALUE); }

// A function value as the walker lays it out: (header . ((lambda . parameters) . body)).
Value FunctionValue(Value tag, const char* head) {
  // Builds ((head) . nil), a definition with no parameters and an empty body. The head symbol is
  // what shows up in the printed form, as in #<function syntax>.
  Value definition = Cons(Cons(InternSymbol(head), NIL), NIL);
  return NewNode(tag, MakeFixnum(0), definition);
}

// The arity shares the header word with the flag bits: 3 prints as #<primitive 3>, and kArityRest
// | 1 prints as #<primitive 1 *>.
Value PrimitiveValue(uint32_t arity) { return NewNode(TAG_PRIMITIVE, kPermanentBit | NODE_PRIMITIVE | arity, 0); }

// One value with its expected text in each mode. printed must not be null, since it also labels
// the trace of a failing case.
struct ModeCase {
  Value value;
  const char* printed;
  const char* displayed;  // nullptr: kernel error 2
  const char* written;    // nullptr: kernel error 2
};

// A raw word (tag 0) is reported with the culprit nil.
void ExpectModes(const ModeCase& c) {
  SCOPED_TRACE(c.printed);
  Value culprit = GetTag(c.value) == TAG_ADDRESS ? NIL : c.value;
  EXPECT_EQ(PrintedText(c.value), c.printed);
  if (c.displayed)
    EXPECT_EQ(DisplayedText(c.value), c.displayed);
  else
    ExpectKernelError([&] { DisplayedText(c.value); }, kErrBadArgument, culprit);
  if (c.written)
    EXPECT_EQ(WrittenText(c.value), c.written);
  else
    ExpectKernelError([&] { WrittenText(c.value); }, kErrBadArgument, culprit);
}

TEST_F(PrinterTest, EveryKernelKindInTheThreeModes) {
  const ModeCase cases[] = {
      {NewStringCopy("a\"b"), "a\"b", "\"a\\\"b\"", "\"a\\\"b\""},
      {NewStringCopy("back\\slash"), "back\\slash", "\"back\\\\slash\"", "\"back\\\\slash\""},
      {Symbol("plain"), "plain", "plain", "plain"},
      {Symbol("a b"), "a b", "a\\ b", "a\\ b"},
      {Symbol("#hash"), "#hash", "\\#hash", "\\#hash"},
      {Symbol(":key"), ":key", ":key", ":key"},
      {Symbol("a\"(b"), "a\"(b", "a\\\"\\(b", "a\\\"\\(b"},
      {NIL, "()", "()", "()"},
      {NO_VALUE, "<no-value>", "<no-value>", nullptr},
      {ROOT_CLASS, "#<class KAVREL>", "#<class KAVREL>", nullptr},
      {GetSymbolValue(InternSymbol("obj-kernel-class")), "#<class obj-kernel-class>", "#<class obj-kernel-class>",
       nullptr},
      {DefineClass("test-mixin", nullptr, NIL), "#<mixin test-mixin>", "#<mixin test-mixin>", nullptr},
      {PrimitiveValue(kArityRest | 1), "#<primitive 1 *>", "#<primitive 1 *>", nullptr},
      {PrimitiveValue(3), "#<primitive 3>", "#<primitive 3>", nullptr},
      {NewNode(TAG_SPECIAL, kPermanentBit | NODE_PRIMITIVE, 0), "#<special>", "#<special>", nullptr},
      {FunctionValue(TAG_FUNCTION, "lambda"), "#<function lambda>", "#<function lambda>", nullptr},
      {FunctionValue(TAG_SYNTAX, "syntax"), "#<function syntax>", "#<function syntax>", nullptr},
      {MakeValue(TAG_HASH_TABLE, 0), "<hash-table>", "<hash-table>", nullptr},
      {MakeValue(TAG_LEXICAL, 0), "#<lexical lambda>", "#<lexical lambda>", nullptr},
      {MakeValue(TAG_GAMMA, 0), "#<function gamma>", "#<function gamma>", nullptr},
      {MakeValue(TAG_CLOSED, 0), "#<closed gamma>", "#<closed gamma>", nullptr},
      {MakeValue(TAG_ADDRESS, 0x1234), "Unknown type : 1234", nullptr, nullptr},
      {0x01ABCDEF, "Unknown type : 1abcdef", nullptr, nullptr},
      {KW_LAMBDA, "#<keyword>", "#<keyword>", nullptr},
      {NewVariableRef(Symbol("v")), "_v", "_v", "_v"},
      {NewVariableRef(Symbol("a b")), "_a\\ b", "_a\\ b", "_a\\ b"},
  };
  for (const ModeCase& c : cases) ExpectModes(c);
}

TEST_F(PrinterTest, ListsPrintTheirElementsInTheListsMode) {
  Value list = Cons(NewStringCopy("s"), Cons(FunctionValue(TAG_FUNCTION, "lambda"), NIL));
  EXPECT_EQ(DisplayedText(list), "(\"s\" #<function lambda>)");
  EXPECT_EQ(PrintedText(list), "(s #<function lambda>)");
  // The culprit is the function inside the list, not the list itself.
  ExpectKernelError([&] { WrittenText(list); }, kErrBadArgument, Car(Cdr(list)));
  struct Case {
    const char* text;
    const char* written;
  };
  // A dot appears only before a tail that is neither nil nor a pair. A nil element still prints as
  // (), so (()) keeps its inner parentheses.
  const Case cases[] = {
      {"(1 . 2)", "(1 . 2)"},
      {"(1 2 3)", "(1 2 3)"},
      {"(1 (2 . \"x\") . y)", "(1 (2 . \"x\") . y)"},
      {"(())", "(())"},
  };
  for (const Case& c : cases) EXPECT_EQ(WrittenText(Read(c.text)), c.written);
}

TEST_F(PrinterTest, WriteEscapesFollowTheReadersClasses) {
  Value hash = Symbol("#hash");
  // As a constituent, # no longer needs the backslash that it gets under the standard table.
  CharClassTable['#'] = kClassConstituent;
  EXPECT_EQ(WrittenText(hash), "#hash");
  // The same holds inside strings: once % is an escape character, a bare one would be misread, so
  // it is written as \%.
  CharClassTable['%'] = kClassEscape;
  EXPECT_EQ(WrittenText(NewStringCopy("50%")), "\"50\\%\"");
}

TEST_F(PrinterTest, WhatIsWrittenReadsBack) {
  for (const char* text : {"(a\\ b \"q\\\"s\\\\\" c\\(d :k _v (1 . 2))", "\\#x", "\"\\\"\""}) {
    Value datum = Read(text);
    // Compares texts rather than values, because each read builds new pairs and strings that are
    // not identical words.
    EXPECT_EQ(WrittenText(Read(WrittenText(datum).c_str())), WrittenText(datum)) << text;
  }
}

TEST_F(PrinterTest, DeepNestingIsAnErrorNotAStackOverflow) {
  Value deep = NIL;
  for (int i = 0; i < 5000; i++) deep = Cons(deep, NIL);
  // The innermost nil takes 2 characters and each of the 5000 lists around it adds 2 parentheses,
  // giving 10002. This depth must still print without an error.
  EXPECT_EQ(PrintedText(deep).size(), 10002u);
  Value circular = Cons(NIL, NIL);
  // The list is its own first element, so printing descends through the car and ends only at the
  // nesting limit.
  SetCar(circular, circular);
  ExpectKernelError([&] { PrintedText(circular); }, kErrMemory, NIL);
  EXPECT_EQ(PrintedText(Cons(T, NIL)), "(t)");  // the depth count is back at its start
}

TEST_F(PrinterTest, NativeOperationsWriteToTheCurrentOutput) {
  std::string longText(300, 'x');
  EXPECT_EQ(CaptureOutput([&] { PrintFormat("%s-%d", longText.c_str(), 7); }), longText + "-7");
  // The first byte is the length, so output must stop after c and leave out the z.
  const uint8_t pstr[] = {3, 'a', 'b', 'c', 'z'};
  EXPECT_EQ(CaptureOutput([&] { PrintPString(pstr); }), "abc");
  EXPECT_EQ(CaptureOutput([] { PrintCString("text"); }), "text");
  EXPECT_EQ(CaptureOutput([] { PrintSymbolName(InternSymbol("sym")); }), "sym");
  // PrintToString uses print mode, so the inner string loses its quotes.
  EXPECT_STREQ(StringText(PrintToString(Read("(a \"b\")"))), "(a b)");
}

TEST_F(PrinterTest, PrintPrimitivesWriteToTheNamedStream) {
  // Kept as a raw pointer so that the loop can clear and inspect the text behind the stream
  // object.
  auto* peer = new StringOutputStream;
  Value stream = StreamObject(peer);
  Value x = NewStringCopy("a\"b");
  struct Case {
    const char* primitive;
    const char* output;
    bool answersX;
  };
  // princ and display end with a carriage return, while prin, write and displ add nothing.
  // new-line takes just the stream.
  const Case cases[] = {
      {"princ", "a\"b\r", true},   {"prin", "a\"b", true},       {"write", "\"a\\\"b\"", true},
      {"display", "\"a\\\"b\"\r", true}, {"displ", "\"a\\\"b\"", true}, {"new-line", "\r", false},
  };
  for (const Case& c : cases) {
    peer->Reset();
    Value fn = GetSymbolValue(InternSymbol(c.primitive));
    Value result = c.answersX ? CallFunction(fn, x, stream, END) : CallFunction(fn, stream, END);
    // The printing primitives answer the very value they were given, not a copy.
    EXPECT_EQ(result, c.answersX ? x : NO_VALUE) << c.primitive;
    EXPECT_STREQ(StringText(peer->GetString()), c.output) << c.primitive;
  }
  EndStreamObject(stream);
}

TEST_F(PrinterTest, PrintingWithoutAStreamUsesTheDefaultOutput) {
  StringOutputStream current, fallback;
  // Declared after the streams, so it is destroyed before the stream it refers to.
  OutputBinding binding;
  binding.FromStream(&current);
  Value princ = GetSymbolValue(InternSymbol("princ"));
  CallFunction(princ, InternSymbol("one"), END);
  // A default output stream takes precedence over the bound current one, so "two" goes to
  // fallback.
  DefaultOutputStream = &fallback;
  CallFunction(princ, InternSymbol("two"), END);
  // fallback is local, so the global pointer must be cleared before the test returns.
  DefaultOutputStream = nullptr;
  EXPECT_STREQ(StringText(current.GetString()), "one\r");
  EXPECT_STREQ(StringText(fallback.GetString()), "two\r");
  EXPECT_EQ(CurrentOutputStream, &current);
}

TEST_F(PrinterTest, DebugDisplayPrintsNothingAndAnswersItsFirstArgument) {
  Value fn = GetSymbolValue(InternSymbol("debug-display"));
  // The inner check covers the answer and the outer one the empty output.
  EXPECT_EQ(CaptureOutput([&] { EXPECT_EQ(CallFunction(fn, MakeFixnum(4), T, END), MakeFixnum(4)); }), "");
  EXPECT_EQ(CallFunction(fn, END), NO_VALUE);
}

}  // namespace
