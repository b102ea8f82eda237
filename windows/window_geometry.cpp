// Window geometry that the tree and the window procedures rely on: mapping points and rects
// between windows through their native windows, the rects of a window in its parent, the desktop
// and its top-level window, the click zone, the size and move notices, and invalidation in the
// top-level window.
#include "windows/window.h"

#include "graphics/poly.h"
#include "kernel/list.h"
#include "kernel/number.h"
#include "kernel/send.h"
#include "windows/event.h"
#include "windows/frame_window.h"

namespace {

constexpr int16_t kDefaultTolerance = 5;

// The click tolerance: 5 pixels, or the integer the application binds to thickness (1 counts as 2).
int16_t ClickTolerance() {
  Value thickness = windowSymbols.thickness;
  if (!IsSymbolBound(thickness)) return kDefaultTolerance;
  Value v = GetSymbolValue(thickness);
  if (!IsInteger(v)) return kDefaultTolerance;
  int16_t t = static_cast<int16_t>(ValueToLong(v));
  return t == 1 ? 2 : t;
}

}  // namespace

Point ObjWindow::MapPointTo(GrafPort* other, Point p) {
  if (!other || !other->IsObjWindow()) return p;
  POINT native = {p.h, p.v};
  MapWindowPoints(hwnd, static_cast<ObjWindow*>(other)->hwnd, &native, 1);
  return SetPt(native.x, native.y);
}

Rect ObjWindow::MapRectTo(const ObjWindow* other, const Rect& r) const {
  Rect mapped = r;
  MapWindowPoints(hwnd, other ? other->hwnd : nullptr, reinterpret_cast<POINT*>(&mapped), 2);
  return mapped;
}

Rect ObjWindow::GetParentRect() const { return parent ? MapRectTo(parent, rect) : rect; }
Rect ObjWindow::GetRootRect() const { return MapRectTo(SystemWindow, rect); }
Rect ObjWindow::GetSystemRect() const { return MapRectTo(topWindow, rect); }

Rect ObjWindow::GetStructureRect() const {
  if (!IsDesktopChild()) return rect;
  Rect r;
  GetWindowRect(hwnd, &r);
  MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

Point ObjWindow::GetPosition() const {
  Rect r = GetParentRect();
  return SetPt(r.left, r.top);
}

Point ObjWindow::GetSize() const { return GetRectSize(rect); }

bool ObjWindow::PointInClickZone(int32_t h, int32_t v) {
  if (this == SystemWindow) return true;
  Value zone = clickZone;
  if (zone == NIL) return PointInRect(h, v, rect);
  int16_t tolerance = ClickTolerance();
  if (IsInteger(Car(zone))) {
    Rect oval = ValueToRect(zone);
    return closedShapes ? PtInOval(h, v, oval) : PtOnOval(h, v, oval, tolerance);
  }
  if (IsPair(Cdr(zone)) && IsInteger(Car(Cdr(zone))))
    return PtInEdge(SetPt(h, v), ValueToPoint(Car(zone)), ValueToPoint(Cdr(zone)), tolerance);
  return closedShapes ? PtInPoly(h, v, zone) : PtOnPoly(h, v, zone, false, tolerance);
}

void ObjWindow::SendSizeUpdate(int32_t oldWidth, int32_t oldHeight) {
  Send(boundInstance, windowSymbols.sizeUpdate, MakeFixnum(oldWidth), MakeFixnum(oldHeight), END);
}

void ObjWindow::Moved() {
  Point position = GetPosition();
  WindowRef self(this);
  SendEvent(boundInstance, eventSelectors.positionUpdate, MakeFixnum(parentRect.left), MakeFixnum(parentRect.top), END);
  if (self.Get()) parentRect = PtSizeRect(position, GetRectSize(parentRect));
}

void ObjWindow::Resized() {
  struct ParentRectFit {
    WindowRef self;
    Rect fitted;
    ~ParentRectFit() {
      if (ObjWindow* window = self.Get()) window->parentRect = fitted;
    }
  } fit{WindowRef(this), PtSizeRect(SetPt(parentRect.left, parentRect.top), GetRectSize(rect))};
  SendSizeUpdate(parentRect.right - parentRect.left, parentRect.bottom - parentRect.top);
}

// A transparent view outside edit mode and a view the user cannot see invalidate nothing; the
// desktop window invalidates the MDI client with its background.
void ObjWindow::InvalRect(const Rect& r) {
  if ((transparent && !editMode) || !IsUserVisible()) return;
  if (this == SystemWindow) {
    InvalidateRect(MdiClient, nullptr, TRUE);
    return;
  }
  if (!topWindow || !topWindow->hwnd) return;
  Rect mapped = MapRectTo(topWindow, r);
  InvalidateRect(topWindow->hwnd, &mapped, FALSE);
}

void ObjWindow::InvalView() { InvalRect(rect); }
