// The table widget scrolled by whole cells, its title bands kept in place.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "kernel/callback_guard.h"
#include "kernel/send.h"
#include "windows/input_hooks.h"
#include "windows/table.h"
#include "windows/scroll.h"
#include "windows/table_symbols.h"

// Moves the table's cells beneath title bands that hold still, and works out the content's extent
// relative to the scroll position. A scroll in cells becomes a pixel distance, which PixelScroll
// clamps, passes to the children and then applies by shifting pixels or invalidating the view.
// AutoScroll sends the scroll message to bring a selected cell into sight. Handlers may destroy
// the table on the way, so a WindowRef is checked before its members are used again.
Rect ObjTable::GetContentBounds() const {
  // Scroll positions of a long table pass 32767, so the bounds move in 32 bits.
  const int64_t height = std::min<int64_t>(int64_t{geometry.rows} * geometry.CellHeight(), INT32_MAX);
  const Rect cells = UnionRects(rects.ViewRect(), MakeRect(0, 0, geometry.TotalWidth(), static_cast<int32_t>(height)));
  const int64_t dh = scroll.H(), dv = scroll.V();
  auto moved = [](int32_t n, int64_t by) { return static_cast<int32_t>(std::max<int64_t>(n - by, INT32_MIN)); };
  return MakeRect(moved(cells.left, dh), moved(cells.top, dv), moved(cells.right, dh), moved(cells.bottom, dv));
}

void ObjTable::Scroll(int32_t columns, int32_t rows, bool update) {
  Point moved = geometry.ScrollByCells(columns, rows);
  PixelScroll(moved.h, moved.v, update);
}

void ObjTable::PixelScroll(int32_t dx, int32_t dy, bool update) {
  if (dx == 0 && dy == 0) return;
  scroll.MoveClamped(&dx, &dy);
  WindowRef self(this);
  ForEachChildWhileSending(this, [dx, dy](ObjWindow* child) { child->ScrollChildWithParent(dx, dy); });
  if (!self.Get()) return;
  const Rect& v = rects.ViewRect();
  // A shift as large as the view leaves no old pixels to reuse: in a view 200 wide, a dx of 200 or
  // -200 redraws it all.
  bool movePixels = modes.AdjustScroll() && update && !offscreen.Owner() && std::abs(dx) < v.right - v.left &&
                    std::abs(dy) < v.bottom - v.top;
  if (movePixels) {
    int32_t titleColumns = geometry.EffectiveTitleColumns(), titleRows = geometry.EffectiveTitleRows();
    // The corner cell's far edges bound the title bands; without titles they lie on the view's edges.
    int32_t right = titleColumns > 0 ? geometry.CellRect(titleColumns - 1, 0).right : v.left;
    int32_t bottom = titleRows > 0 ? geometry.CellRect(0, titleRows - 1).bottom : v.top;
    // A band needs separate care if the scroll runs across it; with dx at 0, title columns simply
    // move up or down with their rows.
    bool columnBand = titleColumns > 0 && dx != 0, rowBand = titleRows > 0 && dy != 0;
    if (columnBand && rowBand) {
      // With right 50, bottom 20, dx 30 and dy 10, the top band moves by (-30, 0), the left band
      // by (0, -10) and the cells by both, while the 50 by 20 corner stays put.
      ScrollContent(-dx, 0, Rect{right, v.top, v.right, bottom}, true);
      ScrollContent(0, -dy, Rect{v.left, bottom, right, v.bottom}, true);
      ScrollContent(-dx, -dy, Rect{right, bottom, v.right, v.bottom}, true);
    } else if (columnBand) {
      ScrollContent(-dx, -dy, Rect{right, v.top, v.right, v.bottom}, true);
    } else if (rowBand) {
      ScrollContent(-dx, -dy, Rect{v.left, bottom, v.right, v.bottom}, true);
    } else {
      ScrollContent(-dx, -dy, v, true);
    }
  } else {
    InvalRect(v, true, true);
  }
  if (modes.AdjustScroll() && update && IsUserVisible() && links.TopWindow() && links.TopWindow()->nativeWindow.Hwnd()) {
    HWND top = links.TopWindow()->nativeWindow.Hwnd();
    CallWin32([&] { return UpdateWindow(top); });
  }
}

void ObjTable::AutoScroll() {
  CellAddress cell{0, 0};
  if (selection.multiple) {
    if (selection.selectedCount == 0 || !selection.NextSelectedCell(&cell)) return;
  } else {
    if (selection.currentColumn < 0 || selection.currentRow < 0) return;
    cell = {selection.currentColumn, selection.currentRow};
  }
  const TableGeometry& g = geometry;
  if (cell.column >= g.firstColumn && cell.column <= g.lastColumn && cell.row >= g.firstRow && cell.row <= g.lastRow)
    return;
  WindowRef self(this);
  // The cell becomes the first one shown: with firstRow 10, row 25 scrolls by 15 and row 3 by -7.
  SendScrollWindow(this, cell.column - g.firstColumn, cell.row - g.firstRow);
  if (self.Get()) SendAdjustScroll(this);
}
