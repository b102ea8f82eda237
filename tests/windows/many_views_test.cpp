// A window of many views: an invalidation marks the top-level window, which paints them all, and
// leaves their child windows alone, so that its cost does not grow with their number; the child
// windows that draw themselves (scroll bars) are still marked where the area covers them.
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
