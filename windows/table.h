// The table widget: ObjTable, the view of obj-table that shows a language list as rows of cells,
// keeps a selection and prints itself over pages. Its geometry and selection state are plain
// numbers (windows/table_geometry.h, windows/table_selection.h); the content and the property
// lists are language values.
// The geometry and selection are tested without a screen. Column offsets are native and always
// hold column count + 1 entries, or none.
#pragma once

#include <cstdint>
#include <vector>

#include "windows/table_geometry.h"
#include "windows/table_selection.h"
#include "windows/window.h"

class ObjTable : public ObjWindow, public TableSelectionPainter {
 public:
  bool IsObjTable() const override { return true; }
  void Mark() override;
  void Open() override;
  int32_t GetNbPages(const Rect& page) override;
  // Title cells, the cells of the rect being painted, then the highlight of the selected ones.
  void Paint() override;
  void ViewRectChanged() override;
  void WindowSizeUpdate(int32_t width, int32_t height) override;
  void SetWindowStyle(Value style) override;
  // Scrolls by whole cells; the pixels move with the title bands kept in place.
  void Scroll(int32_t columns, int32_t rows, bool update) override;
  void PixelScroll(int32_t dx, int32_t dy, bool update) override;
  int16_t LineWidth() override { return 1; }
  int16_t LineHeight() override { return 1; }
  int16_t PageWidth() override { return 10; }
  int16_t PageHeight() override { return static_cast<int16_t>(geometry.PageHeight()); }
  // The view rect and every cell, in the view's scrolled coordinates: what a drag stays within.
  Rect GetContentBounds() const override;
  // Scrolls the first selected cell, or the current one, into view.
  void AutoScroll();
  // Presses: select-all, select-row and select-column for the header edges, the selection for
  // the cells; drags extend it while the press tracks; typed characters go to goto-text.
  void MouseDownC(int32_t x, int32_t y) override;
  void MouseDragC(int32_t x, int32_t y) override;
  void MouseUpC(int32_t x, int32_t y) override;
  void TypeCharacter(uint8_t character) override;
  void HandleCellClick(int32_t x, int32_t y);
  Value PrintWindow(const Rect& page, bool bitmap, Value range) override;

  // --- content ---
  // Kernel error 70 with the content unless it is NIL, a proper list (list mode) or a proper list
  // of proper lists of one length (table mode).
  void CheckContent(Value newContent) const;
  void SetContentValues(Value newContent);
  void SetContent(Value newContent) override;
  Value GetContent() override { return content; }
  // New content for the old, the view kept still: the selected row (or else the first visible row
  // found again) stays at its distance from the top, and only cells that changed are redrawn.
  // Rows are matched by the key function of each row (table mode) or by element.
  void ReplaceContent(Value newContent, Value key);
  void SetContentAndTopRow(Value newContent, int32_t row);
  int32_t AddRows(int32_t count, int32_t position);
  int32_t AddColumns(int32_t count, int32_t position);
  void DeleteRows(int32_t count, int32_t position);
  void DeleteColumns(int32_t count, int32_t position);
  // The pair whose first element is the cell, in the content or a list of its shape; NIL when the
  // list holds no such cell.
  Value GetCellNode(int32_t column, int32_t row, Value list) const;
  Value GetCell(int32_t column, int32_t row) const;
  void SetCell(Value value, int32_t column, int32_t row);

  // --- column widths ---
  // NIL answers NIL and makes the widths uniform; a refused list answers NIL.
  Value SetColumnWidths(Value widths, bool force);
  bool SetColumnWidth(int32_t column, int32_t width);

  // --- properties ---
  Value CellProperty(Value key, int32_t column, int32_t row, Value defaultValue) const;
  void SetColumnProperties(Value properties);
  void SetRowProperties(Value properties);
  void ApplyCellSize();

  // --- selection ---
  // Runs with the table's port current and its text style applied.
  template <typename F>
  void WithSelectionPort(F f);
  void SetSelection(Value selection) override;
  Value GetSelection() override;
  void SelectAll() override;
  // Inverts the cell's rect within the view: the default highlight.
  void ShowCellSelection(int32_t column, int32_t row);
  void DrawCellSelection(int32_t column, int32_t row, bool now, bool on) override;

  // --- drawing ---
  void PaintCells(int32_t firstColumn, int32_t firstRow, int32_t lastColumn, int32_t lastRow);
  // Paints the title cells of the rect; answers the rect left for the other cells.
  Rect PaintTitleCells(Rect r);
  // The class method paint-cell: the text of the value in the cell's rect, then its borders.
  void DrawCell(Value value, int32_t column, int32_t row, const Rect& r);
  void RedrawCell(int32_t column, int32_t row);
  void InvalidateView();

  TableGeometry geometry;
  TableSelection selection{this};
  int32_t requestedWidth = 0;  // of the cell-size property; 0 for automatic
  int32_t requestedHeight = 0;
  bool tableMode = false;
  bool drawingEnabled = true;
  Value content = NIL;
  Value globalProperties = NIL;
  Value columnProperties = NIL;
  Value rowProperties = NIL;
  Value cellProperties = NIL;
  TypeAhead typeAhead;
  bool tracking = false;  // the press was not on a draggable point: drags move the selection

 protected:
  ~ObjTable() override = default;

 private:
  void ResetSelectionShape();
  // The row of the new content that holds the old row, by key; -1 when none does.
  int32_t FindRow(Value oldContent, int32_t oldRow, Value key) const;
  void RedrawOutside();
  bool HasPropertyMark(Value lists, int32_t index, Value key) const;
};

// The native table behind the current object; kernel error 69 without one, 2 for another kind.
ObjTable* SelfTable();
