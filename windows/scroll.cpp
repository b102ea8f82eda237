// Scrolling: pixel scrolling of views and the pixels moved on the screen, scroll bar requests and
// the wheel turned into scroll-window, the native scroll bar widget obj-scroll-system, the size
// grip, and the module's methods.
#include "windows/scroll.h"

#include <commctrl.h>

#include <cstdlib>

#include "graphics/color.h"
#include "graphics/grafport.h"
#include "kernel/callback_guard.h"
#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/frame.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/persist.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "windows/event.h"
#include "windows/input_hooks.h"
#include "windows/queue_status.h"
#include "windows/update_pipeline.h"
#include "windows/window_procs.h"
#include "windows/window_methods.h"

namespace {

// Turns the requests of scroll bars into moves of a view's content. HandleVScroll and
// HandleHScroll get a signed distance from RequestDelta, which asks the view's object for a step
// or reads the thumb, and send it to the object as scroll-window. PixelScroll changes the position
// first, then the pixels or the update region, then the children, between start-scroll and
// end-scroll; handlers can destroy the view, so it is checked again after each send. The scroll
// bar's range and position are kept in the native control alone, and its methods read them back
// from there.
constexpr UINT_PTR kScrollBarSubclass = 1;

Value scrollClass = NIL;
Value scrollWindowSelector = NIL;
Value lineWidthSelector = NIL, lineHeightSelector = NIL, pageWidthSelector = NIL, pageHeightSelector = NIL;

// The control keeps its view's geometry and destruction; everything else is the control's own.
LRESULT ScrollBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  // The geometry messages return from inside the switch because CommonWindowProc is given
  // DefSubclassProc as its next procedure; falling through as well would run the control's own
  // handling a second time. During shutdown they take the plain path at the end.
  switch (message) {
    case WM_DESTROY:
    case WM_MOVE:
    case WM_SIZE:
      if (!ShuttingDown) return CommonWindowProc(DefSubclassProc, hwnd, message, wParam, lParam);
      break;
    case WM_NCDESTROY:
      NativeWindowGone(hwnd);
      // Windows wants a subclass removed before its window is gone, and finds it by procedure and
      // id, so both must match those given in Open.
      RemoveWindowSubclass(hwnd, GuardedCallback<ScrollBarProc>, kScrollBarSubclass);
      break;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

// The answer of a line or page question to the view's object, as a 16-bit integer.
int32_t AskStep(ObjWindow* view, Value selector) {
  Value answer = SendEvent(ValueOfPeer(view), selector, END);
  // The cast keeps the low 16 bits, so an answer of 40000 becomes -25536. An answer that is no
  // integer counts as 0, and then nothing is scrolled.
  return IsInteger(answer) ? static_cast<int16_t>(ValueToLong(answer)) : 0;
}

// The delta of a scroll bar request; end-scroll is sent at the end of a scroll.
int32_t RequestDelta(ObjWindow* view, int request, HWND bar, Value lineSelector, Value pageSelector) {
  switch (request) {
    case SB_LINEUP:
      return -AskStep(view, lineSelector);
    case SB_LINEDOWN:
      return AskStep(view, lineSelector);
    case SB_PAGEUP:
      return -AskStep(view, pageSelector);
    case SB_PAGEDOWN:
      return AskStep(view, pageSelector);
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      SCROLLINFO info = {};
      // The position is read from the control because the request itself carries only 16 bits of
      // it. The delta is measured from the position last set: with the bar at 100 and the thumb
      // dragged to 130 it is 30, and once a handler has set the bar to 130, a drag on to 135 gives
      // 5.
      info.cbSize = sizeof info;
      info.fMask = SIF_TRACKPOS | SIF_POS;
      GetScrollInfo(bar, SB_CTL, &info);
      return info.nTrackPos - info.nPos;
    }
    case SB_ENDSCROLL:
      SendEvent(ValueOfPeer(view), eventSelectors.endScroll, END);
      return 0;
  }
  return 0;
}

}  // namespace

// --- the scroll position ---

void ScrollPosition::Set(uint16_t h, uint32_t v) {
  h_ = h;
  v_ = v;
}

void ScrollPosition::SetV(uint32_t v) { v_ = v; }

void ScrollPosition::MoveClamped(int32_t* dx, int32_t* dy) {
  // At h_ = 10 a dx of -25 becomes -10 and h_ ends at 0; the caller must go on with the shortened
  // move, or the pixels would travel further than the position. Only the lower end is limited
  // here.
  if (*dx < 0 && -*dx > h_) *dx = -static_cast<int32_t>(h_);
  if (*dy < 0 && static_cast<uint32_t>(-*dy) > v_) *dy = -static_cast<int32_t>(v_);
  h_ = static_cast<uint16_t>(h_ + *dx);
  v_ += *dy;
}

// own_ is copied in the initialiser list, before the body overwrites the view's position. Nothing
// is invalidated or moved on the screen by either change.
ScrollLend::ScrollLend(ObjWindow* view, const ObjWindow* lender) : view_(view), own_(view->scroll) {
  view->scroll.Set(lender->scroll.H(), lender->scroll.V());
}

ScrollLend::~ScrollLend() {
  if (ObjWindow* view = view_.Get()) view->scroll.Set(own_.H(), own_.V());
}

// The former value is kept rather than assumed to be on, so an inner scope ending inside an outer
// one leaves the flag off.
ScrollWithoutAdjusting::ScrollWithoutAdjusting(ObjWindow* view)
    : view_(view), adjusting_(view->modes.AdjustScroll()) {
  view->modes.SetAdjustScroll(false);
}

ScrollWithoutAdjusting::~ScrollWithoutAdjusting() {
  if (ObjWindow* view = view_.Get()) view->modes.SetAdjustScroll(adjusting_);
}

// --- scrolling of views ---

void ObjWindow::PixelScroll(int32_t dx, int32_t dy, bool update) {
  if (dx == 0 && dy == 0) return;
  // The position is already the new one when the start-scroll handler runs. A move clamped to
  // nothing, such as dy = -20 at the top, still sends start-scroll and end-scroll.
  scroll.MoveClamped(&dx, &dy);
  WindowRef self(this);
  SendEvent(boundInstance, eventSelectors.startScroll, END);
  if (!self.Get()) return;
  const Rect& v = rects.ViewRect();
  // While keys wait, the screen waits for them: a view that scrolls with every key of a burst is
  // repainted once, at its end, instead of moving its pixels and repainting for every key.
  const bool keysWaiting = update && KeyInputWaiting();
  // Moving pixels needs a view that paints its whole background, or what shows through from behind
  // would move along, and one that is not drawn through a cache. Some of the old picture must also
  // remain: in a view 200 high a dy of 200 leaves no row to reuse, so the view is invalidated
  // instead.
  bool movePixels = modes.AdjustScroll() && update && !keysWaiting && !offscreen.Owner() &&
                    (appearance.Erases() || appearance.IsOpaque()) && std::abs(dx) < v.right - v.left &&
                    std::abs(dy) < v.bottom - v.top;
  // The content goes against the position: scrolling down by 20 moves the pixels up by 20, hence
  // the negated deltas.
  if (movePixels)
    ScrollContent(-dx, -dy, v, true);
  else
    InvalRect(v, true, true);
  ForEachChildWhileSending(this, [dx, dy](ObjWindow* child) {
    child->ScrollChildWithParent(static_cast<int16_t>(dx), static_cast<int16_t>(dy));
  });
  if (!self.Get()) return;
  SendEvent(boundInstance, eventSelectors.endScroll, END);
  // The end-scroll handler may have destroyed the view.
  if (!self.Get()) return;
  // UpdateWindow paints at once instead of when the queue runs empty, so that the strip uncovered
  // does not lag behind the moved pixels. The mode and the top window are read afresh, since the
  // handlers may have changed them.
  if (modes.AdjustScroll() && update && !keysWaiting && IsUserVisible() && links.TopWindow() &&
      links.TopWindow()->nativeWindow.Hwnd()) {
    HWND top = links.TopWindow()->nativeWindow.Hwnd();
    CallWin32([&] { return UpdateWindow(top); });
  }
}

// A child at v = 50 goes to 30 when its parent scrolls by dy = 20; one without the mode keeps its
// place in the parent.
void ObjWindow::ScrollChildWithParent(int32_t dh, int32_t dv) {
  if (!modes.ScrollsWithParent()) return;
  Point p = GetPosition();
  SetPosition(p.h - dh, p.v - dv);
}

// Here dx and dy are the direction in which the pixels move, and r is in the view's own
// coordinates.
void ObjWindow::ScrollContent(int32_t dx, int32_t dy, const Rect& r, bool invalidate) {
  if (!links.TopWindow() || !links.TopWindow()->nativeWindow.Hwnd()) return;
  HWND top = links.TopWindow()->nativeWindow.Hwnd();
  if (invalidate) AddOffscreenDirtyRect(this, r, nullptr, false);
  HRGN uncovered = CreateRectRgn(0, 0, 0, 0);
  // Areas still waiting for paint hold stale pixels, and the scroll carries these to a new place.
  // The pending region is therefore marked there too: rows 100 to 120 with dy = -20 also mark 80
  // to 100. It is read before the uncovered strip is added, which must not be shifted.
  if (invalidate) {
    HRGN pending = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(top, pending, FALSE);
    OffsetRgn(pending, dx, dy);
    InvalidateRgn(top, pending, FALSE);
    DeleteObject(pending);
  }
  Rect mapped = MapRectTo(links.TopWindow(), r);
  {
    PortSaver saver(links.TopWindow());
    // Colour channels have 16 bits here and 8 in a COLORREF, so 0xFFFF becomes 0xFF.
    RGBColor c = appearance.Background();
    HBRUSH brush = CreateSolidBrush(RGB(c.red >> 8, c.green >> 8, c.blue >> 8));
    HDC dc = CurrentDC();
    int mode = SetROP2(dc, R2_COPYPEN);
    // With no flags the call neither invalidates nor erases, and leaves child windows where they
    // are; it only reports the uncovered region. That is filled with the background at once, so no
    // old pixels show until the paint, and is invalidated only when the caller asked for it.
    ScrollWindowEx(top, dx, dy, &mapped, &mapped, uncovered, nullptr, 0);
    FillRgn(dc, uncovered, brush);
    if (invalidate) InvalidateRgn(top, uncovered, FALSE);
    SetROP2(dc, mode);
    DeleteObject(brush);
  }
  DeleteObject(uncovered);
}

// The uncovered strip is neither reported nor marked for repaint, so the caller has to fill it, as
// SmallMove does by saving strips into the save-under after its scroll.
void ScrollRect(HDC dc, int32_t dx, int32_t dy, const Rect& r) {
  ScrollDC(dc, static_cast<int16_t>(dx), static_cast<int16_t>(dy), &r, &r, nullptr, nullptr);
}

void ObjWindow::DrawGrowIcon() {
  ForeColorSaver colour(this);
  RGBColor face = ColorRefToRGBColor(GetSysColor(COLOR_BTNFACE));
  PaintRect(rect, &face);
  const struct {
    int index;
    int offsets[6];
    int count;
  } lines[] = {{COLOR_BTNSHADOW, {4, 5, 8, 9, 12, 13}, 6}, {COLOR_BTNHIGHLIGHT, {3, 7, 11}, 3}};
  // Each offset gives one diagonal from the bottom edge to the right edge: 4 runs from (4, 14) to
  // (14, 4), 12 from (12, 14) to (14, 12). A highlight at 3, 7 or 11 lies beside each pair of
  // shadow lines.
  for (const auto& group : lines) {
    RGBForeColor(ColorRefToRGBColor(GetSysColor(group.index)));
    for (int i = 0; i < group.count; i++) {
      MoveTo(group.offsets[i], 14);
      LineTo(14, group.offsets[i]);
    }
  }
}

// --- entry points of the window procedures ---

void SendScrollWindow(ObjWindow* view, int32_t dh, int32_t dv) {
  Send(ValueOfPeer(view), scrollWindowSelector, MakeFixnum(dh), MakeFixnum(dv), T, END);
}

// A delta of 0 sends nothing: the end of a scroll, a step that was no integer, and requests that
// RequestDelta has no case for.
void HandleVScroll(ObjWindow* view, int request, HWND bar) {
  int32_t delta = RequestDelta(view, request, bar, lineHeightSelector, pageHeightSelector);
  if (delta) SendScrollWindow(view, 0, delta);
}

// The horizontal request codes have the same values as the vertical ones (SB_LINELEFT is
// SB_LINEUP), so RequestDelta serves both.
void HandleHScroll(ObjWindow* view, int request, HWND bar) {
  int32_t delta = RequestDelta(view, request, bar, lineWidthSelector, pageWidthSelector);
  if (delta) SendScrollWindow(view, delta, 0);
}

// --- the scroll bar ---

void ObjScrollSystem::Open() {
  ObjWindow::Open();
  if (nativeWindow.Hwnd()) SetWindowSubclass(nativeWindow.Hwnd(), GuardedCallback<ScrollBarProc>, kScrollBarSubclass, 0);
}

void ObjScrollSystem::Hilite() {
  redraw = 1;
  if (nativeWindow.Hwnd()) EnableScrollBar(nativeWindow.Hwnd(), SB_CTL, ESB_ENABLE_BOTH);
}

void ObjScrollSystem::Dehilite() {
  redraw = 0;
  if (nativeWindow.Hwnd()) EnableScrollBar(nativeWindow.Hwnd(), SB_CTL, ESB_DISABLE_BOTH);
}

// --- methods ---

namespace {

ObjWindow* Self() { return SelfWindow(); }

ObjScrollSystem* Bar() {
  ObjWindow* window = Self();
  // The type is checked before the downcast, because the callers use redraw, a field that only the
  // scroll bar has.
  if (!window->IsObjScrollSystem()) RaiseError(kErrBadArgument, CurrentSelf);
  return static_cast<ObjScrollSystem*>(window);
}

Value MethodScroll(Value dh, Value dv, Value update) {
  Self()->Scroll(ValueToLong(dh), ValueToLong(dv), IsTrue(update));
  return NO_VALUE;
}

Value MethodPixelScroll(Value dh, Value dv) {
  Self()->PixelScroll(ValueToLong(dh), ValueToLong(dv), true);
  return NO_VALUE;
}

Value MethodGetScrollH() { return MakeFixnum(Self()->scroll.H()); }
Value MethodGetScrollV() { return MakeFixnum(static_cast<int32_t>(Self()->scroll.V())); }

// One instance is made per member function, named where the primitive is defined. These primitives
// answer the line and page questions that AskStep sends, unless the object's class has its own.
template <int16_t (ObjWindow::*measure)()>
Value Measure() {
  return MakeFixnum((Self()->*measure)());
}

Value MethodUseCopyBits() {
  // The request is noted on the owner of the cache, not on the view itself; without a cache it
  // does nothing.
  if (ObjWindow* owner = Self()->offscreen.Owner()) owner->repaint.RequestPlainCopy();
  return NO_VALUE;
}

Value MethodDrawGrowIcon() {
  // Draws in the view that is the current port, which need not be the object the method was sent
  // to.
  GrafPort* port = CurrentDrawingPort();
  if (port && port->IsObjWindow()) static_cast<ObjWindow*>(port)->DrawGrowIcon();
  return NO_VALUE;
}

// SetScrollInfo of one field after reading the range, with the bar's redraw flag. Setting the
// value a field has already costs nothing: the bar is not drawn again.
void SetRangeEnd(Value value, bool maximum) {
  ObjScrollSystem* bar = Bar();
  SCROLLINFO info = {};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE;
  // SIF_RANGE writes both ends together, so the other end has to be read first or it would become
  // 0: set-max 250 on a range of 0 to 100 writes 0 to 250.
  GetScrollInfo(bar->nativeWindow.Hwnd(), SB_CTL, &info);
  int& field = maximum ? info.nMax : info.nMin;
  const int32_t wanted = ValueToLong(value);
  if (field == wanted) return;
  field = wanted;
  SetScrollInfo(bar->nativeWindow.Hwnd(), SB_CTL, &info, FALSE);
  // Invalidating rather than redrawing in SetScrollInfo lets several changes in a row end in one
  // paint.
  if (bar->redraw) InvalidateRect(bar->nativeWindow.Hwnd(), nullptr, FALSE);
}

Value MethodSetMin(Value value) {
  SetRangeEnd(value, false);
  return NO_VALUE;
}

Value MethodSetMax(Value value) {
  SetRangeEnd(value, true);
  return NO_VALUE;
}

Value MethodGetValue() {
  SCROLLINFO info = {};
  info.cbSize = sizeof info;
  // This is the position last set, not the thumb's place during a drag.
  info.fMask = SIF_POS;
  GetScrollInfo(Bar()->nativeWindow.Hwnd(), SB_CTL, &info);
  return MakeFixnum(info.nPos);
}

Value MethodSetValue(Value value) {
  ObjScrollSystem* bar = Bar();
  SCROLLINFO info = {};
  info.cbSize = sizeof info;
  info.fMask = SIF_POS;
  const int32_t wanted = ValueToLong(value);
  GetScrollInfo(bar->nativeWindow.Hwnd(), SB_CTL, &info);
  if (info.nPos == wanted) return NO_VALUE;
  info.nPos = wanted;
  // Windows keeps the position within the range, so a larger maximum must be set before a value
  // that needs it: in a range of 0 to 100 a value of 150 is stored as 100.
  SetScrollInfo(bar->nativeWindow.Hwnd(), SB_CTL, &info, FALSE);
  if (bar->redraw) InvalidateRect(bar->nativeWindow.Hwnd(), nullptr, FALSE);
  return NO_VALUE;
}

Value PrimDefaultScrollWidth() { return MakeFixnum(GetSystemMetrics(SM_CXVSCROLL)); }
Value PrimDefaultScrollHeight() { return MakeFixnum(GetSystemMetrics(SM_CYHSCROLL)); }

class ScrollModule : public Module {
 public:
  ScrollModule() : Module("Interfac/Scroll") {}
  void Init() override {
    Module::Init();
    scrollWindowSelector = InternSymbol("scroll-window");
    lineWidthSelector = InternSymbol("line-width");
    lineHeightSelector = InternSymbol("line-height");
    pageWidthSelector = InternSymbol("page-width");
    pageHeightSelector = InternSymbol("page-height");
    // The class obj-window must be defined before this runs, since the primitives are added to it
    // and the scroll bar's class derives from it.
    Value window = GetSymbolValue(InternSymbol("obj-window"));
    DefineClassPrimitive3(window, "scroll", MethodScroll);
    DefineClassPrimitive2(window, "pixel-scroll", MethodPixelScroll);
    DefineClassPrimitive0(window, "get-scroll-h", MethodGetScrollH);
    DefineClassPrimitive0(window, "get-scroll-v", MethodGetScrollV);
    DefineClassPrimitive0(window, "line-width", Measure<&ObjWindow::LineWidth>);
    DefineClassPrimitive0(window, "line-height", Measure<&ObjWindow::LineHeight>);
    DefineClassPrimitive0(window, "page-width", Measure<&ObjWindow::PageWidth>);
    DefineClassPrimitive0(window, "page-height", Measure<&ObjWindow::PageHeight>);
    DefineClassPrimitive0(window, "use-copy-bits", MethodUseCopyBits);
    DefineClassPrimitive0(window, "draw-grow-icon", MethodDrawGrowIcon);
    scrollClass = DefineClass("obj-scroll-system", CreatePeer<ObjScrollSystem>, window);
    DefineClassPrimitive1(scrollClass, "set-min", MethodSetMin);
    DefineClassPrimitive1(scrollClass, "set-max", MethodSetMax);
    DefineClassPrimitive0(scrollClass, "get-value", MethodGetValue);
    DefineClassPrimitive1(scrollClass, "set-value", MethodSetValue);
    DefinePrimitive0("get-default-scroll-width", PrimDefaultScrollWidth);
    DefinePrimitive0("get-default-scroll-height", PrimDefaultScrollHeight);
  }
  // The class is held in a static variable, which the collector learns of only through this call.
  void MarkRoots() override { MarkValue(scrollClass); }
};
ScrollModule module;

}  // namespace

// The module object is local to this file; this reference gives it a name that other files can
// link to.
Module& InterfacScrollModule = module;

// The handler may destroy the view, so a caller that uses it afterwards needs a WindowRef, such as
// PixelScroll keeps.
void SendAdjustScroll(ObjWindow* view) {
  if (view->modes.AdjustScroll()) Send(view->boundInstance, eventSelectors.adjustScroll, END);
}
