// A styled text printed in columns on the session's PDF printer: the second column of a page starts
// a column width and the 20-pixel gap right of the first, a page break ends a column, the pages
// follow the page count and a page range prints only its pages; a program that never set
// print-column prints one column across the page.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>

#include "tests/support/dialog_driver.h"
#include "tests/support/print_output.h"
#include "tests/support/styled_text_support.h"
#include "tests/support/text_view_support.h"
#include "tests/support/window_support.h"
#include "text/styled_text.h"

namespace {

class StyledTextPrintingTest : public PaintTest {
 protected:
  void SetUp() override {
    if (OutputPath().empty()) GTEST_SKIP() << "no printer session (KAVREL_PRINTER=1)";
    PaintTest::SetUp();
    DeleteFileA(OutputPath().c_str());
    Run(kTextViewLibrary);
    Run(kStyledLibrary);
    Run("(open-desktop)");
    Run("(define w (top 'w 40 40 420 300))");
    Run("(define s1 (styled-view 's1 w 0 0 400 280))");
  }
  // Sets the text, given as a Kavrel expression, and gives [0, blackLength) a black background.
  void SetBlackText(const std::string& text, size_t length, size_t blackLength) {
    Run("(s1 (set-text " + text + " " + std::to_string(length) + "))");
    Run("(define blacks (make-instance Text-Style)) (blacks (link-object))");
    Run("(blacks (set-text-style-background-color '(0 0 0)))");
    Run("(s1 (set-text-style blacks 0 " + std::to_string(blackLength) + "))");
  }
  std::string Quoted(const std::string& text) { return "\"" + text + "\""; }
  struct Probe {
    int h, v;
    bool black;
  };
  // Prints the whole text with the print dialog's OK, checks that as many pages come out as
  // get-nb-pages counts, and that each probe of the first page is black or white as given.
  void PrintAndProbe(std::initializer_list<Probe> probes) {
    const std::string pages = Run("(s1 (get-nb-pages '(36 36 576 756)))");
    DialogDriver driver(IDOK);
    EXPECT_NE(Run("(w (with-printer (lambda () (s1 (print-window () () ())))))"), "()");
    driver.Wait();
    std::string pdf = WaitForPdf();
    ASSERT_FALSE(pdf.empty());
    EXPECT_EQ(std::to_string(PageCount(pdf)), pages);
    const PageImage page = RenderPage(1);
    ASSERT_GT(page.width, 0);
    for (const Probe& p : probes)
      EXPECT_EQ(page.At(p.h, p.v) < 128, p.black) << p.h << "," << p.v << ": " << page.At(p.h, p.v);
  }
};

// The body is the print rect (36 36 576 756): two columns of (540 - 20) / 2 = 260, the second at
// 36 + 280. Every line is black from its left on.
TEST_F(StyledTextPrintingTest, TheSecondColumnStartsAColumnAndAGapRight) {
  std::string text;
  for (int i = 0; i < 100; i++) text += "MMMMMMMM\r";
  SetBlackText(Quoted(text), text.size(), text.size());
  Run("(define print-column 2)");
  PrintAndProbe({{30, 44, false}, {42, 44, true}, {310, 44, false}, {322, 44, true}, {322, 600, true}});
}

// Black lines ended by a character 3: the text after it starts the second column at the page's top.
TEST_F(StyledTextPrintingTest, APageBreakEndsTheFirstColumn) {
  SetBlackText("(string-append \"MMMMMMMM\" (string (char 3)) \"MMMMMMMM\")", 17, 17);
  Run("(define print-column 2)");
  EXPECT_EQ(Run("(s1 (get-nb-pages '(36 36 576 756)))"), "1");
  DialogDriver driver(IDOK);
  Run("(w (with-printer (lambda () (s1 (print-window () () ())))))");
  driver.Wait();
  ASSERT_FALSE(WaitForPdf().empty());
  const PageImage page = RenderPage(1);
  ASSERT_GT(page.width, 0);
  EXPECT_LT(page.At(42, 44), 128);
  EXPECT_LT(page.At(322, 44), 128);
}

// print-column never set: one column as wide as the body (black at 300, in the gap between two
// columns), and as many pages as print-column 1 gives.
TEST_F(StyledTextPrintingTest, WithoutPrintColumnOneColumnFillsThePage) {
  std::string text;
  for (int i = 0; i < 100; i++) text += std::string(40, 'M') + "\r";
  SetBlackText(Quoted(text), text.size(), text.size());
  ASSERT_EQ(Run("(bound? 'print-column)"), "()");
  const std::string pages = Run("(s1 (get-nb-pages '(36 36 576 756)))");
  PrintAndProbe({{30, 44, false}, {42, 44, true}, {300, 44, true}, {300, 600, true}});
  Run("(define print-column 1)");
  EXPECT_EQ(Run("(s1 (get-nb-pages '(36 36 576 756)))"), pages);
}

// Pages 2 and 3 of a text whose first lines are black: two pages come out, and the first of them
// is the text's second page.
TEST_F(StyledTextPrintingTest, APageRangePrintsOnlyItsPages) {
  std::string text;
  for (int i = 0; i < 200; i++) text += "MMMMMMMM\r";
  SetBlackText(Quoted(text), text.size(), 90);
  Run("(define print-column 1)");
  ASSERT_GE(std::stoi(Run("(s1 (get-nb-pages '(36 36 576 756)))")), 4);
  DialogDriver driver(IDOK);
  EXPECT_NE(Run("(w (with-printer (lambda () (s1 (print-window () () '(2 . 3))))))"), "()");
  driver.Wait();
  std::string pdf = WaitForPdf();
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(PageCount(pdf), 2);
  const PageImage page = RenderPage(1);
  ASSERT_GT(page.width, 0);
  EXPECT_GT(page.At(42, 44), 128) << "the black first page is not printed";
}

// A view linked over the first character prints at its place: the column's left, its own size.
TEST_F(StyledTextPrintingTest, ALinkedViewPrintsAtItsPlace) {
  Run("(define lview (new-class 'lview pw))");
  Run("(lview (define (get-size-x) 50)) (lview (define (get-size-y) 30))");
  Run("(lview (define (set-linked-object-position _t _p) ()))");
  Run("(lview (define (print-window _rect _b _p) (note 'printed _rect)))");
  Run("(define lv (make-pw lview 'lv w '(:position (0 . 0) :size (30 . 50))))");
  Run("(s1 (set-text \"abc\" 3)) (s1 (add-linked-object lv 0 1)) (define print-column 1)");
  Log();
  DialogDriver driver(IDOK);
  Run("(w (with-printer (lambda () (s1 (print-window () () ())))))");
  driver.Wait();
  ASSERT_FALSE(WaitForPdf().empty());
  const std::string log = Log();
  int left = 0, top = 0, right = 0, bottom = 0;
  const size_t at = log.find("(printed (");
  ASSERT_NE(at, std::string::npos) << log;
  ASSERT_EQ(sscanf(log.c_str() + at, "(printed (%d %d %d %d))", &left, &top, &right, &bottom), 4) << log;
  EXPECT_EQ(left, 36);
  EXPECT_GE(top, 36);
  EXPECT_EQ(right - left, 50);
  EXPECT_EQ(bottom - top, 30);
}

}  // namespace
