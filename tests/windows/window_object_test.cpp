// Window objects on real windows: what Open makes (client areas, native styles, zoom, the
// desktop window fitted to the MDI client), the refusals of Open, the order of DestroyC, and the
// window as a drawing port (origins, transfer modes, clips inside an update region).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "graphics/grafport.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "storage/settings.h"
#include "tests/support/window_support.h"
#include "windows/event.h"
#include "windows/frame_window.h"

namespace {

using WindowObjectTest = WindowTest;

// A top-level window asked for a size at a place has exactly that client area there, in the
// desktop's coordinates, whatever frame its type gives it; it is made hidden.
TEST_F(WindowObjectTest, ATopLevelWindowHasTheClientAreaAskedForAtItsPlace) {
  const char* types[] = {":document", ":growable-document", ":double-edge-box", ":toolbar", "()"};
  Run("(open-desktop)");
  for (const char* type : types) {
    SCOPED_TRACE(type);
    Run(std::string("(define w (make-win 'w desktop '(:position (37 . 23) :size (81 . 120) :title \"T\" :type ") +
        type + ")))");
    EXPECT_EQ(RectText(ClientRectIn(Hwnd("w"), Hwnd("desktop"))), "23 37 143 118");
    EXPECT_FALSE(IsWindowVisible(Hwnd("w")));
    Run("(w (close))");
  }
  EXPECT_FALSE(IsWindowVisible(Hwnd("desktop")));
}

TEST_F(WindowObjectTest, TheTypeChoosesTheCaptionFrameAndCloseBox) {
  struct Case {
    const char* properties;
    DWORD style;  // of WS_CAPTION, WS_THICKFRAME, WS_SYSMENU, WS_BORDER, WS_DLGFRAME
    const char* closable;
  };
  const Case cases[] = {
      {":type :document :close-box? t", WS_CAPTION | WS_SYSMENU, "t"},
      {":type :document :close-box? ()", WS_CAPTION, "()"},
      {":type :growable-document :close-box? t", WS_CAPTION | WS_THICKFRAME | WS_SYSMENU, "t"},
      {":type :growable-document :floating? t :close-box? t", WS_CAPTION | WS_SYSMENU, "t"},
      {":type :toolbar :close-box? t", WS_BORDER, "()"},
      {":type :pop-window :close-box? t", WS_BORDER, "()"},
      {":type :double-edge-box :close-box? t", WS_DLGFRAME, "()"},
      {":type :moveable-modal :close-box? t", WS_CAPTION, "()"},
      {":type () :close-box? t", 0, "()"},
      {":type :anything-else :close-box? t", WS_CAPTION | WS_SYSMENU, "t"},
  };
  Run("(open-desktop)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.properties);
    Run(std::string("(define w (make-win 'w desktop '(:position (10 . 10) :size (50 . 50) ") + c.properties + ")))");
    DWORD style = GetWindowLongA(Hwnd("w"), GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_BORDER | WS_DLGFRAME), c.style);
    EXPECT_EQ(Run("(w (closable?))"), c.closable);
    Run("(w (close))");
  }
}

// Zoom 2 on a top-level window doubles its size only; its views double position and size.
TEST_F(WindowObjectTest, ZoomFactorTwoDoublesSizesAndTheViewsPositions) {
  Run("(open-desktop)");
  Run("(define w (make-win 'w desktop '(:position (30 . 40) :size (60 . 80) :type :document :zoom-factor 2)))");
  Run("(define v (make-win 'v w '(:position (7 . 5) :size (10 . 20))))");
  EXPECT_EQ(RectText(ClientRectIn(Hwnd("w"), Hwnd("desktop"))), "40 30 200 150");
  EXPECT_EQ(RectText(ClientRectIn(Hwnd("v"), Hwnd("w"))), "10 14 50 34");
  EXPECT_EQ(Window("v")->modes.ZoomFactor(), 2);
}

// A view needs an opened parent; a top-level window's parent is the desktop, opened by definition.
TEST_F(WindowObjectTest, AViewUnderAnUnopenedParentIsRefusedWithErrorTwo) {
  Run("(open-desktop)");
  Run("(define closed (make-instance win))");
  Run("(make-win 'v closed '(:position (0 . 0) :size (10 . 10)))");
  EXPECT_EQ(Log(), "((error 2 #<win ()>))");
  Run("(define w (make-win 'w desktop '(:position (0 . 0) :size (10 . 10))))");
  Run("(define face (new-class 'face obj-interface))");
  Run("(face (define (print-self) \"#<face>\"))");
  Run("(define f (make-instance face))");
  Run("(f (link-object))");
  Run("(make-win 'v f '(:position (0 . 0) :size (1 . 1)))");
  EXPECT_EQ(Log(), "((error 2 #<face>))");
  EXPECT_EQ(Run("(desktop (children t))"), "(#<win w>)");
}

// The children are sent destroy, front first, while the parent is still whole; the focus leaves
// the child it was in. Nothing of the window is left in the tree or on its native window.
TEST_F(WindowObjectTest, DestroyCSendsDestroyToTheChildrenFrontFirstWhileTheParentIsWhole) {
  Run("(open-desktop)");
  Run("(define w (doc 'w 10 10))");
  Run("(define c1 (make-win 'c1 w '(:position (0 . 0) :size (10 . 10))))");
  Run("(define c2 (make-win 'c2 w '(:position (20 . 20) :size (10 . 10))))");
  Run("(win (define (destroy) (note 'destroy name (length (parent (children t))) (parent (get-syswin))) (destroy-c)))");
  Run("(set-focus c1)");
  Log();
  HWND hwnd = Hwnd("w");
  std::string syswin = Run("(w (get-syswin))");
  Run("(w (destroy-c))");
  EXPECT_EQ(Log(), "((destroy c2 2 " + syswin + ") (destroy c1 1 " + syswin + ") (unfocus c1))");
  EXPECT_EQ(Run("(get-focus)"), "()");
  EXPECT_EQ(Run("(desktop (children t))"), "()");
  EXPECT_EQ(GetPropA(hwnd, "KavrelObjectHI"), nullptr);
  EXPECT_EQ(Run("(w (object-opened?))"), "()");
}

// A window closed by the application without destroy-c leaves the desktop's children with its
// native window: nothing native is left that names it, and its object is no longer kept alive.
TEST_F(WindowObjectTest, AClosedWindowLeavesTheTreeWithItsNativeWindow) {
  Run("(open-desktop)");
  Run("(win (define (destroy) (note 'destroy name)))");
  Run("(define w (doc 'w 10 10)) (define v (make-win 'v w '(:position (0 . 0) :size (5 . 5))))");
  HWND top = Hwnd("w"), view = Hwnd("v");
  EXPECT_NE(Window("w")->nativeWindow.KeepAlivePin(), 0u);
  Run("(w (close))");
  EXPECT_EQ(Log(), "((destroy w) (destroy v))");
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(view));
  EXPECT_EQ(Window("w")->nativeWindow.Hwnd(), nullptr);
  EXPECT_EQ(Window("v")->nativeWindow.Hwnd(), nullptr);
  EXPECT_EQ(Window("w")->nativeWindow.KeepAlivePin(), 0u);
  EXPECT_EQ(Run("(list (desktop (children t)) (w (in-close?)) (w (children t)))"), "(() t (#<win v>))");
  Run("(w (destroy-c))");
  EXPECT_EQ(Run("(list (w (object-opened?)) (v (object-opened?)))"), "(() ())");
}

// The interface operations: the title reaches the caption of a top-level window and the
// application hears of the old one; enabling is a flag of the view.
TEST_F(WindowObjectTest, TitlesAndTheEnabledStateOfWindows) {
  Run("(open-desktop)");
  Run("(define w (doc 'w 10 10)) (define v (make-win 'v w '(:position (0 . 0) :size (5 . 5))))");
  Run("(w (set-title \"renamed\")) (v (set-title \"inner\"))");
  EXPECT_EQ(Log(), "((title-update w w) (title-update v ()))");
  char caption[16];
  GetWindowTextA(Hwnd("w"), caption, sizeof caption);
  EXPECT_STREQ(caption, "renamed");
  EXPECT_EQ(Run("(list (w (get-title)) (v (get-title-ref)))"), "(renamed inner)");
  EXPECT_EQ(Run("(v (disable)) (v (disable)) (list (v (enabled?)) (w (enabled?)))"), "(() t)");
  EXPECT_EQ(Run("(v (enable)) (v (enabled?))"), "t");
}

// A single window style is resolved when the window opens and sets the window's own text; a bad
// one refuses the window before it joins the tree.
TEST_F(WindowObjectTest, TheWindowStyleIsResolvedAtOpenAndSetsTheWindowsText) {
  Run("(open-desktop)");
  Run("(define big (make-instance Text-Style)) (big (link-object)) (big (set-text-style-size 40))");
  Run("(define plain (make-win 'plain desktop '(:position (0 . 0) :size (50 . 50))))");
  Run("(define styled (make-win 'styled desktop (list :position '(0 . 0) :size '(50 . 50) :window-style big)))");
  Run("(define listed (make-win 'listed desktop (list :position '(0 . 0) :size '(50 . 50) :window-style (list big))))");
  EXPECT_EQ(Window("plain")->appearance.SingleTextStyle(), nullptr);
  EXPECT_NE(Window("styled")->appearance.SingleTextStyle(), nullptr);
  EXPECT_EQ(Window("listed")->appearance.SingleTextStyle(), nullptr);
  EXPECT_EQ(Run("(list (< (plain (get-text-height \"x\" 100)) (styled (get-text-height \"x\" 100))) "
                "(= (styled (get-text-height \"x\" 100)) (listed (get-text-height \"x\" 100))))"),
            "(t t)");
  Log();
  Run("(make-win 'bad desktop '(:position (0 . 0) :size (50 . 50) :window-style 5))");
  EXPECT_EQ(Log(), "((error 69 5))");
  EXPECT_EQ(Run("(length (desktop (children t)))"), "3");
}

// With and without a menu bar the desktop window covers the MDI client from its opening on, the
// bar's height above it, before any resize of the frame.
TEST_F(WindowObjectTest, TheDesktopWindowIsFittedToTheMdiClientOnceOpened) {
  for (uint8_t flags : {uint8_t{0x00}, uint8_t{kFrameMenuBar}}) {
    SCOPED_TRACE(flags);
    Restart([flags] { PrefSettings.frameFlags = flags; });
    Run("(open-desktop)");
    int bar = flags ? 20 : 0;
    EXPECT_EQ(GetMenuBarHeight(), bar);
    RECT client;
    GetClientRect(MdiClient, &client);
    RECT desktop;
    GetWindowRect(Hwnd("desktop"), &desktop);
    MapWindowPoints(nullptr, MdiClient, reinterpret_cast<POINT*>(&desktop), 2);
    EXPECT_EQ(RectText(desktop), RectText(RECT{0, -bar, client.right, client.bottom}));
    EXPECT_EQ(RectText(Window("desktop")->rect), RectText(RECT{0, 0, client.right, client.bottom + bar}));
  }
}

// The desktop's size-update runs inside open: its throw reaches the catch around open, and the
// window is whole.
TEST_F(WindowObjectTest, AThrowFromSizeUpdateDuringOpenReachesTheCatchAroundOpen) {
  Run("(win (define (size-update _w _h) (throw 'sized (list name _w _h))))");
  std::string caught = Run("(catch 'sized (open-desktop) 'returned)");
  RECT client;
  GetClientRect(MdiClient, &client);
  EXPECT_EQ(caught, "(desk " + std::to_string(client.right) + " " + std::to_string(client.bottom + 20) + ")");
  ASSERT_NE(SystemWindow, nullptr);
  EXPECT_EQ(GetPropA(SystemWindow->nativeWindow.Hwnd(), "KavrelObjectHI"), SystemWindow);
  EXPECT_EQ(SystemWindow->rect.bottom, client.bottom + 20);
}

// A view's (0, 0) lands at its place in its top-level window's DC; the desktop's a menu bar above
// the MDI client's; no window DC is held once the saver ends.
TEST_F(WindowObjectTest, AViewDrawsAtItsPlaceInItsTopLevelWindow) {
  Run("(open-desktop)");
  Run("(define w (doc 'w 10 10))");
  Run("(define v (make-win 'v w '(:position (8 . 5) :size (40 . 40))))");
  Run("(define g (make-win 'g v '(:position (3 . 2) :size (10 . 10))))");
  {
    PortSaver saver(Window("g"));
    EXPECT_EQ(CurrentPortState.originH, 7);
    EXPECT_EQ(CurrentPortState.originV, 11);
    EXPECT_TRUE(CurrentPortState.releaseDC);
    EXPECT_NE(CurrentDC(), nullptr);
  }
  {
    PortSaver saver(Window("desktop"));
    EXPECT_EQ(CurrentPortState.originV, -20);
  }
  EXPECT_EQ(CurrentPortState.hdc, nullptr);
  EXPECT_EQ(CurrentPortState.port, nullptr);
}

TEST_F(WindowObjectTest, TheTransferModeFollowsHowTheViewCoversWhatLiesBehind) {
  struct Case {
    const char* properties;
    int32_t mode;
  };
  const Case cases[] = {
      {"", 36},
      {":erase? t", SRCCOPY},
      {":opaque? t", SRCCOPY},
      {":transfer-mode 42", 42},
      {":transfer-mode 42 :opaque? t", 42},
  };
  Run("(open-desktop)");
  Run("(define w (doc 'w 10 10))");
  EXPECT_EQ(Window("w")->GetTransferMode(), SRCCOPY);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.properties);
    Run(std::string("(define v (make-win 'v w '(:position (0 . 0) :size (5 . 5) ") + c.properties + ")))");
    EXPECT_EQ(Window("v")->GetTransferMode(), c.mode);
  }
  // A view that erases only its click zone shows what lies behind the rest.
  Run("(define v (make-win 'v w '(:position (0 . 0) :size (5 . 5) :erase? t)))");
  Run("(define zone '(0 0 5 5))");
  Window("v")->SetClickZone(GetSymbolValue(InternSymbol("zone")));
  EXPECT_EQ(Window("v")->GetTransferMode(), 36);
  Window("v")->SetClickZone(NIL);
}

// While its top-level window paints, a view clips to the update region: reset, cut by a rect, or
// by a region of the view moved into device coordinates.
TEST_F(WindowObjectTest, AViewClipsInsideTheUpdateRegionOfItsTopLevelWindow) {
  Run("(open-desktop)");
  Run("(define w (doc 'w 10 10))");
  Run("(define v (make-win 'v w '(:position (20 . 20) :size (30 . 30))))");
  ObjWindow* top = Window("w");
  ObjWindow* view = Window("v");
  SetRectRgn(top->repaint.OpenUpdateRegion(), 10, 10, 50, 50);
  auto clipBox = [] {
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    GetClipRgn(CurrentDC(), clip);
    RECT box;
    GetRgnBox(clip, &box);
    DeleteObject(clip);
    return RectText(box);
  };
  {
    PortSaver saver(view);
    EXPECT_EQ(clipBox(), "10 10 50 50");
    view->ClipRect(MakeRect(0, 0, 10, 10));
    EXPECT_EQ(clipBox(), "20 20 30 30");
    view->ClipRegion(CreateRectRgn(-5, -5, 40, 40));
    EXPECT_EQ(clipBox(), "15 15 50 50");
  }
  top->repaint.CloseUpdateRegion();
  PortSaver saver(view);
  view->ClipRect(MakeRect(0, 0, 10, 10));
  EXPECT_EQ(clipBox(), "20 20 30 30");
}

}  // namespace
