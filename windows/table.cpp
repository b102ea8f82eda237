// The table widget's content, properties, column widths and selection over the language values
// of obj-table.
#include "windows/table.h"

#include <algorithm>

#include "graphics/font.h"
#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/logical.h"
#include "kernel/frame.h"
#include "kernel/list.h"
#include "kernel/number.h"
#include "kernel/peer_of_kind.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "windows/scroll.h"
#include "windows/table_symbols.h"

namespace {

// Keeps the table's language values, its native geometry and its selection in step. In table mode
// the content is a list of rows that are lists of cells of one length; in list mode each element
// is itself a row. A change of shape edits or replaces the list, updates the row and column
// counts, resets the selection to the new shape, works out the visible range again and then
// invalidates. The list edits write into the list's own nodes, so the content must be a list that
// may be changed. While drawingEnabled is false the view is not invalidated and no selection is
// drawn, which lets a longer operation redraw once at its end.
Value Property(ObjTable* table, Value symbol) {
  Value v = table->SearchProperty(symbol);
  // An absent property and one set to NIL read the same, so callers test only against NIL.
  return v == NO_VALUE ? NIL : v;
}

// NIL counts as proper; a dotted tail does not: (1 2 . 3) ends on 3 and is refused, as is a value
// that is neither a pair nor NIL.
bool IsProperList(Value v) {
  while (IsPair(v)) v = Cdr(v);
  return v == NIL;
}

// Looks at the first node only. Lists that pass are copied before they become content, because
// cells and rows are later changed with SetCar and SetCdr.
bool IsPermanentPair(Value v) { return IsPair(v) && (NodeOf(v)->first & kPermanentBit); }

// A list of `count` values made by `element`.
template <typename F>
Value MakeListOf(int32_t count, F element) {
  // The element function runs once per item, so nested lists are distinct for each row. A count of
  // 0 or less gives NIL.
  Value list = NIL;
  for (int32_t i = 0; i < count; ++i) list = Cons(element(), list);
  return list;
}

// Content of the shape with every cell NIL: rows of `columns` NILs, or plain rows for 0.
Value MakeEmptyContent(int32_t columns, int32_t rows) {
  // Each row gets a list of its own; a shared one would make SetCell change the same column in
  // every row.
  return MakeListOf(rows, [&] { return columns > 0 ? MakeListOf(columns, [] { return NIL; }) : NIL; });
}

// The list with `count` values made by `element` put before `position` (appended past the end).
template <typename F>
Value InsertInto(Value list, int32_t count, int32_t position, F element) {
  Value inserted = MakeListOf(count, element);
  // The new pairs become the head here, so callers must store the answer. The count must be at
  // least 1 for there to be a last pair to link; AddRows and AddColumns refuse less.
  if (position <= 0 || list == NIL) {
    Value last = LastPair(inserted);
    SetCdr(last, list);
    return inserted;
  }
  // Past the end the position falls back to the length: for 3 elements and position 5 this is
  // NthCdr 2, the last pair, so the new ones are appended.
  Value before = NthCdr(list, std::min(position, ListLength(list)) - 1);
  // The rest of the list is hooked to the inserted part first; after the next line Cdr(before)
  // would no longer lead to it.
  SetCdr(LastPair(inserted), Cdr(before));
  SetCdr(before, inserted);
  return list;
}

// The list without `count` elements from `position`.
Value RemoveFrom(Value list, int32_t count, int32_t position) {
  // Dropping from the front changes the head, so the answer must be stored. Otherwise the pair
  // before the gap is relinked: (a b c d) without 2 from position 1 becomes (a d).
  if (position == 0) return NthCdr(list, count);
  Value before = NthCdr(list, position - 1);
  SetCdr(before, NthCdr(Cdr(before), count));
  return list;
}

// Counts the leading lists that hold :title? with a true value.
int32_t CountTitles(Value lists) {
  // Titles must be an unbroken run from the start: with lists 0 and 2 marked and list 1 not, the
  // count is 1.
  int32_t n = 0;
  for (; IsPair(lists); lists = Cdr(lists), ++n) {
    Value tail = FindPlistKey(tableSymbols.title, Car(lists));
    if (!IsPair(tail) || !IsTrue(FirstOf(Cdr(tail)))) break;
  }
  return n;
}

// The found flag separates a key that holds NIL from a missing key, which CellProperty relies on
// to stop its search.
Value PlistValue(Value plist, Value key, bool* found) {
  Value tail = FindPlistKey(key, plist);
  *found = IsPair(tail);
  return *found ? FirstOf(Cdr(tail)) : NIL;
}

}  // namespace

ObjTable* SelfTable() {
  return SelfOfKind<ObjTable>(&CppObject::IsObjTable);
}

void ObjTable::Mark() {
  // These values live in native fields, so the collector learns of them only here. A new Value
  // field of the table has to be marked too, or its list could be reclaimed while still in use.
  ObjWindow::Mark();
  MarkValue(content);
  MarkValue(globalProperties);
  MarkValue(columnProperties);
  MarkValue(rowProperties);
  MarkValue(cellProperties);
}

void ObjTable::Open() {
  ObjWindow::Open();
  const TableSymbols& s = tableSymbols;
  Value bounds = Property(this, s.bounds);
  Point boundsPoint = bounds == NIL ? Point{0, 0} : ValueToPoint(bounds);
  Value cellSize = Property(this, s.cellSize);
  Point size = cellSize == NIL ? Point{0, 0} : ValueToPoint(cellSize);
  // A size of 0 means automatic: the width is then worked out again whenever the column count or
  // the view changes, and the height comes from the style's line height.
  requestedWidth = size.h;
  requestedHeight = size.v;
  Value initialContent = Property(this, s.content);
  Value widths = Property(this, s.columnWidths);
  // Read before the content, since both the check and the counts below depend on the mode.
  tableMode = IsTrue(Property(this, s.tableMode));
  selection.selectRow = IsTrue(Property(this, s.selectRow));
  selection.selectOutside = IsTrue(Property(this, s.selectOutside));
  selection.multiSelect = IsTrue(Property(this, s.multiSelect));
  // Either property allows several selected cells; multiSelect alone stays known separately.
  selection.multiple = selection.multiSelect || IsTrue(Property(this, s.modifiers));
  globalProperties = Property(this, s.globalProperties);
  SetColumnProperties(Property(this, s.columnProperties));
  SetRowProperties(Property(this, s.rowProperties));
  cellProperties = Property(this, s.cellProperties);

  geometry.view = rects.ViewRect();
  if (initialContent == NIL) {
    geometry.rows = std::max(boundsPoint.v, 0);
    // Without content the bounds give the shape. In table mode a missing column count falls back
    // to the number of widths, then to 1: bounds of 0 columns with four widths make four columns.
    geometry.columns = !tableMode ? 0 : boundsPoint.h > 0 ? boundsPoint.h : widths == NIL ? 1 : ListLength(widths);
    content = MakeEmptyContent(tableMode ? geometry.columns : 0, geometry.rows);
  } else {
    CheckContent(initialContent);
    // Other lists are used as they are, so a later SetCell also shows in the list the caller still
    // holds.
    content = IsPermanentPair(initialContent) ? CopyTree(initialContent) : initialContent;
    geometry.columns = tableMode ? ListLength(Car(content)) : 1;
    geometry.rows = ListLength(content);
  }
  geometry.SetCellWidth(requestedWidth ? requestedWidth : geometry.DefaultCellWidth(geometry.columns));
  geometry.SetCellHeight(requestedHeight ? requestedHeight : GetStyleLineHeight(appearance.WindowStyle()));
  geometry.firstColumn = geometry.firstRow = 0;
  drawingEnabled = true;
  geometry.ComputeVisibleRange();
  ResetSelectionShape();
  // Explicit widths come last, once the column count is settled, and replace the uniform width set
  // above.
  if (widths != NIL) SetColumnWidths(widths, false);
}

void ObjTable::ResetSelectionShape() { selection.Reset(geometry.columns, geometry.rows, !tableMode); }

void ObjTable::InvalidateView() {
  // Does nothing while drawing is off, so methods that call it can be combined under one final
  // redraw.
  if (IsUserVisible() && drawingEnabled) InvalRect(rects.ViewRect());
}

void ObjTable::CheckContent(Value newContent) const {
  if (newContent == NIL) return;
  bool valid = IsProperList(newContent);
  if (valid && tableMode) {
    // The value -1 means no row has been seen yet. The first row sets the length and the others
    // must match it: ((1 2) (3)) gives 2, then 1, and raises the error. List mode checks only the
    // outer list.
    int32_t length = -1;
    for (Value row = newContent; valid && IsPair(row); row = Cdr(row)) {
      valid = IsProperList(Car(row)) && (length < 0 || ListLength(Car(row)) == length);
      if (valid) length = ListLength(Car(row));
    }
  }
  if (!valid) RaiseError(kErrBadContent, newContent);
}

void ObjTable::SetContentValues(Value newContent) {
  // Checked before a field changes, so a refused list leaves the table as it was.
  CheckContent(newContent);
  content = IsPermanentPair(newContent) ? CopyTree(newContent) : newContent;
  // The first row stands for all of them, since CheckContent has made sure they are equally long.
  int32_t columns = content == NIL ? 0 : tableMode ? ListLength(Car(content)) : 1;
  geometry.SetColumnCount(columns);
  geometry.rows = ListLength(content);
  // The automatic width depends on the column count, so it follows SetColumnCount.
  if (!requestedWidth) geometry.SetCellWidth(geometry.DefaultCellWidth(geometry.columns));
  // The selection starts empty in the new shape; the current cell stays.
  int32_t column = selection.currentColumn, row = selection.currentRow, anchor = selection.anchorRow;
  ResetSelectionShape();
  selection.currentColumn = column;
  selection.currentRow = row;
  selection.anchorRow = anchor;
  geometry.ComputeVisibleRange();
  InvalidateView();
}

void ObjTable::SetContent(Value newContent) {
  // Cleared before SetContentValues, which carries the current cell and the anchor over to the new
  // shape.
  selection.currentColumn = selection.currentRow = selection.anchorRow = -1;
  geometry.firstColumn = geometry.firstRow = 0;
  scroll.Set(0, 0);
  SetContentValues(newContent);
  SendAdjustScroll(this);
}

// The content must already be the new one. In table mode the key function runs once on the old row
// and then on each new row until one matches; in list mode the key is not used. With duplicates
// the first match wins.
int32_t ObjTable::FindRow(Value oldContent, int32_t oldRow, Value key) const {
  Value old = Nth(oldContent, oldRow);
  Value wanted = tableMode ? CallFunction(key, old, END) : old;
  int32_t index = 0;
  for (Value row = content; IsPair(row); row = Cdr(row), ++index)
    if (EqualValue(tableMode ? CallFunction(key, Car(row), END) : Car(row), wanted)) return index;
  return -1;
}

void ObjTable::SetContentAndTopRow(Value newContent, int32_t row) {
  // Keeps SetContentValues from invalidating the view with the old top row still in place.
  drawingEnabled = false;
  SetContentValues(newContent);
  // Clamped after the content is in, because the last possible top row depends on the new row
  // count.
  geometry.firstRow = std::clamp(row, 0, geometry.LastFirstRow());
  geometry.ComputeVisibleRange();
  drawingEnabled = true;
  SendAdjustScroll(this);
  InvalidateView();
}

void ObjTable::ReplaceContent(Value newContent, Value key) {
  // The old list, shape and selection are taken first, as the calls below overwrite them and the
  // matching and comparison need both states.
  Value oldContent = content;
  int32_t oldRows = geometry.rows, oldColumns = geometry.columns, oldFirstRow = geometry.firstRow;
  Value oldSelection = GetSelection();
  drawingEnabled = false;
  // With drawing off DrawCellSelection returns at once, so dropping the old selection paints
  // nothing.
  SetSelection(NIL);
  SetContentValues(newContent);
  // The old selected row, when it shows, else the first old row on view that the new content
  // holds: its new place keeps its distance from the top. Only a selected row is selected again.
  int32_t top = 0, found = -1;
  bool selectionFound = false;
  if (oldContent != NIL && content != NIL) {
    int32_t anchor = -1;
    Value first = FirstOf(oldSelection);
    if (first != NIL) {
      // An entry of the old selection is a (row . column) pair in table mode and a bare row number
      // in list mode.
      anchor = ValueToLong(IsPair(first) ? Car(first) : first);
      if (geometry.IsCellVisible(0, anchor)) found = FindRow(oldContent, anchor, key);
      selectionFound = found >= 0;
    }
    // Runs only when the selected row gave no match. It tries the old rows from the top of the
    // view down and keeps in anchor the one that matched.
    for (int32_t m = oldFirstRow; found < 0 && m < oldRows && geometry.IsCellVisible(0, m); ++m) {
      found = FindRow(oldContent, m, key);
      anchor = m;
    }
    // With old top row 3, the matched row at 5 and its new place at 7, the top becomes 5, so the
    // row is again two below the top. The clamp below may shift this near either end of the
    // content.
    if (found >= 0) top = found + oldFirstRow - anchor;
  }
  // A bare row number selects column 0 of that row.
  SetSelection(selectionFound ? MakeFixnum(found) : NIL);
  drawingEnabled = true;
  geometry.firstRow = std::clamp(top, 0, geometry.LastFirstRow());
  // The scroll position counts pixels and must agree with the first row: row 5 at a cell height of
  // 16 is 80.
  scroll.SetV(static_cast<uint32_t>(geometry.firstRow * geometry.CellHeight()));
  geometry.ComputeVisibleRange();
  if (IsUserVisible()) {
    // Covers the larger of both shapes, so rows that only one of the contents has are invalidated
    // too.
    int32_t rowEnd = std::max(oldRows, geometry.rows), columnEnd = std::max(oldColumns, geometry.columns);
    for (int32_t i = geometry.firstRow; i < rowEnd && geometry.IsCellVisible(-1, i); ++i)
      for (int32_t j = 0; j < columnEnd && geometry.IsCellVisible(j, -1); ++j) {
        Value oldValue = tableMode ? Nth(Nth(oldContent, i), j) : (j == 0 ? Nth(oldContent, i) : NIL);
        bool changed = i >= oldRows || i >= geometry.rows || (found == i && top < 0) ||
                       !EqualValue(oldValue, GetCell(j, i));
        if (changed) InvalRect(SectRect(geometry.CellRect(j, i), rects.ViewRect()));
      }
    RedrawOutside();
  }
  SendAdjustScroll(this);
}

void ObjTable::RedrawOutside() {
  // Invalidates the strip to the right of the last visible cell and the strip below it, where the
  // cell loop has nothing to compare.
  Rect last = geometry.CellRect(geometry.lastColumn, geometry.lastRow);
  InvalRect(Rect{last.right, rects.ViewRect().top, rects.ViewRect().right, last.bottom});
  InvalRect(Rect{rects.ViewRect().left, last.bottom, last.right, rects.ViewRect().bottom});
}

int32_t ObjTable::AddRows(int32_t count, int32_t position) {
  if (count < 1 || position < 0) return 0;
  if (content == NIL) {
    geometry.rows += count;
    // A table without columns only counts its rows. AddColumns builds the cells later: three rows
    // added here and then two columns give three lists of two NILs.
    if (geometry.columns == 0 && tableMode) return position;
    content = MakeEmptyContent(tableMode ? geometry.columns : 0, geometry.rows);
  } else {
    int32_t columns = tableMode ? geometry.columns : 0;
    content = InsertInto(content, count, position,
                         [&] { return columns > 0 ? MakeListOf(columns, [] { return NIL; }) : NIL; });
    geometry.rows += count;
  }
  // The view returns to the first cell and, through the reset below, the selection is dropped.
  geometry.firstColumn = geometry.firstRow = 0;
  geometry.ComputeVisibleRange();
  ResetSelectionShape();
  InvalidateView();
  return position;
}

int32_t ObjTable::AddColumns(int32_t count, int32_t position) {
  if (!tableMode || count < 1 || position < 0) return 0;
  int32_t oldColumns = geometry.columns;
  // Past the end means append: position 9 in a table of 3 columns becomes 3, which is also the
  // answer.
  position = std::min(position, oldColumns);
  geometry.InsertColumns(count, position);
  if (content == NIL) {
    if (geometry.rows == 0) return position;
    content = MakeEmptyContent(geometry.columns, geometry.rows);
  } else {
    // The row's head changes when the cells go in at position 0, so each row is stored back into
    // its pair.
    for (Value row = content; IsPair(row); row = Cdr(row))
      SetCar(row, InsertInto(Car(row), count, position, [] { return NIL; }));
  }
  geometry.firstColumn = geometry.firstRow = 0;
  geometry.ComputeVisibleRange();
  // A one-row table that grows at its end keeps its selection, with the new cells unselected.
  if (selection.multiple && geometry.rows == 1 && oldColumns > 0 && position == oldColumns) {
    selection.AppendColumnsToSingleRow(count);
    selection.currentColumn = selection.currentRow = selection.anchorRow = -1;
    if (IsUserVisible() && drawingEnabled) InvalRect(geometry.CellRect(position, 0));
  } else {
    ResetSelectionShape();
    if (selection.multiple) InvalidateView();
  }
  return position;
}

void ObjTable::DeleteRows(int32_t count, int32_t position) {
  if (count < 1 || position < 0 || position >= geometry.rows) return;
  // Cut to what is left: 10 rows from position 3 of 5 removes 2.
  count = std::min(count, geometry.rows - position);
  content = RemoveFrom(content, count, position);
  geometry.rows -= count;
  // The top row is carried over the reset, whereas AddRows goes back to row 0.
  int32_t firstRow = geometry.firstRow;
  ResetSelectionShape();
  geometry.firstRow = firstRow;
  geometry.ComputeVisibleRange();
  InvalidateView();
}

void ObjTable::DeleteColumns(int32_t count, int32_t position) {
  if (!tableMode || count < 1 || position < 0 || position >= geometry.columns) return;
  int32_t removed = std::min(count, geometry.columns - position);
  if (position == 0 && removed == geometry.columns) {
    // Without columns the content is NIL rather than a list of empty rows. The row count stays, so
    // AddColumns can build the rows again.
    content = NIL;
  } else {
    for (Value row = content; IsPair(row); row = Cdr(row)) SetCar(row, RemoveFrom(Car(row), removed, position));
  }
  geometry.DeleteColumns(removed, position);
  ResetSelectionShape();
  geometry.firstColumn = geometry.firstRow = 0;
  geometry.ComputeVisibleRange();
  InvalidateView();
}

// In ((a b c) (d e f)), row 1 and column 2 lead to the pair holding f. In list mode the row's own
// pair is the cell, and only column 0 exists.
Value ObjTable::GetCellNode(int32_t column, int32_t row, Value list) const {
  if (column < 0 || row < 0) return NIL;
  Value rowNode = NthCdr(list, row);
  if (!tableMode) return column == 0 ? rowNode : NIL;
  return NthCdr(FirstOf(rowNode), column);
}

Value ObjTable::GetCell(int32_t column, int32_t row) const {
  // Checks the upper limits; GetCellNode turns away negative indexes.
  if (column >= geometry.columns || row >= geometry.rows) return NIL;
  return FirstOf(GetCellNode(column, row, content));
}

void ObjTable::SetCell(Value value, int32_t column, int32_t row) {
  if (column >= geometry.columns || row >= geometry.rows) return;
  Value node = GetCellNode(column, row, content);
  if (!IsPair(node)) return;
  SetCar(node, value);
  RedrawCell(column, row);
}

void ObjTable::RedrawCell(int32_t column, int32_t row) {
  if (IsUserVisible() && drawingEnabled && geometry.IsCellVisible(column, row))
    InvalRect(SectRect(geometry.CellRect(column, row), rects.ViewRect()));
}

Value ObjTable::SetColumnWidths(Value widths, bool force) {
  if (widths == NIL) {
    geometry.ClearColumnWidths();
    geometry.ComputeVisibleRange();
    InvalidateView();
    return NIL;
  }
  std::vector<int32_t> list;
  for (Value w = widths; IsPair(w); w = Cdr(w)) list.push_back(ValueToLong(Car(w)));
  // A refused list leaves without a redraw, and the NIL answer tells the caller.
  if (!geometry.SetColumnWidths(list, force)) return NIL;
  InvalidateView();
  return widths;
}

bool ObjTable::SetColumnWidth(int32_t column, int32_t width) {
  if (!geometry.SetColumnWidth(column, width)) return false;
  if (IsUserVisible() && drawingEnabled) {
    Rect changed = rects.ViewRect();
    // Columns left of the changed one do not move, so the redraw starts at its left edge. With
    // offsets 0, 50, 90 and first column 1, column 2 starts 90 - 50 = 40 from the view's left.
    changed.left = rects.ViewRect().left + geometry.Offset(column) - geometry.Offset(geometry.firstColumn);
    InvalRect(changed);
  }
  return true;
}

void ObjTable::SetColumnProperties(Value properties) {
  columnProperties = properties;
  // The title count is derived from the list, so the properties must be set through this method
  // and not by assigning the field.
  geometry.titleColumns = CountTitles(properties);
}

void ObjTable::SetRowProperties(Value properties) {
  rowProperties = properties;
  geometry.titleRows = CountTitles(properties);
}

Value ObjTable::CellProperty(Value key, int32_t column, int32_t row, Value defaultValue) const {
  Value own = tableMode ? Nth(Nth(cellProperties, row), column) : Nth(cellProperties, row);
  // The order is the precedence: cell, column, row, then the whole table. The first list that
  // holds the key wins even when its value is NIL, so a cell can switch off a colour its column
  // sets; the default serves only when no list has the key.
  Value lists[] = {own, Nth(columnProperties, column), Nth(rowProperties, row), globalProperties};
  for (Value plist : lists) {
    bool found;
    Value v = PlistValue(plist, key, &found);
    if (found) return v;
  }
  return defaultValue;
}

bool ObjTable::HasPropertyMark(Value lists, int32_t index, Value key) const {
  return IsPair(FindPlistKey(key, Nth(lists, index)));
}

void ObjTable::ViewRectChanged() {
  geometry.view = rects.ViewRect();
  if (!requestedWidth) geometry.SetCellWidth(geometry.DefaultCellWidth(geometry.columns));
  geometry.ComputeVisibleRange();
  InvalRect(rect);
}

void ObjTable::WindowSizeUpdate(int32_t width, int32_t height) {
  ObjWindow::WindowSizeUpdate(width, height);
  // The geometry keeps its own copy of the view rect, which must be fresh before widths and
  // visible range are worked out.
  geometry.view = rects.ViewRect();
  if (!requestedWidth) geometry.SetCellWidth(geometry.DefaultCellWidth(geometry.columns));
  geometry.ComputeVisibleRange();
  SendAdjustScroll(this);
}

void ObjTable::SetWindowStyle(Value style) {
  // The inherited call can end with the window destroyed; the reference tells, so that no member
  // is touched afterwards in that case.
  WindowRef self(this);
  ObjWindow::SetWindowStyle(style);
  if (!self.Destroyed()) ApplyCellSize();
}

void ObjTable::ApplyCellSize() {
  geometry.SetCellWidth(requestedWidth ? requestedWidth : geometry.DefaultCellWidth(geometry.columns));
  // The automatic height follows the style's line height, which is why a style change comes
  // through here.
  geometry.SetCellHeight(requestedHeight ? requestedHeight : GetStyleLineHeight(appearance.WindowStyle()));
  geometry.ComputeVisibleRange();
  InvalidateView();
}

template <typename F>
void ObjTable::WithSelectionPort(F f) {
  // Both savers put the port and text state back when the scope ends, also when the function
  // leaves by an exception.
  PortSaver saver(this);
  TextStateSaver text(this);
  ApplyOwnTextStyle();
  f();
}

void ObjTable::SetSelection(Value chosen) {
  // Accepts a row number, or a list whose items are row numbers, (row . column) pairs or NIL for
  // the first cell. Addresses hold the column first, so (3 . 1) becomes {1, 3}. NIL gives no cells
  // and clears the selection.
  std::vector<CellAddress> cells;
  if (GetTag(chosen) == TAG_INTEGER) cells.push_back({0, ValueToLong(chosen)});
  for (Value item = IsPair(chosen) ? chosen : NIL; IsPair(item); item = Cdr(item)) {
    Value cell = Car(item);
    if (cell == NIL) cells.push_back({0, 0});
    else if (IsPair(cell)) cells.push_back({ValueToLong(Cdr(cell)), ValueToLong(Car(cell))});
    else cells.push_back({0, ValueToLong(cell)});
  }
  WithSelectionPort([&] { selection.Replace(cells); });
}

Value ObjTable::GetSelection() {
  Value list = NIL;
  std::vector<CellAddress> cells = selection.Selected();
  // Walked backwards because Cons adds at the front, so the answer keeps the order of Selected.
  // SetSelection accepts the result.
  for (auto cell = cells.rbegin(); cell != cells.rend(); ++cell)
    list = Cons(tableMode ? Cons(MakeFixnum(cell->row), MakeFixnum(cell->column)) : MakeFixnum(cell->row), list);
  return list;
}

void ObjTable::SelectAll() {
  if (selection.multiple) WithSelectionPort([&] { selection.SelectAll(); });
}

void ObjTable::HandleCellClick(int32_t x, int32_t y) {
  if (!IsUserVisible() || !drawingEnabled) return;
  bool inside = PointInRect(x, y, rects.ViewRect());
  CellAddress cell;
  bool found = inside && geometry.PointToCell(x, y, &cell);
  // A null cell with inside true means a press in the view where there is no cell; the selection
  // gets both facts and decides.
  WithSelectionPort([&] { selection.HandleCellClick(inside, found ? &cell : nullptr); });
}

void ObjTable::ShowCellSelection(int32_t column, int32_t row) {
  // An inversion undoes itself: the same call shows and removes the highlight, so each change of
  // state must be drawn exactly once.
  InvertRect(SectRect(geometry.CellRect(column, row), rects.ViewRect()));
}

void ObjTable::DrawCellSelection(int32_t column, int32_t row, bool now, bool on) {
  if (column < 0 || row < 0 || !drawingEnabled || !IsUserVisible()) return;
  const TableGeometry& g = geometry;
  bool titleCell = column < g.EffectiveTitleColumns() || row < g.EffectiveTitleRows();
  // With top row 4, one title row and last row 10, rows 5 to 10 are in the scrolled part. Row 0
  // fails this test but is still drawn as a title cell, while rows 1 to 4 are skipped.
  bool outside = column < g.firstColumn + g.EffectiveTitleColumns() || column > g.lastColumn ||
                 row < g.firstRow + g.EffectiveTitleRows() || row > g.lastRow;
  if (outside && !titleCell) return;
  // With row selection the highlight spans the visible columns whatever column was passed, so a
  // caller must ask once per row.
  int32_t from = selection.selectRow ? g.firstColumn : column;
  int32_t to = selection.selectRow ? g.lastColumn : column;
  for (int32_t c = from; c <= to; ++c) {
    // Drawn at once through a message, so that a class can supply its own highlight; otherwise the
    // cell is just invalidated and Paint adds the highlight later.
    if (now || !offscreen.Owner())
      Send(boundInstance, tableSymbols.showCellSelection, MakeFixnum(c), MakeFixnum(row), Bool(on), END);
    else
      InvalRect(SectRect(g.CellRect(c, row), rects.ViewRect()));
  }
}
