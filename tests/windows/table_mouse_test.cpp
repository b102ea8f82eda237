// The table widget driven by the real mouse (SendInput): a press and drag over rows of a table in
// select-row, multiple-selection mode, the highlight read back from the screen, with and without
// an offscreen on the window.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/support/window_support.h"

namespace {

// A table class that passes the mouse to the table and counts its highlight calls in `shows`
// before drawing them as the table does by default.
const char kCountingTable[] = R"(
(define shows nil)
(define table-show-cell-selection (obj-table show-cell-selection))
(define rows-table (new-class 'rows-table obj-table))
(rows-table (defslot name :default nil))
(rows-table (defslot parent :default nil))
(rows-table (defslot constructor-list :default nil))
(rows-table (defslot handles-mouse? :default t))
(rows-table (define (adjust-scroll) nil))
(rows-table (define (select-column _c) nil))
(rows-table (define (ready-mouse-drag? _x _y) t))
(rows-table (define (get-draggable? _x _y) nil))
(rows-table (define (mouse-down-system _x _y) (mouse-down-c _x _y)))
(rows-table (define (mouse-drag-system _x _y) (mouse-drag-c _x _y)))
(rows-table (define (mouse-up-system _x _y) (mouse-up-c _x _y)))
(rows-table (define (show-cell-selection _c _r _on)
  (set! shows (cons (list _c _r _on) shows))
  (table-show-cell-selection _c _r _on)))
(define (take-shows) (let ((_s (reverse shows))) (set! shows nil) _s))
)";

constexpr int kCellWidth = 60;
constexpr int kCellHeight = 20;
constexpr const char* kInverted = "0 0 0";
constexpr const char* kPlain = "255 255 255";

class TableMouseTest : public PaintTest {
 protected:
  void SetUp() override {
    PaintTest::SetUp();
    Run(kCountingTable);
  }
  void TearDown() override {
    Button(MOUSEEVENTF_LEFTUP);
    Settle();
    PaintTest::TearDown();
  }
  // A window w, with an offscreen or not, and a table of 21 rows and the columns given, its cells
  // 60 x 20, at the top left of w.
  void OpenTable(int columns, bool offscreen) {
    Run("(define w (top 'w 40 10 260 220))");
    if (offscreen) Run("(w (set-offscreen? 1))");
    Run("(define t1 (make-instance rows-table))");
    Run("(put! t1 parent w)");
    Run("(put! t1 constructor-list (list (list :initargs '(:position (0 . 0) :size (200 . 260) :table? t"
        " :bounds (21 . " + std::to_string(columns) + ") :cell-size (20 . 60) :multi-select? t :select-row? t) nil)))");
    Run("(t1 (link-object)) (t1 (open)) (t1 (show))");
    Settle();
  }
  // Pumps until the input sent has been handled.
  void MoveTo(int x, int y) {
    ASSERT_TRUE(SendPointerTo(Hwnd("w"), x, y));
    Settle();
  }
  void Button(DWORD flags) { SendMouseButton(flags); }
  // A press in row 2, moved down over rows 3 to 5, and the release. A slow pointer moves a little
  // within row 2 first; a fast one lands in row 3 at its first move.
  void PressAndDragOverFourRows(bool slow) {
    MoveTo(30, 2 * kCellHeight + 8);
    Button(MOUSEEVENTF_LEFTDOWN);
    Settle();
    if (slow) MoveTo(34, 2 * kCellHeight + 10);
    for (int row = 3; row <= 5; ++row) MoveTo(34, row * kCellHeight + 10);
    Button(MOUSEEVENTF_LEFTUP);
    Settle();
  }
  // The rows 1 to 6 as the screen shows them: "x" for a row inverted in every column, "." for a
  // plain one, "?" for a row partly inverted.
  std::string Rows(int columns) {
    GdiFlush();
    std::string rows;
    for (int row = 1; row <= 6; ++row) {
      int inverted = 0, plain = 0;
      for (int column = 0; column < columns; ++column) {
        const std::string pixel = Pixel(Hwnd("w"), column * kCellWidth + kCellWidth / 2, row * kCellHeight + 10);
        inverted += pixel == kInverted;
        plain += pixel == kPlain;
      }
      rows += inverted == columns ? 'x' : plain == columns ? '.' : '?';

    }
    return rows;
  }
  // The highlight calls made for the rows 2 to 5 of a table of that many columns, each cell once.
  static std::string EachCellOnce(int columns) {
    std::string calls = "(";
    for (int row = 2; row <= 5; ++row)
      for (int column = 0; column < columns; ++column)
        calls += (calls.size() > 1 ? " (" : "(") + std::to_string(column) + " " + std::to_string(row) + " t)";
    return calls + ")";
  }
};

// The highlight of a row does not depend on the number of its columns: each cell is drawn once per
// change, so the inversions do not cancel out over an even number of columns. Nor does the
// selection depend on the pointer's speed.
TEST_F(TableMouseTest, DraggedRowsShowTheirHighlight) {
  struct Case {
    int columns;
    bool slow;
  } cases[] = {{3, true}, {3, false}, {4, true}, {4, false}};
  for (const Case& c : cases) {
    const int columns = c.columns;
    SCOPED_TRACE(std::to_string(columns) + (c.slow ? " columns, slow" : " columns, fast"));
    OpenTable(columns, false);
    Run("(take-shows)");
    PressAndDragOverFourRows(c.slow);
    EXPECT_EQ(Run("(t1 (get-selection))"), "((2 . 0) (3 . 0) (4 . 0) (5 . 0))");
    EXPECT_EQ(Run("(take-shows)"), EachCellOnce(columns));
    EXPECT_EQ(Rows(columns), ".xxxx.");
    // A repaint draws each selected cell's highlight once more over the redrawn cells.
    Run("(w (inval-window))");
    Settle();
    EXPECT_EQ(Run("(take-shows)"), EachCellOnce(columns));
    EXPECT_EQ(Rows(columns), ".xxxx.");
    Run("(t1 (set-selection ()))");
    Settle();
    EXPECT_EQ(Rows(columns), "......");
  }
}

// On a window with an offscreen the highlight is drawn by the repaints of the cells that changed,
// and again by a repaint from the offscreen.
TEST_F(TableMouseTest, DraggedRowsShowOnAWindowWithAnOffscreen) {
  for (int columns : {3, 4}) {
    SCOPED_TRACE(columns);
    OpenTable(columns, true);
    PressAndDragOverFourRows(true);
    EXPECT_EQ(Run("(t1 (get-selection))"), "((2 . 0) (3 . 0) (4 . 0) (5 . 0))");
    EXPECT_EQ(Rows(columns), ".xxxx.");
    Run("(w (inval-window))");
    Settle();
    EXPECT_EQ(Rows(columns), ".xxxx.");
  }
}

// A table that is itself a window, made larger by the user through its frame's corner, counts the
// rows in sight again and draws every one that fits.
TEST_F(TableMouseTest, ATableWindowResizedByTheUserDrawsEveryRowThatFits) {
  Run("(define t1 (make-instance rows-table))");
  Run("(put! t1 parent desktop)");
  Run("(put! t1 constructor-list (list (list :initargs '(:position (40 . 10) :size (100 . 300) :title \"t1\""
      " :type :growable-document :table? t :bounds (30 . 1) :cell-size (20 . 60) :global-properties (:color (65535 0 0))) nil)))");
  Run("(t1 (link-object)) (t1 (open)) (t1 (show))");
  Settle();
  EXPECT_EQ(Run("(list (t1 (cell-visible? 0 4)) (t1 (cell-visible? 0 5)))"), "(t ())");
  DragCorner(Hwnd("t1"), 0, 230);
  EXPECT_EQ(Run("(t1 (get-size-y))"), "330");
  EXPECT_EQ(Run("(list (t1 (cell-visible? 0 16)) (t1 (cell-visible? 0 17)))"), "(t ())");
  EXPECT_EQ(Pixel(Hwnd("t1"), 30, 329), "255 0 0");
}

}  // namespace
