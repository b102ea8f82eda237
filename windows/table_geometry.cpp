// The table widget's geometry over plain numbers.
#include "windows/table_geometry.h"

#include <algorithm>

namespace {
// Turns cell addresses into pixels and back for a table whose leading title rows and columns stay
// put while the rest scrolls. Columns are either uniform, with offsets_ empty and positions found
// by multiplying, or individually sized, with offsets_ holding running sums from 0. Cell rects and
// hit tests apply the same scroll shift in opposite directions, so they must change together. The
// visible range is stored: code that sets the view, counts, cell sizes or scroll position directly
// must call ComputeVisibleRange afterwards. The page walk at the end ignores the scroll position.
constexpr int32_t kMaxCellSize = 32767;  // cell sizes are 16-bit quantities of the widget

int32_t Width(const Rect& r) { return static_cast<int32_t>(r.right - r.left); }
int32_t Height(const Rect& r) { return static_cast<int32_t>(r.bottom - r.top); }
}  // namespace

void TableGeometry::SetCellWidth(int32_t width) { cellWidth_ = std::clamp(width, 1, kMaxCellSize); }
void TableGeometry::SetCellHeight(int32_t height) { cellHeight_ = std::clamp(height, 1, kMaxCellSize); }

int32_t TableGeometry::DefaultCellWidth(int32_t columnCount) const {
  // The extra pixel makes the columns cover the view despite rounding down: 300 pixels over 7
  // columns give 42 + 1 = 43, and 7 * 43 = 301.
  return std::max(Width(view) / std::max(columnCount, 1) + 1, 1);
}

// The inner max keeps the upper bound from falling below 0, since std::clamp needs ordered bounds.
int32_t TableGeometry::EffectiveTitleColumns() const { return std::clamp(titleColumns, 0, std::max(columns, 0)); }
int32_t TableGeometry::EffectiveTitleRows() const { return std::clamp(titleRows, 0, std::max(rows, 0)); }

int32_t TableGeometry::Offset(int32_t index) const {
  // Index `columns` is valid and gives the right edge of the last column.
  if (offsets_.empty()) return std::clamp(index, 0, columns) * cellWidth_;
  return offsets_[std::clamp(index, 0, columns)];
}

void TableGeometry::ComputeVisibleRange() {
  int32_t height = Height(view);
  // Rounds up so that a partly shown row counts: 100 pixels of 30-pixel rows from row 2 give 129 /
  // 30 + 2 - 1 = 5.
  lastRow = std::min(rows - 1, (height + cellHeight_ - 1) / cellHeight_ + firstRow - 1);
  int32_t width = Width(view);
  if (offsets_.empty()) {
    lastColumn = std::min(columns - 1, width / cellWidth_ + firstColumn + 1);
    return;
  }
  // A scrolled column c shows at offset[T] + offset[c] - offset[T + first column].
  int32_t t = EffectiveTitleColumns();
  // The width scrolled away behind the titles. With offsets 0, 40, 100, 150, 220, one title, first
  // column 1 and a view 80 wide, it is 60, and the scan stops at column 3 because 150 is not below
  // 140.
  int32_t shift = Offset(t + firstColumn) - Offset(t);
  int32_t last = firstColumn;
  while (last < columns && Offset(last) < shift + width) ++last;
  lastColumn = std::min(last, columns - 1);
}

Rect TableGeometry::CellRect(int32_t column, int32_t row) const {
  if (column < 0 || column >= columns || row < 0 || row >= rows) return Rect{0, 0, 0, 0};
  Rect r;
  if (offsets_.empty()) {
    // One title and a first column of 3 put column 4 in slot 4 - 3 = 1, right beside the title. A
    // cell scrolled away still gets a rect, as nothing is clipped to the view.
    int32_t scrolled = column < titleColumns ? 0 : firstColumn;
    r.left = view.left + (column - scrolled) * cellWidth_;
    r.right = r.left + cellWidth_;
  } else {
    int32_t t = EffectiveTitleColumns();
    r.left = column < t ? view.left + Offset(column)
                        : view.left + Offset(t) + Offset(column) - Offset(t + firstColumn);
    r.right = r.left + Offset(column + 1) - Offset(column);
  }
  int32_t scrolled = row < titleRows ? 0 : firstRow;
  r.top = view.top + (row - scrolled) * cellHeight_;
  r.bottom = r.top + cellHeight_;
  return r;
}

// The column under a point dx pixels right of the view's left edge (dx >= 0).
int32_t TableGeometry::ColumnAt(int32_t dx) const {
  if (offsets_.empty()) {
    int32_t c = dx / cellWidth_;
    return c >= EffectiveTitleColumns() ? c + firstColumn : c;
  }
  int32_t t = EffectiveTitleColumns();
  if (t > 0 && dx < Offset(t)) {
    int32_t c = 0;
    while (c <= t && Offset(c) <= dx) ++c;
    return c - 1;
  }
  // Undoes the scroll shift. With offsets 0, 40, 100, 150, one title and first column 1, dx 50
  // becomes 50 - 40 + 100 = 110, inside column 2. A position past the end yields the last column,
  // so PointToCell has to test for that itself.
  int32_t position = dx - Offset(t) + Offset(t + firstColumn);
  int32_t c = t + firstColumn;
  while (c < columns && position >= Offset(c)) ++c;
  return c - 1;
}

CellAddress TableGeometry::FindCell(int32_t x, int32_t y, bool between) const {
  CellAddress cell;
  // A point exactly on the left or top edge answers -1 in both modes; between mode extends that to
  // points before the view.
  if (x < view.left) cell.column = between ? -1 : kBeforeView;
  else if (x == view.left) cell.column = -1;
  else if (x > view.right) cell.column = kAfterView;
  else if (offsets_.empty()) cell.column = ColumnAt(x - view.left + (between ? cellWidth_ / 2 : 0));
  else cell.column = ColumnAt(x - view.left);

  if (y < view.top) cell.row = between ? -1 : kBeforeView;
  else if (y == view.top) cell.row = -1;
  else if (y > view.bottom) cell.row = kAfterView;
  else {
    // Half a row added before dividing moves the switch to the middle of a row: with 20-pixel
    // rows, 8 pixels down gives 0 and 12 gives 1.
    int32_t r = (y + (between ? cellHeight_ / 2 : 0) - view.top) / cellHeight_;
    cell.row = r >= EffectiveTitleRows() ? r + firstRow : r;
  }
  return cell;
}

bool TableGeometry::PointToCell(int32_t x, int32_t y, CellAddress* cell) const {
  int32_t column = ColumnAt(x - view.left);
  if (!offsets_.empty() && x - view.left - Offset(EffectiveTitleColumns()) +
                                   Offset(EffectiveTitleColumns() + firstColumn) >= Offset(columns))
    return false;
  int32_t r = (y - view.top) / cellHeight_;
  cell->column = column;
  cell->row = r >= EffectiveTitleRows() ? r + firstRow : r;
  return true;
}

bool TableGeometry::IsCellVisible(int32_t column, int32_t row) const {
  return (column == -1 || (firstColumn <= column && column <= lastColumn)) &&
         (row == -1 || (firstRow <= row && row <= lastRow));
}

int32_t TableGeometry::PageHeight() const {
  // Title rows do not scroll, so they come off the page: 200 pixels of 20-pixel rows with 2 titles
  // move 8 rows.
  return std::max(Height(view) / cellHeight_ - std::min(titleRows, rows), 1);
}

int32_t TableGeometry::TotalWidth() const { return Offset(columns); }

// Counts whole rows so that the last one is fully in view: 50 rows and 205 pixels of 20-pixel rows
// give 50 - 10 = 40.
int32_t TableGeometry::LastFirstRow() const { return std::max(rows - Height(view) / cellHeight_, 0); }

Point TableGeometry::ScrollByCells(int32_t columnDelta, int32_t rowDelta) {
  // Rows stop where the last one sits at the bottom, so that no scroll runs into a blank view; a
  // view scrolled further (rows deleted since) may still scroll up.
  rowDelta = std::min(std::max(rowDelta, -firstRow), std::max(LastFirstRow() - firstRow, 0));
  // The upper limit wins when the two cross.
  columnDelta = std::min(std::max(columnDelta, -firstColumn), columns - lastColumn + 1);
  int32_t t = EffectiveTitleColumns();
  Point moved;
  // Must be measured before firstColumn changes, as it compares the old and new first columns'
  // offsets.
  moved.h = offsets_.empty() ? columnDelta * cellWidth_
                             : Offset(firstColumn + t + columnDelta) - Offset(firstColumn + t);
  moved.v = rowDelta * cellHeight_;
  firstRow += rowDelta;
  firstColumn += columnDelta;
  ComputeVisibleRange();
  return moved;
}

void TableGeometry::MakeOffsets() {
  offsets_.assign(std::max(columns, 0) + 1, 0);
  for (size_t i = 1; i < offsets_.size(); ++i) offsets_[i] = cellWidth_ * static_cast<int32_t>(i);
}

bool TableGeometry::SetColumnWidths(const std::vector<int32_t>& widths, bool force) {
  if (static_cast<int32_t>(widths.size()) != columns && !force) return false;
  MakeOffsets();
  for (int32_t i = 1; i <= columns; ++i) {
    size_t k = static_cast<size_t>(i - 1);
    // With 3 columns, a cell width of 20 and widths 40 and 60, the offsets become 0, 40, 100, 120.
    // Surplus widths are ignored.
    offsets_[i] = offsets_[i - 1] + (k < widths.size() ? widths[k] : cellWidth_);
  }
  ComputeVisibleRange();
  return true;
}

bool TableGeometry::SetColumnWidth(int32_t column, int32_t width) {
  if (column < 0 || column >= columns) return false;
  if (offsets_.empty()) MakeOffsets();
  // Later columns keep their widths and only shift: offsets 0, 40, 100, 150 with column 1 set to
  // 80 become 0, 40, 120, 170.
  int32_t change = width - (offsets_[column + 1] - offsets_[column]);
  for (int32_t i = column + 1; i <= columns; ++i) offsets_[i] += change;
  ComputeVisibleRange();
  return true;
}

int32_t TableGeometry::ColumnWidth(int32_t column) const {
  if (column < 0 || column >= columns) return -1;
  return Offset(column + 1) - Offset(column);
}

std::vector<int32_t> TableGeometry::ColumnWidths() const {
  std::vector<int32_t> widths;
  for (int32_t c = 0; c < columns; ++c) widths.push_back(ColumnWidth(c));
  return widths;
}

void TableGeometry::InsertColumns(int32_t count, int32_t position) {
  if (count < 1) return;
  position = std::clamp(position, 0, columns);
  if (!offsets_.empty()) {
    // The widths are read under the old count and written back under the new one, so the count
    // must change between the two calls.
    std::vector<int32_t> widths = ColumnWidths();
    widths.insert(widths.begin() + position, count, cellWidth_);
    columns += count;
    SetColumnWidths(widths, true);
  } else {
    columns += count;
  }
}

void TableGeometry::DeleteColumns(int32_t count, int32_t position) {
  if (count < 1 || position < 0 || position >= columns) return;
  count = std::min(count, columns - position);
  if (!offsets_.empty()) {
    std::vector<int32_t> widths = ColumnWidths();
    widths.erase(widths.begin() + position, widths.begin() + position + count);
    columns -= count;
    SetColumnWidths(widths, true);
  } else {
    columns -= count;
  }
}

void TableGeometry::SetColumnCount(int32_t count) {
  if (count > columns) InsertColumns(count - columns, columns);
  else if (count < columns) DeleteColumns(columns - count, count);
}

namespace {

// The last index of a band that starts at `first` (titles before it), drawn up to `last`: an
// unbreakable index stays with the one before it, and a break mark ends the band before it.
int32_t AdjustBandEnd(int32_t first, int32_t last, int32_t count, const std::function<bool(int32_t)>& unbreakable,
                      const std::function<bool(int32_t)>& breaks) {
  // Stops at `first`, so a band keeps at least one index and the page walk advances even when
  // everything is unbreakable.
  if (unbreakable)
    while (last + 1 < count && last > first && unbreakable(last + 1)) --last;
  if (breaks)
    for (int32_t i = first + 1; i <= last; ++i)
      if (breaks(i)) return i - 1;
  return last;
}

}  // namespace

void WalkTablePages(const TableGeometry& table, const Rect& body, const TablePageRules& rules,
                    const std::function<bool(const TablePage&)>& visit) {
  int32_t t = table.EffectiveTitleColumns();
  int32_t u = table.EffectiveTitleRows();
  int32_t bodyWidth = Width(body);
  int32_t page = 0;
  for (int32_t f = 0; f + t < table.columns;) {
    int32_t last;
    if (!table.HasColumnWidths()) {
      last = std::max(f + bodyWidth / table.CellWidth() - 1, f + t);
    } else {
      // The first column is taken however wide it is. Further ones must leave the titles and band
      // narrower than the body; an exact fit goes to the next page.
      last = f + t;
      while (last + 1 < table.columns &&
             table.Offset(t) + table.Offset(last + 2) - table.Offset(t + f) < bodyWidth)
        ++last;
    }
    last = AdjustBandEnd(f + t, last, table.columns, rules.columnUnbreakable, rules.columnBreaks);
    for (int32_t g = 0; g + u < table.rows;) {
      // Asked for before the rows are counted, since header and footer heights decide how many fit
      // on this page.
      Point headers = rules.headers ? rules.headers(page + 1) : Point{0, 0};
      Rect pageBody = body;
      pageBody.top += headers.h;
      pageBody.bottom -= headers.v;
      int32_t bottom = std::max(g + Height(pageBody) / table.CellHeight() - 1, g + u);
      bottom = AdjustBandEnd(g + u, bottom, table.rows, rules.rowUnbreakable, rules.rowBreaks);
      ++page;
      if (!visit(TablePage{page, f + t, last, g + u, bottom, pageBody})) return;
      // Skips the repeated titles: with 2 titles and rows 2 to 14 drawn, g becomes 13 and the next
      // page starts at row 15.
      g = bottom - u + 1;
    }
    f = last - t + 1;
  }
}
