// Transition effects on a window whose offscreen cache holds a red new image over a white screen,
// read back pixel by pixel.
#include "windows/effects.h"

#include <gtest/gtest.h>

#include <string>

#include "graphics/grafport.h"
#include "tests/support/graphics_support.h"
#include "tests/support/window_support.h"

namespace {

class EffectsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Run("(open-desktop)");
    Run("(define w (doc 'w 40 40)) (w (show))");
    Run("(define r '(0 0 80 40))");
    Pump();
    view_ = Window("w");
    image_ = NewOffscreen(view_->rect, 0, view_, 1, NIL);
    FillSolid(image_->hdc, view_->rect, kRed);
    view_->offscreen.Join(view_, image_, image_);
    ClearScreen();
    Log();
  }
  void TearDown() override {
    Detach();
    DeleteOffscreen(image_);
    WindowTest::TearDown();
  }
  void Detach() { view_->offscreen.Join(nullptr, nullptr, nullptr); }
  void ClearScreen() {
    PortSaver saver(view_);
    FillSolid(CurrentDC(), view_->rect, kWhite);
  }
  // Runs the forms with the window current, as the application calls the effect methods.
  std::string Draw(const std::string& forms) {
    PortSaver saver(view_);
    return Run(forms);
  }
  // The rect (0 0 80 40) as 4 rows of 8 probes, one at the centre of each 10 x 10 square: 'r' for
  // red, '.' for white, '?' for anything else; rows separated by '/'.
  std::string Screen() {
    GdiFlush();
    HDC dc = GetDC(view_->nativeWindow.Hwnd());
    std::string text;
    for (int y = 5; y < 40; y += 10) {
      if (!text.empty()) text += '/';
      for (int x = 5; x < 80; x += 10) {
        COLORREF c = GetPixel(dc, x, y);
        text += c == kRed ? 'r' : c == kWhite ? '.' : '?';
      }
    }
    ReleaseDC(view_->nativeWindow.Hwnd(), dc);
    return text;
  }

  ObjWindow* view_ = nullptr;
  OffscreenPort* image_ = nullptr;
};

constexpr char kAllRed[] = "rrrrrrrr/rrrrrrrr/rrrrrrrr/rrrrrrrr";
constexpr char kAllWhite[] = "......../......../......../........";

TEST_F(EffectsTest, WipeSidesGrowsFromTheLeftAndFinishesWhole) {
  Draw("(define e (w (wipe-sides 4 r)))");
  EXPECT_EQ(Screen(), kAllWhite);
  Draw("(w (action-effect e 64))");
  EXPECT_EQ(Screen(), "rr....../rr....../rr....../rr......");
  Draw("(w (action-effect e 128))");
  EXPECT_EQ(Screen(), "rrrr..../rrrr..../rrrr..../rrrr....");
  EXPECT_EQ(Draw("(w (get-nb-step e))"), "256");
  Draw("(w (finishing-effect e))");
  EXPECT_EQ(Screen(), kAllRed);
  // The ended effect is refused by every method that takes one, and nothing is drawn.
  ClearScreen();
  Draw("(w (action-effect e 10)) (w (finishing-effect e)) (w (loop-effect e 5)) (w (get-nb-step e))");
  EXPECT_EQ(Log(), "((error 2 <null pointer>) (error 2 <null pointer>) (error 2 <null pointer>) (error 2 <null pointer>))");
  EXPECT_EQ(Screen(), kAllWhite);
  Draw("(w (action-effect 'e 10))");
  EXPECT_EQ(Log(), "((error 2 e))");
}

TEST_F(EffectsTest, AStepPastTheEndDrawsTheLastStep) {
  Draw("(w (action-effect (w (wipe-sides 4 r)) 300))");
  EXPECT_EQ(Screen(), kAllRed);
  ClearScreen();
  Draw("(define e (w (center-out 0 r))) (w (action-effect e 300))");
  EXPECT_EQ(Screen(), kAllRed);
  Draw("(w (finishing-effect e))");
}

// The old image moves on by the strip the new one brings in.
TEST_F(EffectsTest, PushAndRevealMoveTheOldImage) {
  {
    PortSaver saver(view_);
    FillSolid(CurrentDC(), MakeRect(0, 20, 80, 40), RGB(0, 0, 255));
  }
  Draw("(define e (w (push-sides 1 r))) (w (action-effect e 64))");
  EXPECT_EQ(Screen(), "rrrrrrrr/......../......../????????");
  Draw("(w (finishing-effect e))");
  ClearScreen();
  Draw("(define e (w (push-sides 5 r))) (w (action-effect e 1))");  // no such side: all at once, nothing moves
  EXPECT_EQ(Screen(), kAllRed);
  Draw("(w (finishing-effect e))");
  ClearScreen();
  {
    PortSaver saver(view_);
    FillSolid(CurrentDC(), MakeRect(0, 0, 20, 40), RGB(0, 0, 255));
  }
  Draw("(define e (w (reveal-sides 4 r))) (w (action-effect e 64))");  // the old image slides right
  EXPECT_EQ(Screen(), "rr??..../rr??..../rr??..../rr??....");
  Draw("(w (finishing-effect e))");
}

TEST_F(EffectsTest, CopyMaskShowsTheImageInsideTheGrowingClip) {
  Draw("(define e (w (copy-mask 0 4 r))) (w (action-effect e 80))");
  EXPECT_EQ(Screen(), "......../..rrrr../..rrrr../........");  // an ellipse about the centre
  Draw("(w (finishing-effect e))");
  ClearScreen();
  Draw("(define e (w (copy-mask 0 5 r))) (w (action-effect e 128))");
  std::string corners = Screen();  // the corners first, the middle last
  EXPECT_EQ(std::string() + corners[0] + corners[7] + corners[27] + corners[34], "rrrr");
  EXPECT_EQ(corners.substr(9, 17), "......../........");
  Draw("(w (action-effect e 256))");
  EXPECT_EQ(Screen(), kAllRed);
  Draw("(w (finishing-effect e))");
  ClearScreen();
  Draw("(define e (w (copy-mask 0 -1 r))) (w (action-effect e 1))");
  EXPECT_EQ(Screen(), kAllRed);
  Draw("(w (finishing-effect e))");
}

TEST_F(EffectsTest, CheckerboardDrawsHalfTheCellsOnItsFirstStepOnly) {
  Draw("(define e (w (checkerboard 10 r))) (w (action-effect e 1))");
  EXPECT_EQ(Screen(), "r.r.r.r./.r.r.r.r/r.r.r.r./.r.r.r.r");
  ClearScreen();
  Draw("(w (action-effect e 200))");
  EXPECT_EQ(Screen(), kAllWhite);
  Draw("(w (finishing-effect e))");
  EXPECT_EQ(Screen(), kAllRed);
  // A cell below 1 draws nothing until the effect is finished.
  ClearScreen();
  Draw("(define e (w (checkerboard 0 r))) (w (action-effect e 1))");
  EXPECT_EQ(Screen(), kAllWhite);
  Draw("(w (finishing-effect e))");
  EXPECT_EQ(Screen(), kAllRed);
}

TEST_F(EffectsTest, BlindsRevealTheirShareOfLines) {
  Draw("(define e (w (blinds 1 10 r))) (w (action-effect e 128))");  // columns 0, 10, ... 70, then 1, 11, ...
  GdiFlush();
  HDC dc = GetDC(view_->nativeWindow.Hwnd());
  std::string columns;
  for (int x = 0; x < 12; x++) columns += GetPixel(dc, x, 20) == kRed ? 'r' : '.';
  ReleaseDC(view_->nativeWindow.Hwnd(), dc);
  EXPECT_EQ(columns, "rrrrr.....rr");
  Draw("(w (finishing-effect e))");
  EXPECT_EQ(Screen(), kAllRed);
}

TEST_F(EffectsTest, LoopEffectEndsWholeAndFreed) {
  Draw("(define e (w (zoom-in 0 r))) (w (loop-effect e 6))");
  EXPECT_EQ(Screen(), kAllRed);
  Draw("(w (get-nb-step e))");
  EXPECT_EQ(Log(), "((error 2 <null pointer>))");
  ClearScreen();
  Draw("(define e (w (wipe-slash 1 r))) (w (loop-effect e 0))");  // no duration: finished at once
  EXPECT_EQ(Screen(), kAllRed);
  EXPECT_EQ(Log(), "()");
}

TEST_F(EffectsTest, DissolveAndCopyBits) {
  Draw("(w (dissolve '(0 0 12 40)))");
  EXPECT_EQ(Screen(), "r......./r......./r......./r.......");
  GdiFlush();
  HDC dc = GetDC(view_->nativeWindow.Hwnd());
  EXPECT_EQ(GetPixel(dc, 11, 20), kRed);
  EXPECT_EQ(GetPixel(dc, 12, 20), kWhite);  // the cell 10-14 is cut at the rect
  ReleaseDC(view_->nativeWindow.Hwnd(), dc);
  Draw("(w (dissolve nil))");
  EXPECT_EQ(Screen(), kAllRed);
  ClearScreen();
  Draw("(w (copy-bits '(20 10 40 30)))");
  EXPECT_EQ(Screen(), "......../..rr..../..rr..../........");
  ClearScreen();
  Draw("(w (copy-bits-from w '(0 0 10 10) '(0 0 80 40)))");  // stretched
  EXPECT_EQ(Screen(), kAllRed);
}

TEST_F(EffectsTest, AViewWithoutAnOffscreenChainIsRefused) {
  Draw("(define e (w (wipe-sides 4 r)))");
  Detach();
  Draw("(w (action-effect e 10)) (w (finishing-effect e)) (w (copy-bits nil)) (w (dissolve nil)) "
       "(w (copy-bits-from w nil nil))");
  EXPECT_EQ(Log(), "((error 2 #<win w>) (error 2 #<win w>) (error 2 #<win w>) (error 2 #<win w>) (error 2 #<win w>))");
  EXPECT_EQ(Screen(), kAllWhite);
}

}  // namespace
