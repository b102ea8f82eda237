// Printing on the session's PDF printer (tools/print-session.sh): the page-setup units, the print
// dialog answered or cancelled, with-printer's pages read back from the PDF by pdftoppm, the scale
// mapping, the document name, failures that end the job, and the default print-window.
#include <gtest/gtest.h>

#include <windows.h>

#include <cderr.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/resource_data.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/graphics_support.h"
#include "tests/support/image_support.h"
#include "tests/support/print_output.h"
#include "tests/support/table_support.h"
#include "tests/support/window_support.h"
#include "windows/printing.h"

namespace {

class PrintingTest : public PaintTest {
 protected:
  void SetUp() override {
    if (OutputPath().empty()) GTEST_SKIP() << "no printer session (KAVREL_PRINTER=1)";
    PaintTest::SetUp();
    DeleteFileA(OutputPath().c_str());
    Run("(define w (make-win 'w desktop '(:position (10 . 10) :size (100 . 100) :title \"C:\\\\docs\\\\report.txt\")))");
  }
  std::string PrintError() { return Run("Print-Error"); }
};

TEST_F(PrintingTest, LetterWithHalfInchMargins) {
  EXPECT_EQ(Run("(get-print-rect ())"), "(36 36 576 756)");
  EXPECT_EQ(Run("(get-print-rect :width)"), "540");
  EXPECT_EQ(Run("(get-paper-size)"), "(792 . 612)");
  EXPECT_EQ(Run("(get-print-orientation)"), "1");
  EXPECT_FALSE(Printer.IsSetUp());  // the questions set up and end around themselves

  // A DEVMODE scale of 50 doubles every length.
  Printer.SetUpPrinter();
  ASSERT_NE(Printer.DevMode(), nullptr);
  auto* mode = static_cast<DEVMODEA*>(GlobalLock(Printer.DevMode()));
  DWORD fields = mode->dmFields;
  short scale = mode->dmScale;
  mode->dmFields |= DM_SCALE;
  mode->dmScale = 50;
  GlobalUnlock(Printer.DevMode());
  EXPECT_EQ(Run("(get-print-rect ())"), "(72 72 1152 1512)");
  EXPECT_EQ(Run("(get-paper-size)"), "(1584 . 1224)");
  mode = static_cast<DEVMODEA*>(GlobalLock(Printer.DevMode()));
  mode->dmFields = fields;
  mode->dmScale = scale;
  GlobalUnlock(Printer.DevMode());
  Printer.EndPrinting(0);

  // Landscape swaps the paper and the margins; 4 is taken as landscape.
  Run("(set-print-orientation 4)");
  EXPECT_EQ(Run("(get-print-orientation)"), "2");
  EXPECT_EQ(Run("(get-paper-size)"), "(612 . 792)");
  Run("(set-print-orientation 2)");
  EXPECT_EQ(Run("(get-paper-size)"), "(612 . 792)");
  Run("(set-print-orientation 1)");
  EXPECT_EQ(Run("(get-paper-size)"), "(792 . 612)");
}

TEST_F(PrintingTest, PagesOfAJobReachThePdf) {
  Run("(define pages-started ())");
  DialogDriver driver(IDOK);
  EXPECT_EQ(Run("(w (with-printer (lambda () (paint-rect '(72 72 216 144)) "
                "(set! pages-started (next-print-page)) (paint-rect '(288 360 432 504)) 'done)))"),
            "done");
  driver.Wait();
  EXPECT_EQ(Run("pages-started"), "t") << PrintError();
  EXPECT_EQ(PrintError(), "0");
  EXPECT_FALSE(Printer.IsSetUp());
  std::string pdf = WaitForPdf();
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(PageCount(pdf), 2);
  // The job takes its name from the window's title.
  std::string pageLog = OutputPath();
  pageLog = pageLog.substr(0, pageLog.rfind("\\out\\")) + "\\log\\page_log";
  bool named = false;
  for (DWORD start = GetTickCount(); !named && GetTickCount() - start < kJobTimeout; Sleep(100))
    named = ReadPrintedFile(pageLog).find(" report.txt ") != std::string::npos;
  EXPECT_TRUE(named) << ReadPrintedFile(pageLog);
  // Points land at their place on the paper: the origin leaves out the unprintable margin.
  struct Probe {
    int page, h, v;
    bool black;
  } probes[] = {
      {1, 144, 108, true}, {1, 76, 76, true}, {1, 68, 100, false}, {1, 100, 148, false},
      {1, 360, 432, false}, {1, 300, 300, false},
      {2, 360, 432, true}, {2, 144, 108, false},
  };
  PageImage pages[3] = {PageImage(), RenderPage(1), RenderPage(2)};
  ASSERT_EQ(pages[1].width, 306);
  for (const Probe& p : probes) {
    int grey = pages[p.page].At(p.h, p.v);
    EXPECT_EQ(grey < 128, p.black) << "page " << p.page << " at " << p.h << "," << p.v << ": " << grey;
  }
}

TEST_F(PrintingTest, CancellingThePrintDialog) {
  DialogDriver driver(IDCANCEL);
  EXPECT_EQ(Run("(w (with-printer (lambda () 'drawn)))"), "()");
  driver.Wait();
  EXPECT_EQ(PrintError(), "0");
  EXPECT_FALSE(Printer.IsSetUp());
}

TEST_F(PrintingTest, AThrowOutOfTheDrawingEndsTheJob) {
  DialogDriver driver(IDOK);
  EXPECT_EQ(Run("(catch 'out (w (with-printer (lambda () (paint-rect '(72 72 144 144)) (throw 'out 7)))))"), "7");
  driver.Wait();
  EXPECT_FALSE(Printer.IsSetUp());
  EXPECT_EQ(PageCount(WaitForPdf()), 1);
}

TEST_F(PrintingTest, ScaleMapsMoreUnitsToTheInch) {
  DialogDriver driver(IDOK);
  ASSERT_TRUE(Printer.BeginPrinting(Window("w")));
  driver.Wait();
  ASSERT_TRUE(Printer.NextPage());
  Run("(scale-print-rect '(1000 . 1000))");  // on the 540 x 720 body of Letter
  EXPECT_NEAR(Printer.Scale(), 1000.0 / 540, 1e-9);
  SIZE extent;
  GetWindowExtEx(Printer.GetPrinterDC(), &extent);
  EXPECT_EQ(extent.cx, 133);
  ASSERT_TRUE(Printer.NextPage());  // a new page keeps the mapping
  GetWindowExtEx(Printer.GetPrinterDC(), &extent);
  EXPECT_EQ(extent.cx, 133);
  EXPECT_TRUE(Printer.FinishPrinting());
  EXPECT_EQ(PageCount(WaitForPdf()), 2);
}

// After scale-print-rect the window's (0, 0) stays at the paper's corner: a square of 100 units at
// the print rect's corner, (67 67) at a scale of 1000 / 540, prints at the margins' corner (36, 36)
// and 54 points wide, on the page where the scale was set and on the next one. (The paper's
// corner lies 18 points outside the PDF printer's printable area: without the origin following
// the scale, the square came 9 points to the right.)
TEST_F(PrintingTest, AScaledDrawingKeepsItsPlaceOnThePaper) {
  DialogDriver driver(IDOK);
  EXPECT_EQ(Run("(w (with-printer (lambda () (scale-print-rect '(1300 . 1000))"
                " (let ((_r (get-print-rect ()))) (paint-rect '(67 67 167 167) '(0 0 0))"
                " (next-print-page) (paint-rect '(67 67 167 167) '(0 0 0)) _r))))"),
            "(67 67 1067 1400)");
  driver.Wait();
  ASSERT_EQ(PageCount(WaitForPdf()), 2);
  for (int number : {1, 2}) {
    PageImage page = RenderPage(number, 72);
    ASSERT_EQ(page.width, 612);
    for (int at : {37, 88}) EXPECT_LT(page.At(at, at), 128) << "page " << number << " at " << at;
    for (int at : {34, 92}) EXPECT_GT(page.At(at, at), 200) << "page " << number << " at " << at;
  }
}

TEST_F(PrintingTest, APageThatDoesNotStartEndsTheJob) {
  DialogDriver driver(IDOK);
  ASSERT_TRUE(Printer.BeginPrinting(Window("w")));
  driver.Wait();
  ASSERT_TRUE(Printer.NextPage());
  DeleteDC(Printer.GetPrinterDC());  // the printer is gone under the job
  EXPECT_EQ(Run("(next-print-page)"), "()");
  EXPECT_FALSE(Printer.IsSetUp());
  EXPECT_NE(PrintError(), "0");
}

TEST_F(PrintingTest, TheDefaultViewPrintsOnePage) {
  Run("(define headers ())");
  Run("(define (init-header _rect) (set! headers (cons (list 'init _rect) headers)) '(36 36 576 756))");
  Run("(define (print-header _page) (set! headers (cons (list 'header _page) headers)) '(0 . 0))");
  Run("(define (print-footer _page _window) (set! headers (cons (list 'footer _page) headers)))");
  DialogDriver driver(IDOK);
  EXPECT_EQ(Run("(w (with-printer (lambda () (list (w (print-window () () '(2 . 5))) "
                "(w (get-nb-pages '(0 0 100 100))) (w (print-window () t ()))))))"),
            "(0 1 0)");
  driver.Wait();
  EXPECT_EQ(Run("(reverse headers)"), "((init (36 36 576 756)) (header 1) (footer 1))")  << Log();
}

// 100 rows of 10 on pages whose body is 200 high, below one title row: 19 rows a page. Rows 0
// (the title), 25 (on page 2) and 45 (on page 3) are painted black.
TEST_F(PrintingTest, ATableRangeOfPages) {
  Run(kTableLibrary);
  Run("(tab (define (paint-cell _v _c _r) (if (or (= _r 0) (= _r 25) (= _r 45)) (paint-rect (cell-rect _c _r)))))");
  Run("(define rows nil)");
  Run("(define (add-rows _i) (if (> _i 0) (begin (set! rows (cons (list _i) rows)) (add-rows (- _i 1)))))");
  Run("(add-rows 100)");
  Run("(define t1 (make-tab (list :table? t :content rows :cell-size '(10 . 100) :row-properties '((:title? t)))))");
  Run("(define (init-header _rect) '(36 36 576 236))");
  EXPECT_EQ(Run("(t1 (get-nb-pages '(36 36 576 756)))"), "6");
  DialogDriver driver(IDOK);
  // Pages 2 and 3 only, the first on the page with-printer opened; the bottom of the last row
  // of page 3 is answered.
  EXPECT_EQ(Run("(w (with-printer (lambda () (t1 (print-window () () '(2 . 3))))))"), "236");
  driver.Wait();
  EXPECT_EQ(Log(), "()");
  std::string pdf = WaitForPdf();
  ASSERT_EQ(PageCount(pdf), 2);
  struct Probe {
    int page, v;
    bool black;
  } probes[] = {
      {1, 41, true}, {1, 51, false}, {1, 101, true}, {1, 111, false},
      {2, 41, true}, {2, 101, false}, {2, 111, true}, {2, 121, false},
  };
  PageImage pages[3] = {PageImage(), RenderPage(1), RenderPage(2)};
  ASSERT_EQ(pages[2].width, 306);
  for (const Probe& p : probes)
    EXPECT_EQ(pages[p.page].At(86, p.v) < 128, p.black) << "page " << p.page << " at " << p.v;

  // The last page ends at the last row: its bottom is answered, not that of a row past the end.
  DeleteFileA(OutputPath().c_str());
  DialogDriver again(IDOK);
  EXPECT_EQ(Run("(w (with-printer (lambda () (t1 (print-window () () '(6 . 6))))))"), "86");
  again.Wait();
  EXPECT_EQ(PageCount(WaitForPdf()), 1);
}

// The item numbers a page's text shows ("item 12" for the row of item 12), in their order.
std::vector<int> ItemsOn(const std::string& text) {
  std::vector<int> items;
  for (size_t at = text.find("item "); at != std::string::npos; at = text.find("item ", at + 1))
    items.push_back(atoi(text.c_str() + at + 5));
  return items;
}

std::vector<int> Range(int first, int last) {
  std::vector<int> items;
  for (int i = first; i <= last; ++i) items.push_back(i);
  return items;
}

// 150 rows of 14 on pages whose body is 720 high: without header functions 51 rows a page; with a
// header and a footer of 30 drawn by text-box, 47. Every page, the first too, shows its header,
// its rows and its footer, as read back from the PDF's text.
TEST_F(PrintingTest, EveryPageOfALongTableShowsItsHeaderRowsAndFooter) {
  Run(kTableLibrary);
  Run("(define rows nil)");
  Run("(define (add-rows _i) (if (> _i 0) (begin (set! rows (cons (list (string-append \"item \" (number->string _i))) rows)) (add-rows (- _i 1)))))");
  Run("(add-rows 150)");
  Run("(define t1 (make-tab (list :table? t :content rows :cell-size '(14 . 200))))");
  struct Case {
    const char* what;
    int pages, rowsPerPage;
    bool headed;
  } cases[] = {{"no header functions", 3, 51, false}, {"a header and a footer", 4, 47, true}};
  for (const Case& c : cases) {
    if (c.headed) {
      Run("(define (get-headers-size _page) '(30 . 30))");
      Run("(define (print-header _page) (text-box (string-append \"Stock list, page \" (number->string _page)) "
          "'(36 36 576 60) 0 t) '(30 . 30))");
      Run("(define (print-footer _page _window) (text-box (string-append \"End of page \" (number->string _page)) "
          "'(36 732 576 756) 0 t))");
    }
    EXPECT_EQ(Run("(t1 (get-nb-pages '(36 36 576 756)))"), std::to_string(c.pages)) << c.what;
    DeleteFileA(OutputPath().c_str());
    DialogDriver driver(IDOK);
    Run("(w (with-printer (lambda () (t1 (print-window () () ())))))");
    driver.Wait();
    EXPECT_EQ(Log(), "()");
    ASSERT_EQ(PageCount(WaitForPdf()), c.pages) << c.what;
    for (int page = 1; page <= c.pages; ++page) {
      const std::string text = PageText(page);
      const std::string where = std::string(c.what) + ", page " + std::to_string(page) + ":\n" + text;
      EXPECT_EQ(ItemsOn(text), Range(c.rowsPerPage * (page - 1) + 1, std::min(c.rowsPerPage * page, 150))) << where;
      if (!c.headed) continue;
      EXPECT_NE(text.find("Stock list, page " + std::to_string(page)), std::string::npos) << where;
      EXPECT_NE(text.find("End of page " + std::to_string(page)), std::string::npos) << where;
    }
  }
}

// Six columns of 100 on a body 540 wide, the first a title column filled black: two bands, the
// title column at the left of both.
TEST_F(PrintingTest, ATitleColumnOnEveryBand) {
  Run(kTableLibrary);
  Run("(define t1 (make-tab '(:table? t :content ((a b c d e f) (g h i j k l)) :cell-size (10 . 100)"
      " :column-properties ((:title? t :color (0 0 0))))))");
  Run("(define (init-header _rect) '(36 36 576 236))");
  DialogDriver driver(IDOK);
  EXPECT_EQ(Run("(w (with-printer (lambda () (t1 (print-window () () ())))))"), "56");
  driver.Wait();
  ASSERT_EQ(PageCount(WaitForPdf()), 2);
  for (int page = 1; page <= 2; ++page) {
    PageImage image = RenderPage(page);
    ASSERT_EQ(image.width, 306);
    EXPECT_LT(image.At(86, 50), 128) << page;
    EXPECT_GT(image.At(186, 40), 128) << page;
    EXPECT_GT(image.At(86, 60), 128) << page;  // below the last row
  }
}

// Cells of 100 x 20 with bottom and right borders; the text of the first runs on over the empty
// second cell. Read at a pixel a point.
TEST_F(PrintingTest, CellTextAndBorders) {
  Run(kTableLibrary);
  Run("(define t1 (make-tab '(:table? t :content ((\"MMMMMMMMMMMMMMMM\" () x)) :cell-size (20 . 100)"
      " :global-properties (:bottom-border? t :right-border? t))))");
  Run("(define (init-header _rect) '(36 36 576 236))");
  DialogDriver driver(IDOK);
  Run("(w (with-printer (lambda () (t1 (print-window () () ())))))");
  driver.Wait();
  ASSERT_EQ(PageCount(WaitForPdf()), 1);
  PageImage page = RenderPage(1, 72);
  ASSERT_EQ(page.width, 612);
  auto darkIn = [&](int left, int top, int right, int bottom) {
    int dark = 0;
    for (int v = top; v < bottom; ++v)
      for (int h = left; h < right; ++h) dark += page.At(h, v) < 128;
    return dark;
  };
  EXPECT_GT(darkIn(100, 55, 110, 56), 8);   // the bottom border of cell 0, on its last row
  EXPECT_GT(darkIn(335, 40, 336, 50), 8);   // the right border of cell 2
  EXPECT_GT(darkIn(40, 38, 130, 54), 50);   // the text
  EXPECT_GT(darkIn(140, 38, 200, 54), 20);  // running on over cell 1
  EXPECT_EQ(darkIn(250, 38, 330, 54), 0);   // cell 2 holds x at its left only
  EXPECT_EQ(darkIn(40, 57, 330, 80), 0);    // nothing below the row
}

// The default view prints its tree: the window and a child view painting themselves, at their
// places on the body.
TEST_F(PrintingTest, AViewPrintsItsTree) {
  Run("(define v (top 'v 40 10 200 150))");
  Run("(define c (view 'c v '(:position (50 . 100) :size (40 . 60))))");
  Run("(put! c painter (lambda () (fill red)))");
  Run("(define (init-header _rect) '(36 36 576 756))");
  DialogDriver driver(IDOK);
  EXPECT_EQ(Run("(v (with-printer (lambda () (v (print-window () () ())))))"), "0");
  driver.Wait();
  ASSERT_EQ(PageCount(WaitForPdf()), 1);
  PageImage page = RenderPage(1, 72);
  ASSERT_EQ(page.width, 612);
  EXPECT_LT(page.At(36 + 130, 36 + 70), 200);  // the child, at (100, 50) of the window
  EXPECT_GT(page.At(36 + 90, 36 + 70), 250);   // the window beside it, white
  EXPECT_GT(page.At(36 + 130, 36 + 100), 250);
}

// A cached view prints the image of its cache when asked for a bitmap: the child's black stays on
// the page after its painter stopped drawing (the cache is not dirty), while the tree printed
// again shows white there. A view outside its cache gives no image and answers -1001.
TEST_F(PrintingTest, ACachedViewPrintsItsImage) {
  TestResources resources;  // the colours of the 8-bit image
  resources.Add(kColorTableResource, 501, ScreenPaletteClut());
  Run("(define v (top 'v 40 10 200 150))");
  Run("(v (set-offscreen? t))");
  Run("(define c (view 'c v '(:position (50 . 100) :size (40 . 60))))");
  Run("(put! c painter (lambda () (fill (quote (0 0 0)))))");
  Run("(define far (view 'far v '(:position (500 . 500) :size (10 . 10))))");
  Repaint();
  Run("(put! c painter (lambda () ()))");
  Run("(define (init-header _rect) '(36 36 576 756))");
  struct Case {
    const char* bitmap;
    bool black;
  } cases[] = {{"t", true}, {"()", false}};
  for (const Case& c : cases) {
    DeleteFileA(OutputPath().c_str());
    DialogDriver driver(IDOK);
    EXPECT_EQ(Run(std::string("(v (with-printer (lambda () (v (print-window () ") + c.bitmap + " ())))))"), "0");
    driver.Wait();
    ASSERT_EQ(PageCount(WaitForPdf()), 1) << c.bitmap;
    PageImage page = RenderPage(1, 72);
    ASSERT_EQ(page.width, 612);
    EXPECT_EQ(page.At(36 + 130, 36 + 70) < 128, c.black) << c.bitmap;  // the child, at (100, 50)
    EXPECT_GT(page.At(36 + 90, 36 + 70), 200) << c.bitmap;              // the window beside it
  }
  DialogDriver driver(IDOK);
  EXPECT_EQ(Run("(far (with-printer (lambda () (far (print-window () t ())))))"), "-1001");
  driver.Wait();
}

TEST(DocumentNameTest, TheTitleAfterItsLastBackslashAtMost31Characters) {
  struct Case {
    const char* title;
    const char* name;
  } cases[] = {
      {"C:\\docs\\report.txt", "report.txt"},
      {"ABCDEFGHIJ012345678901234567890123456789", "J012345678901234567890123456789"},
      {"no backslash", "no backslash"},
      {"ends\\", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PrinterState::DocumentName(c.title), c.name) << c.title;
}

}  // namespace

// Run by no_printer.sh with the printer queue removed.
class NoPrinterTest : public WindowTest {
 protected:
  void SetUp() override {
    if (!getenv("KAVREL_NO_PRINTER")) GTEST_SKIP() << "run by no_printer.sh";
    WindowTest::SetUp();
    Run("(open-desktop)");
    Run("(define w (make-win 'w desktop '(:position (10 . 10) :size (100 . 100) :title \"T\")))");
  }
};

// Without a printer each with-printer shows only the print dialog's own message, the first one
// too: the query for the default printer's paper at the first set-up stays silent. Page setup
// shows its dialog's own message alone. Each tells the missing printer in Print-Error.
TEST_F(NoPrinterTest, EachDialogShowsOnlyItsOwnMessageAndPrintErrorTellsTheMissingPrinter) {
  struct Case {
    const char* call;
    const char* caption;  // of the one box shown
  } cases[] = {{"(w (with-printer (lambda () 'drawn)))", "Print"},
               {"(w (with-printer (lambda () 'drawn)))", "Print"},
               {"(w (do-page-setup))", "Error"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    DialogDriver driver({IDOK});
    EXPECT_EQ(Run(c.call), "()");
    driver.Wait();
    ASSERT_EQ(driver.Seen().size(), 1u);
    EXPECT_EQ(driver.Seen()[0].caption, c.caption);
    EXPECT_EQ(Run("Print-Error"), std::to_string(PDERR_NODEFAULTPRN));
  }
}

// The questions asked outside a job, the first set-up among them, show nothing and answer the
// defaults.
TEST_F(NoPrinterTest, TheQuestionsShowNothingAndAnswerTheDefaults) {
  DialogDriver none;
  EXPECT_EQ(Run("(get-print-rect ())"), "(0 0 576 731)");
  EXPECT_EQ(Run("(get-paper-size)"), "(792 . 612)");
  EXPECT_EQ(Run("(get-print-orientation)"), "0");
  none.Wait();
}
