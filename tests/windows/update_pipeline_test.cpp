// The update pipeline on real windows: which views a repaint reaches and in what order (logs),
// what they may draw over (pixels read back), frames, edit mode, a failing paint handler, child
// windows' own paint messages, the clip of a view whose children cover everything, and a test
// card of nested views drawn with the drawing primitives.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/dialog_driver.h"
#include "tests/support/window_support.h"
#include "windows/update_pipeline.h"

namespace {

using UpdatePipelineTest = PaintTest;

constexpr const char* kHilight = "255 255 0";
constexpr const char* kShadow = "0 0 128";

// An update rect inside an opaque child starts the repaint there: its ancestors are not painted.
// One that reaches the window's own background paints the window first, then the views it meets,
// back to front. The update rect is answered in each view's coordinates.
TEST_F(UpdatePipelineTest, ARepaintStartsAtTheDeepestViewCoveringTheUpdateRect) {
  struct Case {
    const char* rect;
    const char* log;
  };
  const Case cases[] = {
      {"(20 20 30 30)", "((paint a (10 10 20 20)) (paint a1 (5 5 15 15)))"},
      {"(5 5 30 30)", "((paint w (5 5 30 30)) (paint a (-5 -5 20 20)) (paint a1 (-10 -10 15 15)))"},
      {"(105 15 110 20)", "((paint b (5 5 10 10)))"},
  };
  Run("(define w (top 'w 40 10 200 150))");
  Run("(define a (view 'a w '(:position (10 . 10) :size (60 . 60) :erase? t)))");
  Run("(define a1 (view 'a1 a '(:position (5 . 5) :size (20 . 20))))");
  Run("(define b (view 'b w '(:position (10 . 100) :size (40 . 40) :opaque? t)))");
  Repaint();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rect);
    Run(std::string("(w (inval-rect '") + c.rect + "))");
    EXPECT_EQ(Repaint(), c.log);
  }
  EXPECT_EQ(Run("(a (get-update-rect))"), "()");
}

// Paint draws inside the frame; draw-frame follows with the frame in its clip. In edit mode the
// view gets edit-paint and no draw-frame.
TEST_F(UpdatePipelineTest, DrawFrameFollowsPaintWithTheFrameInsideItsClip) {
  Run("(define w (top 'w 40 10 100 100))");
  Run("(define f (view 'f w '(:position (20 . 20) :size (40 . 40) :erase? t :frame? t :frame-thickness 2)))");
  Run("(put! f painter (lambda () (fill red)))");
  Run("(put! f framer (lambda () (paint-rect 0 0 40 2 blue)))");
  Repaint();
  Run("(w (inval-window))");
  EXPECT_EQ(Repaint(), "((paint w (0 0 100 100)) (paint f (-20 -20 80 80)) (draw-frame f))");
  HWND hwnd = Hwnd("w");
  EXPECT_EQ(Pixel(hwnd, 40, 40), kRedPixel);
  EXPECT_EQ(Pixel(hwnd, 40, 20), kBluePixel);
  EXPECT_NE(Pixel(hwnd, 20, 40), kRedPixel);  // the frame is draw-frame's, which left this edge alone
  Run("(f (set-edit? t))");
  Run("(f (inval-view))");
  EXPECT_EQ(Repaint(), "((paint f (0 0 40 40)) (edit-paint f))");
}

// The error marks the view: it is erased on every repaint but never sent paint again; the paint's
// request is gone once the throw has passed.
TEST_F(UpdatePipelineTest, AViewWhosePaintFailsIsStillErasedAndNeverPaintedAgain) {
  Run("(define w (top 'w 40 10 100 100))");
  Run("(define x (view 'x w '(:position (10 . 10) :size (30 . 30) :erase? t :color (0 65535 0))))");
  Repaint();
  Run("(put! x failing t)");
  Run("(x (inval-view))");
  EXPECT_EQ(Repaint(), "((paint x (0 0 30 30)) (error 2 1))");
  EXPECT_EQ(Pixel(Hwnd("w"), 20, 20), kGreenPixel);
  EXPECT_EQ(Run("(x (get-update-rect))"), "()");
  EXPECT_EQ(CurrentPaintRequest, nullptr);
  EXPECT_EQ(PaintingView, nullptr);
  Run("(put! x failing nil)");
  Run("(x (set-color blue))");
  EXPECT_EQ(Repaint(), "()");
  EXPECT_EQ(Pixel(Hwnd("w"), 20, 20), kBluePixel);
}

// While an alert is up no handler runs: a view repainted then is only erased, a cache keeps its old
// pixels, and a cache with an effect is not presented. Once the alert is answered each is painted
// with its handlers again, and the window shows what a fresh repaint of it shows; a view whose
// paint destroys it on that repaint goes quietly.
TEST_F(UpdatePipelineTest, PaintsThatRanWhileAnAlertWasUpAreMadeAgainAfterIt) {
  Run("(define w (top 'w 40 10 260 100))");
  Run("(define a (view 'a w '(:position (10 . 10) :size (40 . 40) :erase? t)))");
  Run("(define b (view 'b w '(:position (10 . 60) :size (40 . 40) :erase? t)))");
  Run("(b (set-offscreen? t))");
  Run("(define c (view 'c w '(:position (10 . 110) :size (40 . 40) :erase? t)))");
  Run("(c (set-offscreen? t)) (c (set-effect t))");
  Run("(define d (view 'd w '(:position (10 . 160) :size (40 . 40) :erase? t)))");
  Run("(define e (view 'e w '(:position (10 . 210) :size (40 . 40) :erase? t)))");
  Run("(define colour red)");
  for (const char* view : {"a", "b", "c", "d"})
    Run(std::string("(put! ") + view + " painter (lambda () (fill colour)))");
  Repaint();
  Run("(set! colour blue)");
  Run("(put! e painter (lambda () (e (destroy-c))))");
  DialogDriver driver(IDOK);
  driver.onDialog = [&](HWND) {
    for (const char* view : {"a", "b", "c", "e"}) Window(view)->InvalView();
    Window("d")->PixelScroll(0, 10, true);
    UpdateWindow(Hwnd("w"));
  };
  Run("(debugger \"alert up\")");
  driver.Wait();
  EXPECT_EQ(Log(), "()");
  // The window's own paint was owed too, over all it painted while the alert was up.
  EXPECT_EQ(Repaint(),
            "((before-paint c) (paint c (0 0 40 40)) (after-paint c) (before-paint b) (paint b (0 0 40 40)) "
            "(after-paint b) (paint w (10 0 250 50)) (paint a (0 -10 240 40)) (copy-offscreen c (0 0 40 40)) "
            "(paint d (-150 -10 90 40)) (paint e (-200 -10 40 40)))");
  Run("(e (get-visible?))");
  EXPECT_EQ(Log(), "((error 69 #<win e>))");
  // The view with an effect presents nothing of its own; the others are blue all over.
  const RECT left{0, 0, 105, 60}, right{155, 0, 260, 60};
  const std::vector<uint32_t> afterLeft = ClientPixels(Hwnd("w"), left), afterRight = ClientPixels(Hwnd("w"), right);
  for (int x : {20, 70, 180}) EXPECT_EQ(Pixel(Hwnd("w"), x, 45), kBluePixel) << x;
  Run("(w (inval-window))");
  Repaint();
  EXPECT_EQ(ClientPixels(Hwnd("w"), left), afterLeft);
  EXPECT_EQ(ClientPixels(Hwnd("w"), right), afterRight);
}

// A paint handler that destroys its own view (closed first or not) or the window above it, also
// from inside a with- form of its port: the paint ends without touching what was freed and gives back the window DC, the destroyed objects
// answer kernel error 69, and the pump goes on painting the windows that are left.
TEST_F(UpdatePipelineTest, AViewDestroyedInsideItsPaintEndsThePaintCleanly) {
  struct Case {
    const char* painter;
    const char* gone;
  };
  const Case cases[] = {
      {"(lambda () (fill red) (v (close)) (v (destroy-c)))", "v"},
      {"(lambda () (fill red) (v (destroy-c)))", "v"},
      {"(lambda () (fill red) (w (close)) (w (destroy-c)))", "w"},
      {"(lambda () (fill red) (w (destroy-c)))", "w"},
      {"(lambda () (with-pattern 0 4 (lambda () (fill red) (v (destroy-c)))))", "v"},
      {"(lambda () (with-fore-color blue (lambda () (w (destroy-c)))))", "w"},
  };
  Run("(define other (top 'other 40 300 100 100))");
  Run("(put! other painter (lambda () (fill colour)))");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.painter);
    Run("(define colour green)");
    Run("(define w (top 'w 40 10 100 100))");
    Run("(define v (view 'v w '(:position (10 . 10) :size (40 . 40) :erase? t)))");
    Repaint();
    Run(std::string("(put! v painter ") + c.painter + ")");
    Run("(v (inval-view))");
    Run("(process-updates)");
    Log();
    EXPECT_EQ(CurrentPortState.port, nullptr);
    EXPECT_EQ(CurrentPortState.hdc, nullptr);
    for (const char* gone : {"v", c.gone}) {
      Run(std::string("(") + gone + " (get-visible?))");
      EXPECT_EQ(Log(), std::string("((error 69 #<win ") + gone + ">))");
    }
    Run("(set! colour blue)");
    Run("(other (inval-view))");
    Repaint();
    EXPECT_EQ(Pixel(Hwnd("other"), 50, 50), kBluePixel);
  }
}

// A child window's own paint message only validates it.
TEST_F(UpdatePipelineTest, AChildWindowsOwnPaintMessageDrawsNothing) {
  Run("(define w (top 'w 40 10 100 100))");
  Run("(define v (view 'v w '(:position (10 . 10) :size (30 . 30))))");
  Run("(put! v painter (lambda () (fill red)))");
  Repaint();
  EXPECT_EQ(Pixel(Hwnd("w"), 20, 20), kRedPixel);
  Run("(put! v painter (lambda () (fill blue)))");
  HWND child = Hwnd("v");
  RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  EXPECT_FALSE(GetUpdateRect(child, nullptr, FALSE));
  EXPECT_FALSE(GetUpdateRect(Hwnd("w"), nullptr, FALSE));
  EXPECT_EQ(Log(), "()");
  EXPECT_EQ(Pixel(Hwnd("w"), 20, 20), kRedPixel);
}

// Where opaque children cover everything the view would draw, no clip is set: its paint reaches
// their area (which they, painting nothing, leave). With part of it uncovered, the clip leaves
// the opaque children out.
TEST_F(UpdatePipelineTest, AViewWhoseOpaqueChildrenCoverTheClipDrawsUnclipped) {
  Run("(define w (top 'w 40 10 100 100))");
  Run("(define p (view 'p w '(:position (10 . 10) :size (40 . 40) :erase? t)))");
  Run("(define c1 (view 'c1 p '(:position (0 . 0) :size (40 . 20) :opaque? t)))");
  Run("(define c2 (view 'c2 p '(:position (0 . 20) :size (40 . 20) :opaque? t)))");
  Run("(define colour red)");
  Run("(put! p painter (lambda () (fill colour)))");
  Repaint();
  Run("(p (inval-view))");
  EXPECT_EQ(Repaint(), "((paint p (0 0 40 40)) (paint c1 (0 0 40 40)) (paint c2 (-20 0 20 40)))");
  HWND hwnd = Hwnd("w");
  EXPECT_EQ(Pixel(hwnd, 20, 30), kRedPixel);
  EXPECT_EQ(Pixel(hwnd, 40, 30), kRedPixel);
  Run("(c2 (hide))");
  Run("(set! colour blue)");
  Run("(p (inval-view))");
  Repaint();
  EXPECT_EQ(Pixel(hwnd, 20, 30), kRedPixel);
  EXPECT_EQ(Pixel(hwnd, 40, 30), kBluePixel);
}

// A test card: nested coloured views drawn with shapes, text in a window style and frames; thin and thick
// bevels, pushed and not; an erasing oval click zone erases only its oval.
TEST_F(UpdatePipelineTest, ATestCardOfNestedViewsShowsTheExpectedPixels) {
  Run("(define w (top 'w 40 10 240 160))");
  Run("(define back (view 'back w '(:position (0 . 0) :size (160 . 240) :erase? t :color (0 0 65535))))");
  Run("(define shapes (view 'shapes back '(:position (10 . 10) :size (60 . 60) :erase? t)))");
  Run("(put! shapes painter (lambda () (paint-oval 0 0 60 60 red) (paint-rect 25 25 35 35 green)"
      " (pen-size 3) (frame-rect '(0 0 60 60))))");
  Run("(define nested (view 'nested shapes '(:position (50 . 50) :size (10 . 10) :opaque? t)))");
  Run("(put! nested painter (lambda () (fill white)))");
  Run("(define text (view 'text back '(:position (80 . 10) :size (30 . 70) :erase? t)))");
  Run("(put! text painter (lambda () (text-box \"Kavrel\" '(0 0 70 30) 0 t)))");
  Run("(define red-text (make-instance Text-Style))");
  Run("(red-text (link-object))");
  Run("(red-text (set-text-style-color red))");
  Run("(text (set-window-style red-text))");
  Run("(define zone (view 'zone back '(:position (10 . 80) :size (40 . 60) :erase? t :color (65535 0 0))))");
  Run("(zone (set-click-zone '(0 0 60 40)))");
  Run("(define thin (view 'thin back '(:position (80 . 80) :size (30 . 30) :frame? t :frame-kind :thin"
      " :frame-thickness 1 :erase? t)))");
  Run("(define thick (view 'thick back '(:position (80 . 120) :size (30 . 30) :frame? t :frame-kind :thick"
      " :frame-thickness 1 :erase? t :color (0 65535 0))))");
  Run("(define pushed (view 'pushed back '(:position (80 . 160) :size (30 . 30) :frame? t :frame-kind :thick"
      " :frame-thickness 1 :erase? t :color (0 65535 0))))");
  Run("(for-each (lambda (_v) (_v (set-color-hilight '(65535 65535 0))) (_v (set-color-shadow '(0 0 32768))))"
      " (list thin thick pushed))");
  Run("(pushed (push-button))");
  Run("(w (inval-window))");
  Repaint();
  HWND hwnd = Hwnd("w");
  struct Probe {
    int x, y;
    const char* colour;
  };
  const Probe probes[] = {
      {5, 5, kBluePixel},                                     // the background view
      {40, 20, kRedPixel},    {12, 12, kBlackPixel}, {11, 40, kBlackPixel},  // oval, frame of pen 3
      {16, 16, kWhitePixel},                                  // erased outside the oval
      {40, 40, kGreenPixel},  {65, 65, kWhitePixel},               // inner rect, the nested view
      {110, 30, kRedPixel},   {81, 11, kBluePixel},                // the zone's oval only
      {80, 95, kBlackPixel},  {81, 95, kHilight}, {108, 95, kShadow},   // thin: pen, hilight, shadow
      {121, 95, kHilight}, {148, 95, kBlackPixel}, {122, 95, kGreenPixel}, {147, 95, kShadow},  // thick
      {161, 95, kBlackPixel}, {188, 95, kHilight}, {162, 95, kShadow}, {187, 95, kGreenPixel},  // pushed
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_EQ(Pixel(hwnd, p.x, p.y), p.colour);
  }
  // The text in the colour of the view's window style.
  int red = 0, other = 0;
  for (int y = 80; y < 110; y++)
    for (int x = 10; x < 80; x++) {
      std::string pixel = Pixel(hwnd, x, y);
      red += pixel == kRedPixel;
      other += pixel != kRedPixel && pixel != kWhitePixel;
    }
  EXPECT_GT(red, 20);
  EXPECT_EQ(other, 0);
}

}  // namespace
