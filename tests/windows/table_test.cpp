// The table widget from Kavrel: content installed, checked and edited by rows and columns, column
// widths, cells, properties, the selection and the page count.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/table_support.h"
#include "windows/table.h"
#include "tests/support/window_support.h"

namespace {

class TableTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Run(kTableLibrary);
    Run("(open-desktop)");
    Run("(define w (make-win 'w desktop '(:position (10 . 10) :size (200 . 400) :title \"T\")))");
  }
};

TEST_F(TableTest, OpeningWithAndWithoutContent) {
  struct Case {
    const char* properties;
    const char* answers;  // columns, rows, content
  } cases[] = {
      {"(:bounds (5 . 3))", "(0 5 (() () () () ()))"},  // the list mode has rows and no columns
      {"(:table? t :bounds (2 . 3))", "(3 2 ((() () ()) (() () ())))"},
      {"(:table? t :bounds (2 . 0))", "(1 2 ((()) (())))"},
      {"(:table? t :bounds (1 . 0) :column-widths (10 20))", "(2 1 ((() ())))"},
      {"(:content (a b c))", "(1 3 (a b c))"},
      {"(:table? t :content ((1 2) (3 4) (5 6)))", "(2 3 ((1 2) (3 4) (5 6)))"},
  };
  for (const Case& c : cases) {
    Run(std::string("(define t1 (make-tab '") + c.properties + "))");
    EXPECT_EQ(Run("(list (t1 (get-nb-columns)) (t1 (get-nb-rows)) (t1 (get-content)))"), c.answers) << c.properties;
  }
  // The cell size: requested, or the view width shared out and the style's line height.
  Run("(define t1 (make-tab '(:table? t :bounds (2 . 3) :cell-size (12 . 40))))");
  EXPECT_EQ(Run("(list (t1 (get-cell-width)) (t1 (get-cell-height)) (t1 (get-cell-size)))"), "(40 12 (12 . 40))");
  Run("(define t1 (make-tab '(:table? t :bounds (2 . 3))))");
  EXPECT_EQ(Run("(t1 (get-cell-width))"), "101");
  EXPECT_EQ(Log(), "()");
}

TEST_F(TableTest, RowsAndColumnsAddedAndDeleted) {
  Run("(define t1 (make-tab '(:table? t :content ((1 2 3) (4 5 6) (7 8 9)))))");
  struct Case {
    const char* call;
    const char* answer;
    const char* content;
  } cases[] = {
      {"(t1 (add-column 1 (t1 (get-nb-columns))))", "3", "((1 2 3 ()) (4 5 6 ()) (7 8 9 ()))"},
      {"(t1 (del-column 1 3))", "", "((1 2 3) (4 5 6) (7 8 9))"},
      {"(t1 (add-row 2 100))", "100", "((1 2 3) (4 5 6) (7 8 9) (() () ()) (() () ()))"},
      {"(t1 (del-row 2 3))", "", "((1 2 3) (4 5 6) (7 8 9))"},
      {"(t1 (add-row 1 0))", "0", "((() () ()) (1 2 3) (4 5 6) (7 8 9))"},
      {"(t1 (del-row 1 0))", "", "((1 2 3) (4 5 6) (7 8 9))"},
      {"(t1 (del-row 9 2))", "", "((1 2 3) (4 5 6))"},  // capped at the rows there are
      {"(t1 (add-column 2 1))", "1", "((1 () () 2 3) (4 () () 5 6))"},
      {"(t1 (del-column 2 1))", "", "((1 2 3) (4 5 6))"},
      {"(t1 (del-column 0 0))", "", "((1 2 3) (4 5 6))"},
      {"(t1 (del-column -1 0))", "", "((1 2 3) (4 5 6))"},
      {"(t1 (add-row 0 0))", "0", "((1 2 3) (4 5 6))"},
      {"(t1 (add-column 1 -1))", "0", "((1 2 3) (4 5 6))"},
      {"(t1 (del-column 5 0))", "", "()"},  // every column: no content, the rows stay
      {"(t1 (add-column 1 0))", "0", "((()) (()))"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.call), c.answer) << c.call;
    EXPECT_EQ(Run("(t1 (get-content))"), c.content) << c.call;
  }
  EXPECT_EQ(Run("(t1 (get-bounds))"), "(2 . 1)");

  // The list mode takes rows and no columns.
  Run("(define t2 (make-tab '(:content (a b c))))");
  EXPECT_EQ(Run("(list (t2 (add-row 2 1)) (t2 (add-column 1 0)) (t2 (get-content)))"), "(1 0 (a () () b c))");
}

TEST_F(TableTest, ColumnWidths) {
  Run("(define t1 (make-tab '(:table? t :content ((1 2 3)) :cell-size (10 . 30))))");
  EXPECT_EQ(Run("(t1 (set-column-widths '(10 20)))"), "()");  // of another length: refused
  EXPECT_EQ(Run("(t1 (get-column-widths))"), "(30 30 30)");
  EXPECT_EQ(Run("(t1 (set-column-widths '(10 20 30)))"), "(10 20 30)");
  EXPECT_EQ(Run("(t1 (set-column-width 0 50))"), "50");
  EXPECT_EQ(Run("(list (t1 (cell-rect 1 0)) (t1 (cell-rect 2 0)))"), "((50 0 70 10) (70 0 100 10))");
  EXPECT_EQ(Run("(list (t1 (set-column-width 3 5)) (t1 (get-column-width 3)) (t1 (get-column-width 0)))"),
            "(() -1 50)");
  // The widths follow the columns: new ones take the cell width.
  Run("(t1 (add-column 1 1))");
  EXPECT_EQ(Run("(t1 (get-column-widths))"), "(50 30 20 30)");
  Run("(t1 (del-column 2 0))");
  EXPECT_EQ(Run("(t1 (get-column-widths))"), "(20 30)");
  Run("(t1 (set-content '((a b c d))))");
  EXPECT_EQ(Run("(t1 (get-column-widths))"), "(20 30 30 30)");
  EXPECT_EQ(Run("(t1 (set-column-widths ()))"), "()");
  EXPECT_EQ(Run("(t1 (get-column-widths))"), "(30 30 30 30)");
}

// A drag stays within the view and every cell: the bounds reach the last column offset and the
// last row, and move with the scroll position, also past 32767 pixels down.
TEST_F(TableTest, ContentBoundsHoldEveryCell) {
  Run("(define t1 (make-tab '(:table? t :bounds (4000 . 2) :cell-size (10 . 50) :column-widths (60 400))))");
  ObjTable* table = static_cast<ObjTable*>(Window("t1"));
  Rect bounds = table->GetContentBounds();
  EXPECT_EQ(std::vector<int32_t>({bounds.left, bounds.top, bounds.right, bounds.bottom}),
            std::vector<int32_t>({0, 0, 460, 40000}));
  Run("(t1 (scroll 1 3500 ()))");
  ASSERT_GT(table->scroll.V(), 32767u);
  bounds = table->GetContentBounds();
  const int32_t h = table->scroll.H(), v = static_cast<int32_t>(table->scroll.V());
  EXPECT_GT(h, 0);
  EXPECT_EQ(std::vector<int32_t>({bounds.left, bounds.top, bounds.right, bounds.bottom}),
            std::vector<int32_t>({-h, -v, 460 - h, 40000 - v}));
}

TEST_F(TableTest, ContentIsCheckedAndCellsAddressed) {
  Run("(define t1 (make-tab '(:table? t :content ((1 2) (3 4)))))");
  struct Case {
    const char* content;
    const char* log;
  } cases[] = {
      {"((1 2) (3))", "((error 70 ((1 2) (3))))"},
      {"((1 2) (3 . 4))", "((error 70 ((1 2) (3 . 4))))"},
      {"((1 2) . x)", "((error 70 ((1 2) . x)))"},
      {"((a b) (c d) (e f))", "((adjust-scroll))"},
  };
  for (const Case& c : cases) {
    Run(std::string("(t1 (set-content '") + c.content + "))");
    EXPECT_EQ(Run("(take-log)"), c.log) << c.content;
  }
  EXPECT_EQ(Run("(list (t1 (get-cell 1 2)) (t1 (get-cell '(2 . 1))) (t1 (get-cell 1)) (t1 (get-cell 2 0)) "
                "(t1 (get-cell 0 3)))"),
            "(f f c () ())");
  Run("(t1 (set-cell 'x 0 1)) (t1 (set-cell 'y 5 5)) (t1 (set-cell 'z '(2 . 1)))");
  EXPECT_EQ(Run("(t1 (get-content))"), "((a b) (x d) (e z))");

  Run("(define t2 (make-tab '(:content (a b))))");
  Run("(t2 (set-content '(a . b)))");
  EXPECT_EQ(Run("(take-log)"), "((error 70 (a . b)))");
}

TEST_F(TableTest, PropertiesAndTitleCounts) {
  Run("(define t1 (make-tab '(:table? t :content ((1 2) (3 4)) :global-properties (:color red :left-margin 5)"
      " :column-properties ((:title? t :left-margin 7) ()) :row-properties ((:title? t) (:title? t) (:title? t)))))");
  // The cell's own list, the column's, the row's, the global one, then the default.
  Run("(t1 (set-cell-properties '(((:left-margin 9)) ())))");
  EXPECT_EQ(Run("(list (t1 (get-cell-property :left-margin '(0 . 0) 3)) (t1 (get-cell-property :left-margin '(1 . 0) 3))"
                " (t1 (get-cell-property :left-margin '(1 . 1) 3)) (t1 (get-cell-property :alignment '(1 . 1) 3))"
                " (t1 (get-cell-property :title? '(1 . 1) 3)))"),
            "(9 7 5 3 t)");
  // One title column and two title rows (three counted, capped at the rows) stay put.
  Run("(t1 (set-cell-size '(10 . 20)))");
  EXPECT_EQ(Run("(list (t1 (find-cell 5 5)) (t1 (find-cell 25 5)) (t1 (find-intercell '(16 . 16))))"),
            "((0 . 0) (0 . 1) (2 . 1))");
}

TEST_F(TableTest, SelectionFromTheLanguage) {
  Run("(define t1 (make-tab '(:table? t :content ((1 2) (3 4) (5 6)) :modifiers? t)))");
  Run("(t1 (set-selection '((0 . 1) (2 . 0) 1)))");
  EXPECT_EQ(Run("(t1 (get-selection))"), "((0 . 1) (1 . 0) (2 . 0))");
  Run("(t1 (set-selection 2))");
  EXPECT_EQ(Run("(t1 (get-selection))"), "((2 . 0))");
  Run("(t1 (select-all))");
  EXPECT_EQ(Run("(length (t1 (get-selection)))"), "6");
  EXPECT_EQ(Run("(t1 (get-modifiers?))"), "t");

  Run("(define t2 (make-tab '(:content (a b c))))");
  Run("(t2 (set-selection '(1 2)))");  // one cell at a time: the last stays
  EXPECT_EQ(Run("(t2 (get-selection))"), "(2)");
  Run("(t2 (select-all))");
  EXPECT_EQ(Run("(t2 (get-selection))"), "(2)");
}

// The view shows 10 rows of 10.
TEST_F(TableTest, NewContentKeepsTheSelectedRowStill) {
  Run("(define (numbers _from _to) (if (> _from _to) nil (cons _from (numbers (+ _from 1) _to))))");
  Run("(define t1 (make-tab '(:cell-size (10 . 50))))");
  Run("(t1 (set-content-and-top-row (numbers 0 19) 2))");
  EXPECT_EQ(Run("(t1 (top-visible-row))"), "2");
  Run("(t1 (set-selection 5))");
  Run("(t1 (set-content-no-flicker (append '(a b c) (numbers 0 19)) ()))");
  EXPECT_EQ(Run("(list (t1 (get-selection)) (t1 (top-visible-row)))"), "((8) 5)");  // still 3 below the top
  // Without a selection the first row on view is found again, and nothing is selected.
  Run("(t1 (set-selection ()))");
  Run("(t1 (set-content-no-flicker (cdr (numbers 0 22)) ()))");
  EXPECT_EQ(Run("(list (t1 (get-selection)) (t1 (top-visible-row)))"), "(() 1)");  // 2 stays on top
  // The top row stays within the content.
  Run("(t1 (set-content-and-top-row (numbers 0 19) 50))");
  EXPECT_EQ(Run("(t1 (top-visible-row))"), "10");

  // Table mode: rows matched by their key, the first element unless another function is given.
  Run("(define t2 (make-tab '(:table? t :cell-size (10 . 50) :content ((k0 1) (k1 2) (k2 3)))))");
  Run("(t2 (set-selection '((1 . 0))))");
  Run("(t2 (set-content-no-flicker '((k2 30) (k1 20) (k0 10)) ()))");
  EXPECT_EQ(Run("(t2 (get-selection))"), "((1 . 0))");
  Run("(t2 (set-selection '((0 . 0))))");
  Run("(t2 (set-content-no-flicker '((x k2) (y k0)) cadr))");
  EXPECT_EQ(Run("(t2 (get-selection))"), "()");  // k2 was looked for by the second elements: not there
  Run("(t2 (set-table-values '((a b c)) () '(10 20 30)))");
  EXPECT_EQ(Run("(list (t2 (get-content)) (t2 (get-column-widths)))"), "(((a b c)) (10 20 30))");
  EXPECT_EQ(Log(), "((adjust-scroll) (adjust-scroll) (adjust-scroll) (adjust-scroll) (adjust-scroll) (adjust-scroll))");
}

// The view shows 10 rows of 10: scrolling stops where the last row sits at the bottom, and a
// table whose rows all show does not scroll.
TEST_F(TableTest, ScrollingStopsAtTheLastRow) {
  Run("(define (numbers _from _to) (if (> _from _to) nil (cons _from (numbers (+ _from 1) _to))))");
  Run("(define t1 (make-tab '(:cell-size (10 . 50))))");
  Run("(t1 (set-content (numbers 0 19)))");
  Run("(t1 (scroll 0 7 t))");
  Run("(t1 (scroll 0 7 t))");
  EXPECT_EQ(Run("(list (t1 (top-visible-row)) (t1 (get-scroll-v)))"), "(10 100)");
  Run("(t1 (scroll 0 -3 t))");
  EXPECT_EQ(Run("(list (t1 (top-visible-row)) (t1 (get-scroll-v)))"), "(7 70)");
  Run("(t1 (set-content (numbers 0 9)))");
  Run("(t1 (scroll 0 3 t))");
  EXPECT_EQ(Run("(list (t1 (top-visible-row)) (t1 (get-scroll-v)))"), "(0 0)");
}

TEST_F(TableTest, PagesOfATable) {
  Run("(define rows nil)");
  Run("(define (add-rows _i) (if (> _i 0) (begin (set! rows (cons (list _i) rows)) (add-rows (- _i 1)))))");
  Run("(add-rows 100)");
  Run("(define t1 (make-tab (list :table? t :content rows :cell-size '(10 . 50) "
      ":row-properties '((:title? t)))))");
  EXPECT_EQ(Run("(t1 (get-nb-pages '(0 0 500 200)))"), "6");  // 19 rows a page below the title
  Run("(define (get-headers-size _page) '(20 . 10))");
  EXPECT_EQ(Run("(t1 (get-nb-pages '(0 0 500 200)))"), "7");  // 16 rows a page
  Run("(t1 (set-row-properties '((:title? t) () (:page-break? t))))");  // page 1 holds row 1 alone
  EXPECT_EQ(Run("(t1 (get-nb-pages '(0 0 500 200)))"), "8");
  EXPECT_EQ(Log(), "()");
}

}  // namespace

namespace {

using TablePaintTest = PaintTest;

// Cells of 100 x 20 on a window: the title column filled red, the next column blue, the last
// one left to the window's white; a selected cell is highlighted as each repaint shows it.
TEST_F(TablePaintTest, CellsColoursAndTheSelectionHighlight) {
  Run(kTableLibrary);
  Run("(define w (top 'w 40 10 320 120))");
  Run("(define t1 (make-tab '(:table? t :content ((1 2 3) (4 5 6)) :cell-size (20 . 100) :modifiers? t"
      " :column-properties ((:title? t :color (65535 0 0)) (:color (0 0 65535)) ()))))");
  Run("(t1 (show))");
  Repaint();
  HWND hwnd = Hwnd("w");
  EXPECT_EQ(Pixel(hwnd, 50, 15), kRedPixel);
  EXPECT_EQ(Pixel(hwnd, 150, 35), kBluePixel);
  EXPECT_EQ(Pixel(hwnd, 280, 15), kWhitePixel);
  EXPECT_EQ(Pixel(hwnd, 150, 45), kWhitePixel);  // below the last row
  Run("(t1 (set-selection '((1 . 2))))");
  Run("(take-log)");
  Run("(w (inval-window))");
  EXPECT_EQ(Repaint(), "((paint w (0 0 320 120)) (show 2 1 t))");
}

// Presses, drags and keys as the input module hands them to the table (no key held down).
TEST_F(TablePaintTest, PressesDragsAndKeys) {
  Run(kTableLibrary);
  Run("(tab (define (get-draggable? _x _y) nil))");
  Run("(tab (define (select-row _r) (note 'select-row _r)))");
  Run("(tab (define (select-column _c) (note 'select-column _c)))");
  Run("(tab (define (goto-text _s) (note 'goto-text _s)))");
  Run("(define w (top 'w 40 10 320 120))");
  Run("(define t1 (make-tab '(:table? t :content ((1 2 3) (4 5 6)) :cell-size (20 . 100) :modifiers? t"
      " :column-properties ((:title? t)))))");
  Run("(t1 (show))");
  Repaint();
  ObjTable* table = static_cast<ObjTable*>(Window("t1"));
  struct Press {
    int32_t x, y;
    std::vector<Point> drags;
    const char* log;
  } presses[] = {
      {150, 25, {}, "((show 1 1 t) (select-column 1))"},
      {0, 25, {}, "((select-row 1) (select-column -1))"},    // the left edge
      {150, 0, {}, "((select-column 1))"},                   // the top edge selects nothing
      {150, 25, {{250, 25}}, "((select-column 1) (show 1 1 ()) (show 2 1 t))"},  // a drag moves it
  };
  for (const Press& p : presses) {
    table->MouseDownC(p.x, p.y);
    for (const Point& d : p.drags) table->MouseDragC(d.h, d.v);
    table->MouseUpC(p.x, p.y);
    EXPECT_EQ(Log(), p.log) << p.x << "," << p.y;
  }
  EXPECT_EQ(Run("(t1 (get-selection))"), "((1 . 2))");
  table->TypeCharacter('a');
  table->TypeCharacter('b');
  EXPECT_EQ(Log(), "((goto-text a) (goto-text ab))");
}

// Scrolling by whole columns: the title column stays at the left, the others move under it.
TEST_F(TablePaintTest, TheTitleColumnStaysWhileTheOthersScroll) {
  Run(kTableLibrary);
  Run("(define w (top 'w 40 10 320 120))");
  Run("(define t1 (make-tab '(:table? t :content ((1 2 3 4 5 6) (1 2 3 4 5 6)) :cell-size (20 . 100)"
      " :column-properties ((:title? t :color (65535 0 0)) (:color (0 0 65535)) (:color (0 65535 0))))))");
  Run("(t1 (show))");
  Repaint();
  HWND hwnd = Hwnd("w");
  EXPECT_EQ(Pixel(hwnd, 150, 15), kBluePixel);
  EXPECT_EQ(Pixel(hwnd, 250, 35), "0 255 0");
  Run("(t1 (scroll 1 0 t))");
  Repaint();
  EXPECT_EQ(Run("(t1 (top-visible-column))"), "1");
  EXPECT_EQ(Pixel(hwnd, 50, 15), kRedPixel);
  EXPECT_EQ(Pixel(hwnd, 50, 35), kRedPixel);
  EXPECT_EQ(Pixel(hwnd, 150, 15), "0 255 0");
  EXPECT_EQ(Pixel(hwnd, 280, 35), kWhitePixel);
  Run("(t1 (scroll -5 0 t))");
  Repaint();
  EXPECT_EQ(Pixel(hwnd, 150, 15), kBluePixel);
  EXPECT_EQ(Run("(t1 (list (top-visible-column) (line-width) (page-width)))"), "(0 1 10)");
}

// A table of 30 rows of 10 pixels made 100 high, then resized by set-size to heights on both sides
// of a whole number of rows and past its last row: it draws every row that fits, and only those.
TEST_F(TablePaintTest, AResizedTableDrawsEveryRowThatFits) {
  Run(kTableLibrary);
  Run("(define w (top 'w 40 10 320 340))");
  std::string rows;
  for (int row = 0; row < 30; ++row) rows += std::to_string(row) + " ";
  Run("(define t1 (make-tab '(:content (" + rows + ") :cell-size (10 . 100) :global-properties (:color (65535 0 0)))))");
  Run("(t1 (show))");
  Repaint();
  HWND hwnd = Hwnd("w");
  struct Case {
    int height;
    int lastRow;  // the last row drawn, whole or in part
  } cases[] = {{215, 21}, {25, 2}, {210, 20}, {340, 29}, {300, 29}, {21, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    Run("(t1 (set-size '(" + std::to_string(c.height) + " . 300)))");
    Repaint();
    const int bottom = std::min(c.height, 300);  // of the cells drawn
    EXPECT_EQ(Pixel(hwnd, 50, bottom - 1), kRedPixel);
    if (bottom < 340) {
      EXPECT_EQ(Pixel(hwnd, 50, bottom), kWhitePixel);
    }
    EXPECT_EQ(Run("(list (t1 (cell-visible? 0 " + std::to_string(c.lastRow) + ")) (t1 (cell-visible? 0 " +
                  std::to_string(c.lastRow + 1) + ")))"),
              "(t ())");
  }
}

}  // namespace
