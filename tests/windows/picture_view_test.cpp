// Picture views on real windows (the image of get-content at its size or scaled, the mode
// override, a picture cache and a disposed one) and images of views taken from the screen and
// from an offscreen cache, read back by pixels.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "graphics/image.h"
#include "kernel/heap.h"
#include "kernel/pointer_arguments.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "tests/support/image_support.h"
#include "tests/support/window_support.h"

namespace {

constexpr char kPictureLibrary[] = R"(
(define pv (new-class 'pv obj-picture))
(pv (defslot name :default nil))
(pv (defslot parent :default nil))
(pv (defslot constructor-list :default nil))
(pv (defslot content :default nil))
(pv (defslot auto-size? :default nil))
(pv (defslot scale-to-fit? :default nil))
(pv (defslot override-picture-mode :default nil))
(pv (defslot picture-fore-color :default nil))
(pv (define (get-content) content))
(define (picture-view _name _parent _props _content)
  (let ((_p (make-object pv _name _parent _props)))
    (put! _p content _content)
    (_p (show))
    _p))
)";

// A 24-bit DIB of width x height, the left half red and the right half of the colour.
Bytes HalvesDib(int32_t width, int32_t height, uint8_t blue, uint8_t green) {
  Bytes row;
  for (int32_t x = 0; x < width; x++) {
    const bool left = x < width / 2;
    row.insert(row.end(), {left ? uint8_t{0} : blue, left ? uint8_t{0} : green, left ? uint8_t{255} : uint8_t{0}});
  }
  return MakeDib(width, height, 24, {}, std::vector<Bytes>(static_cast<size_t>(height), row));
}

std::string ColourText(COLORREF c) {
  return std::to_string(GetRValue(c)) + " " + std::to_string(GetGValue(c)) + " " + std::to_string(GetBValue(c));
}

class PictureViewTest : public PaintTest {
 protected:
  void SetUp() override {
    PaintTest::SetUp();
    Run(kPictureLibrary);
    Bind("red-blue", HalvesDib(20, 10, 255, 0));
    Bind("red-green", HalvesDib(20, 10, 0, 255));
    Run("(define w (top 'w 40 10 100 100))");
    Run("(define p (picture-view 'p w '(:position (10 . 10) :size (30 . 40)) red-blue))");
  }

  void Bind(const char* name, const Bytes& image) {
    SetSymbolValue(InternSymbol(name), NewHandleValue(ToHandle(image)));
  }

  std::string ViewPixel(int x, int y) { return Pixel(Hwnd("p"), x, y); }

  // The image that get-window-image answers, kept while the test reads it.
  Handle Image(const std::string& call) {
    Run("(define image " + call + ")");
    Value image = GetSymbolValue(InternSymbol("image"));
    return image == NIL ? Handle{0} : GetRawHandle(image);
  }

  // The frame of the packed DIB that the call answers, its top-left and bottom-right pixels.
  std::string DibText(const std::string& call) {
    Handle dib = Image(call);
    if (!dib) return "no image";
    const Rect frame = GetImageHandleFrame(dib);
    return RectText(frame) + ", " + ColourText(DibPixel(dib, 0, 0)) + ", " +
           ColourText(DibPixel(dib, frame.right - 1, frame.bottom - 1));
  }
};

TEST_F(PictureViewTest, TheContentIsDrawnAtItsSizeUnlessScaledToTheViewRect) {
  struct Case {
    const char* autoSize;
    const char* scaleToFit;
    bool scaled;
  };
  for (const Case& c : {Case{"nil", "nil", false}, Case{"nil", "t", true}, Case{"t", "t", false}}) {
    SCOPED_TRACE(std::string(c.autoSize) + " " + c.scaleToFit);
    Run(std::string("(put! p auto-size? ") + c.autoSize + ")");
    Run(std::string("(put! p scale-to-fit? ") + c.scaleToFit + ")");
    Run("(p (inval-window))");
    Repaint();
    EXPECT_EQ(ViewPixel(2, 2), kRedPixel);
    // At its size the image ends at (20, 10); scaled it fills the 40 x 30 view.
    EXPECT_EQ(ViewPixel(15, 8), c.scaled ? kRedPixel : kBluePixel);
    EXPECT_EQ(ViewPixel(25, 20), c.scaled ? kBluePixel : kWhitePixel);
    EXPECT_EQ(ViewPixel(15, 20), c.scaled ? kRedPixel : kWhitePixel);
  }
}

// Without content an opaque view that does not erase fills itself with its colour; one that
// erases is left to the erasing.
TEST_F(PictureViewTest, WithoutContentAnOpaqueViewShowsItsColour) {
  Run("(define q (picture-view 'q w '(:position (50 . 10) :size (20 . 20) :opaque? t :color (0 65535 0)) nil))");
  Run("(define e (picture-view 'e w '(:position (50 . 40) :size (20 . 20) :opaque? t :erase? t :color (0 0 65535)) nil))");
  Repaint();
  EXPECT_EQ(Pixel(Hwnd("q"), 5, 5), kGreenPixel);
  EXPECT_EQ(Pixel(Hwnd("e"), 5, 5), kBluePixel);
}

TEST_F(PictureViewTest, TheModeOverrideIsTheIntegerOfTheObject) {
  ObjWindow* view = Window("p");
  EXPECT_EQ(view->GetPictureModeOverride(), -1);
  Run("(put! p override-picture-mode 36)");
  EXPECT_EQ(view->GetPictureModeOverride(), 36);
  Run("(put! p override-picture-mode :copy)");
  EXPECT_EQ(view->GetPictureModeOverride(), -1);
}

// The cache is copied instead of the content; the view holds the only reference to the offscreen
// value.
TEST_F(PictureViewTest, APictureCacheIsShownUntilTakenAway) {
  Run("(p (set-picture-cache (picture->offscreen red-green)))");
  Run("(gc)");
  Run("(p (inval-window))");
  Repaint();
  EXPECT_EQ(ViewPixel(15, 5), kGreenPixel);
  EXPECT_EQ(ViewPixel(5, 5), kRedPixel);
  Run("(p (set-picture-cache nil))");
  Run("(p (inval-window))");
  Repaint();
  EXPECT_EQ(ViewPixel(15, 5), kBluePixel);
}

TEST_F(PictureViewTest, ADisposedCacheIsNoCache) {
  Run("(define cache (picture->offscreen red-green))");
  Run("(p (set-picture-cache cache))");
  Run("(dispose-offscreen cache)");
  Run("(p (inval-window))");
  Repaint();
  EXPECT_EQ(ViewPixel(15, 5), kBluePixel);
  Log();
  Run("(w (set-picture-cache cache))");
  EXPECT_EQ(Log(), "((error 6 set-picture-cache))");
}

TEST_F(PictureViewTest, TheImageOfAViewOnTheScreen) {
  Repaint();
  EXPECT_EQ(DibText("(p (get-window-image '(0 0 20 10) nil nil))"), "0 0 20 10, 255 0 0, 0 0 255");
  EXPECT_EQ(DibText("(p (get-window-image '(0 0 20 10) :bmp t))"), "0 0 10 20, 0 0 255, 255 0 0");
  Handle picture = Image("(p (get-window-image '(0 0 20 10) :picture nil))");
  ASSERT_TRUE(picture);
  EXPECT_EQ(GetImageHandleDepth(picture), 16);
  EXPECT_EQ(Run("(is-image? image :picture)"), "t");
  EXPECT_EQ(Run("(is-image? (p (get-window-image '(0 0 4 4) :jpeg nil)) :bmp)"), "t");
  EXPECT_EQ(DibText("(p (get-window-image '(5 5 5 9) nil nil))"), "no image");
}

// Taken from the cache, brought up to date first: nothing has been painted on the screen yet. The
// view's rect is found in its owner's cache, and a rect past the cache is cut to it.
TEST_F(PictureViewTest, TheImageOfAViewInACachedWindow) {
  Run("(w (set-offscreen? t))");
  EXPECT_EQ(DibText("(p (get-window-image '(0 0 20 10) :bmp nil))"), "0 0 20 10, 255 0 0, 0 0 255");
  // The whole 100 x 100 cache, the view's image at (10, 10).
  EXPECT_EQ(DibText("(p (get-window-image '(-20 -20 500 500) :bmp nil))"), "0 0 100 100, 255 255 255, 255 255 255");
  Handle beyond = GetRawHandle(GetSymbolValue(InternSymbol("image")));
  EXPECT_EQ(ColourText(DibPixel(beyond, 10, 10)), kRedPixel);
  EXPECT_EQ(ColourText(DibPixel(beyond, 9, 9)), kWhitePixel);
  EXPECT_EQ(DibText("(p (get-window-image '(200 200 300 300) :bmp nil))"), "no image");
}

}  // namespace
