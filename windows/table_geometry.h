// The table widget's geometry over plain numbers: cell sizes, column offsets, the scroll position
// and visible range, cell rects, hit tests, scroll limits and the page grid of printing.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "graphics/rect.h"

struct CellAddress {
  int32_t column;
  int32_t row;
};

// The edge codes FindCell answers on an axis for points outside the view.
constexpr int32_t kBeforeView = -4;
constexpr int32_t kAfterView = -3;

class TableGeometry {
 public:
  Rect view = {0, 0, 0, 0};
  int32_t columns = 0;
  int32_t rows = 0;
  int32_t firstColumn = 0;  // counted past the title columns
  int32_t firstRow = 0;     // counted past the title rows
  int32_t lastColumn = -1;
  int32_t lastRow = -1;
  int32_t titleColumns = 0;  // as counted from the properties; capped where used
  int32_t titleRows = 0;

  int32_t CellWidth() const { return cellWidth_; }
  int32_t CellHeight() const { return cellHeight_; }
  // Both stay between 1 and 32767: every hit test divides by them.
  void SetCellWidth(int32_t width);
  void SetCellHeight(int32_t height);
  // The view width over the column count (at least one), plus one.
  int32_t DefaultCellWidth(int32_t columnCount) const;

  int32_t EffectiveTitleColumns() const;
  int32_t EffectiveTitleRows() const;

  void ComputeVisibleRange();
  // (0 0 0 0) for an address outside the table.
  Rect CellRect(int32_t column, int32_t row) const;
  // Between: the nearest boundary between cells rather than the cell under the point.
  CellAddress FindCell(int32_t x, int32_t y, bool between) const;
  // The cell under a point inside the view; false when no column lies under it.
  bool PointToCell(int32_t x, int32_t y, CellAddress* cell) const;
  // -1 stands for any column or row.
  bool IsCellVisible(int32_t column, int32_t row) const;
  // Whole rows a page scroll moves, at least one.
  int32_t PageHeight() const;
  int32_t TotalWidth() const;

  // The first row at which the last row sits at the view's bottom; 0 when every row fits.
  int32_t LastFirstRow() const;
  // Scrolls by whole cells, within the limits; answers the pixel distances moved.
  Point ScrollByCells(int32_t columnDelta, int32_t rowDelta);

  // --- column widths: the offsets always hold column count + 1 entries, or none ---
  bool HasColumnWidths() const { return !offsets_.empty(); }
  void ClearColumnWidths() { offsets_.clear(); }
  // Widths past the end of the list take the cell width; a list of another length than the column
  // count is refused unless forced.
  bool SetColumnWidths(const std::vector<int32_t>& widths, bool force);
  // False for a column outside the table.
  bool SetColumnWidth(int32_t column, int32_t width);
  // -1 for a column outside the table.
  int32_t ColumnWidth(int32_t column) const;
  std::vector<int32_t> ColumnWidths() const;
  // Column offset i (0 .. column count), the index held within the table.
  int32_t Offset(int32_t index) const;
  // The column count changes: new columns take the cell width, removed ones give theirs up.
  void InsertColumns(int32_t count, int32_t position);
  void DeleteColumns(int32_t count, int32_t position);
  void SetColumnCount(int32_t count);

 private:
  void MakeOffsets();
  int32_t ColumnAt(int32_t dx) const;

  int32_t cellWidth_ = 1;
  int32_t cellHeight_ = 1;
  std::vector<int32_t> offsets_;
};

// One page of a table's print grid: title columns and rows, then columns first..last and rows
// first..last, drawn into the body.
struct TablePage {
  int32_t number;
  int32_t firstColumn, lastColumn, firstRow, lastRow;
  Rect body;
};

struct TablePageRules {
  // Whether a column or row's properties hold :unbreakable? or :page-break?.
  std::function<bool(int32_t column)> columnUnbreakable, columnBreaks;
  std::function<bool(int32_t row)> rowUnbreakable, rowBreaks;
  // The header height (h) and footer height (v) of a page; the print walk draws the header here.
  std::function<Point(int32_t page)> headers;
};

// Walks the pages of the grid over the body rect in order, while the visitor answers true.
void WalkTablePages(const TableGeometry& table, const Rect& body, const TablePageRules& rules,
                    const std::function<bool(const TablePage&)>& visit);
