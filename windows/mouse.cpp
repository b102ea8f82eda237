// The mouse as the language sees it: presses, moves, drags and releases turned into events of the
// views under the pointer, double clicks, entering and leaving views, drag starts, the capture,
// and the module's primitives over the mouse state and the cursor.
#include <cstdlib>
#include <initializer_list>

#include "kernel/error.h"
#include "kernel/eval.h"
#include "kernel/frame.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "windows/cursors.h"
#include "windows/event.h"
#include "windows/frame_window.h"
#include "windows/input_hooks.h"
#include "windows/window.h"
#include "windows/window_methods.h"

// Native mouse presses, moves and releases become language events here, sent to a view chosen by
// capture, by the press under way or by what lies under the pointer. DispatchMouseDown records the
// press, DispatchMouseMove may turn it into a drag, and DispatchMouseUp ends it through
// EndMousePress, all working on the state declared below. Handlers run in the middle of these
// functions and can close views or change that state, so views are held by WindowRef and fetched
// again after a send. MouseModule resets the state and exposes it to the language.
ObjWindow* CaptureView = nullptr;
ObjWindow* DragView = nullptr;
ObjWindow* MouseWindow = nullptr;
ObjWindow* LastClickWindow = nullptr;

namespace {

constexpr int32_t kDoubleClickSlop = 3;  // pixels a second press may lie away from the first

Point LastClickPoint = {0, 0};
uint32_t LastClickTime = 0;
// In the coordinates of the view that got the last press or move, so it is comparable only while
// that view stays the same. The point (-1, -1) means that no position is remembered.
Point LastMousePoint = {-1, -1};
uint8_t PressInProgress = 0;
uint8_t RightPress = 0;
uint8_t Dragging = 0;
// Set by a press and cleared once the view agrees to a drag or the press ends, so one press starts
// at most one drag.
uint8_t DragArmed = 0;
uint8_t LastPressDouble = 0;

struct MouseSymbols {
  Value symbolicCursor, mouseDownSystem, mouseMoveSystem, mouseDragSystem, mouseUpSystem, rightMouseDown;
  Value rightMouseDrag, rightMouseUp, activateCursor, enterMouse, exitMouse, readyMouseDrag, startDrag;
  Value getDraggable;
} symbols;

Value Object(const ObjWindow* window) { return ValueOfPeer(window); }

// A handler that returns nothing counts as a refusal, just like NIL.
bool Answered(Value answer) { return answer != NIL && answer != NO_VALUE; }

void SendPoint(ObjWindow* view, Value selector, Point p) {
  SendEvent(Object(view), selector, MakeFixnum(p.h), MakeFixnum(p.v), END);
}

// Changing from one view to another ends any press first, so DispatchMouseDown has to call this
// before it records the new press. The old view gets exit-mouse before the new one gets
// enter-mouse, and a view that is closed or being destroyed gets none.
void SetMouseWindow(ObjWindow* view) {
  if (view == MouseWindow) return;
  ObjWindow* previous = MouseWindow;
  MouseWindow = view;
  if (!previous) {
    SendEvent(Object(view), symbols.enterMouse, END);
    return;
  }
  WindowRef newView(view), previousView(previous);
  EndMousePress();
  if ((previous = previousView.Get()) && IsObjectOpened(Object(previous)) && !previous->BeingDestroyed())
    SendEvent(Object(previous), symbols.exitMouse, END);
  // The exit-mouse handler may have destroyed the new view, so it is fetched again before it is
  // told.
  if ((view = newView.Get())) SendEvent(Object(view), symbols.enterMouse, END);
}

// Asks the pressed view whether the press becomes a drag; once it does, the view may take the
// mouse for it.
void TryStartDrag(ObjWindow* view, Point p) {
  if (!DragArmed) return;
  WindowRef ref(view);
  // Asked with the current point, at the press and again at moves while the drag is armed, until
  // the view agrees.
  if (!Answered(SendEvent(Object(view), symbols.readyMouseDrag, MakeFixnum(p.h), MakeFixnum(p.v), END))) return;
  Dragging = 1;
  DragArmed = 0;
  if (!(view = ref.Get())) return;
  // The drag begins where the button went down, not where the pointer is now. After a press at
  // (10, 10) and a move to (14, 10), ready-mouse-drag? gets 14 and 10, but get-draggable? and
  // start-drag get 10 and 10. If get-draggable? declines, Dragging stays set and moves still
  // arrive as drag events, without DragView or the capture.
  Value h = MakeFixnum(LastClickPoint.h), v = MakeFixnum(LastClickPoint.v);
  if (!Answered(SendEvent(Object(view), symbols.getDraggable, h, v, END)) || !(view = ref.Get())) return;
  DragView = view;
  view->CaptureMouse();
  SendEvent(Object(view), symbols.startDrag, h, v, END);
}

bool IsDoublePress(const ObjWindow* view, Point p, uint32_t time, int kind) {
  if (!view->modes.CanDoubleClick()) return false;
  // A nonzero kind is the caller's own verdict, with the low bit meaning double. It is passed over
  // while the previous press is still marked double, a mark that DispatchMouseUp clears.
  if (!LastPressDouble && kind != 0) return kind & 1;
  // The unsigned difference stays right when the millisecond count wraps. The distance test is
  // strict: after a press at (10, 10), one at (12, 8) can be double, one at (13, 10) cannot.
  return view == LastClickWindow && time - LastClickTime <= GetDoubleClickTime() &&
         std::abs(p.h - LastClickPoint.h) < kDoubleClickSlop && std::abs(p.v - LastClickPoint.v) < kDoubleClickSlop;
}

// GetKeyState sets the high bit of its result while the key is down, which makes the value
// negative.
bool ButtonDown(int virtualKey) { return GetKeyState(virtualKey) < 0; }

// The view that a move goes to: the capturing view, the pressed view during a press, else the
// view under the pointer when its window is active (or floating), else the desktop.
ObjWindow* MoveTarget(Point p) {
  if (CaptureView) return CaptureView;
  if (PressInProgress) return LastClickWindow ? LastClickWindow : SystemWindow;
  ObjWindow* found = SystemWindow->FindViewAt(p.h, p.v);
  if (!found || (!found->visibility.Active() && !found->links.TopWindow()->modes.Floating())) return SystemWindow;
  return found;
}

}  // namespace

// --- entry points of the window procedures ---

bool InMouseDown() { return PressInProgress; }

// Answers false when the press was not taken: the view vanished before the press was recorded, or
// a right press was declined without fallBack. With fallBack, a declined right press goes on to
// the view as mouse-down-system.
bool DispatchMouseDown(ObjWindow* view, int32_t h, int32_t v, uint32_t time, int kind, bool right, bool fallBack) {
  Point p = SetPt(h, v);
  // Has to come before the LastClick values are overwritten below, since it compares the new press
  // with them.
  LastPressDouble = IsDoublePress(view, p, time, kind);
  WindowRef ref(view);
  SetMouseWindow(view);
  if (!(view = ref.Get())) return false;
  LastClickPoint = LastMousePoint = p;
  LastClickWindow = view;
  LastClickTime = time;
  DragArmed = PressInProgress = 1;
  TryStartDrag(view, p);
  if (!(view = ref.Get())) return true;
  if (right) {
    RightPress = 1;
    Value answer = SendEvent(Object(view), symbols.rightMouseDown, MakeFixnum(h), MakeFixnum(v), END);
    // Only NIL declines the right press; a handler that returns no value has handled it, unlike in
    // Answered.
    if (answer != NIL) return true;
    if (!fallBack) {
      EndMousePress();
      RightPress = 0;
      return false;
    }
    if (!(view = ref.Get())) return true;
  }
  RightPress = 0;
  SendPoint(view, symbols.mouseDownSystem, p);
  return true;
}

void DispatchMouseMove(Point p, bool recheck) {
  if (!SystemWindow) return;
  // A release can go elsewhere and never reach DispatchMouseUp, so a press whose button is no
  // longer down is ended here, without a mouse-up event.
  if (PressInProgress && !ButtonDown(RightPress ? VK_RBUTTON : VK_LBUTTON)) EndMousePress();
  // A right press gets its chance to become a drag only at the press itself, not on later moves.
  if (LastClickWindow && !RightPress) TryStartDrag(LastClickWindow, SystemWindow->MapPointTo(LastClickWindow, p));
  // The drag handlers just run may have closed the system window, which MoveTarget uses unchecked.
  if (!SystemWindow) return;
  ObjWindow* target = MoveTarget(p);
  Point q = SystemWindow->MapPointTo(target, p);
  // A move that changes nothing for the same view is dropped, so handlers are not run again for a
  // resting pointer. A recheck goes through regardless, as the view's contents may have changed
  // under it.
  if (target == MouseWindow && q.h == LastMousePoint.h && q.v == LastMousePoint.v && !recheck) return;
  LastMousePoint = q;
  WindowRef ref(target);
  SetMouseWindow(target);
  if (!(target = ref.Get()) || !IsObjectOpened(Object(target))) return;
  SendPoint(target, symbols.activateCursor, q);
  if (!(target = ref.Get())) return;
  // Chosen only now because SetMouseWindow may have ended the drag, in which case the view gets a
  // plain move.
  Value selector = !Dragging ? symbols.mouseMoveSystem : RightPress ? symbols.rightMouseDrag : symbols.mouseDragSystem;
  SendPoint(target, selector, q);
}

void DispatchMouseUp(Point p) {
  if (!PressInProgress) {
    EndMousePress();
    LastPressDouble = 0;
    return;
  }
  // The capturing view gets the release even when the press began in another view. The target is
  // picked before EndMousePress, which can release the drag.
  ObjWindow* target = CaptureView ? CaptureView : LastClickWindow;
  bool right = RightPress;
  EndMousePress();
  if (target && IsObjectOpened(Object(target)) && SystemWindow)
    SendPoint(target, right ? symbols.rightMouseUp : symbols.mouseUpSystem, SystemWindow->MapPointTo(target, p));
  // Cleared only after the event is sent, so that double-click? still answers for this press
  // inside the mouse-up handler.
  RightPress = 0;
  LastPressDouble = 0;
}

// The native capture follows the capturing view; a drag under way ends.
void EndMousePress() {
  // RightPress and LastPressDouble are left alone, because DispatchMouseUp still needs them after
  // this call.
  PressInProgress = Dragging = DragArmed = 0;
  if (CaptureView)
    SetCapture(CaptureView->CaptureWindow());
  else
    ReleaseCapture();
  if (DragView) DragView->ReleaseDrag();
}

void RequestMouseRecheck(HWND window) {
  if (!window) window = FrameWindow;
  // Forgetting the point makes the next move count as new even if the pointer has not moved.
  LastMousePoint = SetPt(-1, -1);
  if (!window) return;
  MSG message;
  // Nothing is posted while a recheck or a left-button release is already queued, so repeated
  // requests do not pile up. PM_NOREMOVE leaves the queued message in place.
  for (UINT queued : {kMouseRecheckMessage, static_cast<UINT>(WM_LBUTTONUP), static_cast<UINT>(WM_NCLBUTTONUP)})
    if (PeekMessageA(&message, window, queued, queued, PM_NOREMOVE | PM_NOYIELD)) return;
  PostMessageA(window, kMouseRecheckMessage, 0, 0);
}

bool IsDoubleClickOn(const ObjWindow* window) {
  // A null window asks about the last press in whatever view it fell.
  return LastPressDouble && (!window || window == LastClickWindow);
}

// --- primitives ---

namespace {

ObjWindow* Self() { return SelfWindow(); }

Value PrimSetCursor(Value cursor) {
  Value number = CallFunction(symbols.symbolicCursor, cursor, END);
  SetCursorNumber(ValueToLong(number));
  return NO_VALUE;
}

Value PrimShowArrow() {
  SetCursorNumber(0);
  return NO_VALUE;
}

Value PrimShowWatch() {
  ShowWatch();
  return NO_VALUE;
}

Value PrimShowCursor() {
  ShowMouseCursor();
  return NO_VALUE;
}

Value PrimHideCursor() {
  HideMouseCursor();
  return NO_VALUE;
}

Value PrimGetCursorVisible() { return Bool(CursorVisible); }

Value PrimSetCursorVisible(Value flag) {
  if (IsTrue(flag))
    ShowMouseCursor();
  else
    HideMouseCursor();
  return NO_VALUE;
}

// Compares with the last dispatched point, so it answers true for a real position right after
// reset-mouse.
Value PrimHasMouseMoved(Value point) {
  Point p = ValueToPoint(point);
  return Bool(p.h != LastMousePoint.h || p.v != LastMousePoint.v);
}

Value PrimDoubleClick(Value window) { return Bool(IsDoubleClickOn(ValueToWindowOrNull(window))); }

Value PrimResetMouse() {
  ObjWindow* self = Self();
  RequestMouseRecheck(self->links.TopWindow() ? self->links.TopWindow()->nativeWindow.Hwnd() : nullptr);
  return NO_VALUE;
}

Value PrimLastClickWindow() { return Object(LastClickWindow); }
Value PrimLastClickPoint() { return PointToValue(LastClickPoint); }
Value PrimLastClickPointX() { return MakeFixnum(LastClickPoint.h); }
Value PrimLastClickPointY() { return MakeFixnum(LastClickPoint.v); }
Value PrimLastMousePoint() { return PointToValue(LastMousePoint); }
Value PrimMouseWindow() { return Object(MouseWindow); }
Value PrimInMouseDown() { return Bool(PressInProgress); }

// Asks the system for the live pointer position, which may be ahead of LastMousePoint.
Value MethodGetMouse() {
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(Self()->nativeWindow.Hwnd(), &p);
  return PointToValue(p.x, p.y);
}

Value MethodSetMouse(Value point) {
  Point p = ValueToPoint(point);
  POINT native = {p.h, p.v};
  ClientToScreen(Self()->nativeWindow.Hwnd(), &native);
  SetCursorPos(native.x, native.y);
  return NO_VALUE;
}

// The member function is a template argument, so each instantiation is a plain function without
// parameters that DefineClassPrimitive0 can take.
template <void (ObjWindow::*operation)()>
Value Operation() {
  (Self()->*operation)();
  return NO_VALUE;
}

Value MethodCaptureWindow() { return Object(CaptureView); }

void InternSymbols() {
  MouseSymbols& s = symbols;
  // Entries with a null slot are interned too, but no pointer to them is kept here.
  const struct {
    Value* slot;
    const char* name;
  } names[] = {
      {&s.symbolicCursor, "symbolic-cursor"}, {&s.mouseDownSystem, "mouse-down-system"},
      {&s.mouseMoveSystem, "mouse-move-system"}, {&s.mouseDragSystem, "mouse-drag-system"},
      {&s.mouseUpSystem, "mouse-up-system"}, {&s.rightMouseDown, "right-mouse-down"},
      {&s.rightMouseDrag, "right-mouse-drag"}, {&s.rightMouseUp, "right-mouse-up"},
      {&s.activateCursor, "activate-cursor"}, {&s.enterMouse, "enter-mouse"}, {&s.exitMouse, "exit-mouse"},
      {&s.readyMouseDrag, "ready-mouse-drag?"}, {&s.startDrag, "start-drag"}, {&s.getDraggable, "get-draggable?"},
      {nullptr, "right-mouse-reposition"}, {nullptr, "alt-mouse-reposition"}, {nullptr, "mouse-reposition"},
      {nullptr, "position-update"}, {nullptr, "get-workspace"},
  };
  for (const auto& entry : names) {
    Value symbol = InternSymbol(entry.name);
    if (entry.slot) *entry.slot = symbol;
  }
}

class MouseModule : public Module {
 public:
  MouseModule() : Module("KMouse") {}
  void Init() override {
    Module::Init();
    // With LastClickWindow null, the time and distance test cannot match a click from before the
    // reset, although LastClickPoint and LastClickTime keep their values.
    CaptureView = DragView = MouseWindow = LastClickWindow = nullptr;
    LastMousePoint = SetPt(-1, -1);
    PressInProgress = RightPress = Dragging = DragArmed = LastPressDouble = 0;
    ShowWatch();
    InternSymbols();
    DefinePrimitive1("set-cursor", PrimSetCursor);
    DefinePrimitive0("show-arrow", PrimShowArrow);
    DefinePrimitive0("show-watch", PrimShowWatch);
    DefinePrimitive0("show-cursor", PrimShowCursor);
    DefinePrimitive0("hide-cursor", PrimHideCursor);
    DefinePrimitive0("get-cursor-visible?", PrimGetCursorVisible);
    DefinePrimitive1("set-cursor-visible?", PrimSetCursorVisible);
    DefinePrimitive1("has-mouse-moved?", PrimHasMouseMoved);
    DefinePrimitive1("double-click?", PrimDoubleClick);
    DefinePrimitive0("reset-mouse", PrimResetMouse);
    DefinePrimitive0("last-click-window", PrimLastClickWindow);
    DefinePrimitive0("last-click-point", PrimLastClickPoint);
    DefinePrimitive0("last-click-point-x", PrimLastClickPointX);
    DefinePrimitive0("last-click-point-y", PrimLastClickPointY);
    DefinePrimitive0("last-mouse-point", PrimLastMousePoint);
    DefinePrimitive0("mouse-window", PrimMouseWindow);
    DefinePrimitive0("in-mouse-down?", PrimInMouseDown);
    // The methods are attached to the class held by obj-window, so that class has to be defined
    // before this module is initialised.
    Value window = GetSymbolValue(InternSymbol("obj-window"));
    DefineClassPrimitive0(window, "get-mouse", MethodGetMouse);
    DefineClassPrimitive1(window, "set-mouse", MethodSetMouse);
    DefineClassPrimitive0(window, "capture-mouse", Operation<&ObjWindow::CaptureMouse>);
    DefineClassPrimitive0(window, "release-mouse", Operation<&ObjWindow::ReleaseMouse>);
    DefineClassPrimitive0(window, "release-drag", Operation<&ObjWindow::ReleaseDrag>);
    DefineClassPrimitive0(window, "capture-window", MethodCaptureWindow);
  }
  void Exit() override {
    Module::Exit();
    ResetCursor();
  }
  void OnError() override {
    // An error can cut a handler short with the press still marked. EndMousePress sets the native
    // capture again for a capturing view, so ReleaseMouse comes after it.
    EndMousePress();
    if (CaptureView) CaptureView->ReleaseMouse();
  }
};
MouseModule module;

}  // namespace

Module& KMouseModule = module;
