// Offscreen caches and invalidation on real windows: chains made and rebuilt, a cached tree shown
// again from its cache, dirty rects through nested owners, what hidden and transparent views and
// inval-window mark, the desktop rule, images of views, and drawing through a view for the
// language.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "graphics/grafport.h"
#include "graphics/offscreen.h"
#include "tests/support/window_support.h"
#include "windows/frame_window.h"
#include "windows/update_pipeline.h"

namespace {

using ViewOffscreenTest = PaintTest;

std::string OffscreenPixel(const OffscreenPort* offscreen, int x, int y) {
  COLORREF c = GetPixel(offscreen->hdc, x, y);
  return std::to_string(GetRValue(c)) + " " + std::to_string(GetGValue(c)) + " " + std::to_string(GetBValue(c));
}

bool HasUpdate(HWND hwnd) { return GetUpdateRect(hwnd, nullptr, FALSE) != 0; }

TEST_F(ViewOffscreenTest, AChainIsMadeForTheViewsRectAndRebuiltAtItsNewSize) {
  Run("(define w (top 'w 40 10 100 100))");
  Run("(define v (view 'v w '(:position (10 . 10) :size (30 . 40))))");
  Run("(define g (view 'g v '(:position (5 . 5) :size (10 . 10))))");
  Run("(v (set-offscreen? 2))");
  EXPECT_EQ(Run("(list (v (get-offscreen?)) (g (get-offscreen?)) (eq? (g (get-offscreen)) v))"), "(2 0 t)");
  ObjWindow* view = Window("v");
  EXPECT_EQ(Window("g")->offscreen.Drawing(), view->offscreen.Own());
  EXPECT_EQ(Window("g")->offscreen.Root(), view->offscreen.Own()->nextLevel);
  Run("(g (set-offscreen-level 2))");
  EXPECT_EQ(Window("g")->offscreen.Drawing(), view->offscreen.Own()->nextLevel);
  Run("(v (set-size '(50 . 60)))");
  Run("(v (window-size-update 60 50))");
  ASSERT_EQ(view->OffscreenChainLength(), 2);
  for (OffscreenPort* level = view->offscreen.Own(); level; level = level->nextLevel)
    EXPECT_EQ(RectText(level->rect), "0 0 60 50");
  EXPECT_EQ(Window("g")->offscreen.Drawing(), view->offscreen.Own()->nextLevel);
  Run("(v (set-offscreen? nil))");
  EXPECT_EQ(Run("(list (v (get-offscreen?)) (g (get-offscreen)))"), "(0 ())");
}

// A view that keeps its drawing in a cache of its own, resized by set-size larger and smaller,
// shows its drawing over its whole new area and nothing past it; its chain follows the size.
TEST_F(ViewOffscreenTest, AResizedViewShowsItsCacheOverItsWholeNewArea) {
  Run("(define w (top 'w 40 10 200 200))");
  Run("(define v (view 'v w '(:position (10 . 10) :size (30 . 40))))");
  Run("(put! v painter (lambda () (fill red)))");
  Run("(v (set-offscreen? 2))");
  Repaint();
  const struct {
    int width, height;
  } sizes[] = {{170, 150}, {20, 15}, {185, 180}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    Run("(v (set-size '(" + std::to_string(size.height) + " . " + std::to_string(size.width) + ")))");
    Repaint();
    const std::string port = "0 0 " + std::to_string(size.width) + " " + std::to_string(size.height);
    for (OffscreenPort* level = Window("v")->offscreen.Own(); level; level = level->nextLevel)
      EXPECT_EQ(RectText(level->rect), port);
    EXPECT_EQ(Pixel(Hwnd("w"), 10 + size.width - 1, 10 + size.height - 1), kRedPixel);
    EXPECT_NE(Pixel(Hwnd("w"), 10 + size.width, 10 + size.height), kRedPixel);
  }
}

// A window with a cache of its own made larger by the user, through its frame's corner, shows its
// drawing over its whole new client area.
TEST_F(ViewOffscreenTest, AWindowResizedByTheUserShowsItsCacheOverItsWholeNewArea) {
  Run("(define w (make-pw pw 'w desktop '(:position (40 . 10) :size (100 . 120) :title \"w\""
      " :type :growable-document)))");
  Run("(put! w painter (lambda () (fill red)))");
  Run("(w (set-offscreen? t))");
  Repaint();
  DragCorner(Hwnd("w"), 60, 50);
  EXPECT_EQ(Run("(w (get-size))"), "(150 . 180)");
  EXPECT_EQ(RectText(Window("w")->offscreen.Own()->rect), "0 0 180 150");
  EXPECT_EQ(Pixel(Hwnd("w"), 179, 149), kRedPixel);
}

// The cache is drawn once; a window hidden over it uncovers pixels that come back from the cache
// without any paint event.
TEST_F(ViewOffscreenTest, ACachedTreeUncoveredRepaintsFromItsCache) {
  Run("(define w (top 'w 40 10 100 100))");
  Run("(define v (view 'v w '(:position (10 . 10) :size (30 . 30))))");
  Run("(put! v painter (lambda () (fill red)))");
  Run("(w (set-offscreen? t))");
  EXPECT_EQ(Repaint(),
            "((show w) (show v) (before-paint w) "
            "(paint w (0 0 100 100)) (before-paint v) (paint v (0 0 30 30)) (after-paint v) (after-paint w))");
  EXPECT_EQ(Pixel(Hwnd("w"), 20, 20), kRedPixel);
  Run("(define c (top 'c 30 0 150 150))");
  Repaint();
  EXPECT_NE(Pixel(Hwnd("w"), 20, 20), kRedPixel);
  Run("(c (hide))");
  EXPECT_EQ(Repaint().find("paint"), std::string::npos);
  EXPECT_EQ(Pixel(Hwnd("w"), 20, 20), kRedPixel);
}

// A view cached by its window, itself cached by its parent, makes both chains stale.
TEST_F(ViewOffscreenTest, ADirtyRectReachesEveryEnclosingCache) {
  Run("(define w (top 'w 40 10 100 100))");
  Run("(define v (view 'v w '(:position (10 . 20) :size (50 . 50))))");
  Run("(define g (view 'g v '(:position (5 . 5) :size (20 . 20))))");
  Run("(w (set-offscreen? t))");
  Run("(v (set-offscreen? 2))");
  Repaint();
  ObjWindow* view = Window("v");
  EXPECT_TRUE(EmptyRect(view->offscreen.Root()->dirtyRect));
  EXPECT_TRUE(EmptyRect(Window("w")->offscreen.Root()->dirtyRect));
  Run("(g (inval-rect 1 2 3 4))");
  EXPECT_EQ(RectText(view->offscreen.Own()->dirtyRect), "6 7 8 9");
  EXPECT_EQ(RectText(view->offscreen.Own()->nextLevel->dirtyRect), "6 7 8 9");
  EXPECT_EQ(RectText(Window("w")->offscreen.Root()->dirtyRect), "26 17 28 19");
}

// What each invalidation marks: a hidden view its caches only; a transparent view nothing, also
// when it moves; inval-window t the screen only, without t the caches too.
TEST_F(ViewOffscreenTest, InvalidationMarksTheCachesAndTheScreenByTheViewsState) {
  Run("(define w (top 'w 40 10 100 100))");
  Run("(define v (view 'v w '(:position (10 . 10) :size (30 . 30))))");
  Run("(define tv (new-class 'tv pw))");
  Run("(tv (defslot transparent? :default t))");
  Run("(define t1 (make-pw tv 't1 w '(:position (50 . 50) :size (20 . 20))))");
  Run("(w (set-offscreen? t))");
  Repaint();
  HWND hwnd = Hwnd("w");
  const Rect& dirty = Window("w")->offscreen.Root()->dirtyRect;
  Run("(t1 (inval-rect '(0 0 5 5)))");
  Run("(t1 (set-position '(60 . 60)))");
  EXPECT_FALSE(HasUpdate(hwnd));
  EXPECT_TRUE(EmptyRect(dirty));
  Run("(v (inval-window t))");
  EXPECT_TRUE(HasUpdate(hwnd));
  EXPECT_TRUE(EmptyRect(dirty));
  Run("(v (inval-window))");
  EXPECT_EQ(RectText(dirty), "10 10 40 40");
  Repaint();
  Run("(v (hide))");
  Repaint();
  Run("(v (inval-rect 0 0 4 4))");
  EXPECT_FALSE(HasUpdate(hwnd));
  EXPECT_EQ(RectText(dirty), "10 10 14 14");
  // A view with its own cache that moves marks the area it leaves and takes in its parent's cache.
  Run("(v (show))");
  Run("(v (set-offscreen? t))");
  Repaint();
  Run("(v (set-position '(20 . 20)))");
  EXPECT_TRUE(HasUpdate(hwnd));
  EXPECT_EQ(RectText(dirty), "10 10 50 50");
}

// Inside the front window the desktop's rect goes to that window alone; straddling its edge it
// repaints everything.
TEST_F(ViewOffscreenTest, TheDesktopRuleInvalidatesTheWindowHoldingTheRectOrEverything) {
  Run("(desktop (show))");
  Run("(define a (top 'a 40 10 100 100))");
  Run("(define b (top 'b 40 200 100 100))");
  Repaint();
  HWND ha = Hwnd("a"), hb = Hwnd("b");
  Run("(desktop (inval-rect '(220 50 230 60)))");
  RECT r;
  ASSERT_TRUE(GetUpdateRect(hb, &r, FALSE));
  EXPECT_EQ(RectText(r), "20 10 30 20");
  EXPECT_FALSE(HasUpdate(ha));
  EXPECT_FALSE(HasUpdate(MdiClient));
  Repaint();
  Run("(desktop (inval-rect '(190 50 230 60)))");
  EXPECT_TRUE(HasUpdate(ha));
  EXPECT_TRUE(HasUpdate(hb));
  EXPECT_TRUE(HasUpdate(MdiClient));
}

// An opaque view's image holds what it shows on the screen, at its own (0, 0).
TEST_F(ViewOffscreenTest, AViewsImageHoldsThePixelsItShows) {
  Run("(define w (top 'w 40 10 100 100))");
  Run("(define v (view 'v w '(:position (10 . 10) :size (40 . 40) :erase? t :color (0 0 65535))))");
  Run("(put! v painter (lambda () (paint-oval 10 10 30 30 red)))");
  Run("(define g (view 'g v '(:position (30 . 0) :size (10 . 40) :opaque? t)))");
  Run("(put! g painter (lambda () (fill green)))");
  Repaint();
  ObjWindow* view = Window("v");
  OffscreenPort* image = MakeViewOffscreen(view->rect, 0, view);
  EXPECT_EQ(Log(), "((paint v (0 0 40 40)) (paint g (0 -30 40 10)))");
  const int points[][2] = {{2, 2}, {20, 20}, {35, 35}, {12, 28}};
  for (const auto& p : points) {
    SCOPED_TRACE(std::to_string(p[0]) + "," + std::to_string(p[1]));
    EXPECT_EQ(OffscreenPixel(image, p[0], p[1]), Pixel(Hwnd("w"), p[0] + 10, p[1] + 10));
  }
  EXPECT_EQ(OffscreenPixel(image, 20, 20), kRedPixel);
  DeleteOffscreen(image);
  EXPECT_EQ(CurrentPortState.port, nullptr);
  EXPECT_EQ(view->repaint.DrawOffset().h, 0);
}

// with-drawing draws into the view's cache level or on the screen clipped to the view;
// with-system-drawing reaches the whole window; a throw puts the port state back.
TEST_F(ViewOffscreenTest, DrawingThroughAViewGoesToItsCacheOrTheScreen) {
  Run("(define w (top 'w 40 10 100 100))");
  Run("(define v (view 'v w '(:position (10 . 10) :size (30 . 30))))");
  Run("(define u (view 'u w '(:position (50 . 50) :size (30 . 30))))");
  Repaint();
  HWND hwnd = Hwnd("w");
  Run("(v (with-drawing (lambda () (paint-rect -10 -10 100 100 red)) t))");
  EXPECT_EQ(Pixel(hwnd, 20, 20), kRedPixel);
  EXPECT_NE(Pixel(hwnd, 5, 5), kRedPixel);
  Run("(v (with-system-drawing (lambda () (paint-rect -10 -10 100 100 green))))");
  EXPECT_EQ(Pixel(hwnd, 5, 5), kGreenPixel);
  EXPECT_EQ(Pixel(hwnd, 95, 95), kGreenPixel);
  Run("(u (set-offscreen? t))");
  Repaint();
  Run("(u (with-drawing (lambda () (paint-rect 0 0 10 10 blue)) t))");
  EXPECT_EQ(Run("(u (get-pixel 5 5 t t))"), "(0 0 65280)");
  EXPECT_NE(Pixel(hwnd, 55, 55), kBluePixel);
  EXPECT_EQ(Run("(catch 'out (v (with-drawing (lambda () (throw 'out 'thrown)))))"), "thrown");
  EXPECT_EQ(Run("(catch 'out (v (with-system-drawing (lambda () (throw 'out 'thrown)))))"), "thrown");
  EXPECT_EQ(CurrentPortState.port, nullptr);
  EXPECT_EQ(CurrentPortState.hdc, nullptr);
}

}  // namespace
