// Window geometry that the tree and the window procedures rely on: mapping points and rects
// between windows through their native windows, the rects of a window in its parent, the desktop
// and its top-level window, the click zone, the size and move notices, and invalidation in the
// top-level window.
#include "windows/window.h"

#include "graphics/poly.h"
#include "kernel/list.h"
#include "kernel/number.h"
#include "kernel/callback_guard.h"
#include "kernel/send.h"
#include "windows/event.h"
#include "windows/frame_window.h"
#include "windows/update_pipeline.h"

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

// --- the view's rects ---

void ViewRects::Open(const Rect& port, const Rect& inParent) {
  view_ = port;
  parent_ = inParent;
  followed_ = GetRectSize(port);
}

void ViewRects::OpenDesktop(const Rect& port) {
  view_ = parent_ = port;
  followed_ = GetRectSize(port);
}

void ViewRects::RememberPortRect(const Rect& port) { last_ = port; }

void ViewRects::FollowPortRect(const Rect& port) { last_ = view_ = port; }

void ViewRects::SetViewRect(const Rect& r) { view_ = r; }

void ViewRects::SetVirtualRect(const Rect& r) { virtual_ = r; }

void ViewRects::MoveInParent(Point position) { parent_ = PtSizeRect(position, GetRectSize(parent_)); }

void ViewRects::SetParentRect(const Rect& r) { parent_ = r; }

void ViewRects::NoteSizeFollowed(Point size) { followed_ = size; }

// --- the window's geometry ---

Point ObjWindow::MapPointTo(GrafPort* other, Point p) {
  if (!other || !other->IsObjWindow()) return p;
  POINT native = {p.h, p.v};
  MapWindowPoints(nativeWindow.Hwnd(), static_cast<ObjWindow*>(other)->nativeWindow.Hwnd(), &native, 1);
  return SetPt(native.x, native.y);
}

Rect ObjWindow::MapRectTo(const ObjWindow* other, const Rect& r) const {
  Rect mapped = r;
  MapWindowPoints(nativeWindow.Hwnd(), other ? other->nativeWindow.Hwnd() : nullptr, reinterpret_cast<POINT*>(&mapped), 2);
  return mapped;
}

Rect ObjWindow::GetParentRect() const { return links.Parent() ? MapRectTo(links.Parent(), rect) : rect; }
Rect ObjWindow::GetRootRect() const { return MapRectTo(SystemWindow, rect); }

Rect ObjWindow::GetContentBounds() const {
  return OffsetRectBy(UnionRects(rects.ViewRect(), rects.VirtualRect()), static_cast<int16_t>(-scroll.H()),
                      static_cast<int16_t>(-static_cast<int16_t>(scroll.V())));
}
Rect ObjWindow::GetSystemRect() const { return MapRectTo(links.TopWindow(), rect); }

Rect ObjWindow::GetStructureRect() const {
  if (!IsDesktopChild()) return rect;
  Rect r;
  GetWindowRect(nativeWindow.Hwnd(), &r);
  MapWindowPoints(nullptr, nativeWindow.Hwnd(), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

Point ObjWindow::GetPosition() const {
  Rect r = GetParentRect();
  return SetPt(r.left, r.top);
}

Point ObjWindow::GetSize() const { return GetRectSize(rect); }

bool ObjWindow::PointInClickZone(int32_t h, int32_t v) {
  if (this == SystemWindow) return true;
  Value zone = appearance.ClickZone();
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
  const Rect& old = rects.ParentRect();
  SendEvent(boundInstance, eventSelectors.positionUpdate, MakeFixnum(old.left), MakeFixnum(old.top), END);
  if (self.Get()) rects.MoveInParent(position);
}

void ObjWindow::Resized() {
  WindowRef self(this);
  {
    // Once the handler is done, also when it throws, moved or sized the window again: the parent
    // rect keeps its top-left and takes the port rect's size.
    struct ParentRectFit {
      const WindowRef& self;
      ~ParentRectFit() {
        if (ObjWindow* window = self.Get()) {
          const Rect& r = window->rects.ParentRect();
          window->rects.SetParentRect(PtSizeRect(SetPt(r.left, r.top), GetRectSize(window->rect)));
        }
      }
    } fit{self};
    const Rect& old = rects.ParentRect();
    SendSizeUpdate(old.right - old.left, old.bottom - old.top);
  }
  // A size-update handler that already ran window-size-update for this size (as applications did
  // before the window procedure sent it) is not followed by a second rebuild.
  ObjWindow* window = self.Get();
  if (!window) return;
  Point size = window->GetSize(), followed = window->rects.FollowedSize();
  if (size.h == followed.h && size.v == followed.v) return;
  Send(window->boundInstance, windowSymbols.windowSizeUpdate, MakeFixnum(size.h), MakeFixnum(size.v), END);
}

Point ObjWindow::GetStructureSize() const {
  Point structure = GetRectSize(GetStructureRect()), port = GetRectSize(rect);
  return SetPt(structure.h - port.h, structure.v - port.v);
}

HRGN ObjWindow::GetRegion() const {
  Rect r = MapRectTo(SystemWindow, GetStructureRect());
  return CreateRectRgnIndirect(&r);
}

bool ObjWindow::TouchesRect(const Rect& r) const { return RectsOverlap(r, GetParentRect()); }

// The area a view leaves or takes: what its own cache shows goes to the parent and the parent's
// cache; any other view marks its rect in the caches that hold it.
void ObjWindow::InvalidateMovingArea() {
  if (IsTopLevel() || !visibility.Shown() || (appearance.IsTransparent() && !modes.EditMode())) return;
  if (!OwnsOffscreen()) return InvalRect(rect, true, false);
  Rect inParent = MapRectTo(links.Parent(), GetVisibleRect(this));
  links.Parent()->InvalRect(inParent, false, false);
  AddOffscreenDirtyRect(links.Parent(), inParent, links.Parent()->offscreen.Root(), false);
}

void ObjWindow::SetPosition(int32_t h, int32_t v) {
  if (this == SystemWindow || !nativeWindow.Hwnd()) return;
  Point current = GetPosition();
  if (current.h == h && current.v == v) return;
  InvalidateMovingArea();
  HWND native = nativeWindow.Hwnd();
  if (IsDesktopChild()) {
    POINT client = {0, 0};
    MapWindowPoints(nativeWindow.Hwnd(), links.Parent()->nativeWindow.Hwnd(), &client, 1);
    RECT window;
    GetWindowRect(nativeWindow.Hwnd(), &window);
    MapWindowPoints(nullptr, MdiClient, reinterpret_cast<POINT*>(&window), 2);
    int32_t left = window.left + h - client.x, top = window.top + v - client.y;
    CallWin32([&] {
      return MoveWindow(native, left, top, window.right - window.left, window.bottom - window.top, TRUE);
    });
    return;
  }
  RECT window;
  GetWindowRect(nativeWindow.Hwnd(), &window);
  CallWin32([&] { return MoveWindow(native, h, v, window.right - window.left, window.bottom - window.top, FALSE); });
  if (nativeWindow.Hwnd()) InvalidateMovingArea();
}

// The desktop window sizes the frame, unless the frame is maximised.
void ObjWindow::SetSize(int32_t width, int32_t height) {
  Point size = GetSize();
  if (this == SystemWindow) {
    if (IsFrameMaximized()) return;
    RECT frame;
    GetWindowRect(FrameWindow, &frame);
    CallWin32([&] {
      return MoveWindow(FrameWindow, frame.left, frame.top, frame.right - frame.left + width - size.h,
                        frame.bottom - frame.top + height - size.v, TRUE);
    });
    return;
  }
  if (!nativeWindow.Hwnd() || (size.h == width && size.v == height)) return;
  bool view = !IsDesktopChild();
  if (view) InvalRect(rect, true, false);
  HWND native = nativeWindow.Hwnd();
  RECT window, client;
  GetWindowRect(nativeWindow.Hwnd(), &window);
  GetClientRect(nativeWindow.Hwnd(), &client);
  MapWindowPoints(nullptr, ::GetParent(nativeWindow.Hwnd()), reinterpret_cast<POINT*>(&window), 2);
  if (view) {
    CallWin32([&] { return MoveWindow(native, window.left, window.top, width, height, FALSE); });
    if (nativeWindow.Hwnd()) InvalRect(rect, true, false);
    return;
  }
  CallWin32([&] {
    return MoveWindow(native, window.left, window.top, width + (window.right - window.left) - client.right,
                      height + (window.bottom - window.top) - client.bottom, TRUE);
  });
}

void ObjWindow::MoveWindowBy(int32_t dh, int32_t dv) {
  Point p = GetPosition();
  p = SetPt(p.h + dh, p.v + dv);
  SetSymbolValue(windowSymbols.positionRef, PointToValue(p));
  SetPosition(p.h, p.v);
}

void ObjWindow::GrowWindowBy(int32_t dw, int32_t dh) {
  Point s = GetSize();
  s = SetPt(s.h + dw, s.v + dh);
  SetSymbolValue(windowSymbols.sizeRef, PointToValue(s));
  SetSize(s.h, s.v);
}
