// Styled text views from Kavrel: style runs and the shared style table through edits and style
// changes, the style queries, and the layout of styled lines.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "graphics/text_style.h"
#include "kernel/list.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "tests/support/styled_text_support.h"
#include "tests/support/text_view_support.h"
#include "tests/support/window_support.h"
#include "text/styled_text.h"

namespace {

int TableSize(const ObjText* t) {
  int n = 0;
  for (Value s = t->styleTable; IsPair(s); s = Cdr(s)) n++;
  return n;
}

class StyledTextTest : public PaintTest {
 protected:
  void SetUp() override {
    PaintTest::SetUp();
    Run(kTextViewLibrary);
    Run(kStyledLibrary);
    Run("(open-desktop)");
    Run("(define w (top 'w 40 40 420 300))");
    Run("(define s1 (styled-view 's1 w 0 0 400 280))");
    Style("reds", {"(set-text-style-color red)"});
    Style("blues", {"(set-text-style-color blue)"});
    Style("bigs", {"(set-text-style-size 24)"});
    Repaint();
  }
  ObjText* Text(const char* variable = "s1") { return static_cast<ObjText*>(Window(variable)); }
  // A Text-Style in a global variable, made by the setters given.
  void Style(const std::string& name, const std::vector<std::string>& setters) {
    Run("(define " + name + " (make-instance Text-Style)) (" + name + " (link-object))");
    for (const std::string& s : setters) Run("(" + name + " " + s + ")");
  }
  // Runs a step, then checks the runs.
  std::string Step(const std::string& forms) {
    std::string answer = Run(forms);
    std::string faults = RunFaults(Text());
    EXPECT_EQ(faults, "") << "after " << forms;
    return answer;
  }
  std::string Intervals() {
    std::string out;
    int n = std::stoi(Run("(s1 (get-nb-run))"));
    for (int i = 0; i < n; i++) out += Run("(s1 (get-run-interval " + std::to_string(i) + "))");
    return out;
  }
};

TEST_F(StyledTextTest, TypingSplitsRunsWithThePendingStyle) {
  Step("(s1 (set-text \"aaaa bbbb\" 9))");
  Step("(s1 (set-text-style reds 5 9))");
  EXPECT_EQ(Intervals(), "(0 5)(5 9)");
  // At the end of a run, a pending style of its own makes one new run.
  Step("(s1 (set-selection 5 5)) (s1 (set-text-style bigs nil nil))");
  Step("(type-keys s1 \"x\")");
  EXPECT_EQ(Intervals(), "(0 5)(5 6)(6 10)");
  // Inside a run, three; the pending style equal to an entry in use shares it.
  Step("(s1 (set-selection 2 2)) (s1 (set-text-style bigs nil nil))");
  Step("(type-keys s1 \"yy\")");
  EXPECT_EQ(Intervals(), "(0 2)(2 4)(4 7)(7 8)(8 12)");
  EXPECT_EQ(TableSize(Text()), 3);
  // Deleting a styled run merges its neighbours again.
  Step("(s1 (set-selection 2 4)) (s1 (text-backspace))");
  EXPECT_EQ(Intervals(), "(0 5)(5 6)(6 10)");
}

TEST_F(StyledTextTest, DeletingAllTheTextKeepsOneRunAndTheDeletedStyle) {
  Step("(s1 (set-text \"abc\" 3)) (s1 (set-text-style reds 0 1)) (s1 (set-text-style blues 1 3))");
  EXPECT_EQ(Run("(s1 (get-nb-run))"), "2");
  Step("(s1 (set-selection 0 3)) (s1 (text-backspace))");
  EXPECT_EQ(Intervals(), "(0 0)");
  EXPECT_EQ(Run("(s1 (get-font-color nil nil))"), "((65535 0 0))");
  Step("(type-keys s1 \"z\")");
  EXPECT_EQ(Intervals(), "(0 1)");
  EXPECT_EQ(Run("(s1 (get-run-color 0))"), "(65535 0 0)");
  EXPECT_EQ(TableSize(Text()), 1);
  // Deleting the last run's characters only.
  Step("(s1 (set-text \"abcd\" 4)) (s1 (set-text-style reds 2 4)) (s1 (set-selection 2 4)) (s1 (text-backspace))");
  EXPECT_EQ(Intervals(), "(0 2)");
}

TEST_F(StyledTextTest, ParagraphPropertiesCoverTheParagraph) {
  Style("right-red", {"(set-text-style-justification -1)", "(set-text-style-color red)"});
  Step("(s1 (set-text (string-append \"one two three\" (char 13) \"four\") 18))");
  Step("(s1 (set-text-style right-red 4 7))");
  EXPECT_EQ(Intervals(), "(0 4)(4 7)(7 14)(14 18)");
  EXPECT_EQ(Run("(list (s1 (get-font-justification 0 14)) (s1 (get-font-justification 14 18)))"), "((-1) (0))");
  EXPECT_EQ(Run("(list (s1 (get-font-color 0 4)) (s1 (get-font-color 4 7)) (s1 (get-font-color 7 14)))"),
            "(((0 0 0)) ((65535 0 0)) ((0 0 0)))");
}

TEST_F(StyledTextTest, WithTextStyleAndStylesAtTheCaret) {
  Step("(s1 (set-text \"ab\" 2)) (s1 (set-selection 2 2))");
  Step("(s1 (with-text-style bigs (lambda () (type-keys s1 \"c\"))))");
  EXPECT_EQ(Run("(s1 (get-font-size nil nil))"), "(12)");
  Step("(type-keys s1 \"d\")");
  EXPECT_EQ(Intervals(), "(0 2)(2 3)(3 4)");
  EXPECT_EQ(Run("(s1 (get-font-size 0 4))"), "(24 12)");
  // An empty text takes a style set at its caret for its one run.
  Step("(s1 (set-text \"\" 0)) (s1 (set-text-style reds nil nil))");
  EXPECT_EQ(Run("(s1 (get-run-color 0))"), "(65535 0 0)");
  Step("(type-keys s1 \"q\")");
  EXPECT_EQ(Run("(list (s1 (get-nb-run)) (s1 (get-run-color 0)))"), "(1 (65535 0 0))");
}

TEST_F(StyledTextTest, AlternatedStylesLeaveTwoEntries) {
  Style("small", {"(set-text-style-size 10)"});
  Style("large", {"(set-text-style-size 14)"});
  Step("(s1 (set-text \"aaaaaaaaaa\" 10))");
  Step("(repeat 1000 (s1 (set-text-style small 2 5)) (s1 (set-text-style large 2 5)))");
  EXPECT_EQ(TableSize(Text()), 2);
  EXPECT_EQ(Intervals(), "(0 2)(2 5)(5 10)");
}

TEST_F(StyledTextTest, Queries) {
  Style("s10", {"(set-text-style-size 10)", "(set-text-style-properties '(a 1))"});
  Style("s12", {"(set-text-style-size 12)", "(set-text-style-properties '(b 2))"});
  Style("p10", {"(set-text-style-properties '(a 1))"});
  Run("(s1 (set-text \"aaaa bbbb cccc dddd\" 19))");
  Run("(s1 (set-text-style s10 0 5)) (s1 (set-text-style s12 5 10)) (s1 (set-text-style s10 10 15))");
  struct Case {
    const char* forms;
    const char* answer;
  } cases[] = {
      {"(s1 (get-font-size 0 15))", "(12 10)"},
      {"(s1 (get-font-size 2 3))", "(10)"},
      {"(begin (s1 (set-selection 3 12)) (s1 (get-font-size nil nil)))", "(12 10)"},
      {"(begin (s1 (set-selection 7 7)) (s1 (get-font-size nil nil)))", "(12)"},
      {"(begin (s1 (set-text-style bigs nil nil)) (s1 (get-font-size nil nil)))", "(24)"},
      {"(s1 (get-text-font 0 19))", "(Liberation Mono)"},
      {"(s1 (get-font-margin 0 1))", "((0 0 0 0 0))"},
      {"(s1 (get-one-properties 0 5))", "(a 1)"},
      {"(s1 (get-one-properties 3 12))", "()"},
      {"(begin (s1 (set-text-style p10 15 19)) (s1 (get-one-properties 10 19)))", "(a 1)"},
      {"(list (s1 (get-nb-run)) (s1 (get-run 0)) (s1 (get-run 5)) (s1 (get-run 9)) (s1 (get-run 99)))",
       "(4 0 1 1 3)"},
      {"(list (s1 (get-run-interval 0)) (s1 (get-run-interval 3)))", "((0 5) (15 19))"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.forms), c.answer) << c.forms;
  // Run indices are checked against the run count.
  Log();
  Run("(s1 (get-run-interval 4))");
  Run("(s1 (get-run-color 4))");
  EXPECT_EQ(Log(), "((error 2 4) (error 2 4))");
}

TEST_F(StyledTextTest, LineStartsAndEnds) {
  Run("(s1 (set-width 80))");
  Run("(s1 (set-text (string-append \"aaa bbb ccc ddd eee\" (char 13) \"ff\") 22))");
  // Liberation Mono 12 is 7 pixels a character: "aaa bbb ccc" ends at 77, within 80.
  EXPECT_EQ(Run("(list (s1 (get-nb-lines)) (s1 (get-line-offset 1)) (s1 (get-line-offset 2)))"), "(3 12 20)");
  struct Case {
    const char* forms;
    const char* answer;
  } cases[] = {
      {"(s1 (ed-line-end 9 nil))", "19"},
      {"(s1 (ed-line-end 9 t))", "11"},
      {"(s1 (ed-line-end 13 t))", "19"},
      {"(s1 (ed-line-end 21 t))", "22"},
      {"(s1 (ed-line-start 9))", "0"},
      {"(s1 (ed-line-start 21))", "20"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.forms), c.answer) << c.forms;
}

// Lines broken and measured in Liberation Mono 12, 7 pixels a character; points are (v . h).
TEST_F(StyledTextTest, LayoutByStructure) {
  Style("lone", {"(set-text-style-style 16384)"});
  Style("right-tab", {"(set-text-style-tabulation '((100 . 1)))"});
  Style("centred-tab", {"(set-text-style-tabulation '((100 . 2)))"});
  Style("decimal-tab", {"(set-text-style-tabulation '((100 . 46)))"});
  Style("right", {"(set-text-style-justification -1)"});
  Style("no-default-tab", {"(set-text-style-default-tab 0)"});
  Run("(define (tab) (char 9))");
  struct Case {
    int width;
    const char* text;  // a Kavrel expression
    const char* style;  // set over the whole text, or ""
    const char* query;
    const char* answer;
  } cases[] = {
      // A space before a colon or semicolon followed by a blank is no break point.
      {63, "\"aa aaaaa : b\"", "", "(s1 (get-line-offset 1))", "3"},
      {63, "\"aa aaaaa ; b\"", "", "(s1 (get-line-offset 1))", "3"},
      {63, "\"aa aaaaa :b\"", "", "(s1 (get-line-offset 1))", "9"},
      // Nor is a space after an opening guillemet.
      {63, "(string-append \"aa \" (char 171) \" bbbbbb\")", "", "(s1 (get-line-offset 1))", "3"},
      // A lone last word takes the previous one down with it.
      {84, "\"aaaaaaaa bb cc\"", "", "(s1 (get-line-offset 1))", "12"},
      {84, "\"aaaaaaaa bb cc\"", "lone", "(s1 (get-line-offset 1))", "9"},
      // Right, centred and decimal tabs at 100.
      {400, "(string-append \"a\" (tab) \"bbb\")", "right-tab", "(cdr (s1 (get-point 5)))", "100"},
      {400, "(string-append \"a\" (tab) \"bbb\")", "centred-tab", "(cdr (s1 (get-point 2)))", "90"},
      {400, "(string-append \"a\" (tab) \"12.5\")", "decimal-tab", "(cdr (s1 (get-point 4)))", "100"},
      {400, "(string-append \"a\" (tab) \"bbb\")", "", "(cdr (s1 (get-point 2)))", "24"},
      // A default tab of 0 leaves no default stops.
      {400, "(string-append \"a\" (tab) (tab) \"b\")", "no-default-tab", "(cdr (s1 (get-point 3)))", "7"},
      // Right justification ends the last visible character one pixel before the limit.
      {100, "\"ab\"", "right", "(cdr (s1 (get-point 2)))", "99"},
      {100, "\"ab \"", "right", "(list (cdr (s1 (get-point 2))) (cdr (s1 (get-point 3))))", "(99 99)"},
  };
  for (const Case& c : cases) {
    Run("(s1 (set-width " + std::to_string(c.width) + "))");
    Run("(let ((_t " + std::string(c.text) + ")) (s1 (set-text _t (string-length _t))))");
    if (*c.style) Run(std::string("(s1 (set-text-style ") + c.style + " 0 (s1 (get-length))))");
    EXPECT_EQ(Run(c.query), c.answer) << c.text << " " << c.style;
  }
}

TEST_F(StyledTextTest, NeededHeightKeepsTheDescentOfDescendingLetters) {
  Run("(s1 (set-text \"AB\" 2))");
  int descent = Text()->lines[0].descent;
  EXPECT_GT(descent, 0);
  EXPECT_EQ(Run("(- (s1 (get-needed-height nil)) (s1 (get-needed-height t)))"), std::to_string(descent));
  Run("(s1 (set-text \"Ag\" 2))");
  EXPECT_EQ(Run("(- (s1 (get-needed-height nil)) (s1 (get-needed-height t)))"), "0");
}

// A polygon zone too narrow for a character leaves the lines there empty, yet the layout ends.
TEST_F(StyledTextTest, ClickZonePolygons) {
  // Nothing from 0 to 20 pixels down: the first lines stay empty.
  Run("(s1 (set-click-zone '((20 . 0) (20 . 200) (300 . 200) (300 . 0))))");
  Run("(s1 (set-text \"abc\" 3))");
  int lineHeight = Text()->lines[0].height;
  int empty = (20 + lineHeight - 1) / lineHeight;
  EXPECT_EQ(Run("(list (s1 (get-nb-lines)) (s1 (get-line 0)))"),
            "(" + std::to_string(empty + 1) + " " + std::to_string(empty) + ")");
  // Three pixels wide everywhere: a view's height of empty lines, then one character.
  Run("(s1 (set-click-zone '((0 . 0) (0 . 3) (1000 . 3) (1000 . 0))))");
  Run("(s1 (set-text \"abcde\" 5))");
  int perCharacter = (280 + lineHeight - 1) / lineHeight + 1;
  EXPECT_EQ(Run("(s1 (get-nb-lines))"), std::to_string(5 * perCharacter));
  // A view without height has no empty lines.
  Run("(define s0 (styled-view 's0 w 0 0 200 0))");
  Run("(s0 (set-click-zone '((0 . 0) (0 . 3) (1000 . 3) (1000 . 0))))");
  Run("(s0 (set-text \"abc\" 3))");
  EXPECT_EQ(Run("(s0 (get-nb-lines))"), "3");
}

// Styles are read back into a Text-Style; without-line-update answers its function's result and
// puts the four flags back, also when the function throws, and lays nothing out on the way out.
TEST_F(StyledTextTest, ReadingStylesAndSuspendedLayout) {
  Run("(s1 (set-text \"aaaa bbbb\" 9)) (s1 (set-text-style bigs 5 9))");
  Run("(define got (make-instance Text-Style)) (got (link-object))");
  EXPECT_EQ(Run("(begin (s1 (get-text-style got 6)) (list (got (get-text-style-size nil)) "
                "(got (get-text-style-font nil))))"),
            "(24 Liberation Mono)");
  EXPECT_EQ(Run("(begin (s1 (set-selection 2 2)) (s1 (get-text-style got nil)) (got (get-text-style-size nil)))"), "12");
  Run("(s1 (set-width 30))");
  EXPECT_EQ(Run("(s1 (without-line-update (lambda () (s1 (set-text-style bigs 0 4)) 'done)))"), "done");
  int before = std::stoi(Run("(s1 (get-nb-lines))"));
  Run("(s1 (update-lines))");
  EXPECT_GT(std::stoi(Run("(s1 (get-nb-lines))")), before);
  EXPECT_EQ(Run("(catch 'out (s1 (without-line-update (lambda () (throw 'out (s1 (get-auto-scroll?)))))))"), "()");
  EXPECT_EQ(Run("(s1 (get-auto-scroll?))"), "t");
  ObjText* t = Text();
  EXPECT_TRUE(t->lineUpdate && t->redrawEnabled);
}

// Whole styles given as (start, style) pairs over a range, as a style resource gives them: equal
// ones share one entry with each other and with the table.
TEST_F(StyledTextTest, StyleRunsAppliedOverARange) {
  Step("(s1 (set-text \"aaaabbbbcccc\" 12))");
  Run("(define whole-red (make-instance Text-Style)) (whole-red (link-object)) (s1 (get-text-style whole-red 0))");
  Run("(whole-red (set-text-style-color red))");
  Run("(define whole (make-instance Text-Style)) (whole (link-object)) (s1 (get-text-style whole 0))");
  const TextStyle* red = ValueToTextStyle(GetSymbolValue(InternSymbol("whole-red")));
  const TextStyle* plain = ValueToTextStyle(GetSymbolValue(InternSymbol("whole")));
  Text()->ApplyStyleRuns(2, 10, {{0, red}, {5, plain}, {7, red}});
  EXPECT_EQ(RunFaults(Text()), "");
  EXPECT_EQ(Intervals(), "(0 2)(2 5)(5 7)(7 10)(10 12)");
  EXPECT_EQ(TableSize(Text()), 2);
  EXPECT_EQ(Run("(s1 (get-font-color 0 12))"), "((65535 0 0) (0 0 0))");
}

}  // namespace
