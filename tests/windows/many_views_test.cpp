// A window of many views: an invalidation marks the top-level window, which paints them all, and
// leaves their child windows alone, so that its cost does not grow with their number; the child
// windows that draw themselves (scroll bars) are still marked where the area covers them. Views
// apart from one another leave an update region of as many rects only while they are few.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/window_support.h"

namespace {

const char kManyViewsLibrary[] = R"(
(define sbar (new-class 'sbar obj-scroll-system))
(sbar (defslot name :default nil))
(sbar (defslot parent :default nil))
(sbar (defslot constructor-list :default nil))
(define (panes _n _props)
  (let ((_i 0))
    (while (< _i _n) (view 'p w _props) (set! _i (+ _i 1)))))
(define (blue-pane) (fill blue))
; The pane of index _i in a grid of 30 columns, 10 x 10 pixels every _stride pixels, painted blue.
(define (grid-pane _i _stride)
  (let ((_p (view 'p w (list :position (cons (* _stride (quotient _i 30)) (* _stride (remainder _i 30)))
                             :size '(10 . 10)))))
    (put! _p painter blue-pane)))
)";

class ManyViewsTest : public PaintTest {
 protected:
  void SetUp() override {
    PaintTest::SetUp();
    Run(kManyViewsLibrary);
    Run("(open-desktop)");
    Run("(define w (top 'w 20 20 400 300))");
  }
  std::vector<HWND> ChildWindows() {
    std::vector<HWND> children;
    for (HWND h = GetWindow(Hwnd("w"), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) children.push_back(h);
    return children;
  }
  // The rects of the window's update region.
  std::vector<RECT> UpdateRects() {
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(Hwnd("w"), region, FALSE);
    std::vector<char> data(GetRegionData(region, 0, nullptr));
    GetRegionData(region, static_cast<DWORD>(data.size()), reinterpret_cast<RGNDATA*>(data.data()));
    DeleteObject(region);
    const RGNDATA* rgn = reinterpret_cast<const RGNDATA*>(data.data());
    const RECT* first = reinterpret_cast<const RECT*>(rgn->Buffer);
    return std::vector<RECT>(first, first + rgn->rdh.nCount);
  }
  // Those of the windows that an invalidation marked for a paint of their own.
  static int Marked(const std::vector<HWND>& windows) {
    int marked = 0;
    for (HWND h : windows) marked += GetUpdateRect(h, nullptr, FALSE);
    return marked;
  }
};

// Views over one another, each shown (which invalidates its area): the system walked every child
// window under an invalidated area of their top-level window, so that the n-th view opened cost n
// steps, and views opened in one window took a time quadratic in their number.
TEST_F(ManyViewsTest, AnInvalidationMarksTheTopLevelWindowAndNotItsViews) {
  Run("(panes 300 '(:position (5 . 5) :size (300 . 200)))");
  Repaint();
  const std::vector<HWND> painted = ChildWindows();
  ASSERT_EQ(painted.size(), 300u);
  ASSERT_EQ(Marked(painted), 0);
  Run("(w (inval-view))");
  EXPECT_TRUE(GetUpdateRect(Hwnd("w"), nullptr, FALSE));
  EXPECT_EQ(Marked(painted), 0);
  // Views shown over them: each new child window is marked by its own showing, the others not.
  Run("(panes 300 '(:position (5 . 5) :size (300 . 200)))");
  EXPECT_EQ(Marked(painted), 0);
  // The top-level window paints them all.
  const std::string log = Repaint();
  EXPECT_NE(log.find("(paint p "), std::string::npos) << log.substr(0, 200);
}

// 300 panes opened in a grid, with a gap between them, touching or overlapping, six batches of 50,
// and no paint before the last. Each showing marks the pane in the window's update region, which
// the system unites with the rects the region holds: the work of a mark is one plus those rects.
// Panes apart from one another each left a rect of their own, so that the last batch cost eleven
// times the first; the work of each batch now stays the same, and every pane is painted.
TEST_F(ManyViewsTest, PanesOpenInLinearTimeWhateverTheirGaps) {
  constexpr int kBatches = 6, kBatch = 50, kColumns = 30, kBlue = 0x0000FF;
  for (const int stride : {11, 10, 9}) {
    SCOPED_TRACE("panes every " + std::to_string(stride) + " pixels");
    Run("(w (close)) (define w (top 'w 20 20 400 300))");
    Repaint();
    std::vector<size_t> work(kBatches);
    for (int i = 0; i < kBatches * kBatch; ++i) {
      work[i / kBatch] += 1 + UpdateRects().size();
      Run("(grid-pane " + std::to_string(i) + " " + std::to_string(stride) + ")");
    }
    EXPECT_LE(work.back(), 3 * work.front()) << "first batch " << work.front() << ", last " << work.back();
    Repaint();
    const RECT grid{0, 0, kColumns * stride, kBatches * kBatch / kColumns * stride};
    const std::vector<uint32_t> pixels = ClientPixels(Hwnd("w"), grid);
    int unpainted = 0;
    for (int i = 0; i < kBatches * kBatch; ++i) {
      const int x = i % kColumns * stride, y = i / kColumns * stride;
      unpainted += pixels[(y + 5) * grid.right + x + 5] != kBlue || pixels[y * grid.right + x] != kBlue;
    }
    EXPECT_EQ(unpainted, 0);
    // The gaps keep the window's own background.
    if (stride > 10) {
      EXPECT_NE(pixels[5 * grid.right + 10], static_cast<uint32_t>(kBlue));
    }
  }
}

// Marks apart from one another: a few stay as many rects of the update region, and the paint draws
// inside them alone; many are merged into their bounding box, which the paint draws whole.
TEST_F(ManyViewsTest, ManyMarksApartMergeIntoTheirBoundingBox) {
  Run("(define p (view 'p w '(:position (0 . 0) :size (300 . 400))))");
  Run("(put! p painter blue-pane)");
  Repaint();
  Run("(put! p painter (lambda () (fill green)))");
  Run("(w (inval-rect '(0 0 4 4))) (w (inval-rect '(10 10 14 14))) (w (inval-rect '(20 20 24 24)))");
  std::vector<RECT> rects = UpdateRects();
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_EQ(RectText(rects[1]), "10 10 14 14");
  Repaint();
  EXPECT_EQ(Pixel(Hwnd("w"), 12, 12), kGreenPixel);
  EXPECT_EQ(Pixel(Hwnd("w"), 7, 7), kBluePixel);
  Run("(put! p painter (lambda () (fill red)))");
  Run("(let ((_i 0)) (while (< _i 100) (w (inval-rect (list _i (* 2 _i) (+ _i 1) (+ (* 2 _i) 1)))) (set! _i (+ _i 1))))");
  rects = UpdateRects();
  EXPECT_LT(rects.size(), 20u);
  RECT box;
  GetUpdateRect(Hwnd("w"), &box, FALSE);
  EXPECT_EQ(RectText(box), "0 0 100 199");
  const std::string log = Repaint();
  EXPECT_NE(log.find("(paint p (0 0 100 199))"), std::string::npos) << log;
  EXPECT_EQ(Pixel(Hwnd("w"), 50, 150), kRedPixel);
  EXPECT_EQ(Pixel(Hwnd("w"), 200, 250), kBluePixel);
}

// A scroll bar draws its own window: an invalidated area over it marks it, one elsewhere does not.
TEST_F(ManyViewsTest, AScrollBarUnderAnInvalidatedAreaIsMarked) {
  Run("(panes 20 '(:position (0 . 0) :size (100 . 100)))");
  Run("(define bar (make-object sbar 'bar w '(:position (200 . 0) :size (16 . 100))))");
  Run("(bar (show))");
  Repaint();
  const HWND bar = Hwnd("bar");
  ASSERT_FALSE(GetUpdateRect(bar, nullptr, FALSE));
  Run("(w (inval-rect '(0 0 100 100)))");
  EXPECT_FALSE(GetUpdateRect(bar, nullptr, FALSE));
  Run("(w (inval-rect '(0 190 100 210)))");
  RECT marked;
  EXPECT_TRUE(GetUpdateRect(bar, &marked, FALSE));
  EXPECT_EQ(RectText(marked), "0 0 100 10");
  Repaint();
  EXPECT_FALSE(GetUpdateRect(bar, nullptr, FALSE));
}

}  // namespace
