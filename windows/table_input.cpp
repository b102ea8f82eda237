// The table widget's presses, drags and typed characters.
#include "kernel/kstring.h"
#include "kernel/number.h"
#include "kernel/send.h"
#include "windows/event.h"
#include "windows/table.h"
#include "windows/table_symbols.h"

// Turns presses, drags and typed keys into selection calls and messages to the bound script
// object. A press first asks that object whether a drag may start; unless it says so, tracking is
// set and later drags select cells until release. Script code run by a message can destroy the
// window, so the press checks its WindowRef before touching the table again.
void ObjTable::MouseDownC(int32_t x, int32_t y) {
  if (!IsUserVisible() || !drawingEnabled) return;
  const TableSymbols& s = tableSymbols;
  selection.BeginPress(GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_SHIFT) < 0);
  WindowRef self(this);
  Value draggable = SendEvent(boundInstance, s.getDraggable, MakeFixnum(x), MakeFixnum(y), END);
  if (!self.Get()) return;
  tracking = draggable == NIL || draggable == NO_VALUE;
  CellAddress found = geometry.FindCell(x, y, false);
  switch (ClassifyTablePress(found, x)) {
    case TablePress::SelectAll: Send(boundInstance, s.selectAll, END); break;
    case TablePress::SelectRow: Send(boundInstance, s.selectRowMessage, MakeFixnum(found.row), END); break;
    case TablePress::Cell: HandleCellClick(x, y); break;
    case TablePress::None: break;
  }
  if (self.Get()) Send(boundInstance, s.selectColumn, MakeFixnum(found.column), END);
}

void ObjTable::MouseDragC(int32_t x, int32_t y) {
  if (tracking) HandleCellClick(x, y);
}

void ObjTable::MouseUpC(int32_t, int32_t) {
  selection.EndPress();
  if (tracking && drawingEnabled) tracking = false;
}

void ObjTable::TypeCharacter(uint8_t character) {
  // An empty table returns before the key reaches typeAhead, so nothing accumulates there.
  if (geometry.rows == 0 || !typeAhead.Key(static_cast<char>(character), GetTickCount())) return;
  Send(boundInstance, tableSymbols.gotoText, NewString(typeAhead.Text().c_str()), END);
}
