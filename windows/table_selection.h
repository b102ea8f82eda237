// The table widget's selection state machine over plain numbers: the current cell, the selection
// bits of every cell, the presses and drags that change them, and the type-ahead buffer. Drawing
// is left to a painter that the table supplies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "windows/table_geometry.h"

// Selection bits of a cell.
constexpr uint16_t kCellSelected = 0x400;
constexpr uint16_t kCellProvisional = 0x800;  // chosen by an extending press, not yet committed
constexpr uint16_t kCellAnySelection = kCellSelected | kCellProvisional;

// State flags of a press, from the press to its release.
constexpr uint16_t kPressAdditive = 0x04;
constexpr uint16_t kPressExtending = 0x08;
constexpr uint16_t kDragSelects = 0x10;
constexpr uint16_t kDragDeselects = 0x20;
constexpr uint16_t kPressHandled = 0x40;
constexpr uint16_t kPressFlags = 0x7c;

class TableSelectionPainter {
 public:
  // Shows or hides a cell's highlight: at once when `now`, else at the next paint.
  virtual void DrawCellSelection(int32_t column, int32_t row, bool now, bool on) = 0;

 protected:
  ~TableSelectionPainter() = default;
};

class TableSelection {
 public:
  explicit TableSelection(TableSelectionPainter* painter) : painter_(painter) {}

  // A new table shape: every cell unselected, no current cell. The list mode has one box a row.
  void Reset(int32_t columns, int32_t rows, bool listMode);
  // A table of one row keeps its boxes and gets unselected ones for new columns at the end.
  void AppendColumnsToSingleRow(int32_t count);

  bool multiple = false;
  bool selectRow = false;
  bool selectOutside = false;
  bool multiSelect = false;  // additive clicks without Ctrl
  int32_t currentColumn = -1;
  int32_t currentRow = -1;
  int32_t anchorRow = -1;
  uint16_t flags = 0;
  int32_t selectedCount = 0;

  int32_t Columns() const { return columns_; }
  int32_t Rows() const { return rows_; }
  uint16_t Bits(int32_t column, int32_t row) const;

  void SelectCell(bool select, int32_t column, int32_t row);
  void SelectRange(bool select, bool clearOthers, int32_t column1, int32_t row1, int32_t column2, int32_t row2,
                   bool commit);
  // Every selected cell cleared and drawn off, the anchor row forgotten.
  void ClearAll();
  // Every provisional selection committed, nothing drawn.
  void CommitProvisional();
  // The first selected cell at or after the position in row order; the position moves there.
  bool NextSelectedCell(CellAddress* position) const;
  bool IsCellSelected(int32_t column, int32_t row) const;
  // Whether any cell of the row is selected: in select-row mode, whether the row is highlighted.
  bool IsRowSelected(int32_t row) const;
  // Every selected cell in order; a row selection lists each row once.
  std::vector<CellAddress> Selected() const;
  // Deselects everything, then selects the cells given.
  void Replace(const std::vector<CellAddress>& cells);
  void SelectAll();

  // --- presses ---
  // The press flags from the modifier keys.
  void BeginPress(bool ctrlDown, bool shiftDown);
  // A press or drag at a point: inside the view rect, at a cell when `cell` is given.
  void HandleCellClick(bool insideView, const CellAddress* cell);
  void EndPress() { flags &= static_cast<uint16_t>(~kPressFlags); }

 private:
  bool InTable(int32_t column, int32_t row) const;
  uint16_t& Box(int32_t column, int32_t row);
  void DrawOn(int32_t column, int32_t row, bool on) { painter_->DrawCellSelection(column, row, false, on); }
  // Stores a cell's bits and draws the change of its highlight. In select-row mode the highlight
  // covers the whole row and shows while any cell of it is selected, so a row is drawn once when
  // that changes, not once for each of its cells.
  void Store(int32_t column, int32_t row, uint16_t bits);
  void ExtendSelection(int32_t column, int32_t row);
  void ToggleSelection(int32_t column, int32_t row, uint16_t bits);
  void SelectWholeRow(bool select, bool clearOthers, int32_t column, int32_t row, bool commit);

  TableSelectionPainter* painter_;
  int32_t columns_ = 0;  // of the table; the boxes of the list mode are one a row
  int32_t rows_ = 0;
  int32_t boxColumns_ = 0;
  bool listMode_ = false;
  std::vector<uint16_t> boxes_;  // multiple selection only
};

// What a press on the table sends: select-all, else select-row, else a click on a cell; always
// select-column after.
enum class TablePress { SelectAll, SelectRow, Cell, None };
TablePress ClassifyTablePress(const CellAddress& found, int32_t x);

// Characters typed within a second of each other, at most 15.
class TypeAhead {
 public:
  // False when the key is dropped; otherwise the buffer to send with goto-text.
  bool Key(char character, uint32_t now);
  void ResetTime() { lastKeyTime_ = 0; }
  const std::string& Text() const { return text_; }

 private:
  static constexpr size_t kMaxCharacters = 15;
  static constexpr uint32_t kSameWordMilliseconds = 1000;
  uint32_t lastKeyTime_ = 0;
  std::string text_;
};
