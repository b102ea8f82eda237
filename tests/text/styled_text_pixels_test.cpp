// Styled runs on the screen: each run's ink in its own box and colour, glyphs as the run's font
// draws them, background colours, the line over the text, hidden runs.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/styled_text_support.h"
#include "tests/support/text_view_support.h"
#include "tests/support/window_support.h"
#include "text/styled_text.h"

namespace {

struct Rgb {
  int r, g, b;
};

// The pixels of a window's client area, top-down rows of 0x00RRGGBB.
struct Capture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  Rgb At(int x, int y) const {
    uint32_t p = pixels[static_cast<size_t>(y) * width + x];
    return {static_cast<int>(p >> 16 & 255), static_cast<int>(p >> 8 & 255), static_cast<int>(p & 255)};
  }
};

Capture CaptureDC(HDC source, int width, int height) {
  Capture c;
  c.width = width;
  c.height = height;
  c.pixels = DcPixels(source, RECT{0, 0, width, height});
  return c;
}

Capture CaptureWindow(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  HDC dc = GetDC(hwnd);
  Capture c = CaptureDC(dc, r.right, r.bottom);
  ReleaseDC(hwnd, dc);
  return c;
}

bool Same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// On the way from the background to the ink colour, as antialiased edges are.
bool Blends(Rgb p, Rgb ink, Rgb back) {
  const int pc[3] = {p.r, p.g, p.b}, ic[3] = {ink.r, ink.g, ink.b}, bc[3] = {back.r, back.g, back.b};
  double t = -1;
  for (int k = 0; k < 3; k++) {
    if (ic[k] == bc[k]) {
      if (std::abs(pc[k] - bc[k]) > 8) return false;
      continue;
    }
    double tk = static_cast<double>(pc[k] - bc[k]) / (ic[k] - bc[k]);
    if (tk < -0.05 || tk > 1.05) return false;
    if (t >= 0 && std::abs(t - tk) > 0.2) return false;
    t = tk;
  }
  return true;
}

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool Empty() const { return right < 0; }
  void Add(int x, int y) {
    left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
  }
};

// The ink of text drawn by TextOutA on a white memory DC, from the pen at (50, 60) on the base line.
Box ReferenceInk(const char* face, int size, bool bold, const std::string& text) {
  Capture c;
  c.width = 400;
  c.height = 120;
  c.pixels = TextOutPixels(face, size, bold, text, c.width, c.height, POINT{50, 60});
  Box box;
  for (int y = 0; y < c.height; y++)
    for (int x = 0; x < c.width; x++)
      if (!Same(c.At(x, y), {255, 255, 255})) box.Add(x - 50, y - 60);
  return box;
}

class StyledTextPixelsTest : public PaintTest {};

TEST_F(StyledTextPixelsTest, EachRunInItsFontAndColours) {
  Run(kTextViewLibrary);
  Run(kStyledViewClass);
  Run("(open-desktop)");
  Run("(define w (top 'w 40 40 420 120))");
  Run("(define v (make-pw stx 'v w (list :position '(0 . 0) :size '(100 . 400) :window-style mono :erase? t)))");
  Run("(v (set-text \"Red Blue Yell Over Hide\" 23))");
  struct Styled {
    std::vector<std::string> setters;
    const char* range;
  } styles[] = {
      {{"(set-text-style-font \"Liberation Sans\")", "(set-text-style-size 10)", "(set-text-style-color red)"}, "0 4"},
      {{"(set-text-style-font \"Liberation Serif\")", "(set-text-style-size 24)", "(set-text-style-style 1)",
        "(set-text-style-color blue)"},
       "4 9"},
      {{"(set-text-style-background-color '(65535 65535 0))"}, "9 14"},
      {{"(set-text-style-style 2048)"}, "14 19"},
      {{"(set-text-style-style 8192)"}, "19 23"},
  };
  for (const Styled& s : styles) {
    Run("(define st (make-instance Text-Style)) (st (link-object))");
    for (const std::string& setter : s.setters) Run("(st " + setter + ")");
    Run(std::string("(v (set-text-style st ") + s.range + "))");
  }
  ASSERT_EQ(Run("(v (get-nb-run))"), "5");
  Repaint();
  auto* t = static_cast<ObjText*>(Window("v"));
  const Capture screen = CaptureWindow(Hwnd("v"));
  const int top = t->LineAnchorY(0, kAnchorTop), bottom = t->LineAnchorY(0, kAnchorBottom);
  const int baseline = t->LineAnchorY(0, kAnchorBaseline);
  ASSERT_LT(bottom, screen.height);
  const Rgb white = {255, 255, 255}, yellow = {255, 255, 0}, black = {0, 0, 0};
  struct RunCase {
    uint32_t start, end;
    Rgb ink, back;
    const char* face;  // for the reference glyphs; null for none
    int size;
    bool bold;
  } runs[] = {
      {0, 4, {255, 0, 0}, white, "Liberation Sans", 10, false},
      {4, 9, {0, 0, 255}, white, "Liberation Serif", 24, true},
      {9, 14, black, yellow, "Liberation Mono", 12, false},
      {14, 19, black, white, nullptr, 0, false},
      {19, 23, black, white, nullptr, 0, false},
  };
  std::vector<Box> ink(5);
  for (int y = 0; y < screen.height; y++) {
    for (int x = 0; x < screen.width; x++) {
      Rgb p = screen.At(x, y);
      if (Same(p, white)) continue;
      int k = -1;
      for (int i = 0; i < 5; i++)
        if (x >= t->ColumnX(0, runs[i].start) && x < t->ColumnX(0, runs[i].end) && y >= top && y < bottom) k = i;
      ASSERT_GE(k, 0) << "ink outside every run's box at " << x << "," << y;
      if (Same(p, runs[k].back)) continue;
      EXPECT_TRUE(Blends(p, runs[k].ink, runs[k].back)) << "run " << k << " at " << x << "," << y << ": " << p.r
                                                          << " " << p.g << " " << p.b;
      ink[k].Add(x, y);
    }
  }
  for (int k = 0; k < 4; k++) EXPECT_FALSE(ink[k].Empty()) << "run " << k;
  EXPECT_TRUE(ink[4].Empty()) << "the hidden run";
  // Glyphs as the run's font draws them from its pen on the base line.
  const char* text = "Red Blue Yell Over Hide";
  for (int k = 0; k < 3; k++) {
    const RunCase& r = runs[k];
    Box reference = ReferenceInk(r.face, r.size, r.bold, std::string(text + r.start, text + r.end - 1));
    const int pen = t->ColumnX(0, r.start);
    Box& b = ink[k];
    EXPECT_NEAR(b.left - pen, reference.left, 1) << "run " << k;
    EXPECT_NEAR(b.right - pen, reference.right, 1) << "run " << k;
    EXPECT_NEAR(b.top - baseline, reference.top, 1) << "run " << k;
    EXPECT_NEAR(b.bottom - baseline, reference.bottom, 1) << "run " << k;
  }
  // The background fills the line's height at the run, from its first column.
  const int yellowLeft = t->ColumnX(0, 9);
  EXPECT_TRUE(Same(screen.At(yellowLeft, t->LineAnchorY(0, 5)), yellow));
  EXPECT_TRUE(Same(screen.At(yellowLeft, t->LineAnchorY(0, 7) - 1), yellow));
  EXPECT_TRUE(Same(screen.At(yellowLeft, bottom), white));
  // A line over the text at the top of its text, across the run.
  const int over = t->LineAnchorY(0, kAnchorTextTop);
  for (int x = t->ColumnX(0, 14); x < t->ColumnX(0, 19) - 1; x++)
    EXPECT_TRUE(Same(screen.At(x, over), black)) << x;
}

}  // namespace
