// Window and view objects: ObjWindow, the native peer of obj-window and its subclasses, with its
// tree links, its native window and its life cycle; the desktop window and the module's symbols.
//
// ObjWindow's members are defined in the file of their concern; each section of the class names it:
//   window.cpp               life cycle and the native window, enabling, the title, capture; the
//                            module and its init hook
//   window_tree.cpp          the tree's searches, order and modality; showing, hiding, activation
//   window_geometry.cpp      rects and their mapping, position and size, moves and resizes
//   window_invalidation.cpp  InvalRect, InvalView, ValidRect
//   window_port.cpp          the port operations: SetPort, clipping, the window's DC, WithDrawing
//   update_pipeline.cpp      DoUpdate, BeginUpdate, EndUpdate, Paint
//   scroll.cpp               pixel scrolling and the size grip
//   view_appearance.cpp      style, click zone, frame, buttons and background
//   view_offscreen.cpp       the offscreen caches, WindowSizeUpdate, SetOffscreenOwner
//   picture_view.cpp         CaptureViewImage
//   printing.cpp             GetNbPages, PrintWindow
// The language's methods of obj-window call them from window_methods.cpp (closing, activation,
// the tree, the native handle) and view_methods.cpp (events, position and size, appearance,
// caches; the desktop primitives). Each part of a view's state is changed by the file named at
// its field.
#pragma once

#include <windows.h>

#include <cstdint>

#include "graphics/grafport.h"
#include "graphics/offscreen.h"
#include "graphics/text_style.h"
#include "kernel/heap.h"
#include "windows/native_window.h"
#include "windows/offscreen_cache.h"
#include "windows/repaint_state.h"
#include "windows/scroll_position.h"
#include "windows/view_appearance.h"
#include "windows/view_rects.h"
#include "windows/view_modes.h"
#include "windows/view_visibility.h"
#include "windows/window_links.h"

// Every window and view. The desktop window (the SystemWindow) is the first one opened without a
// parent; the top-level windows are its children, MDI children of the frame's client; every other
// window is a view, a Win32 child window of its parent's native window.
class ObjWindow : public GrafPort {
 public:
  bool IsObjWindow() const override { return true; }

  // --- life cycle (window.cpp) ---
  // Gives the native window up (its tie to this object, the keep-alive pin) and clears every
  // global that names this window, then frees it; other windows are not touched, as their peers
  // may go in the same collection.
  void Destroy() override;
  // The base marking, the Values of the window, its children and its parent: a view kept by the
  // application keeps its whole tree.
  void Mark() override;
  // Reads the open-time properties, links the window into its parent and makes its native window.
  void Open() override;
  // Hides the window and destroys its native window; its object is sent destroy meanwhile.
  void Close() override;
  // Detaches the window from the tree, its children first (they are sent destroy), and from its
  // object; the native window is left to Close.
  void DestroyC() override;
  // Close has begun: the native window is being destroyed.
  bool BeingDestroyed() const { return beingDestroyed_ != 0; }

  // --- interface operations (Show, Hide: window_tree.cpp; the others: window.cpp) ---
  void Show() override;
  void Hide() override;
  void Enable() override;
  void Disable() override;
  bool IsEnabled() override { return modes.Enabled(); }
  Value GetTitleRef() override { return title_; }
  void SetTitle(Value newTitle, bool redraw) override;

  // --- port operations (window_port.cpp; MapPointTo: window_geometry.cpp) ---
  void SetPort(PortState* saveArea, GrafPort* drawingView) override;
  void ResetClip() override;
  void ClipRect(const Rect& r) override;
  void ClipRegion(HRGN region) override;
  int32_t GetTransferMode() override;
  HDC FetchWindowDC() override;
  void ReleaseWindowDC(HDC dc) override;
  Point MapPointTo(GrafPort* other, Point p) override;
  // The window's text style, else its list of styles (window.cpp).
  void ApplyOwnTextStyle() override;
  // Invalidation in the top-level window, which alone paints (window_invalidation.cpp).
  void InvalRect(const Rect& r, bool markOffscreens = true, bool flag = false) override;
  void InvalView() override;
  void ValidRect(const Rect& r) override;
  Value WithDrawing(Value function, bool throughOffscreen) override;
  Value WithSystemDrawing(Value function) override;

  // --- window operations (view_appearance.cpp; DoUpdate: update_pipeline.cpp) ---
  virtual void PushButton();
  virtual void PopButton();
  // WM_PAINT of a top-level window: the view tree repainted inside the update region.
  virtual void DoUpdate();
  // --- scrolling (scroll.cpp) ---
  // Scrolls the content by (dx, dy) pixels, never below position 0: the pixels on the screen move
  // when they can, else the view is invalidated; children that scroll with it move the other way.
  virtual void PixelScroll(int32_t dx, int32_t dy, bool update);
  virtual void Scroll(int32_t dx, int32_t dy, bool update) { PixelScroll(dx, dy, update); }
  // Hooks around a scroll, sent as start-scroll and end-scroll; nothing by default.
  virtual void StartScroll() {}
  virtual void EndScroll() {}
  virtual int16_t LineWidth() { return 20; }
  virtual int16_t LineHeight() { return 10; }
  virtual int16_t PageWidth() {
    return static_cast<int16_t>((rects.ViewRect().right - rects.ViewRect().left) * 7 / 10);
  }
  virtual int16_t PageHeight() { return static_cast<int16_t>(rects.ViewRect().bottom - rects.ViewRect().top); }
  // Moves the pixels of a rect (view coordinates) on the screen, filling what is uncovered with the
  // background; with `invalidate` the caches and the top-level window repaint the moved rect and
  // the uncovered area, and repaints already pending follow the pixels.
  void ScrollContent(int32_t dx, int32_t dy, const Rect& r, bool invalidate);
  // A child that scrolls with its parent moves by (-dh, -dv).
  void ScrollChildWithParent(int32_t dh, int32_t dv);
  // The size grip, on the current port.
  void DrawGrowIcon();
  // --- painting (update_pipeline.cpp) ---
  // Passed to every child, front to back, around a repaint.
  virtual void BeginUpdate();
  virtual void EndUpdate();
  virtual void BeforePaint() {}
  // Sends window-paint to the object.
  virtual void Paint();
  virtual void AfterPaint() {}
  // Content drawn natively over the view's painted or copied image.
  virtual void DrawNativeContent() {}
  // --- input and content: nothing by default; controls and text views take them ---
  virtual void MouseDownC(int32_t, int32_t) {}
  virtual void MouseUpC(int32_t, int32_t) {}
  virtual void MouseMoveC(int32_t, int32_t) {}
  virtual void MouseDragC(int32_t, int32_t) {}
  // A character typed while the view has the focus (the default key-down method passes it on).
  virtual void TypeCharacter(uint8_t) {}
  virtual void Cut() {}
  virtual void Copy() {}
  virtual void Paste() {}
  virtual void Clear() {}
  virtual void SelectAll() {}
  virtual Value GetContent() { return NIL; }
  virtual void SetContent(Value) {}
  virtual Value GetSelection() { return NIL; }
  virtual void SetSelection(Value) {}
  // --- loading, moves and the native window (window.cpp; WindowSizeUpdate, SetOffscreenOwner:
  // view_offscreen.cpp; DidShow to DeactivateWindow: window_tree.cpp) ---
  // Kernel error 2 with the value unless it is NIL.
  virtual void LoadFromPathname(Value pathname);
  // The window moved: ParentMoved of the window itself, which passes it to every child.
  virtual void PositionUpdate(int32_t, int32_t) { ParentMoved(); }
  virtual void ParentMoved();
  virtual void ViewRectChanged() {}
  // The port rect, and the view rect with it, took a new size (WM_SIZE); size-update follows.
  virtual void PortResized() {}
  void SetViewRect(const Rect& r);
  // Stores the rect and asks the object to adjust its scroll bars.
  void SetVirtualRect(const Rect& r);
  // A window that owns offscreens makes its chain anew for its new size; the size is then followed.
  virtual void WindowSizeUpdate(int32_t width, int32_t height);
  // Gives the window (and its tree) to a new offscreen owner when its owner is the expected one.
  virtual void SetOffscreenOwner(ObjWindow* newOwner, ObjWindow* expectedOwner);
  virtual const char* GetNativeClassName();
  virtual DWORD GetNativeStyle(bool isFloating, Value type, int32_t width, int32_t height, bool closeBox);
  virtual void DidShow();
  virtual void DidHide();
  virtual void ActivateWindow();
  virtual void DeactivateWindow();
  virtual void AppResumed() {}
  virtual void AppSuspended() {}
  virtual void CaptureMouse();
  virtual void ReleaseMouse();
  virtual void ReleaseDrag();
  virtual void ShowNativeWindow(bool show);
  // The native window that takes the mouse for the view: the MDI client for the desktop window,
  // else the view's top-level window.
  HWND CaptureWindow() const;

  // --- printing (printing.cpp): a view prints as one page unless it overrides these ---
  virtual int32_t GetNbPages(const Rect& page);
  // Prints the pages numbered in range (from . to), all for NIL, inside with-printer.
  virtual Value PrintWindow(const Rect& page, bool bitmap, Value range);

  // --- the two meanings of top-level (IsDesktopChild: window.cpp) ---
  // The desktop window or one of its children: a window that is its own top-level window.
  bool IsTopLevel() const { return links.TopWindow() == this; }
  // A child of the desktop window: an application window with a caption and frame of its own.
  bool IsDesktopChild() const;

  // --- tree: searches (window_tree.cpp) ---
  bool IsUserVisible() const;
  ObjWindow* FrontWindow() const;
  ObjWindow* FrontWindoid() const;
  ObjWindow* LastWindow() const;
  ObjWindow* LastWindoid() const;
  ObjWindow* NextVisibleSibling() const;
  bool IsInTree(const ObjWindow* other) const;
  bool InClose() const;
  ObjWindow* FindHandlesKeys();
  bool HandlesKeys();
  bool HandlesMouse();
  // Null when nothing is named so.
  ObjWindow* FindNamedChild(Value name);
  ObjWindow* FindViewAt(int32_t h, int32_t v);
  // Takes the window out of its parent's child list; nothing when it is in none.
  void UnlinkChild();
  // Puts the window first in its parent's child list.
  void LinkInFront();
  // The objects of the visible children (all of them with `all`), plain windows or windoids,
  // front to back.
  Value ChildObjects(bool all, bool windoids) const;
  // The first considered child (visible, or any with `all`) whose object answers the message with
  // a true value, searching inside each child first when `deep`; NIL when none does.
  Value FindInChildren(Value message, bool all, bool deep, bool backwards);
  // Sends the message to each considered child, and inside each when `deep`.
  void ForEachChild(Value message, bool all, bool deep, bool backwards);

  // --- tree: order and modality (window_tree.cpp) ---
  void BringToFront();
  void SendBehind(ObjWindow* other);
  void BringForward();
  void SendToBack();
  void SendBackward();
  void SetModal(ObjWindow* window);

  // --- geometry (window_geometry.cpp; ResetWindowStyle: view_appearance.cpp) ---
  Rect MapRectTo(const ObjWindow* other, const Rect& r) const;
  Rect GetParentRect() const;
  Rect GetRootRect() const;
  Rect GetSystemRect() const;
  // The union of the view rect and the virtual rect, less the scroll position: where a drag keeps
  // the outline.
  virtual Rect GetContentBounds() const;
  // A top-level window's whole native rect in its own coordinates (caption and frame negative).
  Rect GetStructureRect() const;
  // What the native frame adds to the port rect.
  Point GetStructureSize() const;
  // A new region of the structure rect in the desktop window's coordinates.
  HRGN GetRegion() const;
  bool TouchesRect(const Rect& r) const;
  Point GetPosition() const;
  Point GetSize() const;
  // A top-level window's client area goes to (h, v) of the desktop; the areas a view leaves and
  // takes are invalidated.
  virtual void SetPosition(int32_t h, int32_t v);
  // The client area becomes width by height; the desktop window sizes the frame instead.
  virtual void SetSize(int32_t width, int32_t height);
  // The delta added to the position or size, which position-ref or size-ref then holds.
  void MoveWindowBy(int32_t dh, int32_t dv);
  void GrowWindowBy(int32_t dw, int32_t dh);
  bool PointInClickZone(int32_t h, int32_t v);
  void SendSizeUpdate(int32_t oldWidth, int32_t oldHeight);
  // The native window moved: position-update with the old position, then the parent rect follows.
  void Moved();
  // The port rect changed size: size-update with the parent rect's old size; the parent rect then
  // takes the port rect's size, also when the handler throws; then window-size-update with the new
  // size, unless the size is already followed.
  void Resized();
  // The text style of the window style: none for NIL or a list.
  void ResetWindowStyle();

  // --- appearance (view_appearance.cpp) ---
  // Each element of a list is resolved at once, so that a bad one raises its error here.
  virtual void SetWindowStyle(Value style);
  virtual void SetClickZone(Value zone);
  // The frame's width inside the rect, and how far a pushed button's content moves.
  int16_t GetFrameWidth() const;
  int16_t PushOffset() const;
  // The frame and its bevel, or the click zone's outline, on the current port.
  void DrawFrame();
  void SetDefault(bool flag);
  void SetBackground(Value colour);
  RGBColor GetViewPixel(int32_t h, int32_t v);
  // Erases the background (the whole rect, else the click zone's shape).
  bool IsOpaquePainting() const {
    return (appearance.Erases() && appearance.ClickZone() == NIL) || appearance.IsOpaque();
  }

  // --- offscreen caches (view_offscreen.cpp) ---
  bool OwnsOffscreen() const { return offscreen.Owner() == this; }
  int16_t OffscreenChainLength() const;
  // A chain of `count` levels made or dropped; 0 gives the tree back to the enclosing owner.
  void SetOffscreen(int16_t count);
  void SetOffscreenLevel(int16_t level);
  // The rect (view coordinates) as a PICT (kCapturePict) or a packed DIB (any other format); 0
  // when nothing could be captured (picture_view.cpp).
  Handle CaptureViewImage(const Rect& r, int16_t format, bool rotate);

  // --- fields ---
  WindowLinks links;  // changed through its functions in window_tree.cpp
  ViewRects rects;            // changed through its functions in window_geometry.cpp
  ViewAppearance appearance;  // changed through its functions in view_appearance.cpp
  ScrollPosition scroll;  // changed through its functions in scroll.cpp
  OffscreenCache offscreen;  // changed through its functions in view_offscreen.cpp
  RepaintState repaint;  // changed through its functions in update_pipeline.cpp
  NativeWindow nativeWindow;  // changed through its functions in window.cpp
  ViewModes modes;  // changed through its functions in window.cpp
  ViewVisibility visibility;  // changed through its functions in window_tree.cpp

 protected:
  ~ObjWindow() override = default;

 private:
  Value title_ = NIL;
  uint8_t beingDestroyed_ = 0;
  // Invalidates what a moving view covers: through the parent for a view with its own cache.
  void InvalidateMovingArea();
  // The steps of Open: the properties read (some into fields), the window linked into the tree
  // with its rects, and its native window made.
  struct OpenProperties {
    Value type;
    Point position, size;
    bool closeBox;
    bool floating;
    int16_t zoomFactor;
  };
  OpenProperties ReadOpenProperties(bool topLevel);
  void LinkIntoTree(ObjWindow* parentWindow, bool topLevel, OpenProperties* p);
  void MakeOpenedNativeWindow(const OpenProperties& p);
  void CreateNativeWindow(int32_t x, int32_t y, int32_t width, int32_t height, Value type, bool closeBox);
  void CreateDesktopWindow();
};

// The desktop window; null before the first window opens and after it is destroyed.
extern ObjWindow* SystemWindow;

// The application's symbolic-alignment of a value.
Value SymbolicAlignment(Value alignment);
// 2 for :thick, 1 for :thin, 0 for any other frame kind.
int16_t FrameKindCode(Value kind);
// A position value as a point: a pair of two integers itself, any other value the application's
// symbolic-position of it for the size and window type.
Point ResolvePosition(Value position, int32_t width, int32_t height, Value type);

// The window behind a language object: kernel error 69 without a native peer, 2 when the value
// is no object or its peer is no window. NIL gives null.
ObjWindow* ValueToWindowOrNull(Value v);
// The same, NIL refused with error 2.
ObjWindow* ValueToWindow(Value v);
// The language object of a window; NIL for null.
Value ValueOfPeer(const ObjWindow* window);

// A window held across the sending of events: its object is kept alive on the stack, and Get
// answers null once a handler has destroyed the window (its object no longer has it as peer).
class WindowRef {
 public:
  explicit WindowRef(ObjWindow* window) : window_(window), object_(ValueOfPeer(window)) {}
  ObjWindow* Get() const;
  // The window was destroyed since the ref was made; never true of one without a language object.
  bool Destroyed() const { return object_ != NIL && !Get(); }

 private:
  ObjWindow* window_;
  volatile Value object_;
};

// The window is still in the parent's child list.
bool IsLinkedChild(const ObjWindow* child, const ObjWindow* parent);

// The views whose native window draws itself (scroll bars, movies), which an invalidation of their
// top-level window reaches one by one (window_invalidation.cpp): a view joins when its native window
// is made and leaves with the globals that name it.
void NoteNativeDrawnView(ObjWindow* view);
void ForgetNativeDrawnView(ObjWindow* view);

// Calls f on each child of the window, front to back (back to front with `backwards`), while f may
// send events: the next child is taken, its object kept alive, before the call, and the walk ends
// when a handler destroyed it or took it out of the list.
template <typename F>
void ForEachChildWhileSending(ObjWindow* parent, F f, bool backwards = false) {
  for (ObjWindow* child = backwards ? parent->links.LastChild() : parent->links.FirstChild(); child;) {
    WindowRef next(backwards ? child->links.PreviousSibling() : child->links.NextSibling());
    f(child);
    child = next.Get();
    if (child && !IsLinkedChild(child, parent)) return;
  }
}

// Symbols the window module reads and sends, interned by its init hook.
struct WindowSymbols {
  Value position, positionRef, size, sizeRef, title, type, windowStyle, color, virtualRect, effect;
  Value floating, closeBox, transferMode, canDoubleClick, zoomFactor, frame, frameKind, frameThickness;
  Value erase, opaque, scroll, showEvent, hideEvent, positionUpdate, sizeUpdate, windowSizeUpdate, titleUpdate;
  Value transparent, closedZone, handlesKeys, handlesMouse, editorHandlesMouse, destroy, expose;
  Value deexpose, findHandlesKeys, symbolicPosition, symbolicAlignment, editorSelectable, pointInClickZone;
  Value thickness, thick, thin, plain, isDefault, modalDeactivate, windowPaint, offscreenDepth, offscreenPalette;
  Value autoView;
  Value growableDocument, doubleEdgeBox, singleEdgeBox, shadowEdgeBox, document, moveableModal, toolbar;
  Value popWindow;
};
extern WindowSymbols windowSymbols;
