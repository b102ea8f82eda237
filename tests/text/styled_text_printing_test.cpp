// A styled text printed in columns on the session's PDF printer: the second column of a page starts
// a column width and the 20-pixel gap right of the first, and the pages follow the page count.
#include <gtest/gtest.h>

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
};

// The body is the print rect (36 36 576 756): two columns of (540 - 20) / 2 = 260, the second at
// 36 + 280. Every line is black from its left on.
TEST_F(StyledTextPrintingTest, TheSecondColumnStartsAColumnAndAGapRight) {
  std::string text;
  for (int i = 0; i < 100; i++) text += "MMMMMMMM\r";
  Run("(s1 (set-text \"" + text + "\" " + std::to_string(text.size()) + "))");
  Run("(define blacks (make-instance Text-Style)) (blacks (link-object))");
  Run("(blacks (set-text-style-background-color '(0 0 0)))");
  Run("(s1 (set-text-style blacks 0 " + std::to_string(text.size()) + "))");
  Run("(define print-column 2)");
  const std::string pages = Run("(s1 (get-nb-pages '(36 36 576 756)))");
  DialogDriver driver(IDOK);
  EXPECT_NE(Run("(w (with-printer (lambda () (s1 (print-window () () ())))))"), "()");
  driver.Wait();
  std::string pdf = WaitForPdf();
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(std::to_string(PageCount(pdf)), pages);
  const PageImage page = RenderPage(1);
  ASSERT_GT(page.width, 0);
  struct Probe {
    int h, v;
    bool black;
  } probes[] = {{30, 44, false}, {42, 44, true}, {310, 44, false}, {322, 44, true}, {322, 600, true}};
  for (const Probe& p : probes) EXPECT_EQ(page.At(p.h, p.v) < 128, p.black) << p.h << "," << p.v << ": " << page.At(p.h, p.v);
}

}  // namespace
