// Text on offscreens in Liberation Sans: text-box alignment, wrapping at blanks, the first line
// without wrapping, over-wide words, wrapped heights, the text state given back after a throw,
// measuring on another port, fonts of text states, and the list of installed typefaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/font.h"
#include "graphics/grafport.h"
#include "graphics/text_style.h"
#include "kernel/kstring.h"
#include "kernel/number.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "tests/support/graphics_support.h"

namespace {

// Tests draw or measure text on offscreens of this size and judge the result by its pixels, by the
// box around its ink or by widths and line heights measured in the same run, so few expected
// positions are fixed numbers. The fixture defines the text styles in Lisp, and Box and Measure
// look one up by name. Each of those two calls makes its own offscreen and makes it current before
// applying the style, so drawings can't mix. Changes made to a style last until the test ends.
constexpr int kWidth = 200;
constexpr int kHeight = 100;
const Rect kBox{20, 10, 180, 90};

// The pixels of an offscreen, top-down, one COLORREF-like word each.
std::vector<uint32_t> Pixels(const TestOffscreen& offscreen) {
  GdiFlush();
  // The negative height asks for the top row first, so pixel (x, y) is at y * kWidth + x. At 32
  // bits a pixel the rows need no padding and fill the vector exactly.
  BITMAPINFOHEADER header{sizeof header, kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<uint32_t> pixels(kWidth * kHeight);
  GetDIBits(offscreen->hdc, offscreen->bitmap, 0, kHeight, pixels.data(), reinterpret_cast<BITMAPINFO*>(&header),
            DIB_RGB_COLORS);
  // The fourth byte of a 32-bit BI_RGB pixel carries no colour. Clearing it makes white exactly
  // 0xFFFFFF and lets whole drawings be compared with ==.
  for (uint32_t& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

// The smallest rect holding every pixel that is not white; empty when there is none.
RECT InkBox(const std::vector<uint32_t>& pixels) {
  // Starts inside out, so the first inked pixel sets all four sides. With no ink, left stays
  // greater than right.
  RECT box{kWidth, kHeight, 0, 0};
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++)
      if (pixels[y * kWidth + x] != 0xFFFFFF) {
        box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y);
        // Right and bottom are exclusive: a single pixel at (20, 10) gives 20, 10, 21, 11.
        box.right = std::max<LONG>(box.right, x + 1), box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
  return box;
}

class TextTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    EvalText("(obj-root (define (print-self) \"#<object>\"))");
    EvalText("(define (new-style) (let ((_s (make-instance Text-Style))) (_s (link-object)) _s))");
    EvalText("(define sans (new-style))");
    EvalText("(sans (set-text-style-font \"Liberation Sans\"))");
    EvalText("(sans (set-text-style-size 16))");
  }

  // The symbol is looked up at each call, so a test can define a style with EvalText and then pass
  // its name.
  TextStyle* Style(const char* name) { return ValueToTextStyle(GetSymbolValue(InternSymbol(name))); }

  // Draws a text box into a fresh white offscreen in Liberation Sans 16 (or another style) and
  // answers its pixels.
  std::vector<uint32_t> Box(const char* text, int16_t align, bool noWrap, Rect r = kBox, const char* style = "sans") {
    TestOffscreen offscreen(kWidth, kHeight, 24);
    offscreen.Fill(RGB(255, 255, 255));
    PortSaver saver(offscreen.Get());
    offscreen->ApplyTextStyle(Style(style));
    offscreen->TextBox(text, r, align, noWrap);
    return Pixels(offscreen);
  }

  // The width of the text in Liberation Sans 16 (or another style), and its line height, measured.
  int Measure(const char* text, int* lineHeight = nullptr, const char* style = "sans") {
    TestOffscreen offscreen(kWidth, kHeight, 24);
    // The offscreen must be current here, because line metrics come from the current DC.
    PortSaver saver(offscreen.Get());
    offscreen->ApplyTextStyle(Style(style));
    if (lineHeight) *lineHeight = offscreen->GetLineHeight();
    return offscreen->TextWidth(text, static_cast<uint16_t>(strlen(text)));
  }
};

TEST_F(TextTest, AlignmentCodesPlaceTheLineInTheBox) {
  int lineHeight = 0;
  const int w = Measure("Ab", &lineHeight);
  const int boxWidth = kBox.right - kBox.left, boxHeight = kBox.bottom - kBox.top;
  // Offsets from the box's top left corner. In a box 160 wide, a text 21 wide gets centre 69 (139
  // / 2 rounded down) and right 139.
  const int left = 0, centre = (boxWidth - w) / 2, right = boxWidth - w;
  const int top = 0, middle = (boxHeight - lineHeight) / 2, bottom = boxHeight - lineHeight;
  // Codes 3 and 6 both mean right and middle, so the ten codes cover nine places.
  const struct {
    int16_t code;
    int dx, dy;
  } cases[] = {
      {0, left, top},      {1, centre, top},    {2, right, top},     {3, right, middle},  {4, left, middle},
      {5, centre, middle}, {6, right, middle},  {7, right, bottom},  {8, left, bottom},   {9, centre, bottom},
  };
  // The other codes are expected to move this ink as a whole, which cancels the gap between the
  // pen and the first inked pixel.
  const RECT home = InkBox(Box("Ab", 0, true));
  // Without this, code 0 would pass by comparing two blank drawings.
  ASSERT_LT(home.left, home.right);
  for (const auto& c : cases) {
    RECT expected = home;
    OffsetRect(&expected, c.dx, c.dy);
    const RECT drawn = InkBox(Box("Ab", c.code, true));
    EXPECT_TRUE(EqualRect(&drawn, &expected)) << "code " << c.code << ": " << drawn.left << "," << drawn.top;
  }
}

// The ink of a line ends where its measured width says, at every size from 9 to 24 of the default
// font and of Liberation Sans: right-aligned, its last x ends one x's width from the box's right
// edge as an x alone ends its ink one x's width from its pen.
TEST_F(TextTest, ALineEndsItsInkWhereItsMeasureSays) {
  EvalText("(define plain (new-style))");
  for (const char* style : {"plain", "sans"}) {
    for (int size = 9; size <= 24; size++) {
      EvalText(("(" + std::string(style) + " (set-text-style-size " + std::to_string(size) + "))").c_str());
      const int x = Measure("x", nullptr, style);
      const RECT alone = InkBox(Box("x", 0, true, kBox, style));
      const RECT line = InkBox(Box("xxxxxxxxxx", 2, true, kBox, style));
      // If x is 8 wide and its ink ends 7 after the pen, the line must end at 180 - 8 + 7 = 179.
      // Ten letters add up any difference per letter between measured and drawn widths.
      EXPECT_EQ(line.right, kBox.right - x + (alone.right - kBox.left)) << style << " " << size;
    }
  }
}

TEST_F(TextTest, WrapsAtTheBlankWhichIsNeitherDrawnNorCounted) {
  Rect narrow = kBox;
  // One pixel too narrow for "aaa b", so the break must fall at the blank; the assertion below
  // makes sure that "aaa" itself still fits.
  narrow.right = narrow.left + Measure("aaa b") - 1;
  ASSERT_GT(narrow.right - narrow.left, Measure("aaa"));
  for (int16_t align : {0, 1, 2}) {
    const std::vector<uint32_t> wrapped = Box("aaa bbb", align, false, narrow);
    // A blank counted in the first line's width would shift that line when centred or
    // right-aligned, which left alignment alone would not show.
    EXPECT_EQ(wrapped, Box("aaa\rbbb", align, false, narrow)) << "align " << align;
  }
}

TEST_F(TextTest, WithoutWrappingOnlyTheFirstLineIsDrawn) {
  int lineHeight = 0;
  Measure("a", &lineHeight);
  EXPECT_EQ(Box("aaa\rbbb", 0, true), Box("aaa", 0, true));
  const RECT two = InkBox(Box("aaa\rbbb", 0, false));
  // The bottom is exclusive, so this asks for ink in at least the first pixel row of the second
  // line.
  EXPECT_GE(two.bottom, kBox.top + lineHeight + 1) << "the second line, a line lower";
  // The leftmost ink of both lines is that of "bbb", so the second line starts at the same left
  // edge as a first line would.
  EXPECT_EQ(InkBox(Box("bbb", 0, true)).left, two.left);
}

TEST_F(TextTest, AnOverWideWordStaysOnOneClippedLine) {
  int lineHeight = 0;
  Measure("W", &lineHeight);
  const Rect narrow{20, 10, 60, 90};
  RECT ink = InkBox(Box("WWWWWWWWWWWW", 0, false, narrow));
  EXPECT_GE(ink.left, narrow.left);
  EXPECT_EQ(ink.right, narrow.right) << "clipped at the right edge";
  EXPECT_LE(ink.bottom, narrow.top + lineHeight) << "one line";
  // Without wrapping: the longest part that fits.
  ink = InkBox(Box("WWWWWWWWWWWW", 0, true, narrow));
  EXPECT_LE(ink.right, narrow.right);
  // Only whole letters are drawn, so the space left over is less than one W. If W is 15 wide, two
  // fit in the 40 pixels and the ink ends near 50, beyond 60 - 15 = 45.
  EXPECT_GT(ink.right, narrow.right - Measure("W"));
  EXPECT_LE(ink.bottom, narrow.top + lineHeight);
}

TEST_F(TextTest, WrappedHeightsCountLinesAndEnd) {
  int lineHeight = 0;
  const int breakWidth = Measure("aaa b", &lineHeight) - 1;
  // An empty text has no lines, a final return opens no further line, and blanks alone make one.
  // At width 0 each word gets its own line, and a run of blanks makes only one break.
  const struct {
    const char* text;
    uint16_t width;
    int lines;
  } cases[] = {
      {"", 100, 0},         {"a", 100, 1},     {"a\r", 100, 1},       {"\r\r", 100, 2},
      {"   ", 100, 1},      {"a b", 0, 2},     {"WWWW", 1, 1},        {"WW WW  W", 0, 3},
      {"aaa bbb", static_cast<uint16_t>(breakWidth), 2},              {"aaa  \r bbb", 1000, 2},
  };
  TestOffscreen offscreen(kWidth, kHeight, 24);
  PortSaver saver(offscreen.Get());
  offscreen->ApplyTextStyle(Style("sans"));
  for (const auto& c : cases)
    EXPECT_EQ(offscreen->GetTextHeight(c.text, c.width), c.lines * lineHeight) << "\"" << c.text << "\" in " << c.width;
  std::string words;
  for (int i = 0; i < 1000; i++) words += "x ";
  // The blank after the last word adds no line. Heights are 16-bit: 1000 lines of up to 32 pixels
  // fit, while 33 would give 33000, which wraps to -32536.
  EXPECT_EQ(offscreen->GetTextHeight(words.c_str(), 0), static_cast<int16_t>(1000 * lineHeight));
}

TEST_F(TextTest, TheTextStateComesBackAfterAThrowWithAnEqualFont) {
  TestOffscreen offscreen(kWidth, kHeight, 24);
  BindPort("view", offscreen.Get());
  EvalText("(define serif (new-style))");
  EvalText("(serif (set-text-style-font \"Liberation Serif\"))");
  EvalText("(serif (set-text-style-style 5))");
  EvalText("(sans (set-text-style-color '(65535 0 0)))");
  // Throws out of the styled message, carrying the line height measured there, so the catch below
  // shows which style was in force.
  EvalText("(test-port (define (restyle) (throw 'out (get-line-height))))");
  PortSaver saver(offscreen.Get());
  offscreen->ApplyTextStyle(Style("serif"));
  const TextState before = offscreen->textState;
  const HFONT fontBefore = offscreen->font;
  LOGFONTA logicalBefore{}, logicalAfter{};
  // The font's description is read before the message is sent, because the port ends up with
  // another font handle and only the descriptions can be compared.
  GetObjectA(fontBefore, sizeof logicalBefore, &logicalBefore);
  const int serifHeight = offscreen->GetLineHeight();

  const Value thrown = EvalText("(catch 'out (view (with-window-style sans 'restyle)))");
  EXPECT_NE(thrown, MakeFixnum(serifHeight)) << "the message ran in the style given";

  EXPECT_EQ(memcmp(&offscreen->textState, &before, sizeof before), 0);
  EXPECT_NE(offscreen->font, fontBefore) << "a new font, equal to the one before";
  GetObjectA(offscreen->font, sizeof logicalAfter, &logicalAfter);
  EXPECT_EQ(memcmp(&logicalAfter, &logicalBefore, sizeof logicalBefore), 0);
  // The restored font must also be selected into the DC, not just recorded in the port.
  EXPECT_EQ(GetCurrentObject(CurrentDC(), OBJ_FONT), offscreen->font);
  EXPECT_EQ(offscreen->GetForeColor(), (RGBColor{0, 0, 0}));
  EXPECT_EQ(offscreen->GetLineHeight(), serifHeight);
}

TEST_F(TextTest, ANonCurrentPortMeasuresCharactersWithItsOwnFont) {
  TestOffscreen large(kWidth, kHeight, 24), current(kWidth, kHeight, 24);
  int largeWidth;
  {
    PortSaver saver(large.Get());
    EvalText("(define large (new-style))");
    EvalText("(large (set-text-style-size 40))");
    EvalText("(large (set-text-style-basis sans))");
    large->ApplyTextStyle(Style("large"));
    // Measured while the port is current, as the reference for the same call made once another
    // port is current.
    largeWidth = large->CharWidth('W');
  }
  PortSaver saver(current.Get());
  const int smallHeight = current->GetLineHeight();
  EXPECT_EQ(large->CharWidth('W'), largeWidth);
  EXPECT_GT(largeWidth, current->CharWidth('W'));
  // Unlike CharWidth, GetLineHeight ignores the port it is called on, so a port must be made
  // current before its line height is asked for.
  EXPECT_EQ(large->GetLineHeight(), smallHeight) << "line metrics come from the current DC";
}

TEST(FontNames, TextStatesMakeTheirFonts) {
  EXPECT_STREQ(GetFontName(25), "MS Sans Serif");
  EXPECT_STREQ(GetFontName(-1), "MS Sans Serif");
  EXPECT_STREQ(GetFontName(1), "MS Sans Serif");
  EXPECT_STREQ(GetFontName(21), "Arial");
  // Bit 1 gives weight 700, 2 italic, 4 underline and 0x80 strike-out; 8 changes none of the
  // checked fields. 0x8F sets all of these bits together.
  const struct {
    int16_t style;
    LONG weight;
    BYTE italic, underline, strikeOut;
  } cases[] = {
      {0, 400, 0, 0, 0}, {1, 700, 0, 0, 0}, {2, 400, 1, 0, 0}, {4, 400, 0, 1, 0},
      {8, 400, 0, 0, 0}, {0x80, 400, 0, 0, 1}, {0x8F, 700, 1, 1, 1},
  };
  for (const auto& c : cases) {
    TextState state;
    state.style = c.style;
    state.size = 18;
    // This name has 32 characters, one more than lfFaceName can hold with its closing zero, so it
    // must be cut to 31.
    strcpy(state.name, "Liberation Mono with a long name");
    const LOGFONTA f = TextStateToLogFont(state);
    EXPECT_EQ(f.lfWeight, c.weight) << c.style;
    EXPECT_EQ(f.lfItalic, c.italic) << c.style;
    EXPECT_EQ(f.lfUnderline, c.underline) << c.style;
    EXPECT_EQ(f.lfStrikeOut, c.strikeOut) << c.style;
    // A negative lfHeight asks GDI for a character height of 18 rather than a cell height, which
    // would include the internal leading.
    EXPECT_EQ(f.lfHeight, -18);
    EXPECT_EQ(f.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(strlen(f.lfFaceName), 31u);
  }
}

TEST_F(TextTest, FontsAreSortedAndUnique) {
  Value fonts = GetSymbolValue(InternSymbol("Fonts"));
  std::vector<std::string> names;
  for (Value rest = fonts; IsPair(rest); rest = Cdr(rest)) names.push_back(StringText(Car(rest)));
  // An empty list would pass the loop below without a single comparison.
  ASSERT_FALSE(names.empty());
  // Strictly rising neighbours prove both order and uniqueness: two names that CompareStrings
  // finds equal give 0 and fail.
  for (size_t i = 1; i < names.size(); i++)
    EXPECT_LT(CompareStrings(names[i - 1].c_str(), names[i].c_str()), 0) << names[i - 1] << " / " << names[i];
  EXPECT_NE(std::find(names.begin(), names.end(), "Liberation Sans"), names.end());
}

}  // namespace
