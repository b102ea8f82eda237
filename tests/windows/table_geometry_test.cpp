// The table's geometry over plain numbers: cell rects, hit tests, the visible range, scrolling,
// column widths and the page grid.
#include <gtest/gtest.h>

#include <string>

#include "windows/table_geometry.h"

namespace {

// A 100 x 50 view of 10 columns and 20 rows of 20 x 10 cells.
TableGeometry Grid(int32_t titleColumns, int32_t titleRows, int32_t firstColumn, int32_t firstRow) {
  TableGeometry g;
  g.view = {0, 0, 100, 50};
  g.columns = 10;
  g.rows = 20;
  g.SetCellWidth(20);
  g.SetCellHeight(10);
  g.titleColumns = titleColumns;
  g.titleRows = titleRows;
  g.firstColumn = firstColumn;
  g.firstRow = firstRow;
  g.ComputeVisibleRange();
  return g;
}

// Columns of 10, 20, 30 and 40 in the same view.
TableGeometry WidthsGrid(int32_t titleColumns, int32_t firstColumn) {
  TableGeometry g = Grid(titleColumns, 0, firstColumn, 0);
  g.columns = 4;
  EXPECT_TRUE(g.SetColumnWidths({10, 20, 30, 40}, false));
  return g;
}

void ExpectRect(const Rect& r, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  EXPECT_EQ(r.left, left);
  EXPECT_EQ(r.top, top);
  EXPECT_EQ(r.right, right);
  EXPECT_EQ(r.bottom, bottom);
}

struct HitCase {
  int32_t x, y;
  bool between;
  int32_t column, row;
};

void ExpectHits(const TableGeometry& g, std::initializer_list<HitCase> cases) {
  for (const HitCase& c : cases) {
    CellAddress found = g.FindCell(c.x, c.y, c.between);
    EXPECT_EQ(found.column, c.column) << c.x << "," << c.y << (c.between ? " between" : "");
    EXPECT_EQ(found.row, c.row) << c.x << "," << c.y << (c.between ? " between" : "");
  }
}

TEST(TableGeometryTest, UniformCellsScrolled) {
  TableGeometry g = Grid(0, 0, 2, 3);
  EXPECT_EQ(g.lastRow, 7);     // five rows show, from row 3
  EXPECT_EQ(g.lastColumn, 8);  // five columns and one partly shown
  ExpectRect(g.CellRect(2, 3), 0, 0, 20, 10);
  ExpectRect(g.CellRect(4, 5), 40, 20, 60, 30);
  ExpectRect(g.CellRect(10, 0), 0, 0, 0, 0);
  ExpectRect(g.CellRect(0, -1), 0, 0, 0, 0);
  ExpectHits(g, {{45, 25, false, 4, 5},
                 {45, 25, true, 4, 6},
                 {0, 0, false, -1, -1},
                 {-5, 60, false, kBeforeView, kAfterView},
                 {-5, -1, true, -1, -1},
                 {101, 50, false, kAfterView, 8}});  // the bottom edge still counts
  CellAddress cell;
  ASSERT_TRUE(g.PointToCell(45, 25, &cell));
  EXPECT_EQ(cell.column, 4);
  EXPECT_EQ(cell.row, 5);
  EXPECT_TRUE(g.IsCellVisible(8, -1));
  EXPECT_FALSE(g.IsCellVisible(1, 4));
}

TEST(TableGeometryTest, TitleCellsStayWhileTheOthersScroll) {
  TableGeometry g = Grid(1, 1, 2, 3);
  ExpectRect(g.CellRect(0, 0), 0, 0, 20, 10);
  ExpectRect(g.CellRect(0, 5), 0, 20, 20, 30);
  ExpectRect(g.CellRect(3, 0), 20, 0, 40, 10);  // the first scrolled column, right of the title
  ExpectHits(g, {{10, 5, false, 0, 0}, {25, 15, false, 3, 4}});
  // A press on a title cell finds that cell, as the hit test does.
  CellAddress cell;
  ASSERT_TRUE(g.PointToCell(10, 5, &cell));
  EXPECT_EQ(cell.column, 0);
  EXPECT_EQ(cell.row, 0);
  ASSERT_TRUE(g.PointToCell(25, 15, &cell));
  EXPECT_EQ(cell.column, 3);
  EXPECT_EQ(cell.row, 4);
}

TEST(TableGeometryTest, ColumnWidths) {
  TableGeometry g = WidthsGrid(0, 1);
  ExpectRect(g.CellRect(1, 0), 0, 0, 20, 10);
  ExpectRect(g.CellRect(2, 0), 20, 0, 50, 10);
  EXPECT_EQ(g.lastColumn, 3);
  ExpectHits(g, {{25, 5, false, 2, 0}, {95, 5, false, 3, 0}});
  EXPECT_EQ(g.TotalWidth(), 100);

  // A title column of width 10; column 2 is the first scrolled one.
  g = WidthsGrid(1, 1);
  ExpectRect(g.CellRect(0, 0), 0, 0, 10, 10);
  ExpectRect(g.CellRect(2, 0), 10, 0, 40, 10);
  ExpectRect(g.CellRect(3, 0), 40, 0, 80, 10);
  ExpectHits(g, {{5, 5, false, 0, 0}, {45, 5, false, 3, 0}, {95, 5, false, 3, 0}});
  CellAddress cell;
  ASSERT_TRUE(g.PointToCell(45, 5, &cell));
  EXPECT_EQ(cell.column, 3);
  EXPECT_FALSE(g.PointToCell(95, 5, &cell));  // right of the last column
}

TEST(TableGeometryTest, CellSizesStayAtLeastOne) {
  TableGeometry g;
  g.view = {0, 0, -1, 0};
  EXPECT_EQ(g.DefaultCellWidth(1), 1);
  g.SetCellWidth(g.DefaultCellWidth(0));
  g.SetCellHeight(0);
  g.columns = 3;
  g.rows = 3;
  g.ComputeVisibleRange();
  EXPECT_EQ(g.CellWidth(), 1);
  EXPECT_EQ(g.CellHeight(), 1);
  ExpectRect(g.CellRect(2, 1), 2, 1, 3, 2);
  EXPECT_EQ(g.FindCell(0, 0, true).column, -1);
  EXPECT_EQ(g.PageHeight(), 1);
}

TEST(TableGeometryTest, PageHeightLeavesTitleRowsOut) {
  TableGeometry g = Grid(0, 3, 0, 0);
  g.view.bottom = 20;  // two rows show
  EXPECT_EQ(g.PageHeight(), 1);
  g.view.bottom = 50;
  EXPECT_EQ(g.PageHeight(), 2);
}

TEST(TableGeometryTest, ScrollingStaysInsideTheColumnOffsets) {
  TableGeometry g = WidthsGrid(1, 2);
  ASSERT_EQ(g.lastColumn, 3);
  Point moved = g.ScrollByCells(5, 0);  // capped at 2 columns; the offset index past the end is held
  EXPECT_EQ(moved.h, 100 - 60);
  EXPECT_EQ(g.firstColumn, 4);
  moved = g.ScrollByCells(-9, 0);
  EXPECT_EQ(g.firstColumn, 0);

  TableGeometry u = Grid(0, 0, 0, 0);
  moved = u.ScrollByCells(1, 2);
  EXPECT_EQ(moved.h, 20);
  EXPECT_EQ(moved.v, 20);
  EXPECT_EQ(u.firstRow, 2);
  EXPECT_EQ(u.lastRow, 6);
}

// Rows scroll until the last one sits at the bottom, title rows or not, and a view that holds
// every row does not scroll; one scrolled further (its rows since deleted) goes back up.
TEST(TableGeometryTest, RowsStopWhereTheLastOneSitsAtTheBottom) {
  for (int32_t titleRows : {0, 2}) {
    for (int32_t viewHeight : {50, 55}) {
      SCOPED_TRACE(std::to_string(titleRows) + " title rows, view " + std::to_string(viewHeight));
      TableGeometry g = Grid(0, titleRows, 0, 0);
      g.view.bottom = viewHeight;
      g.ComputeVisibleRange();
      Point moved = g.ScrollByCells(0, 100);
      EXPECT_EQ(g.firstRow, 15);
      EXPECT_EQ(moved.v, 150);
      EXPECT_EQ(g.CellRect(0, 19).bottom, 50);
      EXPECT_EQ(g.ScrollByCells(0, 3).v, 0);
      EXPECT_EQ(g.firstRow, 15);
    }
  }
  TableGeometry fits = Grid(0, 0, 0, 0);
  fits.rows = 5;
  fits.ComputeVisibleRange();
  EXPECT_EQ(fits.ScrollByCells(0, 3).v, 0);
  EXPECT_EQ(fits.firstRow, 0);
  fits.firstRow = 4;  // five rows deleted from the ten it showed
  EXPECT_EQ(fits.ScrollByCells(0, 3).v, 0);
  EXPECT_EQ(fits.ScrollByCells(0, -3).v, -30);
  EXPECT_EQ(fits.firstRow, 1);
}

TEST(TableGeometryTest, ColumnWidthChanges) {
  TableGeometry g = Grid(0, 0, 0, 0);
  g.columns = 3;
  ASSERT_TRUE(g.SetColumnWidths({10, 20, 30}, false));
  ASSERT_TRUE(g.SetColumnWidth(0, 50));
  EXPECT_EQ(g.Offset(1), 50);
  EXPECT_EQ(g.Offset(2), 70);
  EXPECT_EQ(g.Offset(3), 100);
  EXPECT_FALSE(g.SetColumnWidth(3, 5));
  EXPECT_FALSE(g.SetColumnWidth(-1, 5));
  EXPECT_FALSE(g.SetColumnWidths({10, 20}, false));  // refused, nothing changes
  EXPECT_EQ(g.ColumnWidths(), (std::vector<int32_t>{50, 20, 30}));
  EXPECT_EQ(g.ColumnWidth(3), -1);

  // A forced shorter list: the columns past it take the cell width.
  ASSERT_TRUE(g.SetColumnWidths({10, 20}, true));
  EXPECT_EQ(g.ColumnWidths(), (std::vector<int32_t>{10, 20, 20}));

  // The offsets follow the column count.
  g.InsertColumns(2, 1);
  EXPECT_EQ(g.ColumnWidths(), (std::vector<int32_t>{10, 20, 20, 20, 20}));
  g.DeleteColumns(3, 0);
  EXPECT_EQ(g.ColumnWidths(), (std::vector<int32_t>{20, 20}));
  g.SetColumnCount(4);
  EXPECT_EQ(g.TotalWidth(), 80);
  g.ClearColumnWidths();
  EXPECT_EQ(g.ColumnWidths(), (std::vector<int32_t>{20, 20, 20, 20}));
}

struct PageRows {
  int32_t first, last;
};

std::vector<TablePage> Pages(const TableGeometry& g, const Rect& body, const TablePageRules& rules) {
  std::vector<TablePage> pages;
  WalkTablePages(g, body, rules, [&](const TablePage& page) {
    pages.push_back(page);
    return true;
  });
  return pages;
}

TEST(TablePagesTest, RowsOfAPage) {
  TableGeometry g = Grid(0, 1, 0, 0);
  g.rows = 100;
  g.columns = 3;
  std::vector<TablePage> pages = Pages(g, {0, 0, 500, 200}, {});
  ASSERT_EQ(pages.size(), 6u);  // 19 data rows a page below the title row
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i].number, static_cast<int32_t>(i) + 1);
    EXPECT_EQ(pages[i].firstRow, 1 + 19 * static_cast<int32_t>(i));
    EXPECT_EQ(pages[i].firstColumn, 0);
    EXPECT_EQ(pages[i].lastColumn, 24);  // the band runs past the last column; drawing stops there
  }

  // Headers and footers take their height from the body.
  TablePageRules rules;
  rules.headers = [](int32_t) { return Point{20, 10}; };
  pages = Pages(g, {0, 0, 500, 200}, rules);
  EXPECT_EQ(pages[0].lastRow, 16);
  EXPECT_EQ(pages[0].body.top, 20);
  EXPECT_EQ(pages[0].body.bottom, 190);
}

TEST(TablePagesTest, BreakAndUnbreakableMarks) {
  TableGeometry g = Grid(0, 0, 0, 0);
  g.rows = 100;
  TablePageRules rules;
  rules.rowBreaks = [](int32_t row) { return row == 10; };
  rules.rowUnbreakable = [](int32_t row) { return row == 30; };
  std::vector<TablePage> pages = Pages(g, {0, 0, 200, 200}, rules);
  ASSERT_GE(pages.size(), 3u);
  EXPECT_EQ(pages[0].lastRow, 9);
  EXPECT_EQ(pages[1].firstRow, 10);
  EXPECT_EQ(pages[1].lastRow, 28);  // row 30 stays with row 29
  EXPECT_EQ(pages[2].firstRow, 29);

  // Column bands: one title column, three columns of 30 on a body 100 wide.
  g = Grid(1, 0, 0, 0);
  g.SetCellWidth(30);
  g.rows = 5;
  pages = Pages(g, {0, 0, 100, 200}, {});
  ASSERT_EQ(pages.size(), 5u);
  EXPECT_EQ(pages[0].firstColumn, 1);
  EXPECT_EQ(pages[0].lastColumn, 2);
  EXPECT_EQ(pages[4].firstColumn, 9);
  rules = {};
  rules.columnUnbreakable = [](int32_t column) { return column == 3; };
  pages = Pages(g, {0, 0, 100, 200}, rules);
  EXPECT_EQ(pages[0].lastColumn, 1);  // column 3 goes with column 2 onto the next band
  EXPECT_EQ(pages[1].firstColumn, 2);
  EXPECT_EQ(pages[1].lastColumn, 3);
  rules = {};
  rules.columnBreaks = [](int32_t column) { return column == 2; };
  pages = Pages(g, {0, 0, 100, 200}, rules);
  EXPECT_EQ(pages[0].lastColumn, 1);
  EXPECT_EQ(pages[1].firstColumn, 2);
}

TEST(TablePagesTest, AVisitorStopsTheWalkAndTinyBodiesStillAdvance) {
  TableGeometry g = Grid(0, 2, 0, 0);
  int visited = 0;
  WalkTablePages(g, {0, 0, 100, 5}, {}, [&](const TablePage& page) {
    ++visited;
    EXPECT_EQ(page.lastRow, page.firstRow);  // one data row a page when no row fits
    return visited < 3;
  });
  EXPECT_EQ(visited, 3);
}

}  // namespace
