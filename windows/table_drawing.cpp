// The table widget's cells drawn into the current port, and the table printed over pages.
#include <algorithm>

#include "graphics/clipping.h"
#include "graphics/color.h"
#include "graphics/font.h"
#include "kernel/eval.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/number.h"
#include "kernel/send.h"
#include "windows/printing.h"
#include "windows/table.h"
#include "windows/table_symbols.h"
#include "windows/update_pipeline.h"

namespace {
// Draws the cells into the current port, for the screen and for printed pages alike. Paint does
// the title cells, then the other cells, then the highlight over them. PaintCells looks up what
// each cell's properties ask for and sends paint-cell, whose default work is DrawCell. PrintWindow
// points the geometry at one page body after another, reuses the same painting methods and puts
// the geometry and view rect back at the end. GetNbPages walks pages under the same break rules
// without painting.
constexpr int32_t kDefaultLeftMargin = 3;
constexpr int32_t kRightMargin = 3;
constexpr int32_t kLastPageNumber = 65535;
}  // namespace

void ObjTable::Paint() {
  if (!drawingEnabled) return;
  SetBkMode(CurrentDC(), TRANSPARENT);
  SectClipRect(rects.ViewRect());
  // During a paint request only the part of the view it names is drawn.
  Rect r = CurrentPaintRequest ? SectRect(rects.ViewRect(), CurrentPaintRequest->rect) : rects.ViewRect();
  // The title bands are cut off the rect, so the cells below are looked up only in the scrolled
  // part.
  r = PaintTitleCells(r);
  const TableGeometry& g = geometry;
  CellAddress first = g.FindCell(r.left, r.top, false);
  CellAddress last = g.FindCell(r.right, r.bottom, false);
  first = {std::max(first.column, g.firstColumn), std::max(first.row, g.firstRow)};
  // A negative index means the rect's edge lies beyond the cells; the last visible column or row
  // is used instead.
  last = {std::min(last.column < 0 ? g.lastColumn : last.column, g.lastColumn),
          std::min(last.row < 0 ? g.lastRow : last.row, g.lastRow)};
  // Cells come before the highlight, which by default inverts what is already drawn.
  PaintCells(first.column, first.row, last.column, last.row);
  if (selection.multiple && selection.selectRow) {
    // A selected row's highlight covers the row: drawn once, as an inversion drawn per cell would
    // cancel out over an even number of columns.
    for (int32_t row = first.row; row <= last.row; ++row)
      if (selection.IsRowSelected(row)) DrawCellSelection(first.column, row, true, true);
  } else if (selection.multiple) {
    for (int32_t row = first.row; row <= last.row; ++row)
      for (int32_t column = first.column; column <= last.column; ++column)
        if (selection.Bits(column, row) & kCellAnySelection) DrawCellSelection(column, row, true, true);
  } else if (selection.currentColumn != -1 && selection.currentRow != -1) {
    // With single selection the current cell is the selected one, and -1 in either coordinate
    // means there is none.
    DrawCellSelection(selection.currentColumn, selection.currentRow, true, true);
  }
  ResetClip();
}

void ObjTable::PaintCells(int32_t firstColumn, int32_t firstRow, int32_t lastColumn, int32_t lastRow) {
  const TableSymbols& s = tableSymbols;
  // A list has one column, whatever range the caller worked out.
  if (!tableMode) lastColumn = firstColumn;
  // Both loops are held to existing cells, so callers may pass a negative start or an end past the
  // last row or column.
  for (int32_t r = std::max(firstRow, 0); r <= lastRow && r < geometry.rows; ++r) {
    for (int32_t c = std::max(firstColumn, 0); c <= lastColumn && c < geometry.columns; ++c) {
      Rect cell = geometry.CellRect(c, r);
      if (EmptyRect(cell)) continue;
      Value v = GetCell(c, r);
      Value show = CellProperty(s.string, c, r, NIL);
      // The function's answer replaces the value only for drawing; the content stays as it is.
      if (show != NIL) v = CallFunction(show, v, END);
      Value colour = CellProperty(s.color, c, r, NIL);
      if (colour != NIL) {
        RGBColor fill = ValueToRGBColor(colour);
        // The fill goes down before the message, so text and borders land on top of it.
        PaintRect(cell, &fill);
      }
      Value style = CellProperty(s.windowStyle, c, r, NIL);
      if (style == NIL) {
        Send(boundInstance, s.paintCell, v, MakeFixnum(c), MakeFixnum(r), END);
      } else {
        // Limits the style to this one cell; the text state is back before the next is drawn.
        TextStateSaver text(this);
        ApplyTextStyles(style);
        Send(boundInstance, s.paintCell, v, MakeFixnum(c), MakeFixnum(r), END);
      }
    }
  }
}

Rect ObjTable::PaintTitleCells(Rect r) {
  const TableGeometry& g = geometry;
  int32_t titleColumns = g.EffectiveTitleColumns(), titleRows = g.EffectiveTitleRows();
  // These become the first title column and row that reach into the rect, so titles wholly before
  // it are not painted.
  int32_t i = 0, j = 0;
  while (i < titleColumns && g.CellRect(i, 0).right < r.left) ++i;
  while (j < titleRows && g.CellRect(0, j).bottom < r.top) ++j;
  bool hasColumn = i < titleColumns, hasRow = j < titleRows;
  // The corner where title columns and title rows cross is painted here alone; the starts clamped
  // below keep the two bands from drawing it again.
  if (hasColumn && hasRow) PaintCells(i, j, titleColumns - 1, titleRows - 1);
  // A title band ending at 40 in a rect from 10 to 200 leaves 40 to 200 for the other cells.
  if (hasColumn && g.CellRect(titleColumns - 1, 0).right >= r.left) r.left = g.CellRect(titleColumns - 1, 0).right;
  if (hasRow && g.CellRect(0, titleRows - 1).bottom >= r.top) r.top = g.CellRect(0, titleRows - 1).bottom;
  CellAddress first = g.FindCell(r.left, r.top, false);
  // The right and bottom edges are exclusive, so the last pixel inside is the one looked up.
  CellAddress last = g.FindCell(r.right - 1, r.bottom - 1, false);
  first = {std::max(first.column, titleColumns), std::max(first.row, titleRows)};
  last = {std::min(last.column, g.lastColumn), std::min(last.row, g.lastRow)};
  // The title columns take the rows on view and the title rows the columns on view, which keeps
  // the bands in line with the scrolled cells.
  if (hasColumn) PaintCells(i, first.row, titleColumns - 1, last.row);
  if (hasRow) PaintCells(first.column, j, last.column, titleRows - 1);
  return r;
}

void ObjTable::DrawCell(Value value, int32_t column, int32_t row, const Rect& r) {
  const TableSymbols& s = tableSymbols;
  // An empty cell draws no text and calls no painter, but its borders are still drawn.
  if (value != NIL) {
    Value painter = CellProperty(s.paintCellKey, column, row, NIL);
    // A painter function takes the place of the text only; the borders below are added either way.
    if (painter != NIL) {
      CallFunction(painter, value, MakeFixnum(column), MakeFixnum(row), END);
    } else {
      Value alignment = CellProperty(s.alignment, column, row, NIL);
      int16_t align =
          alignment == NIL ? 0 : static_cast<int16_t>(ValueToLong(SymbolicAlignment(alignment)));
      Rect text = r;
      // Left-aligned text runs on over the empty cells to its right, right-aligned text to its left.
      if ((align & 3) == 0) {
        // With text in column 1, columns 2 and 3 NIL and column 4 filled, k stops at 4 and the
        // text may run to the right edge of column 3.
        int32_t k = column + 1;
        while (k < geometry.columns && GetCell(k, row) == NIL) ++k;
        if (k - 1 != column) text.right = geometry.CellRect(k - 1, row).right;
      } else if ((align & 3) == 3) {
        int32_t k = column - 1;
        while (k >= 0 && GetCell(k, row) == NIL) --k;
        if (k + 1 != column) text.left = geometry.CellRect(k + 1, row).left;
      }
      // Margins are applied after the widening, so they count from the edges of the whole run.
      text.left += ValueToLong(CellProperty(s.leftMargin, column, row, MakeFixnum(kDefaultLeftMargin)));
      text.right -= kRightMargin;
      bool singleLine = IsTrue(CellProperty(s.singleLine, column, row, T));
      TextBox(NativeText(value).c_str(), text, align, singleLine);
    }
  }
  // Lines lie inside the cell: with a right edge of 50 the right border is at 49, so it does not
  // fall on the neighbour.
  struct Border {
    Value key;
    int32_t h1, v1, h2, v2;
  } borders[] = {
      {s.topBorder, r.left, r.top, r.right - 1, r.top},
      {s.bottomBorder, r.left, r.bottom - 1, r.right - 1, r.bottom - 1},
      {s.leftBorder, r.left, r.top, r.left, r.bottom - 1},
      {s.rightBorder, r.right - 1, r.top, r.right - 1, r.bottom - 1},
  };
  for (const Border& b : borders) {
    if (!IsTrue(CellProperty(b.key, column, row, NIL))) continue;
    MoveTo(b.h1, b.v1);
    LineTo(b.h2, b.v2);
  }
}

// --- pages ---

namespace {

TablePageRules PageRules(const ObjTable* table) {
  const TableSymbols& s = tableSymbols;
  // The key's presence is enough here, whatever its value, unlike title properties, which need a
  // true one. The returned functions hold the list and key by value and so outlast this call.
  auto marked = [](Value lists, Value key) {
    return [lists, key](int32_t index) { return IsPair(FindPlistKey(key, Nth(lists, index))); };
  };
  TablePageRules rules;
  rules.columnUnbreakable = marked(table->columnProperties, s.unbreakable);
  rules.columnBreaks = marked(table->columnProperties, s.pageBreak);
  rules.rowUnbreakable = marked(table->rowProperties, s.unbreakable);
  rules.rowBreaks = marked(table->rowProperties, s.pageBreak);
  return rules;
}

}  // namespace

int32_t ObjTable::GetNbPages(const Rect& page) {
  Rect body = InitPrintHeader(page);
  TablePageRules rules = PageRules(this);
  rules.headers = GetHeadersSize;
  int32_t pages = 0;
  WalkTablePages(geometry, body, rules, [&](const TablePage& p) {
    // Each page overwrites the number, so the last one visited is the count; no pages gives 0.
    pages = p.number;
    return true;
  });
  return pages;
}

Value ObjTable::PrintWindow(const Rect& page, bool, Value range) {
  PrintedPages printed(range, kLastPageNumber);
  Rect body = InitPrintHeader(page);
  // The walk below reads this copy, because the callback rewrites the live geometry for each page
  // and would otherwise disturb the page breaks still to come.
  TableGeometry saved = geometry;
  Rect savedView = rects.ViewRect();
  int32_t bottom = 0;
  try {
    PrinterPort port(this, Point{0, 0});
    SetBkMode(CurrentDC(), TRANSPARENT);
    TextStateSaver text(this);
    ApplyOwnTextStyle();
    TablePageRules rules = PageRules(this);
    rules.headers = [&](int32_t number) { return printed.Header(number); };
    WalkTablePages(saved, body, rules, [&](const TablePage& p) {
      if (printed.failed) return false;
      // Pages before the range are still walked, since the place where a page begins follows from
      // those before it; they are just not painted.
      if (p.number >= printed.from) {
        rects.SetViewRect(p.body);
        geometry.view = p.body;
        // The title band takes the first places on the page. With one title column and a page
        // starting at column 5, the geometry starts at 4, so column 5 follows the titles.
        geometry.firstColumn = p.firstColumn - geometry.EffectiveTitleColumns();
        geometry.firstRow = p.firstRow - geometry.EffectiveTitleRows();
        geometry.lastColumn = std::min(p.lastColumn, geometry.columns - 1);
        geometry.lastRow = std::min(p.lastRow, geometry.rows - 1);
        PaintTitleCells(p.body);
        PaintCells(p.firstColumn, p.firstRow, p.lastColumn, p.lastRow);
        PrintFooter(p.number, this);
        bottom = geometry.CellRect(geometry.lastColumn, geometry.lastRow).bottom;
      }
      // Answering false ends the walk after the last page wanted.
      return p.number < printed.to;
    });
  } catch (...) {
    // An error in a cell's function or in printing must not leave the table with a page's view, so
    // both are restored before the exception goes on.
    geometry = saved;
    rects.SetViewRect(savedView);
    throw;
  }
  geometry = saved;
  rects.SetViewRect(savedView);
  // The answer is the bottom of the last cell on the last painted page, or 0 when no page fell in
  // the range.
  return printed.failed ? NIL : MakeFixnum(bottom);
}
