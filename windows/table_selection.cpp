// The table widget's selection state machine and type-ahead buffer.
#include "windows/table_selection.h"

#include <algorithm>
#include <cstddef>

// Keeps the selected cells as bits in a row-major vector, or as just the current cell when
// multiple is off, and has the painter redraw highlights as they change. A press runs from
// BeginPress, which turns modifier keys into flags, through HandleCellClick for the press and its
// drags, to EndPress; the flags decide whether the selection is replaced, extended or toggled. The
// multiple member has to be set before Reset, which sizes the boxes by it. Separate helpers sort a
// press by where it landed and collect typed characters.
void TableSelection::Reset(int32_t columns, int32_t rows, bool listMode) {
  columns_ = std::max(columns, 0);
  rows_ = std::max(rows, 0);
  listMode_ = listMode;
  boxColumns_ = listMode ? 1 : columns_;
  boxes_.assign(multiple ? static_cast<size_t>(boxColumns_) * rows_ : 0, 0);
  selectedCount = 0;
  currentColumn = currentRow = anchorRow = -1;
}

// Growing at the end suits a single row: with two rows of three columns, index 3 is the second
// row's first box, but at four columns it would belong to the first row.
void TableSelection::AppendColumnsToSingleRow(int32_t count) {
  columns_ += count;
  boxColumns_ = listMode_ ? 1 : columns_;
  if (multiple) boxes_.resize(static_cast<size_t>(boxColumns_) * rows_, 0);
}

bool TableSelection::InTable(int32_t column, int32_t row) const {
  return column >= 0 && column < columns_ && row >= 0 && row < rows_;
}

// Checks nothing: the caller makes sure that multiple is on and the cell lies in the table.
uint16_t& TableSelection::Box(int32_t column, int32_t row) {
  return boxes_[static_cast<size_t>(row) * boxColumns_ + (listMode_ ? 0 : column)];
}

uint16_t TableSelection::Bits(int32_t column, int32_t row) const {
  if (!multiple || !InTable(column, row)) return 0;
  return boxes_[static_cast<size_t>(row) * boxColumns_ + (listMode_ ? 0 : column)];
}

bool TableSelection::IsRowSelected(int32_t row) const {
  // The column test keeps row -1 from matching when there is no current cell.
  if (!multiple) return row == currentRow && currentColumn >= 0;
  if (row < 0 || row >= rows_) return false;
  const auto first = boxes_.begin() + static_cast<std::ptrdiff_t>(row) * boxColumns_;
  return std::any_of(first, first + boxColumns_, [](uint16_t box) { return (box & kCellAnySelection) != 0; });
}

void TableSelection::Store(int32_t column, int32_t row, uint16_t bits) {
  uint16_t& box = Box(column, row);
  // Has to be read before the box changes, since IsRowSelected looks at the same boxes.
  const bool wasShown = selectRow ? IsRowSelected(row) : (box & kCellAnySelection) != 0;
  box = bits;
  const bool shown = selectRow ? IsRowSelected(row) : (bits & kCellAnySelection) != 0;
  if (shown != wasShown) DrawOn(column, row, shown);
}

void TableSelection::SelectCell(bool select, int32_t column, int32_t row) {
  if (!InTable(column, row)) return;
  if (multiple) {
    const uint16_t box = Box(column, row);
    if (select) {
      if (box & kCellSelected) return;
      currentColumn = column;
      currentRow = row;
      if (!(box & kCellProvisional)) ++selectedCount;  // a provisional cell is counted already
      Store(column, row, kCellSelected);
    } else {
      if (!(box & kCellAnySelection)) return;
      currentColumn = currentRow = -1;
      --selectedCount;
      Store(column, row, 0);
    }
    return;
  }
  if (select) {
    if (column == currentColumn && row == currentRow) return;
    DrawOn(currentColumn, currentRow, false);
    currentColumn = column;
    currentRow = row;
    DrawOn(column, row, true);
  } else if (currentColumn >= 0 && currentRow >= 0) {
    DrawOn(currentColumn, currentRow, false);
    currentColumn = currentRow = -1;
  }
}

// The corners may come in any order. Outside the range clearOthers drops provisional cells but
// keeps committed ones, so a range dragged from row 2 to 5 and back to 3 gives up rows 4 and 5.
// The current cell is left to the caller.
void TableSelection::SelectRange(bool select, bool clearOthers, int32_t column1, int32_t row1, int32_t column2,
                                 int32_t row2, bool commit) {
  if (!multiple) return;
  int32_t left = std::min(column1, column2), right = std::max(column1, column2);
  int32_t top = std::min(row1, row2), bottom = std::max(row1, row2);
  for (int32_t r = 0; r < rows_; ++r) {
    for (int32_t c = 0; c < columns_; ++c) {
      const uint16_t box = Box(c, r);
      bool inside = c >= left && c <= right && r >= top && r <= bottom;
      if (inside && select) {
        if (box & kCellSelected) continue;
        if (!(box & kCellProvisional)) ++selectedCount;
        Store(c, r, commit ? kCellSelected : kCellProvisional);
      } else if ((inside && (box & kCellAnySelection)) || (!inside && clearOthers && (box & kCellProvisional))) {
        --selectedCount;
        Store(c, r, 0);
      }
      // The row's one box is done at column 0; a further column outside the range could clear what
      // was just stored.
      if (listMode_) break;
    }
  }
}

// Leaves the current cell alone, so a later extending press can still start from it.
void TableSelection::ClearAll() {
  anchorRow = -1;
  if (!multiple) return;
  for (int32_t r = 0; r < rows_; ++r)
    for (int32_t c = 0; c < boxColumns_; ++c) {
      if (!(Box(c, r) & kCellAnySelection)) continue;
      --selectedCount;
      Store(c, r, 0);
    }
}

// Provisional cells are already counted and highlighted, so neither selectedCount nor the drawing
// has to change.
void TableSelection::CommitProvisional() {
  for (uint16_t& box : boxes_)
    if (box & kCellProvisional) box = kCellSelected;
}

bool TableSelection::NextSelectedCell(CellAddress* position) const {
  if (!multiple) {
    if (currentColumn < 0 || currentRow < 0 || !InTable(currentColumn, currentRow)) return false;
    if (currentRow < position->row || (currentRow == position->row && currentColumn < position->column))
      return false;
    *position = {currentColumn, currentRow};
    return true;
  }
  for (int32_t r = std::max(position->row, 0); r < rows_; ++r) {
    // The starting column applies to the first row searched; one past the row's end just moves the
    // search to the next row.
    int32_t from = r == position->row ? std::max(position->column, 0) : 0;
    for (int32_t c = from; c < boxColumns_; ++c)
      if (boxes_[static_cast<size_t>(r) * boxColumns_ + c] & kCellAnySelection) {
        *position = {c, r};
        return true;
      }
  }
  return false;
}

bool TableSelection::IsCellSelected(int32_t column, int32_t row) const {
  if (!multiple) return column == currentColumn && row == currentRow;
  return Bits(column, row) & kCellAnySelection;
}

std::vector<CellAddress> TableSelection::Selected() const {
  std::vector<CellAddress> cells;
  CellAddress at{0, 0};
  // Each step has to pass the cell just found, or the search would return it forever.
  while (NextSelectedCell(&at)) {
    cells.push_back(at);
    if (selectRow || listMode_) at = {at.column, at.row + 1};
    else at = {at.column + 1, at.row};
  }
  return cells;
}

void TableSelection::Replace(const std::vector<CellAddress>& cells) {
  CellAddress at{0, 0};
  // Restarting at the origin still ends, because each round deselects the cell it found.
  while (NextSelectedCell(&at)) {
    SelectCell(false, at.column, at.row);
    at = {0, 0};
  }
  for (const CellAddress& cell : cells) SelectCell(true, cell.column, cell.row);
}

void TableSelection::SelectAll() {
  if (!multiple) return;
  for (int32_t r = 0; r < rows_; ++r)
    for (int32_t c = 0; c < columns_; ++c) SelectCell(true, c, r);
}

void TableSelection::BeginPress(bool ctrlDown, bool shiftDown) {
  if (!multiple) return;
  // Ctrl inverts multiSelect: either one alone makes the press additive, both together make it
  // plain.
  if (multiSelect != ctrlDown) flags |= kPressAdditive;
  if (shiftDown) flags |= kPressExtending;
}

void TableSelection::HandleCellClick(bool insideView, const CellAddress* cell) {
  bool additive = flags & kPressAdditive;
  if (!insideView) {
    if (!selectOutside && !additive) Replace({});
    return;
  }
  if (!cell) return;
  // An extending press may land beyond the cells, as ExtendSelection clamps it: in a table of 10
  // rows, row 12 counts as row 9.
  if (InTable(cell->column, cell->row) || (flags & kPressExtending)) {
    if (multiple) ExtendSelection(cell->column, cell->row);
    else SelectCell(true, cell->column, cell->row);
  } else if (!additive) {
    if (multiple) ClearAll();
    else if (!selectOutside) Replace({});
  }
  if (!(flags & kPressHandled)) {
    // Once per press, after its first cell is handled: committed cells survive a later extending
    // range, which clears provisional ones outside it.
    if (additive) CommitProvisional();
    flags |= kPressHandled;
  }
}

void TableSelection::SelectWholeRow(bool select, bool clearOthers, int32_t column, int32_t row, bool commit) {
  SelectRange(select, clearOthers, 0, row, columns_ - 1, row, commit);
  // Set even when the row is deselected, so a later extending press starts from this row.
  anchorRow = currentRow = row;
  currentColumn = column;
}

void TableSelection::ExtendSelection(int32_t column, int32_t row) {
  // An empty table has to leave here, as std::clamp is undefined when its upper bound is below the
  // lower.
  if (columns_ < 1 || rows_ < 1) return;
  column = std::clamp(column, 0, columns_ - 1);
  row = std::clamp(row, 0, rows_ - 1);
  uint16_t bits = Bits(column, row);
  if (flags & kPressExtending) {
    // The current cell is the fixed end of the range and does not move, so each drag step spans
    // from it to the pointer.
    if (currentColumn >= 0 && currentRow >= 0) {
      if (selectRow) {
        SelectRange(true, true, 0, row, columns_ - 1, currentRow, false);
        anchorRow = row;
      } else {
        SelectRange(true, true, column, row, currentColumn, currentRow, false);
      }
      return;
    }
    if (IsCellSelected(column, row)) return;
  } else if (flags & kPressAdditive) {
    ToggleSelection(column, row, bits);
    return;
  } else {
    // A plain press on a selected cell keeps the whole selection, other cells included.
    if (IsCellSelected(column, row)) return;
    if (selectedCount > 0 && !(selectRow && row == anchorRow)) ClearAll();
  }
  if (selectRow) SelectWholeRow(true, true, column, row, false);
  else SelectCell(true, column, row);
}

void TableSelection::ToggleSelection(int32_t column, int32_t row, uint16_t bits) {
  // The press chooses the direction of its whole drag: a press that selects its cell selects every
  // cell the drag passes over, one that deselects deselects them, however far the first move goes.
  if (!(flags & (kDragSelects | kDragDeselects)))
    flags |= (bits & kCellAnySelection) ? kDragDeselects : kDragSelects;
  const bool select = (flags & kDragSelects) != 0;
  // Other rows are kept and the row is committed at once, so later extending ranges do not clear
  // it.
  if (selectRow) SelectWholeRow(select, false, column, row, true);
  else SelectCell(select, column, row);
}

// The order of the tests matters: with column and row both -1, x of -10 gives SelectAll, but x of
// -2 falls through to SelectRow. Column 2 with row -1 gives None.
TablePress ClassifyTablePress(const CellAddress& found, int32_t x) {
  constexpr int32_t kCornerRight = 0 - 4;  // the corner cell's rect is empty
  if (found.column == -1 && found.row == -1 && x < kCornerRight) return TablePress::SelectAll;
  if (found.column == -1) return TablePress::SelectRow;
  if (found.row != -1) return TablePress::Cell;
  return TablePress::None;
}

bool TypeAhead::Key(char character, uint32_t now) {
  // Unsigned subtraction survives the clock's wrap: from 0xFFFFFF00 to 0x100 is 512 ms, still the
  // same word.
  if (now - lastKeyTime_ > kSameWordMilliseconds) {
    text_.assign(1, character);
  } else {
    // A dropped key does not renew the time, so the pause is measured from the last key accepted.
    if (text_.size() >= kMaxCharacters) return false;
    text_.push_back(character);
  }
  lastKeyTime_ = now;
  return true;
}
