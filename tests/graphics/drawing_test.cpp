// Shapes on 24- and 32-bit DIB offscreens through the window methods, pixels read back: pen
// shifts and end pixels, frames, arcs, paints and the raster mode, erasing, patterns, polygons,
// clipping, fore colours, the 3D line, and the kinds of receivers.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "graphics/grafport.h"
#include "graphics/offscreen.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "tests/support/graphics_support.h"
#include "tests/support/number_support.h"

namespace {

// The grey that fill-rect with a nil colour lays on part of its pixels: the shape table below
// expects it at (1,1) and white beside it at (2,1).
constexpr COLORREF kDim = RGB(192, 192, 192);

// Each case draws on a fresh white offscreen of the depth under test, bound to `port` and current.
class DrawingTest : public GraphicsTest, public ::testing::WithParamInterface<int16_t> {
 protected:
  // Evaluates the form with the offscreen current; `before` runs first, with the DC ready.
  void Draw(TestOffscreen& offscreen, const char* form, void (*before)(HDC) = nullptr) {
    // Binding anew on each call lets a test run the same form on two offscreens: the symbol `port`
    // means whichever one was passed last.
    BindPort("port", offscreen.Get());
    // The saver must exist before the hook and the form run, since both work on the current port's
    // DC. It ends with Draw, so a test that reads DC state after its form has to hold a saver of
    // its own.
    PortSaver saver(offscreen.Get());
    if (before) before(CurrentDC());
    EvalText(form);
  }
};

TEST_P(DrawingTest, LinesShiftByHalfThePenAndThinLinesSetTheirEnd) {
  TestOffscreen offscreen(16, 12, GetParam());
  // Both thin lines come before pen-size 3, so they use the pen a new offscreen starts with.
  Draw(offscreen,
       "(begin (port (move-to 0 0)) (port (line-to 10 0))"
       "       (port (move-to 0 2)) (port (line 10 0))"
       "       (port (pen-size 3)) (port (move-to 0 5)) (port (line-to 10 5)))");
  // GDI's LineTo leaves out the end point, so (10,0) is black because line-to sets that pixel as
  // well.
  EXPECT_EQ(offscreen.Pixel(10, 0), kBlack);  // line-to with a 1-pixel pen sets its end pixel
  EXPECT_EQ(offscreen.Pixel(11, 0), kWhite);
  // The relative line runs from (0,2) to (10,2) and covers columns 0 to 9, as plain GDI does.
  EXPECT_EQ(offscreen.Pixel(9, 2), kBlack);  // a relative line does not
  EXPECT_EQ(offscreen.Pixel(10, 2), kWhite);
  // A 3-pixel pen hangs right and below its position: rows 5 to 7, centred on row 6.
  EXPECT_EQ(offscreen.Pixel(5, 4), kWhite);
  EXPECT_EQ(offscreen.Pixel(5, 5), kBlack);
  EXPECT_EQ(offscreen.Pixel(5, 7), kBlack);
  EXPECT_EQ(offscreen.Pixel(5, 8), kWhite);
}

TEST_P(DrawingTest, AWiderPenMovesThePositionByTheChangeOfItsHalf) {
  TestOffscreen offscreen(8, 8, GetParam());
  BindPort("port", offscreen.Get());
  PortSaver saver(offscreen.Get());
  POINT position;
  // The first pen-size fixes the starting half at 1/2 = 0. The second has a half of 3/2 = 1, so
  // the position moves by 1 on both axes, from (4,4) to (5,5).
  EvalText("(begin (port (move-to 4 4)) (port (pen-size 1)) (port (pen-size 3)))");
  GetCurrentPositionEx(CurrentDC(), &position);
  EXPECT_EQ(position.x, 5);
  EXPECT_EQ(position.y, 5);
}

TEST_P(DrawingTest, FramesLieInsideTheirRectAndAnEmptyOneDrawsNothing) {
  TestOffscreen offscreen(8, 6, GetParam());
  // Rects are left, top, right, bottom, with right and bottom exclusive: (2 1 6 5) frames columns
  // 2 to 5 and rows 1 to 4. (1 1 1 5) has no width, so column 1 must stay white.
  Draw(offscreen, "(begin (port (frame-rect '(1 1 1 5))) (port (frame-rect '(2 1 6 5))))");
  EXPECT_EQ(offscreen.Picture(kBlack),
            "........\n"
            "..####..\n"
            "..#..#..\n"
            "..#..#..\n"
            "..####..\n"
            "........\n");
}

TEST_P(DrawingTest, AnArcOfMinus90From90IsTheQuarterOf90From0) {
  TestOffscreen forward(21, 21, GetParam()), backward(21, 21, GetParam());
  Draw(forward, "(port (frame-arc '(0 0 21 21) 0 90))");
  // The first angle is the start, clockwise from 12 o'clock, and the second is the sweep. 90 with
  // -90 starts at 3 o'clock and goes back to 12, over the same pixels as 0 with 90.
  Draw(backward, "(port (frame-arc '(0 0 21 21) 90 -90))");
  // Each row of the picture is 21 marks and a newline, hence the stride of 22 when it is indexed
  // below.
  std::string picture = forward.Picture(kBlack);
  EXPECT_EQ(backward.Picture(kBlack), picture);
  // From 12 o'clock to 3 o'clock: only the upper right quarter.
  for (int y = 0; y < 21; y++)
    for (int x = 0; x < 21; x++)
      if (picture[y * 22 + x] == '#') {
        // The centre of the 21 by 21 rect is pixel (10,10), so the upper right quarter includes
        // column 10 and row 10.
        EXPECT_TRUE(x >= 10 && y <= 10) << x << "," << y;
      }
  // The loop above would also pass on an empty picture; these two checks make sure that the arc is
  // there and reaches both of its ends.
  EXPECT_NE(picture.substr(0, 21).find('#'), std::string::npos) << picture;  // it reaches the top
  EXPECT_EQ(forward.Pixel(20, 10), kBlack) << picture;                         // and the right
}

TEST_P(DrawingTest, PaintRectKeepsTheRasterModeOfTheDC) {
  TestOffscreen offscreen(8, 8, GetParam());
  BindPort("port", offscreen.Get());
  {
    PortSaver saver(offscreen.Get());
    // Mode 7 reaches the DC as R2_XORPEN. Xoring red onto white would give cyan, so the plain red
    // and blue read below show that paint-rect does not draw through this mode, yet the mode must
    // still be set afterwards.
    EvalText("(port (pen-mode 7))");
    EvalText("(port (paint-rect '(0 0 3 3) '(65535 0 0)))");
    // The rect may also come as four separate numbers instead of a list; both spellings are
    // covered here.
    EvalText("(port (paint-rect 3 3 6 6 '(0 0 65535)))");
    // This has to be read inside the block, while the offscreen's DC is still the current one.
    EXPECT_EQ(GetROP2(CurrentDC()), R2_XORPEN);
  }
  EXPECT_EQ(offscreen.Pixel(2, 2), kRed);
  EXPECT_EQ(offscreen.Pixel(5, 5), kBlue);
  EXPECT_EQ(offscreen.Pixel(3, 2), kWhite);
}

TEST_P(DrawingTest, EraseRectPaintsInTheBackgroundColour) {
  TestOffscreen offscreen(6, 6, GetParam());
  // The red fore colour is a decoy: erase-rect has to ignore it and take the green that the hook
  // puts into the DC as its background colour.
  Draw(offscreen, "(port (with-fore-color '(65535 0 0) (lambda () (port (erase-rect '(1 1 4 4))))))",
       [](HDC dc) { SetBkColor(dc, kGreen); });
  EXPECT_EQ(offscreen.Pixel(2, 2), kGreen);
  EXPECT_EQ(offscreen.Pixel(4, 4), kWhite);
}

TEST_P(DrawingTest, PatternsPaintTheirOnesInTheForeColourAndZerosInTheBackground) {
  TestOffscreen offscreen(8, 5, GetParam());
  // Each band tries one case: rows 0 and 1 pattern 4, row 2 pattern 20, the left half of row 3
  // pattern 2, and its right half no with-pattern at all. The nil colour makes paint-rect use the
  // port's own pattern and fore colour.
  Draw(offscreen,
       "(begin (port (with-pattern 0 4 (lambda () (port (paint-rect '(0 0 8 2) nil)))))"
       "       (port (with-pattern 0 20 (lambda () (port (paint-rect '(0 2 8 3) nil)))))"
       "       (port (with-pattern 0 2 (lambda () (port (paint-rect '(0 3 4 4) nil)))))"
       "       (port (paint-rect '(4 3 8 4) nil)))",
       [](HDC dc) { SetBkColor(dc, kGreen); });
  // A row takes 9 characters, 8 marks and a newline, so row 2 starts at 18 and row 3 at 27.
  std::string picture = offscreen.Picture(kBlack);
  EXPECT_EQ(picture.substr(0, 18), "#?#?#?#?\n?#?#?#?#\n");  // the checkerboard, zeros in green
  // A '?' in the picture tells that the pixel is not black but not which colour it has, so green
  // is read directly.
  EXPECT_EQ(offscreen.Pixel(1, 0), kGreen);
  EXPECT_EQ(picture.substr(18, 9), "????????\n");  // pattern 20: background only
  EXPECT_EQ(offscreen.Pixel(3, 2), kGreen);
  // No built-in 2: the port's own pattern (black) stays, and it is back after with-pattern.
  EXPECT_EQ(picture.substr(27, 9), "########\n");
}

TEST_P(DrawingTest, AThrowOutOfWithPatternOrWithForeColorPutsThePortBack) {
  TestOffscreen offscreen(4, 4, GetParam());
  // Both bodies leave by a throw, so the restoring must happen on that way out too. The last
  // paint-rect then shows the result: a leftover pattern 20 would paint background, a leftover
  // fore colour green.
  Draw(offscreen,
       "(begin (catch 'out (port (with-pattern 0 20 (lambda () (throw 'out 1)))))"
       "       (catch 'out (port (with-fore-color '(0 65535 0) (lambda () (throw 'out 1)))))"
       "       (port (paint-rect '(0 0 2 2) nil)))");
  // A null brush is the state of a port with no pattern set.
  EXPECT_EQ(offscreen->patternBrush, nullptr);
  EXPECT_EQ(offscreen->GetForeColor(), (RGBColor{0, 0, 0}));
  EXPECT_EQ(offscreen.Pixel(1, 1), kBlack);
}

TEST_P(DrawingTest, ASymbolicColourGoesThroughSymbolicColor) {
  TestOffscreen offscreen(4, 4, GetParam());
  // This must be defined before the form runs, because with-fore-color calls it to turn a symbol
  // into a colour. Any name but `signal` gives black, so a wrong argument would show in the pixel.
  EvalText("(define (symbolic-color _name) (if (eq? _name 'signal) '(65535 0 0) '(0 0 0)))");
  Draw(offscreen, "(port (with-fore-color 'signal (lambda () (port (paint-rect '(0 0 2 2) nil)))))");
  EXPECT_EQ(offscreen.Pixel(1, 1), kRed);
}

// A pentagram: the alternate rule leaves its inner pentagon out, the winding rule fills it.
const char kStar[] = "'((0 . 10) (20 . 16) (7 . 0) (7 . 20) (20 . 4))";

TEST_P(DrawingTest, PaintPolyWindsWherePolyToRgnAlternates) {
  TestOffscreen painted(21, 21, GetParam());
  Draw(painted, (std::string("(port (paint-poly ") + kStar + "))").c_str());
  // The outline goes round this point twice: a winding count of 2 is not zero, so it is filled,
  // but it is even, so the alternate rule leaves it out. In the top point the count is 1 and both
  // rules agree.
  EXPECT_EQ(painted.Pixel(10, 11), kBlack);  // inside the inner pentagon
  EXPECT_EQ(painted.Pixel(10, 3), kBlack);   // in the top point
  EXPECT_EQ(painted.Pixel(1, 18), kWhite);
  EvalText((std::string("(define star (poly->rgn ") + kStar + "))").c_str());
  // Points are pairs of y and x, so (11 . 10) is the pixel (10,11) checked above and (3 . 10) is
  // the pixel (10,3).
  EXPECT_EQ(EvalText("(ptinrgn '(11 . 10) star)"), NIL);
  EXPECT_EQ(EvalText("(ptinrgn '(3 . 10) star)"), T);
}

TEST_P(DrawingTest, APolygonOfMoreThan65535PointsIsPaintedWhole) {
  TestOffscreen offscreen(10, 10, GetParam());
  Value polygon = NIL;
  // Cons puts each point in front, so these two corners end up last in the list, after the 70000
  // equal points. The list has 70003 points; a count cut to 16 bits would be 4467 and lose both
  // corners, leaving a line that misses (4,4).
  polygon = Cons(PointToValue(0, 8), polygon);
  polygon = Cons(PointToValue(8, 8), polygon);
  for (int i = 0; i < 70000; i++) polygon = Cons(PointToValue(8, 0), polygon);
  polygon = Cons(PointToValue(0, 0), polygon);
  SetSymbolValue(InternSymbol("long-polygon"), polygon);
  Draw(offscreen, "(port (paint-poly long-polygon))");
  EXPECT_EQ(offscreen.Pixel(4, 4), kBlack);
  EXPECT_EQ(offscreen.Pixel(9, 9), kWhite);
}

TEST_P(DrawingTest, FramePolyClosesOnlyWhenThePortSaysSo) {
  TestOffscreen closed(8, 8, GetParam()), open(8, 8, GetParam());
  // As y and x pairs these are the corners (0,0), (6,0) and (6,6). The top and right edges are
  // given; the diagonal back through (3,3) exists when the shape is closed.
  const char* triangle = "(port (frame-poly '((0 . 0) (0 . 6) (6 . 6))))";
  Draw(closed, triangle);
  // A new offscreen closes its shapes, as `closed` shows, so the flag has to be cleared before
  // drawing.
  open->closedShapes = 0;
  Draw(open, triangle);
  EXPECT_EQ(closed.Pixel(3, 3), kBlack);  // on the closing edge
  EXPECT_EQ(open.Pixel(3, 3), kWhite);
  EXPECT_EQ(open.Pixel(6, 3), kBlack);
}

// One form, drawn on a white 12 by 12 offscreen, and the colour expected at a single pixel
// afterwards.
struct ShapeCase {
  const char* form;
  int x, y;
  COLORREF colour;
};

TEST_P(DrawingTest, ShapesCoverWhatTheirRectsSay) {
  // The rect (1 1 11 11) covers pixels 1 to 10, so (1,1) and (10,10) are its corners: inside a
  // rect, outside an oval. Inverting turns the white ground black. For the arcs, (8,4) lies in the
  // quarter from 0 to 90 and (4,8) opposite it; a sweep of 0 paints nothing.
  const ShapeCase cases[] = {
      {"(port (frame-oval '(1 1 11 11)))", 1, 6, kBlack},
      {"(port (frame-oval '(1 1 11 11)))", 6, 6, kWhite},
      {"(port (paint-oval '(1 1 11 11) '(65535 0 0)))", 6, 6, kRed},
      {"(port (paint-oval 1 1 11 11 '(65535 0 0)))", 1, 1, kWhite},
      {"(port (frame-round-rect '(1 1 11 11) 4 4))", 6, 1, kBlack},
      {"(port (frame-round-rect '(1 1 11 11) 4 4))", 1, 1, kWhite},
      {"(port (paint-round-rect '(1 1 11 11) 4 4 '(65535 0 0)))", 6, 6, kRed},
      {"(port (paint-arc '(1 1 11 11) 0 90 '(65535 0 0)))", 8, 4, kRed},
      {"(port (paint-arc '(1 1 11 11) 0 90 '(65535 0 0)))", 4, 8, kWhite},
      {"(port (paint-arc '(1 1 11 11) 0 0 '(65535 0 0)))", 8, 4, kWhite},
      {"(port (invert-rect '(1 1 11 11)))", 1, 1, kBlack},
      {"(port (invert-rect-hilite '(1 1 11 11)))", 10, 10, kBlack},
      {"(port (invert-oval '(1 1 11 11)))", 6, 6, kBlack},
      {"(port (invert-oval '(1 1 11 11)))", 1, 1, kWhite},
      {"(port (fill-rect '(1 1 11 11) nil))", 1, 1, kDim},
      {"(port (fill-rect '(1 1 11 11) nil))", 2, 1, kWhite},
      {"(begin (port (paint-rect '(0 0 12 12) nil)) (port (erase-oval '(1 1 11 11))))", 6, 6, kWhite},
      {"(begin (port (paint-rect '(0 0 12 12) nil)) (port (erase-oval '(1 1 11 11))))", 1, 1, kBlack},
  };
  for (const ShapeCase& c : cases) {
    // Each form needs its own offscreen: the invert cases depend on a white ground, and earlier
    // shapes would cover the pixels read.
    TestOffscreen offscreen(12, 12, GetParam());
    Draw(offscreen, c.form);
    EXPECT_EQ(offscreen.Pixel(c.x, c.y), c.colour) << c.form << " at " << c.x << "," << c.y;
  }
}

TEST_P(DrawingTest, TheDimFillGivesTheTextColourBack) {
  TestOffscreen offscreen(4, 4, GetParam());
  BindPort("port", offscreen.Get());
  PortSaver saver(offscreen.Get());
  // Two fills under different fore colours: neither red, blue nor the grey of the fill may remain
  // as the DC's text colour, which has to be black again.
  EvalText("(port (with-fore-color '(65535 0 0) (lambda () (port (fill-rect '(0 0 4 4) nil)))))");
  EvalText("(port (with-fore-color '(0 0 65535) (lambda () (port (fill-rect '(0 0 4 4) nil)))))");
  EXPECT_EQ(GetTextColor(CurrentDC()), kBlack);
}

TEST_P(DrawingTest, ClipRectLimitsDrawing) {
  TestOffscreen offscreen(6, 6, GetParam());
  // The paint covers the whole offscreen, so the white that remains is the work of the clip.
  Draw(offscreen, "(begin (port (clip-rect '(2 2 4 4))) (port (paint-rect '(0 0 6 6) '(65535 0 0))))");
  EXPECT_EQ(offscreen.Picture(kRed),
            "......\n"
            "......\n"
            "..##..\n"
            "..##..\n"
            "......\n"
            "......\n");
}

// A region in port coordinates follows the DC's window origin and its scaling; it is deleted.
TEST_P(DrawingTest, ClipRegionFollowsTheOriginAndTheScale) {
  const RGBColor red = {0xFFFF, 0, 0};
  TestOffscreen moved(60, 60, GetParam()), scaled(60, 60, GetParam());
  HRGN region = CreateRectRgn(0, 0, 10, 10);
  {
    PortSaver saver(moved.Get());
    // With this origin, point (0,0) falls on pixel (20,30). GDI takes clip regions in device
    // units, so the region must be moved: 0 to 10 becomes columns 20 to 29 and rows 30 to 39.
    SetWindowOrgEx(CurrentDC(), -20, -30, nullptr);
    moved->ClipRegion(region);
    // In these coordinates the rect is the whole 60 by 60 offscreen, so the clip alone decides
    // what turns red.
    moved->PaintRect(MakeRect(-20, -30, 40, 30), &red);
  }
  // GetObjectType gives 0 for a handle that is no longer valid: ClipRegion takes the region over
  // and deletes it, so the second half has to create a new one.
  EXPECT_EQ(GetObjectType(region), 0u);
  EXPECT_EQ(moved.Pixel(20, 30), kRed);
  EXPECT_EQ(moved.Pixel(29, 39), kRed);
  EXPECT_EQ(moved.Pixel(30, 39), kWhite);
  EXPECT_EQ(moved.Pixel(19, 30), kWhite);
  region = CreateRectRgn(0, 0, 10, 10);
  {
    PortSaver saver(scaled.Get());
    // The mode must come first, because GDI ignores the extents while the DC is in MM_TEXT.
    SetMapMode(CurrentDC(), MM_ANISOTROPIC);
    SetWindowExtEx(CurrentDC(), 1, 1, nullptr);
    // One unit is now two pixels, so the region of 10 units reaches pixel 19, and the 30-unit
    // paint covers all 60.
    SetViewportExtEx(CurrentDC(), 2, 2, nullptr);
    scaled->ClipRegion(region);
    scaled->PaintRect(MakeRect(0, 0, 30, 30), &red);
    SetMapMode(CurrentDC(), MM_TEXT);
  }
  EXPECT_EQ(GetObjectType(region), 0u);
  EXPECT_EQ(scaled.Pixel(19, 19), kRed);
  EXPECT_EQ(scaled.Pixel(20, 5), kWhite);
  EXPECT_EQ(scaled.Pixel(5, 20), kWhite);
}

TEST_P(DrawingTest, The3dLineEndsAtTheProjection) {
  TestOffscreen offscreen(8, 8, GetParam());
  EvalText("(define transformation (new-handle 128))");
  EvalText("(set-3d-transformation transformation '(0 1 0) '(0 0 0) -1 0 0 1 1)");
  // 3d-line-to is not sent to the port; it draws from the current position of the current port,
  // which Draw provides. The point (6 0 0) projects to pixel (6,0).
  Draw(offscreen, "(begin (port (move-to 0 3)) (3d-line-to transformation 6 0 0))");
  EXPECT_EQ(offscreen.Pixel(6, 0), kBlack);
  EXPECT_EQ(offscreen.Pixel(0, 3), kBlack);
}

TEST_P(DrawingTest, DrawOffscreenCopiesOntoTheReceiversRect) {
  TestOffscreen target(8, 8, GetParam()), image(4, 4, GetParam());
  image.Fill(kRed);
  // The form finds the source through the global `image`, and its pixels belong to the local
  // offscreen, which therefore has to live until Draw is done.
  SetSymbolValue(InternSymbol("image"), NewOffscreenValue(image.Get()));
  Draw(target, "(port (draw-offscreen image))");
  EXPECT_EQ(target.Pixel(7, 7), kRed);  // stretched from (0 0 4 4) onto (0 0 8 8)
}

// GetParam() is the depth in bits, and the cases are named by it, such as 24Bits.
INSTANTIATE_TEST_SUITE_P(DibDepths, DrawingTest, ::testing::Values(24, 32),
                         [](const ::testing::TestParamInfo<int16_t>& info) { return std::to_string(info.param) + "Bits"; });

// What is not a port: kernel error 2; an object without a native peer: 69.
class NotAPort : public ObjInterface {};

using PortKindTest = GraphicsTest;

TEST_F(PortKindTest, ValueToPortChecksTheKindOfThePeer) {
  NotAPort menu;
  // The object is an instance of the port class, but its peer is no port. So the check must look
  // at the kind of the peer and not at the object's class.
  Value menuObject = MakeInstance(GetSymbolValue(InternSymbol("test-port")));
  SetObjectPeer(menuObject, NewCppObjectValue(&menu));
  SetSymbolValue(InternSymbol("menu"), menuObject);
  Value string = NewStringCopy("port");
  Value unopened = OpenedObject("unopened");
  // The last argument is the value the error must carry, which is the offending one itself.
  ExpectKernelError([&] { ValueToPort(string); }, kErrBadArgument, string);
  ExpectKernelError([&] { ValueToPort(menuObject); }, kErrBadArgument, menuObject);
  ExpectKernelError([&] { ValueToPort(unopened); }, kErrNoNativePeer, unopened);
  ExpectKernelErrorCode([] { EvalText("(menu (frame-rect '(0 0 1 1)))"); }, kErrBadArgument);
  // The peer holds the address of the local `menu`, while the object stays reachable through its
  // symbol, so the link has to be cut before the local goes.
  SetObjectPeer(menuObject, NIL);
}

}  // namespace
