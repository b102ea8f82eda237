// The class obj-table and its methods, registered by the init hook of Interfac/Table.
#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/list.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/persist.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "windows/table.h"
#include "windows/table_symbols.h"

// Exposes ObjTable to scripts as the class obj-table. Module initialization fills tableSymbols,
// then creates the class and registers its primitives. A call then reaches a small function that
// converts script values, finds the receiving peer through SelfTable and hands the work to the
// peer or its geometry, converting any result back. The input handlers read the same tableSymbols
// for the messages they send, so initialization has to come before any table receives input.
TableSymbols tableSymbols;

namespace {

// NIL until Init runs; afterwards MarkRoots keeps the class alive.
Value tableClass = NIL;

// An address: two integers (column, row), one integer (a row of column 0) or a point (row . col).
CellAddress Address(Value a, Value b) {
  // A point holds the row first, the reverse of the two-integer form: (3 . 5) is column 5, row 3,
  // the same cell as the integers 5 and 3.
  if (IsPair(a)) return {ValueToLong(Cdr(a)), ValueToLong(Car(a))};
  // A lone integer 7 means column 0, row 7.
  if (b == NIL) return {0, ValueToLong(a)};
  return {ValueToLong(a), ValueToLong(b)};
}

// Uses the row-first order that Address reads, so an address answered by find-cell can be passed
// straight back to get-cell or cell-rect.
Value CellPoint(const CellAddress& cell) { return Cons(MakeFixnum(cell.row), MakeFixnum(cell.column)); }
Value Int(int32_t n) { return LongToValue(n); }

Value MethodPaintCell(Value value, Value column, Value row, Value rect) {
  ObjTable* table = SelfTable();
  int32_t c = ValueToLong(column), r = ValueToLong(row);
  // A NIL rect means the cell's own place in the view, with the current scroll position applied.
  table->DrawCell(value, c, r, rect == NIL ? table->geometry.CellRect(c, r) : ValueToRect(rect));
  return NO_VALUE;
}

Value MethodGetTableMode() { return Bool(SelfTable()->tableMode); }
Value MethodSetTableMode(Value on) {
  SelfTable()->tableMode = IsTrue(on);
  return NO_VALUE;
}

Value MethodAddColumn(Value count, Value position) {
  // A NIL position is passed on as 0, the front of the table, not its end. The result is whatever
  // number AddColumns answers.
  return Int(SelfTable()->AddColumns(ValueToLong(count), position == NIL ? 0 : ValueToLong(position)));
}
Value MethodAddRow(Value count, Value position) {
  return Int(SelfTable()->AddRows(ValueToLong(count), position == NIL ? 0 : ValueToLong(position)));
}
Value MethodDelColumn(Value count, Value position) {
  // Unlike the add methods, deletion has no default position: the argument is converted as it
  // comes.
  SelfTable()->DeleteColumns(ValueToLong(count), ValueToLong(position));
  return NO_VALUE;
}
Value MethodDelRow(Value count, Value position) {
  SelfTable()->DeleteRows(ValueToLong(count), ValueToLong(position));
  return NO_VALUE;
}

Value MethodGetCell(Value a, Value b) {
  CellAddress cell = Address(a, b);
  return SelfTable()->GetCell(cell.column, cell.row);
}
Value MethodSetCell(Value value, Value a, Value b) {
  CellAddress cell = Address(a, b);
  SelfTable()->SetCell(value, cell.column, cell.row);
  return NO_VALUE;
}

Value MethodTopVisibleColumn() { return Int(SelfTable()->geometry.firstColumn); }
Value MethodTopVisibleRow() { return Int(SelfTable()->geometry.firstRow); }
Value MethodGetCellWidth() { return Int(SelfTable()->geometry.CellWidth()); }
Value MethodGetCellHeight() { return Int(SelfTable()->geometry.CellHeight()); }
Value MethodGetNbColumns() { return Int(SelfTable()->geometry.columns); }
Value MethodGetNbRows() { return Int(SelfTable()->geometry.rows); }
Value MethodGetBounds() {
  const TableGeometry& g = SelfTable()->geometry;
  // Columns take the horizontal part of the point and rows the vertical part.
  return PointToValue(g.columns, g.rows);
}
Value MethodGetCellSize() {
  ObjTable* table = SelfTable();
  // Answers the size last requested, which can differ from get-cell-width and get-cell-height:
  // those report the geometry's sizes, held between 1 and 32767.
  return PointToValue(table->requestedWidth, table->requestedHeight);
}
Value MethodSetCellSize(Value size) {
  ObjTable* table = SelfTable();
  Point p = ValueToPoint(size);
  // Compares with the requested size, not the effective one, so repeating the same request does no
  // work even where the geometry uses another size.
  if (p.h == table->requestedWidth && p.v == table->requestedHeight) return NO_VALUE;
  // ApplyCellSize takes no arguments, so the new request has to be stored before the call.
  table->requestedWidth = p.h;
  table->requestedHeight = p.v;
  table->ApplyCellSize();
  return NO_VALUE;
}

Value MethodAutoScroll() {
  SelfTable()->AutoScroll();
  return NO_VALUE;
}

Value MethodCellRect(Value a, Value b) {
  CellAddress cell = Address(a, b);
  return RectToValue(SelfTable()->geometry.CellRect(cell.column, cell.row));
}

// One body serves two script methods: false is registered as find-cell, true as find-intercell.
template <bool between>
Value MethodFindCell(Value a, Value b) {
  // Accepts either one point or separate x and y integers; a NIL second argument selects the point
  // form.
  Point p = b == NIL ? ValueToPoint(a) : SetPt(ValueToLong(a), ValueToLong(b));
  // Either part of the answer can be an edge code instead of an index: -1 on the view's left or
  // top edge, -3 after the view, and in find-cell -4 before it.
  return CellPoint(SelfTable()->geometry.FindCell(p.h, p.v, between));
}

Value MethodCellVisible(Value a, Value b) {
  CellAddress cell = Address(a, b);
  // A lone integer tests column 0 of that row, so it fails once column 0 is scrolled away. To ask
  // about row 5 in any column, pass -1 and 5.
  return Bool(SelfTable()->geometry.IsCellVisible(cell.column, cell.row));
}

Value MethodGetDraw() { return Bool(SelfTable()->drawingEnabled); }
Value MethodSetDraw(Value on) {
  SelfTable()->drawingEnabled = IsTrue(on);
  return NO_VALUE;
}
Value MethodGetModifiers() { return Bool(SelfTable()->selection.multiple); }

Value MethodSetColumnWidths(Value widths) { return SelfTable()->SetColumnWidths(widths, false); }
Value MethodGetColumnWidths() {
  Value list = NIL;
  std::vector<int32_t> widths = SelfTable()->geometry.ColumnWidths();
  // Cons adds at the front, so the widths are walked backwards to give a list in column order.
  // Without individual widths the list repeats the cell width once per column.
  for (auto w = widths.rbegin(); w != widths.rend(); ++w) list = Cons(Int(*w), list);
  return list;
}
// A column outside the table changes nothing and answers NIL.
Value MethodSetColumnWidth(Value column, Value width) {
  // Success answers the caller's own width value, so a script can tell it from the NIL of a
  // refused column.
  return SelfTable()->SetColumnWidth(ValueToLong(column), ValueToLong(width)) ? width : NIL;
}
Value MethodGetColumnWidth(Value column) { return Int(SelfTable()->geometry.ColumnWidth(ValueToLong(column))); }

// The third argument is accepted to match the registered argument count and is not used.
Value MethodShowCellSelection(Value column, Value row, Value) {
  SelfTable()->ShowCellSelection(ValueToLong(column), ValueToLong(row));
  return NO_VALUE;
}

// The field is a template argument because registration takes a plain function: each property list
// gets its own getter without a handwritten body.
template <Value ObjTable::*list>
Value GetList() {
  return SelfTable()->*list;
}
// Only stores the list. Column and row properties have setters of their own that go through
// ObjTable, so they must not be registered with this one.
template <Value ObjTable::*list>
Value SetList(Value value) {
  SelfTable()->*list = value;
  return NO_VALUE;
}
Value MethodSetColumnProperties(Value value) {
  SelfTable()->SetColumnProperties(value);
  return NO_VALUE;
}
Value MethodSetRowProperties(Value value) {
  SelfTable()->SetRowProperties(value);
  return NO_VALUE;
}
Value MethodGetCellProperty(Value key, Value cell, Value defaultValue) {
  // The horizontal part of the point is passed as the column and the vertical part as the row.
  Point p = ValueToPoint(cell);
  return SelfTable()->CellProperty(key, p.h, p.v, defaultValue);
}

Value MethodResetKeytime() {
  SelfTable()->typeAhead.ResetTime();
  return NO_VALUE;
}

Value MethodSetContentNoFlicker(Value content, Value key) {
  // A NIL key is replaced by the symbol car.
  SelfTable()->ReplaceContent(content, key == NIL ? tableSymbols.car : key);
  return NO_VALUE;
}
Value MethodSetContentAndTopRow(Value content, Value row) {
  SelfTable()->SetContentAndTopRow(content, ValueToLong(row));
  return NO_VALUE;
}
// The widths are set after the content, so that they fit its columns.
Value MethodSetTableValues(Value content, Value row, Value widths) {
  ObjTable* table = SelfTable();
  // Drawing stays off across both steps, so the new content is not drawn with the old widths.
  table->drawingEnabled = false;
  if (content != NIL) {
    // A NIL row takes the path that sets content without choosing a top row.
    if (row == NIL) table->SetContentValues(content);
    else table->SetContentAndTopRow(content, ValueToLong(row));
  }
  // With new content the second argument is true, where set-column-widths passes false. With NIL
  // content only the widths are set, under the same terms as that method.
  table->SetColumnWidths(widths, content != NIL);
  table->drawingEnabled = true;
  return NO_VALUE;
}


void InternSymbols() {
  TableSymbols& s = tableSymbols;
  // An entry with a null slot is interned by name only, as no C++ code here needs its value. A
  // symbol that C++ code must compare or send needs a slot in TableSymbols and an entry here.
  struct Entry {
    Value* slot;
    const char* name;
  } entries[] = {
      {&s.tableMode, "table?"}, {&s.bounds, "bounds"}, {&s.content, "content"}, {&s.cellSize, "cell-size"},
      {&s.columnWidths, "column-widths"}, {nullptr, "column-titles"}, {nullptr, "row-titles"},
      {&s.selectRow, "select-row?"}, {&s.selectOutside, "select-outside?"}, {&s.multiSelect, "multi-select?"},
      {&s.modifiers, "modifiers?"}, {&s.globalProperties, "global-properties"},
      {&s.columnProperties, "column-properties"}, {&s.rowProperties, "row-properties"},
      {&s.cellProperties, "cell-properties"}, {&s.color, ":color"}, {&s.windowStyle, ":window-style"},
      {&s.string, ":string"}, {&s.alignment, ":alignment"}, {&s.leftMargin, ":left-margin"},
      {&s.singleLine, ":single-line?"}, {&s.topBorder, ":top-border?"}, {&s.bottomBorder, ":bottom-border?"},
      {&s.leftBorder, ":left-border?"}, {&s.rightBorder, ":right-border?"}, {&s.title, ":title?"},
      {&s.pageBreak, ":page-break?"}, {&s.unbreakable, ":unbreakable?"}, {&s.paintCellKey, ":paint-cell"},
      {nullptr, ":draggable-cells?"}, {&s.selectAll, "select-all"}, {&s.selectRowMessage, "select-row"},
      {&s.selectColumn, "select-column"}, {&s.paintCell, "paint-cell"}, {nullptr, "draggable-cells?"},
      {&s.car, "car"}, {&s.showCellSelection, "show-cell-selection"}, {&s.gotoText, "goto-text"},
      {&s.getDraggable, "get-draggable?"},
  };
  for (const Entry& e : entries) {
    // The first character picks the kind of symbol: ":color" is interned as a keyword, "car" as an
    // ordinary symbol. The colon stays in the name passed on.
    Value symbol = e.name[0] == ':' ? InternKeyword(e.name) : InternSymbol(e.name);
    if (e.slot) *e.slot = symbol;
  }
}

class TableModule : public Module {
 public:
  TableModule() : Module("Interfac/Table") {}
  void Init() override {
    Module::Init();
    // Comes before the class is defined, so the symbols are in place before an obj-table can be
    // created.
    InternSymbols();
    // The parent class is looked up by name at this moment, so obj-window must already have its
    // value when this module initializes.
    tableClass = DefineClass("obj-table", CreatePeer<ObjTable>, GetSymbolValue(InternSymbol("obj-window")));
    Value c = tableClass;
    // The digit in the registering call is the number of script arguments and must match the
    // parameters of the C++ function: paint-cell takes value, column, row and rect, hence 4.
    DefineClassPrimitive4(c, "paint-cell", MethodPaintCell);
    DefineClassPrimitive0(c, "get-table?", MethodGetTableMode);
    DefineClassPrimitive1(c, "set-table?", MethodSetTableMode);
    DefineClassPrimitive2(c, "add-column", MethodAddColumn);
    DefineClassPrimitive2(c, "add-row", MethodAddRow);
    DefineClassPrimitive2(c, "del-column", MethodDelColumn);
    DefineClassPrimitive2(c, "del-row", MethodDelRow);
    DefineClassPrimitive2(c, "get-cell", MethodGetCell);
    DefineClassPrimitive3(c, "set-cell", MethodSetCell);
    DefineClassPrimitive0(c, "top-visible-column", MethodTopVisibleColumn);
    DefineClassPrimitive0(c, "top-visible-row", MethodTopVisibleRow);
    DefineClassPrimitive0(c, "get-cell-width", MethodGetCellWidth);
    DefineClassPrimitive0(c, "get-cell-height", MethodGetCellHeight);
    DefineClassPrimitive0(c, "get-nb-columns", MethodGetNbColumns);
    DefineClassPrimitive0(c, "get-nb-rows", MethodGetNbRows);
    DefineClassPrimitive0(c, "get-bounds", MethodGetBounds);
    DefineClassPrimitive0(c, "get-cell-size", MethodGetCellSize);
    DefineClassPrimitive1(c, "set-cell-size", MethodSetCellSize);
    DefineClassPrimitive0(c, "auto-scroll", MethodAutoScroll);
    DefineClassPrimitive2(c, "cell-rect", MethodCellRect);
    DefineClassPrimitive2(c, "find-cell", MethodFindCell<false>);
    // Shares its function template with find-cell above; only the between flag differs.
    DefineClassPrimitive2(c, "find-intercell", MethodFindCell<true>);
    DefineClassPrimitive2(c, "cell-visible?", MethodCellVisible);
    DefineClassPrimitive0(c, "get-draw?", MethodGetDraw);
    DefineClassPrimitive1(c, "set-draw?", MethodSetDraw);
    DefineClassPrimitive0(c, "get-modifiers?", MethodGetModifiers);
    DefineClassPrimitive1(c, "set-column-widths", MethodSetColumnWidths);
    DefineClassPrimitive0(c, "get-column-widths", MethodGetColumnWidths);
    DefineClassPrimitive2(c, "set-column-width", MethodSetColumnWidth);
    DefineClassPrimitive1(c, "get-column-width", MethodGetColumnWidth);
    DefineClassPrimitive3(c, "show-cell-selection", MethodShowCellSelection);
    DefineClassPrimitive0(c, "get-global-properties", GetList<&ObjTable::globalProperties>);
    DefineClassPrimitive1(c, "set-global-properties", SetList<&ObjTable::globalProperties>);
    DefineClassPrimitive0(c, "get-column-properties", GetList<&ObjTable::columnProperties>);
    // Registered with its own setter rather than SetList, as is set-row-properties, so that
    // ObjTable handles the change.
    DefineClassPrimitive1(c, "set-column-properties", MethodSetColumnProperties);
    DefineClassPrimitive0(c, "get-row-properties", GetList<&ObjTable::rowProperties>);
    DefineClassPrimitive1(c, "set-row-properties", MethodSetRowProperties);
    DefineClassPrimitive0(c, "get-cell-properties", GetList<&ObjTable::cellProperties>);
    DefineClassPrimitive1(c, "set-cell-properties", SetList<&ObjTable::cellProperties>);
    DefineClassPrimitive3(c, "get-cell-property", MethodGetCellProperty);
    DefineClassPrimitive0(c, "reset-keytime", MethodResetKeytime);
    DefineClassPrimitive2(c, "set-content-no-flicker", MethodSetContentNoFlicker);
    DefineClassPrimitive2(c, "set-content-and-top-row", MethodSetContentAndTopRow);
    DefineClassPrimitive3(c, "set-table-values", MethodSetTableValues);
  }
  // The class is held in a C++ variable that the collector learns of only through this call.
  // Another script value kept in a static of this module would need marking here too.
  void MarkRoots() override { MarkValue(tableClass); }
};
TableModule module;

}  // namespace

// The module object has internal linkage, so this reference is the name by which other files reach
// it. It must stay below the object it binds to.
Module& InterfacTableModule = module;
