// Formatted output: each directive with its parameters and modifiers, conditionals, argument
// motion, the errors of bad controls, nested runs, and the destinations of format.
#include <gtest/gtest.h>

#include <string>

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/format.h"
#include "kernel/kstring.h"
#include "kernel/number.h"
#include "kernel/number_text.h"
#include "kernel/printer.h"
#include "kernel/reader.h"
#include "kernel/send.h"
#include "kernel/stream.h"
#include "kernel/string_streams.h"
#include "kernel/symbol.h"
#include "kernel/type_printer.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/number_support.h"
#include "storage/resource_manager.h"
#include "tests/support/fork_builder.h"
#include "tests/support/resource_support.h"
#include "tests/support/text_support.h"

namespace {

// Runs format controls and compares the text or the error they give. ReadArguments turns a string
// into an argument array closed by END; Formatted puts destination t and the control in front and
// calls the language function, which answers the text as a string. Other tests call FormatOutput
// directly and capture what it writes. The last tests check that one run can nest in another and
// where each destination sends its text.
class FormatTest : public KernelTest {
 protected:
  void TearDown() override {
    // The mark is global and one test changes it; resetting it here works even when that test
    // fails.
    DotMark = '.';
    KernelTest::TearDown();
  }
};

constexpr int kMaxArguments = 8;

// The arguments, read from text one datum each, into an array on the native stack where the
// collector sees them; answers the number read.
int ReadArguments(const char* text, Value* array) {
  BytesInput input(text);
  int n = 0;
  // Reading stops at the end of the text or once eight datums are stored; the array needs one more
  // word for END.
  for (Value v = input.Read(); v != kTokenEnd && n < kMaxArguments; v = input.Read()) array[n++] = v;
  array[n] = END;
  return n;
}

// What format with destination t answers.
std::string Formatted(const char* control, const char* args) {
  // The three extra words are for the destination, the control and END.
  Value array[kMaxArguments + 3] = {T, NewStringCopy(control)};
  ReadArguments(args, array + 2);
  return StringText(ApplyToArray(GetSymbolValue(InternSymbol("format")), array));
}

TEST_F(FormatTest, DirectivesWriteTheirArguments) {
  struct Case {
    const char* control;
    const char* args;
    std::string output;
  };
  // Padding goes on the right, or on the left with @ and for ~f. A width never cuts: ~1a writes
  // abc whole. The fourth parameter is the pad character, v takes a parameter from the arguments,
  // and # is the number of arguments left, so ~#a with x y z pads x to 3. A character parameter
  // counts as its code: ~'xc writes 120 copies.
  const Case cases[] = {
      {"plain text", "", "plain text"},
      {"~a and ~a", "1 2", "1 and 2"},
      {"~a", "\"q\\\"s\" ", "q\"s"},
      {"~w", "\"q\\\"s\" ", "\"q\\\"s\""},
      {"~y", "(\"s\" a)", "(\"s\" a)"},
      {"~5a|", "ab", "ab   |"},
      {"~5@a|", "ab", "   ab|"},
      {"~5,,,'*a|", "ab", "ab***|"},
      {"~1a", "abc", "abc"},
      {"~va|", "4 x", "x   |"},
      {"~3%", "", "\r\r\r"},
      {"~0%", "", ""},
      {"~%~t~.", "", "\r\t."},
      {"~2t", "", "\t\t"},
      {"~c", "65", "A"},
      {"~3c", "66", "BBB"},
      {"~0c", "66", ""},
      {"~'xc", "65", std::string(120, 'A')},
      {"~p", "1", ""},
      {"~p", "0", ""},
      {"~p", "2", "s"},
      {"~p", "2.5", "s"},
      {"~a item~:p", "2", "2 items"},
      {"~a item~:p", "1", "1 item"},
      {"~,2f", "3.14159", "3.14"},
      {"~f", "3.0", "3"},
      {"~f", "1/4", "0.25"},
      {"~f", "2", "2"},
      {"~8,3f|", "3.14159", "   3.142|"},
      {"~8f|", "2.5", "     2.5|"},
      {"~x", "255", "FF"},
      {"~x", "-255", "FF"},
      {"~x", "1099511627776", "10000000000"},
      {"~6x|", "4095", "FFF   |"},
      {"~6@x|", "4095", "   FFF|"},
      {"~*~a", "1 2", "2"},
      {"~2*~a", "1 2 3", "3"},
      {"~a~:*~a", "1", "11"},
      {"~a~a~2:*~a", "1 2", "121"},
      {"~a~a~@*~a", "1 2", "121"},
      {"~2@*~a", "a b c", "c"},
      {"~#a|", "x y z", "x  |"},
      {"~:[no~;yes~]", "()", "no"},
      {"~:[no~;yes~]", "1", "yes"},
      {"~[a~;b~;c~]", "1", "b"},
      {"~[a~;b~;c~]", "0", "a"},
      {"~[a~;b~;c~]", "-3", "a"},
      {"~2[a~;b~;c~]", "", "c"},
      {"~[a~;b~:;c~]", "5", "c"},
      {"~[a~;b~:;c~]", "1", "b"},
      {"~@[x=~a~]|", "5", "x=5|"},
      {"~@[x=~a~]|", "()", "|"},
      {"~[~';c~;b~]", "1", "b"},  // a character parameter is no separator
      {"~:[~a~;~a!~]", "t 1", "1!"},
  };
  // ~:* steps back and ~@* goes to a place counted from 0, so ~2@*~a picks c out of a b c. ~:p
  // steps back one argument before it looks. ~[ numbers its clauses from 0, takes the first for a
  // negative number and the one after ~:; for a number past the others. ~@[ leaves a true argument
  // for its clause, which is why x=~a prints 5.
  for (const Case& c : cases) EXPECT_EQ(Formatted(c.control, c.args), c.output) << c.control << " " << c.args;
}

TEST_F(FormatTest, FloatsWriteTheDecimalMark) {
  Value args[] = {NewReal(3.14159), END};
  DotMark = ',';
  EXPECT_EQ(CaptureOutput([&] { FormatOutput(NewStringCopy("~,2f ~."), args); }), "3,14 ,");
}

TEST_F(FormatTest, BadControlsRaiseError2) {
  struct Case {
    const char* control;
    const char* args;
  };
  const Case cases[] = {
      {"~~", ""},          {"ends in ~", ""},       {"~5", ""},            {"~a", ""},
      {"~q", ""},          {"~A", "1"},              {"~:i", "1"},          {"~;", ""},
      {"~]", ""},          {"~[~[a~]~]", "0"},       {"~[a~;b~]", "5"},     {"~:[a", "t"},
      {"~@[a", "()"},      {"~*", ""},               {"~:*", "1"},          {"~3@*", "1 2"},
      {"~:p", "1"},        {"~v%", ""},              {"~c", ""},            {"~x", "1.5"},
  };
  // The cases are unknown or unfinished directives (~A in capitals is unknown), missing or wrong
  // arguments, motion outside the list, such as ~3@* with two arguments, and conditionals that are
  // unclosed, nested or without a clause for 5.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    ExpectKernelErrorCode([&] { Formatted(c.control, c.args); }, kErrBadArgument);
  }
}

// ~i writes 'STR ' resources of the current file's chain, ~:i strings of 'STR#' lists.
TEST_F(FormatTest, ResourceStringsComeFromTheOpenResourceFiles) {
  ScratchFolder scratch;
  std::string path = scratch.File("strings.rsrc");
  // The 'STR#' data holds a zero byte, so its length is given: 2 for the count and 4 for each
  // string make 10. The literal \x09 stands apart from cut because c would be read as another
  // hexadecimal digit.
  WriteWholeFile(path, BuildFork({{"STR ", 5, "", 0, "\x05hello"},
                                  {"STR ", 6, "", 0, "\x09" "cut"},  // a length byte beyond the data
                                  {"STR#", 7, "", 0, std::string("\x00\x02\x03one\x03two", 10)}}));
  ASSERT_GT(OpenPath(path), 0);
  struct Case {
    const char* control;
    const char* args;
    std::string output;
  };
  const Case cases[] = {
      {"~i", "5", "hello"},        {"~i", "65541", "hello"},     {"~8i|", "5", "hello   |"},
      {"~8@i|", "5", "   hello|"}, {"~i|", "6", "cut|"},          {"~:i", "7 2", "two"},
      {"~:i|", "7 3", "|"},        {"~:i|", "7 0", "|"},          {"~:i|", "8 1", "|"},
  };
  // 65541 is 65536 + 5 and finds resource 5, so the low 16 bits decide. A length byte of 9 before
  // 3 bytes of data yields those 3. An index of 0 or past the end writes nothing, and neither does
  // a missing list, whereas a missing 'STR ' resource is an error.
  for (const Case& c : cases) EXPECT_EQ(Formatted(c.control, c.args), c.output) << c.control << " " << c.args;
  ExpectKernelErrorCode([] { Formatted("~i", "4"); }, kErrPurgedHandle);
  CloseAllResFiles();
}

// A value that formats text of its own while the outer run is printing it.
class NestedFormatPrinter : public TypePrinter {
 public:
  void Print(Value) override {
    Value args[kMaxArguments + 1];
    ReadArguments("inner", args);
    FormatOutput(NewStringCopy("<~3@a>"), args);
  }
};

TEST_F(FormatTest, ARunInsideAnotherLeavesTheOuterRunAsItWas) {
  NestedFormatPrinter nested;
  SetTypePrinter(TAG_HASH_TABLE, &nested);
  Value args[] = {MakeFixnum(1), MakeValue(TAG_HASH_TABLE, 0), MakeFixnum(2), END};
  std::string text = CaptureOutput([&] { FormatOutput(NewStringCopy("~a ~12,,,'-@a ~a"), args); });
  // The nested text <inner> has 7 characters, so 5 dashes fill the width of 12. The outer run must
  // keep its width, pad character and argument position across the nested run to get this and go
  // on with 2.
  EXPECT_EQ(text, "1 -----<inner> 2");
}

TEST_F(FormatTest, DestinationsDecideWhereTheTextGoesAndWhatFormatAnswers) {
  Value format = GetSymbolValue(InternSymbol("format"));
  auto* peer = new StringOutputStream;
  Value stream = StreamObject(peer);
  EXPECT_EQ(CallFunction(format, stream, NewStringCopy("~a!"), MakeFixnum(3), END), T);
  EXPECT_STREQ(StringText(peer->GetString()), "3!");

  StringOutputStream current;
  OutputBinding binding;
  // Destination nil writes to the current stream, so one is bound first; the next two calls both
  // append to it, giving sym42.
  binding.FromStream(&current);
  EXPECT_EQ(CallFunction(format, NIL, InternSymbol("sym"), END), T);  // a symbol is taken as its name
  EXPECT_EQ(CallFunction(format, NIL, MakeFixnum(42), END), T);
  EXPECT_STREQ(StringText(current.GetString()), "sym42");
  // A number is no destination: the error names it as culprit, and the bound stream stays current.
  ExpectKernelError([&] { CallFunction(format, MakeFixnum(5), NewStringCopy("x"), END); }, 69, MakeFixnum(5));
  EXPECT_EQ(CurrentOutputStream, &current);
  EndStreamObject(stream);
}

}  // namespace
