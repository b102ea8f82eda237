// Window and view objects: opening a window (its properties, its place in the tree and its native
// window), closing and destroying it, the interface operations, and the Window module, which makes
// the frame and defines obj-window.
#include "windows/window.h"

#include <string>

#include "graphics/clipping.h"
#include "graphics/color.h"
#include "graphics/drawing.h"
#include "graphics/font.h"
#include "graphics/pen.h"
#include "graphics/picture.h"
#include "graphics/poly.h"
#include "kernel/callback_guard.h"
#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/exceptions.h"
#include "kernel/frame.h"
#include "kernel/kstring.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/peer_of_kind.h"
#include "kernel/pin_table.h"
#include "kernel/pointer_type.h"
#include "kernel/program.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "windows/deferred_input.h"
#include "windows/held_throw.h"
#include "windows/event.h"
#include "windows/frame_window.h"
#include "windows/input_hooks.h"
#include "windows/picture_view.h"
#include "windows/scroll.h"
#include "windows/sprite.h"
#include "windows/update_pipeline.h"
#include "windows/view_methods.h"
#include "windows/window_methods.h"
#include "windows/window_procs.h"

ObjWindow* SystemWindow = nullptr;
WindowSymbols windowSymbols;

namespace {

constexpr int32_t kDesktopTop = -20;       // where the desktop window is made, before it is fitted
constexpr int32_t kDesktopExtent = 10000;  // its size until then

Value windowClass = NIL;

// An absent property reads as NIL.
Value Property(ObjWindow* window, Value symbol) {
  Value v = window->SearchProperty(symbol);
  return v == NO_VALUE ? NIL : v;
}
bool FlagProperty(ObjWindow* window, Value symbol) { return IsTrue(Property(window, symbol)); }

// The low 16 bits of an integer property; another value gives the default.
int16_t ShortProperty(Value v, int16_t otherwise) {
  return IsInteger(v) ? static_cast<int16_t>(ValueToLong(v)) : otherwise;
}

bool IsIntegerPair(Value v) { return IsPair(v) && IsInteger(Car(v)) && IsInteger(Cdr(v)); }

// Types whose windows never get a close box.
bool RefusesCloseBox(Value type) {
  const WindowSymbols& s = windowSymbols;
  return type == s.doubleEdgeBox || type == s.singleEdgeBox || type == s.shadowEdgeBox || type == s.moveableModal ||
         type == s.toolbar || type == s.popWindow;
}

void ClearGlobalsNaming(ObjWindow* window) {
  for (ObjWindow** global : {&FocusView, &CaptureView, &DragView, &MouseWindow, &LastClickWindow})
    if (*global == window) *global = nullptr;
  ForgetNativeDrawnView(window);
  if (SystemWindow == window)
    SystemWindow = nullptr;
  else if (SystemWindow && SystemWindow->links.ModalWindow() == window)
    SystemWindow->links.SetModalWindow(nullptr);
}

// The window that a window opens in, null for none (the first window without one becomes the
// desktop window); any other parent is the desktop window or an opened window object.
ObjWindow* OpenedParentWindow(Value parentValue) {
  if (!IsTrue(parentValue)) return nullptr;
  bool isDesktop = SystemWindow && parentValue == SystemWindow->boundInstance;
  if (!isDesktop && (!IsObjectValue(parentValue) || !IsObjectOpened(parentValue)))
    RaiseError(kErrBadArgument, parentValue);
  return ValueToWindow(parentValue);
}

}  // namespace

// --- conversions ---

Value SymbolicAlignment(Value alignment) { return CallFunction(windowSymbols.symbolicAlignment, alignment, END); }

int16_t FrameKindCode(Value kind) {
  if (kind == windowSymbols.thick) return 2;
  return kind == windowSymbols.thin ? 1 : 0;
}

Point ResolvePosition(Value position, int32_t width, int32_t height, Value type) {
  if (IsIntegerPair(position)) return ValueToPoint(position);
  return ValueToPoint(CallFunction(windowSymbols.symbolicPosition, position, MakeFixnum(width),
                                   MakeFixnum(height), type, END));
}

ObjWindow* ValueToWindowOrNull(Value v) {
  if (v == NIL) return nullptr;
  if (!IsObjectValue(v)) RaiseError(kErrBadArgument, v);
  return PeerOfKind<ObjWindow>(v, &CppObject::IsObjWindow);
}

ObjWindow* ValueToWindow(Value v) {
  if (v == NIL) RaiseError(kErrBadArgument, v);
  return ValueToWindowOrNull(v);
}

Value ValueOfPeer(const ObjWindow* window) { return window ? window->boundInstance : NIL; }

ObjWindow* WindowRef::Get() const {
  Value object = object_;
  if (!window_ || !HasObjectRecord(object)) return nullptr;
  Value peer = GetObjectPeer(object);
  return GetTag(peer) == TAG_POINTER && CppObjectOf(peer) == window_ ? window_ : nullptr;
}

// --- the native window ---

void NativeWindow::Attach(HWND hwnd) { hwnd_ = hwnd; }

void NativeWindow::Pin(Value object) { keepAlive_ = PinValue(object); }

void NativeWindow::Detach() {
  hwnd_ = nullptr;
  UnpinValue(keepAlive_);
  keepAlive_ = 0;
}

// --- life cycle ---

bool ObjWindow::IsDesktopChild() const { return links.Parent() && links.Parent() == SystemWindow; }

// A tree goes to the collector whole (a view keeps its parent), so the chain goes with its owner.
void ObjWindow::Destroy() {
  if (OwnsOffscreen()) offscreen.DeleteChain();
  if (HWND hwnd = nativeWindow.Hwnd(); hwnd && GetHwndWindow(hwnd) == this) RemoveHwndWindow(hwnd);
  nativeWindow.Detach();
  ClearGlobalsNaming(this);
  GrafPort::Destroy();
}

void ObjWindow::Mark() {
  GrafPort::Mark();
  MarkValue(title_);
  appearance.Mark();
  for (ObjWindow* child = links.FirstChild(); child; child = child->links.NextSibling()) MarkValue(child->boundInstance);
  if (links.Parent()) MarkValue(links.Parent()->boundInstance);
}

// A window opens once: opened again it is left as it is.
void ObjWindow::Open() {
  if (links.TopWindow()) return;
  CppObject::Open();
  ObjWindow* parentWindow = OpenedParentWindow(GetParent());
  bool topLevel = parentWindow && parentWindow == SystemWindow;
  OpenProperties p = ReadOpenProperties(topLevel);
  LinkIntoTree(parentWindow, topLevel, &p);
  MakeOpenedNativeWindow(p);
}

// Everything Open reads of the window's properties, in the order the application sees the reads; a
// bad value raises its error before the window joins the tree. A symbolic position, colour or
// style runs the program's function: one that destroyed the window ends the opening with error 69.
ObjWindow::OpenProperties ObjWindow::ReadOpenProperties(bool topLevel) {
  const WindowSymbols& s = windowSymbols;
  const Value object = boundInstance;
  WindowRef self(this);
  auto checkNotDestroyed = [&] {
    if (self.Destroyed()) RaiseError(kErrNoNativePeer, object);
  };
  OpenProperties p;
  title_ = Property(this, s.title);
  appearance.SetEffect(Property(this, s.effect));
  Value size = Property(this, s.size);
  SetSymbolValue(s.sizeRef, size);
  p.size = ValueToPoint(size);
  p.type = Property(this, s.type);
  Value position = Property(this, s.position);
  SetSymbolValue(s.positionRef, position);
  p.position = ResolvePosition(position, p.size.h, p.size.v, topLevel ? p.type : NIL);
  checkNotDestroyed();
  Value colour = Property(this, s.color);
  appearance.SetColourValue(colour);
  RGBColor background = BackgroundOf(colour);
  checkNotDestroyed();
  appearance.SetBackground(background);
  Value style = Property(this, s.windowStyle);
  appearance.SetWindowStyle(style);
  TextStyle* single = SingleTextStyleOf(style);
  checkNotDestroyed();
  appearance.SetSingleTextStyle(single);
  p.floating = FlagProperty(this, s.floating);
  p.closeBox = !RefusesCloseBox(p.type) && FlagProperty(this, s.closeBox);
  appearance.SetFrame(FlagProperty(this, s.frame));
  appearance.SetFrameKind(FrameKindCode(Property(this, s.frameKind)));
  appearance.SetFrameThickness(ShortProperty(Property(this, s.frameThickness), 0));
  appearance.SetErase(FlagProperty(this, s.erase));
  appearance.SetOpaque(FlagProperty(this, s.opaque));
  modes.SetScrollsWithParent(FlagProperty(this, s.scroll));
  Value mode = Property(this, s.transferMode);
  if (mode != NIL) transferMode = ValueToLong(mode);
  appearance.SetDefault(FlagProperty(this, s.isDefault));
  modes.SetCanDoubleClick(FlagProperty(this, s.canDoubleClick));
  p.zoomFactor = topLevel ? ShortProperty(Property(this, s.zoomFactor), 1) : 1;
  Value virtualRectValue = Property(this, s.virtualRect);
  rects.SetVirtualRect(virtualRectValue == NIL ? MakeRect(0, 0, 0, 0) : ValueToRect(virtualRectValue));
  appearance.SetTransparent(IsTrue(GetSymbolValue(s.transparent)));
  closedShapes = IsTrue(GetSymbolValue(s.closedZone));
  modes.SetEnabled(true);
  appearance.SetPushed(false);
  offscreen.SetLevel(1);
  return p;
}

// The first window without a parent becomes the desktop window; a top-level window takes its
// floating and zoom from its properties, a view its parent's zoom (its position scaled by it).
// The rects then follow from the zoomed position and size.
void ObjWindow::LinkIntoTree(ObjWindow* parentWindow, bool topLevel, OpenProperties* p) {
  links.Join(parentWindow, !parentWindow || topLevel ? this : parentWindow->links.TopWindow());
  if (!parentWindow) {
    SystemWindow = this;
    modes.SetFloatingAndZoom(false, 1);
  } else {
    LinkInFront();
    if (topLevel) {
      appearance.SetErase(true);
      modes.SetFloatingAndZoom(p->floating, p->zoomFactor);
    } else {
      modes.SetFloatingAndZoom(false, links.Parent()->modes.ZoomFactor());
      if (const int16_t zoom = modes.ZoomFactor(); zoom != 1)
        p->position = SetPt(p->position.h * zoom, p->position.v * zoom);
    }
  }
  if (const int16_t zoom = modes.ZoomFactor(); zoom != 1) p->size = SetPt(p->size.h * zoom, p->size.v * zoom);

  rect = MakeRect(0, 0, p->size.h, p->size.v);
  repaint.ResetCacheCopy();
  scroll.Set(0, 0);
  offscreen.Detach();
  visibility.Reset();
  modes.SetAdjustScroll(true);
  rects.Open(rect, PtSizeRect(p->position, p->size));
}

// A native window that cannot be made takes the window out of the tree again: a memory error.
void ObjWindow::MakeOpenedNativeWindow(const OpenProperties& p) {
  if (!links.Parent())
    CreateDesktopWindow();
  else
    CreateNativeWindow(p.position.h, p.position.v, p.size.h, p.size.v, p.type, p.closeBox);
  if (!nativeWindow.Hwnd()) {
    UnlinkChild();
    if (SystemWindow == this) SystemWindow = nullptr;
    RaiseError(kErrMemory, boundInstance);
  }
  rects.RememberPortRect(rect);
  SetHwndWindow(nativeWindow.Hwnd(), this);
  NoteNativeDrawnView(this);
  if (IsTopLevel()) nativeWindow.Pin(boundInstance);
  // What the handlers of other windows parked while this one was made arrives now that it is
  // whole; then the desktop window is fitted to the MDI client.
  DeliverParkedThrow();
  if (SystemWindow == this) FitSystemWindow();
}

void ObjWindow::CreateDesktopWindow() {
  RECT client = {0, 0, 0, 0};
  if (MdiClient) GetClientRect(MdiClient, &client);
  rect = MakeRect(0, 0, client.right, client.bottom + GetMenuBarHeight());
  rects.OpenDesktop(rect);
  visibility.SetShown(BlackDesktop != 0);
  BlackDesktop = 0;
  std::string text = NativeText(GetTitle());
  MDICREATESTRUCTA create = {kDesktopWindowClass, text.c_str(), ProgramInstance, 0, kDesktopTop,
                             kDesktopExtent, kDesktopExtent, WS_CHILD, 0};
  if (MdiClient)
    nativeWindow.Attach(reinterpret_cast<HWND>(
        CallWithRegistersOnStack([&] { return SendMessageA(MdiClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&create)); })));
  offscreen.ForgetDrawingLevel();
}

// A top-level window is placed so that its client area, not its frame, has the position and size
// asked for; the desktop window then rebuilds its child order. A view is made hidden, in front of
// its siblings.
// The title may go through the program's resolve-string, whose evaluation may poll events: a
// handler that destroyed the window meanwhile (with its parent) ends the opening with error 69.
void ObjWindow::CreateNativeWindow(int32_t x, int32_t y, int32_t width, int32_t height, Value type, bool closeBox) {
  const Value object = boundInstance;
  WindowRef self(this);
  std::string text = NativeText(GetTitle());
  if (self.Destroyed()) RaiseError(kErrNoNativePeer, object);
  if (IsDesktopChild()) {
    MDICREATESTRUCTA create = {GetNativeClassName(), text.c_str(), ProgramInstance, x, y, width, height,
                               GetNativeStyle(modes.Floating(), type, width, height, closeBox), 0};
    nativeWindow.Attach(reinterpret_cast<HWND>(
        CallWithRegistersOnStack([&] { return SendMessageA(MdiClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&create)); })));
    HWND hwnd = nativeWindow.Hwnd();
    if (!hwnd) return;
    POINT clientOrigin = {0, 0};
    MapWindowPoints(hwnd, SystemWindow->nativeWindow.Hwnd(), &clientOrigin, 1);
    RECT window, client;
    GetWindowRect(hwnd, &window);
    MapWindowPoints(nullptr, MdiClient, reinterpret_cast<POINT*>(&window), 2);
    GetClientRect(hwnd, &client);
    CallWithRegistersOnStack([&] {
      return MoveWindow(hwnd, window.left + x - clientOrigin.x, window.top + y - clientOrigin.y,
                        width + (window.right - window.left) - client.right,
                        height + (window.bottom - window.top) - client.bottom, TRUE);
    });
    PostMessageA(SystemWindow->nativeWindow.Hwnd(), kRebuildOrderMessage, 0, 0);
  } else {
    const DWORD style = GetNativeStyle(false, NIL, width, height, false);
    const HWND parent = links.Parent()->nativeWindow.Hwnd();
    nativeWindow.Attach(CallWithRegistersOnStack([&] {
      return CreateWindowExA(0, GetNativeClassName(), text.c_str(), style, x, y, width, height, parent, nullptr,
                             ProgramInstance, nullptr);
    }));
    if (!nativeWindow.Hwnd()) return;
    CallWithRegistersOnStack([&] { return SetWindowPos(nativeWindow.Hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); });
  }
  offscreen.ForgetDrawingLevel();
  if (links.Parent()->offscreen.Owner()) SetOffscreenOwner(links.Parent()->offscreen.Owner(), offscreen.Owner());
}

const char* ObjWindow::GetNativeClassName() { return kViewWindowClass; }

DWORD ObjWindow::GetNativeStyle(bool isFloating, Value type, int32_t, int32_t, bool closeBox) {
  const WindowSymbols& s = windowSymbols;
  DWORD closeStyle = closeBox ? WS_SYSMENU : 0;
  if (type == s.growableDocument && !isFloating) return WS_CHILD | WS_CAPTION | WS_THICKFRAME | closeStyle;
  if (type == s.doubleEdgeBox) return WS_CHILD | WS_DLGFRAME;
  if (type == s.singleEdgeBox || type == s.shadowEdgeBox || type == s.toolbar || type == s.popWindow)
    return WS_CHILD | WS_BORDER;
  if (type == s.moveableModal) return WS_CHILD | WS_CAPTION;
  if (type == NIL) return WS_CHILD;
  return WS_CHILD | WS_CAPTION | closeStyle;
}

void ObjWindow::Close() {
  beingDestroyed_ = 1;
  WindowRef self(this);
  Hide();
  if (!self.Get() || !nativeWindow.Hwnd()) return;
  HWND native = nativeWindow.Hwnd();
  CallWin32([&] { return DestroyWindow(native); });
}

// A child that its destroy event left in the tree is destroyed here: no view outlives its parent.
// The destruction runs to its end whatever the focus events and the children's destroy handlers
// throw; the first throw is delivered once the window is gone. A handler that destroyed the window
// itself ended the destruction.
void ObjWindow::DestroyC() {
  WindowRef self(this);
  HeldThrow held;
  SetOffscreen(0);
  held.Run([this] {
    if (FocusView == this) SetFocusView(nullptr);
  });
  if (!self.Get()) return;
  if (DragView == this) ReleaseDrag();
  if (CaptureView == this) ReleaseMouse();
  ForEachChildWhileSending(this, [&held](ObjWindow* child) {
    held.Run([child] { Send(ValueOfPeer(child), windowSymbols.destroy, END); });
  });
  if (!self.Get()) return;
  while (ObjWindow* child = links.FirstChild()) {
    held.Run([child] { child->DestroyC(); });
    if (!self.Get()) return;
    // A destruction that a throw cut short is finished by the window's own, which takes it out.
    if (links.FirstChild() == child) held.Run([child] { child->ObjWindow::DestroyC(); });
  }
  RemoveHwndWindow(nativeWindow.Hwnd());
  UnlinkChild();
  nativeWindow.Detach();
  ClearGlobalsNaming(this);
  links.Leave();
  CppObject::DestroyC();
}

// --- interface operations ---

void ObjWindow::Enable() {
  if (modes.Enabled()) return;
  modes.SetEnabled(true);
  InvalRect(rect);
}

void ObjWindow::Disable() {
  if (!modes.Enabled()) return;
  modes.SetEnabled(false);
  InvalRect(rect);
}

// --- the view's modes ---

void ViewModes::SetEnabled(bool enabled) { enabled_ = enabled; }

void ViewModes::SetFloatingAndZoom(bool floating, int16_t zoomFactor) {
  floating_ = floating;
  zoomFactor_ = zoomFactor;
}

void ViewModes::SetCanDoubleClick(bool can) { canDoubleClick_ = can; }

void ViewModes::SetScrollsWithParent(bool scrolls) { scrollsWithParent_ = scrolls; }

void ViewModes::SetEditMode(bool editing) { editMode_ = editing; }

void ViewModes::SetAdjustScroll(bool adjust) { adjustScroll_ = adjust; }

void ObjWindow::SetTitle(Value newTitle, bool redraw) {
  Value oldTitle = GetTitle();
  title_ = newTitle;
  WindowRef self(this);
  Send(boundInstance, windowSymbols.titleUpdate, oldTitle, END);
  if (!self.Get()) return;
  if (IsTopLevel() && nativeWindow.Hwnd()) {
    std::string text = NativeText(GetTitle());
    HWND native = nativeWindow.Hwnd();
    CallWin32([&] { return SetWindowTextA(native, text.c_str()); });
  } else if (redraw) {
    InvalRect(rects.ViewRect());
  }
}

// --- window operations ---

void ObjWindow::LoadFromPathname(Value pathname) {
  if (pathname != NIL) RaiseError(kErrBadArgument, pathname);
}

void ObjWindow::ParentMoved() {
  ForEachChildWhileSending(this, [](ObjWindow* child) { child->ParentMoved(); });
}

void ObjWindow::SetViewRect(const Rect& r) {
  rects.SetViewRect(r);
  ViewRectChanged();
}

void ObjWindow::SetVirtualRect(const Rect& r) {
  rects.SetVirtualRect(r);
  SendAdjustScroll(this);
}


void ObjWindow::ApplyOwnTextStyle() {
  if (TextStyle* style = appearance.SingleTextStyle())
    ApplyTextStyle(style);
  else
    ApplyTextStyles(appearance.WindowStyle());
}

void ObjWindow::ShowNativeWindow(bool show) {
  HWND native = nativeWindow.Hwnd();
  CallWin32([&] { return ShowWindow(native, show ? SW_SHOW : SW_HIDE); });
}

HWND ObjWindow::CaptureWindow() const { return this == SystemWindow ? MdiClient : links.TopWindow()->nativeWindow.Hwnd(); }

void ObjWindow::CaptureMouse() {
  CaptureView = this;
  SetCapture(CaptureWindow());
}

void ObjWindow::ReleaseMouse() {
  CaptureView = nullptr;
  ReleaseCapture();
  if (DragView) DragView->CaptureMouse();
}

void ObjWindow::ReleaseDrag() {
  if (!DragView) return;
  CaptureView = DragView = nullptr;
  ReleaseCapture();
}

// --- module ---

namespace {

// Every symbol of the module, in the order the module interns them.
void InternSymbols() {
  WindowSymbols& s = windowSymbols;
  const struct {
    Value* slot;
    const char* name;
  } symbols[] = {
      {&s.position, "position"}, {&s.positionRef, "position-ref"}, {&s.size, "size"}, {&s.sizeRef, "size-ref"},
      {&s.title, "title"}, {&s.type, "type"}, {&s.windowStyle, "window-style"}, {&s.color, "color"},
      {&s.virtualRect, "virtual-rect"}, {&s.effect, "effect"}, {&s.floating, "floating?"},
      {&s.closeBox, "close-box?"}, {&s.transferMode, "transfer-mode"}, {&s.canDoubleClick, "can-double-click?"},
      {&s.zoomFactor, "zoom-factor"}, {&s.frame, "frame?"}, {&s.frameKind, "frame-kind"},
      {&s.frameThickness, "frame-thickness"}, {&s.erase, "erase?"}, {&s.opaque, "opaque?"}, {&s.scroll, "scroll?"},
      {nullptr, "select-popup"}, {&s.showEvent, "show-event"}, {&s.hideEvent, "hide-event"},
      {nullptr, "set-position"}, {&s.positionUpdate, "position-update"}, {&s.sizeUpdate, "size-update"},
      {&s.titleUpdate, "title-update"}, {&s.transparent, "transparent?"}, {&s.closedZone, "closed-zone?"},
      {&s.handlesKeys, "handles-keys?"}, {&s.handlesMouse, "handles-mouse?"},
      {&s.editorHandlesMouse, "editor-handles-mouse?"}, {&s.destroy, "destroy"}, {&s.expose, "expose"},
      {&s.deexpose, "deexpose"}, {&s.findHandlesKeys, "find-handles-keys"}, {nullptr, "set-value"},
      {&s.symbolicPosition, "symbolic-position"}, {&s.symbolicAlignment, "symbolic-alignment"},
      {&s.editorSelectable, "editor-selectable?"}, {&s.windowPaint, "window-paint"},
      {&s.pointInClickZone, "point-in-click-zone?"}, {&s.thickness, "thickness"},
      {&s.offscreenDepth, "offscreen-depth"}, {&s.offscreenPalette, "offscreen-palette"}, {nullptr, "frame-width"},
      {&s.thick, ":thick"}, {&s.thin, ":thin"}, {&s.plain, ":plain"}, {&s.isDefault, "default?"},
      {&s.autoView, "auto-view"},
      {&s.modalDeactivate, "modal-deactivate"}, {&s.growableDocument, ":growable-document"},
      {&s.doubleEdgeBox, ":double-edge-box"}, {&s.singleEdgeBox, ":single-edge-box"},
      {&s.shadowEdgeBox, ":shadow-edge-box"}, {&s.document, ":document"}, {&s.moveableModal, ":moveable-modal"},
      {&s.toolbar, ":toolbar"}, {&s.popWindow, ":pop-window"}, {&s.windowSizeUpdate, "window-size-update"},
  };
  for (const auto& entry : symbols) {
    Value symbol = entry.name[0] == ':' ? InternKeyword(entry.name) : InternSymbol(entry.name);
    if (entry.slot) *entry.slot = symbol;
  }
}

// Once language handlers run again: the input kept meanwhile is posted again, and the paints that
// could not run their handlers are asked for again.
void ResumeAfterBlock() noexcept {
  PostKeptInput();
  InvalidateOwedRepaints();
}

class WindowObjectModule : public Module {
 public:
  WindowObjectModule() : Module("Window") {}
  void Init() override {
    Module::Init();
    SystemWindow = nullptr;
    BlackDesktop = 0;
    ActivationAllowed = 1;
    RegisterFrameClass();
    if (!CreateFrameWindow()) {
      UnregisterFrameClass();
      throw KEr_Quit();
    }
    windowClass = DefineClass("obj-window", CreatePeer<ObjWindow>, GetSymbolValue(InternSymbol("obj-interface")));
    InternSymbols();
    DefineWindowMethods(*this, windowClass);
    DefineViewMethods(*this, windowClass);
    DefineDesktopPrimitives(*this);
    DefineColorMethods(windowClass);
    DefinePenMethods(windowClass);
    DefinePolyMethods(windowClass);
    DefineClippingMethods(windowClass);
    DefineDrawingMethods(windowClass);
    DefineClassPrimitive7(windowClass, "animate-rect", MethodAnimateRect);
    DefineFontMethods(windowClass);
    DefinePictureMethods(windowClass);
    DefinePictureViews(*this, windowClass);
    DropKeptInput();
    LanguageCallbacksBlocked::onUnblocked = ResumeAfterBlock;
  }
  // From here on no window procedure sends an event. The frame stays whole and goes with the
  // process: destroying it hides it, which waits on the window manager (Wine without one waits 2 s
  // for every managed window it hides). Its class is unregistered once no frame is left.
  void Exit() override {
    Module::Exit();
    LanguageCallbacksBlocked::onUnblocked = nullptr;
    DropKeptInput();
    ShuttingDown = 1;
    UnregisterFrameClass();
  }
  void MarkRoots() override { MarkValue(windowClass); }
  void OnError() override {
    if (!SystemWindow || !SystemWindow->links.ModalWindow()) return;
    Send(ValueOfPeer(SystemWindow->links.ModalWindow()), windowSymbols.modalDeactivate, END);
    if (SystemWindow) SystemWindow->SetModal(nullptr);
  }
};
WindowObjectModule module;
}  // namespace
Module& WindowModule = module;
