// Sprites and animate-rect on a real window, with pixels read back and clicks through SendInput.
#include "windows/sprite.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "graphics/grafport.h"
#include "graphics/offscreen.h"
#include "tests/support/graphics_support.h"
#include "tests/support/window_support.h"

namespace {

class SpriteTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Run("(open-desktop)");
    Run("(define w (doc 'w 40 40)) (w (show))");
    Pump();
    view_ = Window("w");
    Paint(view_->rect, kBlue);
    Log();
  }
  void Paint(const Rect& r, COLORREF colour) {
    PortSaver saver(view_);
    FillSolid(CurrentDC(), r, colour);
  }
  COLORREF Pixel(int x, int y) {
    GdiFlush();
    HDC dc = GetDC(view_->nativeWindow.Hwnd());
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(view_->nativeWindow.Hwnd(), dc);
    return c;
  }
  // Runs the forms with the window current, as the application calls animate-rect.
  std::string Draw(const std::string& forms) {
    PortSaver saver(view_);
    return Run(forms);
  }
  // The pointer to a point of the window, then a press and release queued for the next peek.
  void QueueClick(int x, int y) {
    INPUT in[3] = {PointerMoveInput(view_->nativeWindow.Hwnd(), x, y)};
    in[1].type = in[2].type = INPUT_MOUSE;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ASSERT_EQ(SendInput(3, in, sizeof(INPUT)), 3u);
  }

  ObjWindow* view_ = nullptr;
};

TEST_F(SpriteTest, MovesRestoreTheSceneAndNoPositionGoesHome) {
  OffscreenPort* image = NewOffscreen(MakeRect(0, 0, 10, 10), 0, nullptr, 1, NIL);
  OffscreenPort* saveUnder = NewOffscreen(MakeRect(0, 0, 10, 10), 0, nullptr, 1, NIL);
  FillSolid(image->hdc, MakeRect(0, 0, 10, 10), kRed);
  const Rect home = MakeRect(20, 20, 30, 30);
  const Sprite sprite = {image, saveUnder, home, {20, 20}, SRCCOPY};
  const Point none = {kNoPosition, kNoPosition};
  {
    PortSaver saver(view_);
    FillSolid(saveUnder->hdc, MakeRect(0, 0, 10, 10), kBlue);  // the scene under the home rect
    Rect current = MoveSprite(view_, sprite, home, {50, 20}, none);
    EXPECT_EQ(RectText(current), "50 20 60 30");
    current = MoveSprite(view_, sprite, current, {52, 21}, {50, 20});  // a small move
    EXPECT_EQ(RectText(current), "52 21 62 31");
    EXPECT_EQ(Pixel(51, 25), kBlue);  // uncovered: the scene is back
    EXPECT_EQ(Pixel(52, 21), kRed);
    EXPECT_EQ(Pixel(61, 30), kRed);
    current = MoveSprite(view_, sprite, current, none, {52, 21});
    EXPECT_EQ(RectText(current), "20 20 30 30");
  }
  EXPECT_EQ(Pixel(25, 25), kRed);
  EXPECT_EQ(Pixel(56, 25), kBlue);  // the save-under, scrolled and topped up by the small move, held the scene
  EXPECT_EQ(Pixel(61, 30), kBlue);
  EXPECT_EQ(Pixel(52, 21), kBlue);
  DeleteOffscreen(image);
  DeleteOffscreen(saveUnder);
}

// Mode 36 leaves the scene where the image is white; the moved-over places are to be repainted.
TEST_F(SpriteTest, AnimateRectInTransparentModeShowsTheSceneThroughWhite) {
  Paint(MakeRect(10, 10, 30, 30), kWhite);
  Paint(MakeRect(15, 15, 25, 25), kRed);
  ValidateRect(view_->nativeWindow.Hwnd(), nullptr);
  EXPECT_EQ(Draw("(w (animate-rect '(10 10 30 30) '((10 . 10) (10 . 60)) 10 1 36 nil nil))"), "()");
  EXPECT_EQ(Pixel(66, 20), kRed);   // the image's red middle, moved 50 across
  EXPECT_EQ(Pixel(61, 11), kBlue);  // its white border shows the scene
  RECT update;
  ASSERT_TRUE(GetUpdateRect(view_->nativeWindow.Hwnd(), &update, FALSE));
  EXPECT_EQ(RectText(update), "10 10 80 30");
}

TEST_F(SpriteTest, ASinglePointPathDrawsNothingAndStillInvalidates) {
  ValidateRect(view_->nativeWindow.Hwnd(), nullptr);
  EXPECT_EQ(Draw("(w (animate-rect '(10 10 30 30) '((10 . 10)) 10 1 0 nil t))"), "()");
  RECT update;
  ASSERT_TRUE(GetUpdateRect(view_->nativeWindow.Hwnd(), &update, FALSE));
  EXPECT_EQ(RectText(update), "10 10 30 30");
  EXPECT_EQ(Pixel(20, 20), kBlue);
}

// With stop option t a click outside the moving rect is swallowed and one inside stops it.
TEST_F(SpriteTest, AClickInTheMovingRectStopsTheAnimation) {
  QueueClick(80, 80);
  QueueClick(20, 15);
  const std::string answer = Draw("(w (animate-rect '(10 10 30 30) '((10 . 10) (10 . 90)) 1 1 0 nil t))");
  EXPECT_EQ(answer.substr(0, 10), "((15 . 20)") << answer;
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE));
}

// animate-rect of a source view over a striped window: the view's place shows the window while its
// copy moves, with the window drawn from its offscreen or not, and the scene comes back whole.
class AnimateSourceTest : public SpriteTest {
 protected:
  static constexpr COLORREF kGreen = RGB(0, 255, 0);

  void Open(bool offscreen) {
    Run(kPaintLibrary);
    Run("(define (stripes _x) (if (< _x 200) (begin (paint-rect (list _x 0 (+ _x 5) 100) blue) (stripes (+ _x 10)))))");
    Run("(define a (top 'a 40 200 200 100))");
    Run("(put! a painter (lambda () (fill green) (stripes 0)))");
    Run("(define s (view 's a '(:position (20 . 20) :size (20 . 20))))");
    Run("(put! s painter (lambda () (fill red)))");
    if (offscreen) Run("(a (set-offscreen? 1))");
    Run("(a (inval-window))");
    Pump();
    view_ = Window("a");
    ASSERT_EQ(Pixel(30, 30), kRed);
  }
  // The window's stripes at the 20-pixel square whose left edge is x: blue, then green.
  void ExpectStripes(int x) {
    EXPECT_EQ(Pixel(x + 2, 30), kBlue) << x;
    EXPECT_EQ(Pixel(x + 7, 30), kGreen) << x;
    EXPECT_EQ(Pixel(x + 12, 30), kBlue) << x;
  }
};

TEST_F(AnimateSourceTest, TheSourcePlaceShowsTheWindowWhileItsCopyMoves) {
  for (bool offscreen : {false, true}) {
    SCOPED_TRACE(offscreen ? "offscreen" : "on screen");
    Open(offscreen);
    // In copy mode (SRCCOPY), stopped by a click on the copy after its first frame of two, 50
    // pixels on.
    QueueClick(80, 30);
    const std::string answer = Draw("(a (animate-rect '(20 20 40 40) '((20 . 20) (20 . 120)) 50 6 13369376 s t))");
    EXPECT_EQ(answer, "((30 . 80) 70 20 90 40)");
    ExpectStripes(20);
    EXPECT_EQ(Pixel(80, 30), kRed);
    Pump();
    EXPECT_EQ(Pixel(30, 30), kRed);
    ExpectStripes(70);
    // To the end of the path, and a second time: the first left the caches whole.
    for (int run = 0; run < 2; ++run) {
      EXPECT_EQ(Draw("(a (animate-rect '(20 20 40 40) '((20 . 20) (20 . 120)) 50 1 13369376 s nil))"), "()");
      ExpectStripes(20);
      EXPECT_EQ(Pixel(130, 30), kRed);
      Pump();
      EXPECT_EQ(Pixel(30, 30), kRed);
      ExpectStripes(120);
    }
  }
}

}  // namespace
