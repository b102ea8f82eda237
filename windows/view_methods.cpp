// The methods of obj-window for events and their redirections, position and size, appearance and
// offscreen caches, each on the window of the current object; and the desktop primitives, which
// act on the frame.
#include "windows/view_methods.h"

#include "graphics/color.h"
#include "graphics/offscreen.h"
#include "graphics/point.h"
#include "graphics/region.h"
#include "kernel/callback_guard.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/frame.h"
#include "kernel/list.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "windows/frame_window.h"
#include "windows/update_pipeline.h"
#include "windows/window.h"
#include "windows/window_methods.h"

namespace {

constexpr int kParentChainLimit = 1000;  // a cycle of parents ends the search

ObjWindow* Self() { return SelfWindow(); }
Value Object(const ObjWindow* window) { return ValueOfPeer(window); }
Value Integer(int32_t n) { return LongToValue(n); }

Value RectPart(const Rect& r, Value part) { return GetRectPart(r.left, r.top, r.right, r.bottom, part); }

// The window an object stands for: itself, or the first window up its chain of parents.
ObjWindow* NearestWindowOf(Value argument) {
  // The object's own peer is tried first, then that of each parent in turn. The walk also ends at
  // a value without an object record, such as the empty parent of a root.
  Value v = argument;
  for (int i = 0; i < kParentChainLimit && HasObjectRecord(v); i++) {
    Value peer = GetObjectPeer(v);
    // An object need not have a native peer, so the tag is tested before the pointer is used, and
    // the kind of native object before the cast.
    if (GetTag(peer) == TAG_POINTER)
      if (CppObject* native = CppObjectOf(peer); native->IsObjWindow()) return static_cast<ObjWindow*>(native);
    v = GetSymbolValueIn(v, InternSymbol("parent"));
  }
  // The error names the object the caller passed, not the ancestor where the search stopped.
  RaiseError(kErrNoWindow, argument);
}

// --- events and their redirections ---

template <void (ObjWindow::*operation)(int32_t, int32_t)>
Value PointOperation(Value h, Value v) {
  // The operation is a template argument, so each instance is a plain function of two Values that
  // can be registered as a primitive. The arguments are converted before the window is looked up.
  Point p = PointArguments(h, v);
  (Self()->*operation)(p.h, p.v);
  return NO_VALUE;
}

// Hands the value over unconverted: the operation itself decides what forms it takes and guards
// against a view destroyed while the value is resolved, as SetWindowStyle and SetBackground do.
template <void (ObjWindow::*operation)(Value)>
Value ValueOperation(Value v) {
  (Self()->*operation)(v);
  return NO_VALUE;
}

template <Value (ObjWindow::*getter)()>
Value Getter() {
  return (Self()->*getter)();
}

// Stand in for messages that a plain view accepts without doing anything: the right-button ones
// answer NIL, set-window-dirty answers no value.
Value AnswerNil(Value, Value) { return NIL; }
Value Ignore(Value) { return NO_VALUE; }

// Only the low 8 bits of the number are typed: 321 arrives as 65.
Value MethodKeyDown(Value character) {
  Self()->TypeCharacter(static_cast<uint8_t>(ValueToLong(character)));
  return NO_VALUE;
}

// --- position and size ---

Value MethodGetPosition() { return PointToValue(Self()->GetPosition()); }

// The object keeps the position as it was given, while the window gets the coordinates worked out
// from it. The view's size goes into that step because a position may depend on it.
Value MethodSetPosition(Value position) {
  ObjWindow* self = Self();
  SetSymbolValue(windowSymbols.positionRef, position);
  Point size = self->GetSize();
  Point p = ResolvePosition(position, size.h, size.v, NIL);
  self->SetPosition(p.h, p.v);
  return NO_VALUE;
}

Value MethodGetSize() { return PointToValue(Self()->GetSize()); }
Value MethodGetSizeX() { return Integer(Self()->GetSize().h); }
Value MethodGetSizeY() { return Integer(Self()->GetSize().v); }

// The value is stored in the object before it is converted, so one that is not a point raises its
// error with the reference already changed.
Value MethodSetSize(Value size) {
  ObjWindow* self = Self();
  SetSymbolValue(windowSymbols.sizeRef, size);
  Point s = ValueToPoint(size);
  self->SetSize(s.h, s.v);
  return NO_VALUE;
}

Value MethodGetStructureSize() { return PointToValue(Self()->GetStructureSize()); }

// A pair of two integers is a point, anything else a rect.
Value MethodTranslate(Value shape, Value window) {
  ObjWindow* self = Self();
  // The target may be any object with a window among its ancestors; the shape is then mapped into
  // that window's coordinates.
  ObjWindow* other = NearestWindowOf(window);
  // The tail decides: (10 . 20) has an integer there and is a point, while (0 0 50 50) has a list
  // there and goes on as a rect.
  if (IsPair(shape) && IsInteger(Car(shape)) && IsInteger(Cdr(shape)))
    return PointToValue(self->MapPointTo(other, ValueToPoint(shape)));
  return RectToValue(self->MapRectTo(other, ValueToRect(shape)));
}

// The other coordinate is passed as 0 and dropped from the result, which holds as long as the
// mapping moves h and v independently of each other. translate-y does the same the other way
// round.
Value MethodTranslateX(Value x, Value window) {
  return Integer(Self()->MapPointTo(NearestWindowOf(window), SetPt(ValueToShort(x), 0)).h);
}

Value MethodTranslateY(Value y, Value window) {
  return Integer(Self()->MapPointTo(NearestWindowOf(window), SetPt(0, ValueToShort(y))).v);
}

// For rects that the window works out on request; RectField below serves those stored in the
// view's ViewRects.
template <Rect (ObjWindow::*getter)() const>
Value RectGetter(Value part) {
  return RectPart((Self()->*getter)(), part);
}

template <const Rect& (ViewRects::*field)() const>
Value RectField(Value part) {
  return RectPart((Self()->rects.*field)(), part);
}

Value MethodGetWindowRect(Value part) { return RectPart(Self()->rect, part); }

// The rect of the paint in progress; NIL outside a paint.
Value MethodGetUpdateRect(Value part) {
  Self();
  // The request belongs to whichever view is being painted, so another object that asks during
  // that paint gets the same rect, still in the painted view's coordinates.
  return CurrentPaintRequest ? RectPart(CurrentPaintRequest->rect, part) : NIL;
}

// Reading goes straight to the stored rect, but a change goes through ObjWindow and not into the
// rects directly; set-virtual-rect follows the same rule.
Value MethodSetViewRect(Value r) {
  Self()->SetViewRect(ValueToRect(r));
  return NO_VALUE;
}

Value MethodSetVirtualRect(Value r) {
  Self()->SetVirtualRect(ValueToRect(r));
  return NO_VALUE;
}

Value MethodGetRegion() { return NewRegionValue(Self()->GetRegion()); }

// Tests against the port rect, whereas point-in-view? tests against the view rect; the two can
// answer differently for the same point.
Value MethodPointInWindow(Value h, Value v) {
  Point p = PointArguments(h, v);
  return Bool(PointInRect(p.h, p.v, Self()->rect));
}

Value MethodPointInView(Value h, Value v) {
  Point p = PointArguments(h, v);
  return Bool(PointInRect(p.h, p.v, Self()->rects.ViewRect()));
}

Value MethodTouchRect(Value r) { return Bool(Self()->TouchesRect(ValueToRect(r))); }
Value MethodGetZoomFactor() { return Integer(Self()->modes.ZoomFactor()); }

template <bool (ViewModes::*mode)() const>
Value Mode() {
  return Bool((Self()->modes.*mode)());
}

// Modes are stored without invalidating the view, unlike the flags set through SetAppearanceFlag.
template <void (ViewModes::*setMode)(bool)>
Value SetMode(Value value) {
  (Self()->modes.*setMode)(IsTrue(value));
  return NO_VALUE;
}

// --- appearance ---

template <uint8_t ObjWindow::*flag>
Value Flag() {
  return Bool(Self()->*flag != 0);
}

// Stores the flag; with `invalidates` the view's rect is marked for repainting.
template <uint8_t ObjWindow::*flag, bool invalidates>
Value SetFlag(Value value) {
  ObjWindow* self = Self();
  self->*flag = IsTrue(value);
  if (invalidates) self->InvalRect(self->rect, true, false);
  return NO_VALUE;
}

template <bool (ViewAppearance::*flag)() const>
Value AppearanceFlag() {
  return Bool((Self()->appearance.*flag)());
}

// Stores the flag and marks the view's rect for repainting.
template <void (ViewAppearance::*setFlag)(bool)>
Value SetAppearanceFlag(Value value) {
  // No check is made for an unchanged flag, so setting the same value again still repaints the
  // view.
  ObjWindow* self = Self();
  (self->appearance.*setFlag)(IsTrue(value));
  self->InvalRect(self->rect, true, false);
  return NO_VALUE;
}

template <const RGBColor& (ViewAppearance::*colour)() const>
Value ColourGetter() {
  return RGBColorToValue((Self()->appearance.*colour)());
}

// The colour first: a symbolic colour runs the application's code, which may close the view.
template <void (ViewAppearance::*setColour)(const RGBColor&)>
Value ColourSetter(Value value) {
  RGBColor colour = ValueToRGBColor(value);
  (Self()->appearance.*setColour)(colour);
  // Nothing is invalidated here. DrawFrame reads the hilight and shadow colours when it runs, so a
  // new one shows at the next paint of the frame.
  return NO_VALUE;
}

Value MethodResetWindowStyle() {
  Self()->ResetWindowStyle();
  return NO_VALUE;
}

Value MethodGetWindowStyle() { return Self()->appearance.WindowStyle(); }
// Answers the value as the application gave it, perhaps a symbol, while get-color answers the
// colour that it was resolved to.
Value MethodGetColorRef() { return Self()->appearance.ColorRef(); }
Value MethodGetColor() { return RGBColorToValue(Self()->appearance.Background()); }
Value MethodGetEffect() { return Self()->appearance.Effect(); }

Value MethodSetEffect(Value effect) {
  Self()->appearance.SetEffect(effect);
  return NO_VALUE;
}

// auto-view runs every time, even when the flag stays.
Value MethodSetFrame(Value flag) {
  ObjWindow* self = Self();
  // Stored before auto-view is called, so that code asking for the frame or its width there
  // already gets the new answer.
  self->appearance.SetFrame(IsTrue(flag));
  // auto-view is the program's code and may destroy the view; the reference then gives null and
  // the repaint is skipped.
  WindowRef ref(self);
  CallFunction(windowSymbols.autoView, END);
  if ((self = ref.Get())) self->InvalRect(self->rect, true, false);
  return NO_VALUE;
}

// The reverse of FrameKindCode: 2 is thick, 1 is thin, and any other stored code is answered as
// plain.
Value MethodGetFrameKind() {
  int16_t kind = Self()->appearance.FrameKind();
  const WindowSymbols& s = windowSymbols;
  return kind == 2 ? s.thick : kind == 1 ? s.thin : s.plain;
}

Value MethodSetFrameKind(Value kind) {
  ObjWindow* self = Self();
  self->appearance.SetFrameKind(FrameKindCode(kind));
  self->InvalRect(self->rect, true, false);
  return NO_VALUE;
}

// The field is a signed 16-bit number but is answered as unsigned: 40000 is stored as -25536 and
// comes back as 40000.
Value MethodGetFrameThickness() { return Integer(static_cast<uint16_t>(Self()->appearance.FrameThickness())); }

Value MethodSetFrameThickness(Value thickness) {
  ObjWindow* self = Self();
  // Only the low 16 bits are kept, so 65537 is stored as 1.
  self->appearance.SetFrameThickness(static_cast<int16_t>(ValueToLong(thickness)));
  self->InvalRect(self->rect, true, false);
  return NO_VALUE;
}

// What the frame takes up on each side, bevel included, and 0 while the frame is off;
// get-frame-thickness answers the stored thickness in either case.
Value MethodGetFrameWidth() { return Integer(Self()->GetFrameWidth()); }

// ObjWindow::DrawFrame does not look at the frame flag, so whether a frame is wanted is for the
// caller to settle first.
Value MethodDrawFrame() {
  Self()->DrawFrame();
  return NO_VALUE;
}

Value MethodSetDefault(Value flag) {
  Self()->SetDefault(IsTrue(flag));
  return NO_VALUE;
}

Value MethodGetClickZone() { return Self()->appearance.ClickZone(); }

// Both operations return at once when the view is already in the state asked for, so the same flag
// may be set repeatedly without moving the content again.
Value MethodSetPushed(Value flag) {
  ObjWindow* self = Self();
  if (IsTrue(flag))
    self->PushButton();
  else
    self->PopButton();
  return NO_VALUE;
}

Value MethodGetTransferMode() { return Integer(Self()->GetTransferMode()); }

Value MethodSetTransferMode(Value mode) {
  Self()->SetTransferMode(ValueToLong(mode));
  return NO_VALUE;
}

// From the cache: the point in the owner's coordinates, read from the owner's first level (own)
// or the view's drawing level. A view without a cache answers the screen pixel.
Value MethodGetPixel(Value h, Value v, Value offscreen, Value own) {
  ObjWindow* self = Self();
  Point p = PointArguments(h, v);
  // The owner is checked before anything else because the rest of the method reads through it.
  if (!IsTrue(offscreen) || !self->offscreen.Owner()) return RGBColorToValue(self->GetViewPixel(p.h, p.v));
  ObjWindow* owner = self->offscreen.Owner();
  // The levels are addressed in the owner's coordinates, so a point of a nested view has to be
  // mapped up before the pixel is read.
  Point q = self->MapPointTo(owner, p);
  OffscreenPort* level = IsTrue(own) ? owner->offscreen.Own() : self->offscreen.Drawing();
  return RGBColorToValue(level->GetCPixel(q.h, q.v));
}

// --- offscreens ---

Value MethodGetOffscreenCount() { return Integer(Self()->OffscreenChainLength()); }

Value MethodSetOffscreenCount(Value count) {
  // An integer is the number of levels; any other true value means one level and a false value
  // none. So 2 asks for two levels.
  int16_t n = IsInteger(count) ? static_cast<int16_t>(ValueToLong(count)) : IsTrue(count) ? 1 : 0;
  Self()->SetOffscreen(n);
  return NO_VALUE;
}

Value MethodGetOffscreenLevel() { return Integer(Self()->offscreen.Level()); }

Value MethodSetOffscreenLevel(Value level) {
  Self()->SetOffscreenLevel(static_cast<int16_t>(ValueToLong(level)));
  return NO_VALUE;
}

// Answers the object of the view that owns the cache, which may be an ancestor of this one, and
// not the cache itself.
Value MethodGetOffscreen() { return Object(Self()->offscreen.Owner()); }

Value MethodUpdateOffscreen() {
  // Redraws only what lies inside the caches' dirty rects, so a call with nothing marked has
  // nothing to redraw.
  RefreshOffscreens(Self());
  return NO_VALUE;
}

Value MethodRotateOffscreen() {
  // Turns the level this view is drawn into, which may be shared with other views of the same
  // owner; without such a level nothing happens.
  if (OffscreenPort* level = Self()->offscreen.Drawing()) RotateOffscreen(level);
  return NO_VALUE;
}

// --- desktop primitives ---

Value PrimScreenWidth() { return Integer(GetSystemMetrics(SM_CXSCREEN)); }
// Like screen-width, this measures the primary monitor only, in pixels, whichever monitor the
// frame is on.
Value PrimScreenHeight() { return Integer(GetSystemMetrics(SM_CYSCREEN)); }

// The command is a template argument, so the lambda can use it without capturing anything.
// ShowWindow sends messages to the frame's window procedure before it returns and is therefore
// called through CallWin32; GetWindowRect below sends none and is called directly.
template <int command>
Value ShowFrame() {
  CallWin32([] { return ShowWindow(FrameWindow, command); });
  return NO_VALUE;
}

// The top left corner of the whole frame, borders and title bar included, in screen coordinates.
Value PrimDesktopGetPosition() {
  RECT r;
  GetWindowRect(FrameWindow, &r);
  return PointToValue(r.left, r.top);
}

Value PrimDesktopSetPosition(Value position) {
  // Converted first, so that a bad value raises its error before the frame has been touched.
  Point p = ValueToPoint(position);
  // A minimized or maximized frame is brought back to its normal size first. The rect has to be
  // read after this, or the move would give the normal frame the size of the other state.
  CallWin32([] { return ShowWindow(FrameWindow, SW_RESTORE); });
  RECT r;
  GetWindowRect(FrameWindow, &r);
  // Only the corner changes: a frame from 100, 50 to 900, 650 moved to 10, 20 keeps its 800 by 600
  // pixels.
  CallWin32([&] { return MoveWindow(FrameWindow, p.h, p.v, r.right - r.left, r.bottom - r.top, TRUE); });
  return NO_VALUE;
}

Value PrimDesktopMaximized() { return Bool(IsFrameMaximized()); }

}  // namespace

// Binds the message names to the functions above. The digit in each call is the number of
// arguments after the object itself and has to match the function's parameters, so a
// PointOperation goes with 2 and a ValueOperation with 1.
void DefineViewMethods(Module& module, Value cls) {
  // events and their redirections
  module.DefineClassPrimitive0(cls, "before-paint", WindowOperation<&ObjWindow::BeforePaint>);
  module.DefineClassPrimitive0(cls, "paint", WindowOperation<&ObjWindow::Paint>);
  module.DefineClassPrimitive0(cls, "after-paint", WindowOperation<&ObjWindow::AfterPaint>);
  module.DefineClassPrimitive2(cls, "position-update", PointOperation<&ObjWindow::PositionUpdate>);
  module.DefineClassPrimitive0(cls, "start-scroll", WindowOperation<&ObjWindow::StartScroll>);
  module.DefineClassPrimitive0(cls, "end-scroll", WindowOperation<&ObjWindow::EndScroll>);
  module.DefineClassPrimitive2(cls, "window-size-update", PointOperation<&ObjWindow::WindowSizeUpdate>);
  module.DefineClassPrimitive2(cls, "mouse-down-c", PointOperation<&ObjWindow::MouseDownC>);
  module.DefineClassPrimitive2(cls, "mouse-up-c", PointOperation<&ObjWindow::MouseUpC>);
  module.DefineClassPrimitive2(cls, "mouse-move-c", PointOperation<&ObjWindow::MouseMoveC>);
  module.DefineClassPrimitive2(cls, "mouse-drag-c", PointOperation<&ObjWindow::MouseDragC>);
  module.DefineClassPrimitive2(cls, "right-mouse-drag", AnswerNil);
  module.DefineClassPrimitive2(cls, "right-mouse-up", AnswerNil);
  module.DefineClassPrimitive1(cls, "key-down", MethodKeyDown);
  module.DefineClassPrimitive0(cls, "cut", WindowOperation<&ObjWindow::Cut>);
  module.DefineClassPrimitive0(cls, "copy", WindowOperation<&ObjWindow::Copy>);
  module.DefineClassPrimitive0(cls, "paste", WindowOperation<&ObjWindow::Paste>);
  module.DefineClassPrimitive0(cls, "clear", WindowOperation<&ObjWindow::Clear>);
  module.DefineClassPrimitive0(cls, "select-all", WindowOperation<&ObjWindow::SelectAll>);
  module.DefineClassPrimitive0(cls, "get-content", Getter<&ObjWindow::GetContent>);
  module.DefineClassPrimitive1(cls, "set-content", ValueOperation<&ObjWindow::SetContent>);
  module.DefineClassPrimitive0(cls, "get-selection", Getter<&ObjWindow::GetSelection>);
  module.DefineClassPrimitive1(cls, "set-selection", ValueOperation<&ObjWindow::SetSelection>);
  module.DefineClassPrimitive1(cls, "load-from-pathname", ValueOperation<&ObjWindow::LoadFromPathname>);
  module.DefineClassPrimitive1(cls, "set-window-dirty", Ignore);
  // position and size
  module.DefineClassPrimitive0(cls, "get-position", MethodGetPosition);
  module.DefineClassPrimitive1(cls, "set-position", MethodSetPosition);
  module.DefineClassPrimitive2(cls, "move-window", PointOperation<&ObjWindow::MoveWindowBy>);
  module.DefineClassPrimitive0(cls, "get-size", MethodGetSize);
  module.DefineClassPrimitive0(cls, "get-size-x", MethodGetSizeX);
  module.DefineClassPrimitive0(cls, "get-size-y", MethodGetSizeY);
  module.DefineClassPrimitive1(cls, "set-size", MethodSetSize);
  module.DefineClassPrimitive2(cls, "grow-window", PointOperation<&ObjWindow::GrowWindowBy>);
  module.DefineClassPrimitive0(cls, "get-structure-size", MethodGetStructureSize);
  module.DefineClassPrimitive2(cls, "translate", MethodTranslate);
  module.DefineClassPrimitive2(cls, "translate-x", MethodTranslateX);
  module.DefineClassPrimitive2(cls, "translate-y", MethodTranslateY);
  module.DefineClassPrimitive1(cls, "get-root-rect", RectGetter<&ObjWindow::GetRootRect>);
  module.DefineClassPrimitive1(cls, "get-system-rect", RectGetter<&ObjWindow::GetSystemRect>);
  module.DefineClassPrimitive1(cls, "get-parent-rect", RectGetter<&ObjWindow::GetParentRect>);
  module.DefineClassPrimitive1(cls, "get-structure-rect", RectGetter<&ObjWindow::GetStructureRect>);
  module.DefineClassPrimitive1(cls, "get-window-rect", MethodGetWindowRect);
  module.DefineClassPrimitive1(cls, "get-view-rect", RectField<&ViewRects::ViewRect>);
  module.DefineClassPrimitive1(cls, "get-virtual-rect", RectField<&ViewRects::VirtualRect>);
  module.DefineClassPrimitive1(cls, "set-view-rect", MethodSetViewRect);
  module.DefineClassPrimitive1(cls, "set-virtual-rect", MethodSetVirtualRect);
  module.DefineClassPrimitive1(cls, "get-update-rect", MethodGetUpdateRect);
  module.DefineClassPrimitive0(cls, "get-region", MethodGetRegion);
  module.DefineClassPrimitive2(cls, "point-in-window?", MethodPointInWindow);
  module.DefineClassPrimitive2(cls, "point-in-view?", MethodPointInView);
  module.DefineClassPrimitive1(cls, "touch-rect?", MethodTouchRect);
  module.DefineClassPrimitive0(cls, "get-zoom-factor", MethodGetZoomFactor);
  // appearance
  module.DefineClassPrimitive0(cls, "reset-window-style", MethodResetWindowStyle);
  module.DefineClassPrimitive0(cls, "get-window-style", MethodGetWindowStyle);
  // Bound to the window's method, not to the setter of ViewAppearance, which would store the style
  // without resolving it or repainting; set-color is bound in the same way for the same reason.
  module.DefineClassPrimitive1(cls, "set-window-style", ValueOperation<&ObjWindow::SetWindowStyle>);
  module.DefineClassPrimitive0(cls, "get-color-ref", MethodGetColorRef);
  module.DefineClassPrimitive0(cls, "get-color", MethodGetColor);
  module.DefineClassPrimitive1(cls, "set-color", ValueOperation<&ObjWindow::SetBackground>);
  module.DefineClassPrimitive0(cls, "get-color-hilight", ColourGetter<&ViewAppearance::ColorHilight>);
  module.DefineClassPrimitive0(cls, "get-color-shadow", ColourGetter<&ViewAppearance::ColorShadow>);
  module.DefineClassPrimitive0(cls, "get-color-disabled", ColourGetter<&ViewAppearance::ColorDisabled>);
  module.DefineClassPrimitive1(cls, "set-color-hilight", ColourSetter<&ViewAppearance::SetColorHilight>);
  module.DefineClassPrimitive1(cls, "set-color-shadow", ColourSetter<&ViewAppearance::SetColorShadow>);
  module.DefineClassPrimitive1(cls, "set-color-disabled", ColourSetter<&ViewAppearance::SetColorDisabled>);
  module.DefineClassPrimitive0(cls, "get-effect", MethodGetEffect);
  module.DefineClassPrimitive1(cls, "set-effect", MethodSetEffect);
  module.DefineClassPrimitive0(cls, "get-frame?", AppearanceFlag<&ViewAppearance::HasFrame>);
  // Has a method of its own instead of SetAppearanceFlag because auto-view must run between the
  // change and the repaint.
  module.DefineClassPrimitive1(cls, "set-frame?", MethodSetFrame);
  module.DefineClassPrimitive0(cls, "get-frame-kind", MethodGetFrameKind);
  module.DefineClassPrimitive1(cls, "set-frame-kind", MethodSetFrameKind);
  module.DefineClassPrimitive0(cls, "get-frame-thickness", MethodGetFrameThickness);
  module.DefineClassPrimitive1(cls, "set-frame-thickness", MethodSetFrameThickness);
  module.DefineClassPrimitive0(cls, "get-frame-width", MethodGetFrameWidth);
  module.DefineClassPrimitive0(cls, "draw-frame", MethodDrawFrame);
  module.DefineClassPrimitive0(cls, "get-erase?", AppearanceFlag<&ViewAppearance::Erases>);
  module.DefineClassPrimitive1(cls, "set-erase?", SetAppearanceFlag<&ViewAppearance::SetErase>);
  module.DefineClassPrimitive0(cls, "get-opaque?", AppearanceFlag<&ViewAppearance::IsOpaque>);
  module.DefineClassPrimitive1(cls, "set-opaque?", SetAppearanceFlag<&ViewAppearance::SetOpaque>);
  module.DefineClassPrimitive0(cls, "get-scroll?", Mode<&ViewModes::ScrollsWithParent>);
  module.DefineClassPrimitive1(cls, "set-scroll?", SetMode<&ViewModes::SetScrollsWithParent>);
  module.DefineClassPrimitive0(cls, "get-edit?", Mode<&ViewModes::EditMode>);
  module.DefineClassPrimitive1(cls, "set-edit?", SetMode<&ViewModes::SetEditMode>);
  module.DefineClassPrimitive0(cls, "get-default?", AppearanceFlag<&ViewAppearance::IsDefault>);
  // Goes through ObjWindow::SetDefault, as a change of this mark also sends title-update and
  // repaints the view's old place in the top-level window.
  module.DefineClassPrimitive1(cls, "set-default?", MethodSetDefault);
  module.DefineClassPrimitive0(cls, "get-can-double-click?", Mode<&ViewModes::CanDoubleClick>);
  module.DefineClassPrimitive1(cls, "set-can-double-click?", SetMode<&ViewModes::SetCanDoubleClick>);
  module.DefineClassPrimitive0(cls, "get-click-zone", MethodGetClickZone);
  module.DefineClassPrimitive1(cls, "set-click-zone", ValueOperation<&ObjWindow::SetClickZone>);
  module.DefineClassPrimitive0(cls, "push-button", WindowOperation<&ObjWindow::PushButton>);
  module.DefineClassPrimitive0(cls, "pop-button", WindowOperation<&ObjWindow::PopButton>);
  module.DefineClassPrimitive0(cls, "get-pushed?", AppearanceFlag<&ViewAppearance::IsPushed>);
  module.DefineClassPrimitive1(cls, "set-pushed?", MethodSetPushed);
  module.DefineClassPrimitive0(cls, "get-transfer-mode", MethodGetTransferMode);
  module.DefineClassPrimitive1(cls, "set-transfer-mode", MethodSetTransferMode);
  module.DefineClassPrimitive4(cls, "get-pixel", MethodGetPixel);
  // offscreens
  module.DefineClassPrimitive0(cls, "get-offscreen?", MethodGetOffscreenCount);
  module.DefineClassPrimitive1(cls, "set-offscreen?", MethodSetOffscreenCount);
  module.DefineClassPrimitive0(cls, "get-offscreen-level", MethodGetOffscreenLevel);
  module.DefineClassPrimitive1(cls, "set-offscreen-level", MethodSetOffscreenLevel);
  module.DefineClassPrimitive0(cls, "get-offscreen", MethodGetOffscreen);
  module.DefineClassPrimitive0(cls, "update-offscreen", MethodUpdateOffscreen);
  module.DefineClassPrimitive0(cls, "rotate-offscreen", MethodRotateOffscreen);
}

// These belong to the module and not to a class, and take no current object: they act on the
// screen or the single frame window.
void DefineDesktopPrimitives(Module& module) {
  module.DefinePrimitive0("screen-width", PrimScreenWidth);
  module.DefinePrimitive0("screen-height", PrimScreenHeight);
  module.DefinePrimitive0("desktop-minimize", ShowFrame<SW_SHOWMINIMIZED>);
  module.DefinePrimitive0("desktop-maximize", ShowFrame<SW_SHOWMAXIMIZED>);
  module.DefinePrimitive0("desktop-restore", ShowFrame<SW_RESTORE>);
  module.DefinePrimitive0("desktop-get-position", PrimDesktopGetPosition);
  module.DefinePrimitive1("desktop-set-position", PrimDesktopSetPosition);
  module.DefinePrimitive0("desktop-maximized?", PrimDesktopMaximized);
}
