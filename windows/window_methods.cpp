// The methods of obj-window that the window module registers: closing, activation, the tree, its
// order and visibility, and the native window handle. Each works on the window of the current
// object; windows are answered as their objects, a missing one as NIL.
#include "windows/window_methods.h"

#include "graphics/point.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/frame.h"
#include "kernel/peer_of_kind.h"
#include "kernel/pointer_type.h"
#include "windows/menu.h"
#include "windows/window.h"

namespace {

// A short name for SelfWindow, which the header exports because the WindowOperation template needs
// it outside this file.
ObjWindow* Self() { return SelfWindow(); }
// Search and Link pass on a null result unchecked, so the answer for a missing window rests on
// ValueOfPeer.
Value Object(const ObjWindow* window) { return ValueOfPeer(window); }

// The member function is a template argument, so each instance is a plain function without
// parameters that can be registered directly; a search fits only if it is const and takes no
// arguments.
template <ObjWindow* (ObjWindow::*search)() const>
Value Search() {
  return Object((Self()->*search)());
}

// Reads a stored link as it stands, with no test of whether the window found is shown.
template <ObjWindow* (WindowLinks::*link)() const>
Value Link() {
  return Object((Self()->links.*link)());
}

template <bool (ViewVisibility::*state)() const>
Value Visibility() {
  return Bool((Self()->visibility.*state)());
}

Value MethodIsFloating() { return Bool(Self()->modes.Floating()); }

Value MethodFindHandlesKeys() { return Object(Self()->FindHandlesKeys()); }

// Both values go through PointArguments, so a caller may give h and v, or one point and NIL.
Value MethodPointInClickZone(Value h, Value v) {
  Point p = PointArguments(h, v);
  return Bool(Self()->PointInClickZone(p.h, p.v));
}

Value MethodInClose() { return Bool(Self()->InClose()); }

Value MethodIsClosable() {
  HWND hwnd = Self()->nativeWindow.Hwnd();
  // The test of the handle comes first, so a view without a native window answers false and its
  // style is not asked for. The system menu bit stands for the close box.
  return Bool(hwnd && (GetWindowLongA(hwnd, GWL_STYLE) & WS_SYSMENU));
}

// The point is in the window's own coordinates, as in OnPress, which maps a press to the desktop
// window before it calls FindViewAt there.
Value MethodFindWindow(Value h, Value v) {
  Point p = PointArguments(h, v);
  return Object(Self()->FindViewAt(p.h, p.v));
}

Value MethodNamed(Value name) { return Object(Self()->FindNamedChild(name)); }
Value MethodChildren(Value all) { return Self()->ChildObjects(IsTrue(all), false); }
// Shares ChildObjects with children; the last flag alone tells the two apart.
Value MethodWindoids(Value all) { return Self()->ChildObjects(IsTrue(all), true); }

Value MethodFindInChildren(Value message, Value all, Value deep, Value backwards) {
  return Self()->FindInChildren(message, IsTrue(all), IsTrue(deep), IsTrue(backwards));
}

// Takes the same arguments as find-in-children, but the walk has no answer to give back.
Value MethodForEachChild(Value message, Value all, Value deep, Value backwards) {
  Self()->ForEachChild(message, IsTrue(all), IsTrue(deep), IsTrue(backwards));
  return NO_VALUE;
}

// Only a sibling: a window of another parent has no place in this child list.
Value MethodSendBehind(Value window) {
  ObjWindow* self = Self();
  ObjWindow* other = ValueToWindow(window);
  // Checked before SendBehind, so a refused argument leaves the order as it was. The window itself
  // has the same parent and would pass the second test, hence the first.
  if (other == self || other->links.Parent() != self->links.Parent()) RaiseError(kErrBadArgument, window);
  self->SendBehind(other);
  return NO_VALUE;
}

Value MethodSetModal(Value window) {
  Self()->SetModal(ValueToWindowOrNull(window));
  return NO_VALUE;
}

Value MethodIsUserVisible() { return Bool(Self()->IsUserVisible()); }

// Changes just the remembered state that get-was-visible? reads; nothing is shown or hidden here.
Value MethodSetWasVisible(Value flag) {
  Self()->visibility.SetWasShown(IsTrue(flag));
  return NO_VALUE;
}

// The menu at a point of the view; the third argument is not used.
Value MethodPopupSelect(Value menu, Value point, Value) {
  ObjWindow* self = Self();
  ObjMenu* popup = PeerOfKind<ObjMenu>(menu, &CppObject::IsObjMenu);
  Point p = ValueToPoint(point);
  return TrackViewPopupMenu(self, popup, p.h, p.v);
}

// Wraps the handle held at the time of the call. NativeWindowGone detaches it from the view, so a
// pointer the program has kept can outlive the native window.
Value MethodGetSyswin() { return NewGenericPointer(Self()->nativeWindow.Hwnd()); }

}  // namespace

ObjWindow* SelfWindow() { return ValueToWindow(CurrentSelf); }

Point PointArguments(Value a, Value b) {
  // A pair counts as a point only when the second value is absent, as NIL or NO_VALUE; everything
  // else is read as two integers.
  if (IsPair(a) && (b == NIL || b == NO_VALUE)) return ValueToPoint(a);
  // Values beyond 16 bits wrap instead of being refused: 65546 becomes 10 and 40000 becomes
  // -25536.
  return SetPt(ValueToShort(a), ValueToShort(b));
}

// The digit in each DefineClassPrimitive name is the number of arguments the method takes and must
// agree with the function's parameters.
void DefineWindowMethods(Module& module, Value cls) {
  module.DefineClassPrimitive0(cls, "close", WindowOperation<&ObjWindow::Close>);
  module.DefineClassPrimitive0(cls, "activate", WindowOperation<&ObjWindow::ActivateWindow>);
  module.DefineClassPrimitive0(cls, "deactivate", WindowOperation<&ObjWindow::DeactivateWindow>);
  module.DefineClassPrimitive0(cls, "find-handles-keys", MethodFindHandlesKeys);
  module.DefineClassPrimitive2(cls, "point-in-click-zone?", MethodPointInClickZone);
  module.DefineClassPrimitive0(cls, "in-close?", MethodInClose);
  module.DefineClassPrimitive0(cls, "closable?", MethodIsClosable);
  module.DefineClassPrimitive0(cls, "get-system", Link<&WindowLinks::TopWindow>);
  module.DefineClassPrimitive0(cls, "get-brother", Link<&WindowLinks::NextSibling>);
  module.DefineClassPrimitive0(cls, "front-window", Search<&ObjWindow::FrontWindow>);
  module.DefineClassPrimitive0(cls, "front-windoid", Search<&ObjWindow::FrontWindoid>);
  module.DefineClassPrimitive0(cls, "last-windoid", Search<&ObjWindow::LastWindoid>);
  module.DefineClassPrimitive0(cls, "next-window", Search<&ObjWindow::NextVisibleSibling>);
  // Unlike next-window, which runs a search, this reads the sibling link directly and may answer a
  // hidden window.
  module.DefineClassPrimitive0(cls, "previous-window", Link<&WindowLinks::PreviousSibling>);
  module.DefineClassPrimitive2(cls, "find-window", MethodFindWindow);
  module.DefineClassPrimitive1(cls, "named", MethodNamed);
  module.DefineClassPrimitive1(cls, "children", MethodChildren);
  module.DefineClassPrimitive1(cls, "windoids", MethodWindoids);
  module.DefineClassPrimitive4(cls, "find-in-children", MethodFindInChildren);
  module.DefineClassPrimitive4(cls, "for-each-child", MethodForEachChild);
  module.DefineClassPrimitive0(cls, "bring-forward", WindowOperation<&ObjWindow::BringForward>);
  module.DefineClassPrimitive0(cls, "bring-to-front", WindowOperation<&ObjWindow::BringToFront>);
  module.DefineClassPrimitive0(cls, "send-backward", WindowOperation<&ObjWindow::SendBackward>);
  module.DefineClassPrimitive0(cls, "send-to-back", WindowOperation<&ObjWindow::SendToBack>);
  module.DefineClassPrimitive1(cls, "send-behind", MethodSendBehind);
  // Answers the window's own link, while presses and window positioning consult the parent's or
  // the desktop window's, so it tells something on the desktop window.
  module.DefineClassPrimitive0(cls, "get-modal", Link<&WindowLinks::ModalWindow>);
  module.DefineClassPrimitive1(cls, "set-modal", MethodSetModal);
  module.DefineClassPrimitive0(cls, "get-visible?", Visibility<&ViewVisibility::Shown>);
  module.DefineClassPrimitive0(cls, "user-visible?", MethodIsUserVisible);
  module.DefineClassPrimitive0(cls, "get-floating?", MethodIsFloating);
  module.DefineClassPrimitive0(cls, "active-window?", Visibility<&ViewVisibility::Active>);
  module.DefineClassPrimitive0(cls, "get-was-visible?", Visibility<&ViewVisibility::WasShown>);
  module.DefineClassPrimitive1(cls, "set-was-visible?", MethodSetWasVisible);
  module.DefineClassPrimitive0(cls, "get-syswin", MethodGetSyswin);
  // Registered with three arguments because the function has three parameters, though it reads
  // two.
  module.DefineClassPrimitive3(cls, "popup-select", MethodPopupSelect);
}
