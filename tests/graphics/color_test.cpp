// Colours: the palette snapping and the palette table, conversions, the colour dialog answered by
// the dialog driver, and the screen palette on an 8-bit display (run there by its own test entry).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <set>
#include <string>
#include <tuple>

#include "graphics/capture.h"
#include "graphics/color.h"
#include "graphics/offscreen.h"
#include "graphics/screen_palette.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/printer.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/graphics_support.h"
#include "tests/support/number_support.h"
#include "tests/support/text_support.h"

namespace {

TEST(SnapToPaletteColorTest, SubstitutionsAndSkips) {
  struct Case {
    COLORREF in, out;
  } cases[] = {
      // The twelve substitutions, each from a colour that the two roundings keep.
      {RGB(0, 102, 0), RGB(0, 128, 0)}, {RGB(0, 102, 102), RGB(0, 128, 128)}, {RGB(0, 0, 102), RGB(0, 0, 128)},
      {RGB(102, 0, 0), RGB(128, 0, 0)}, {RGB(102, 0, 102), RGB(128, 0, 128)}, {RGB(102, 102, 0), RGB(128, 128, 0)},
      {RGB(153, 204, 255), RGB(164, 200, 240)}, {RGB(204, 255, 204), RGB(192, 220, 192)},
      {RGB(255, 255, 204), RGB(255, 251, 240)}, {RGB(187, 187, 187), RGB(192, 192, 192)},
      {RGB(170, 170, 170), RGB(160, 160, 164)}, {RGB(119, 119, 119), RGB(128, 128, 128)},
      // Rounded onto the levels first.
      {RGB(0x98, 0xCC, 0xFF), RGB(164, 200, 240)}, {RGB(0x10, 0x10, 0x10), RGB(17, 17, 17)},
      // Greys and mixes of one primary keep the 17-step levels; other colours take the 51-step ones.
      {RGB(0x22, 0x22, 0x22), RGB(34, 34, 34)}, {RGB(0, 0x40, 0), RGB(0, 68, 0)}, {RGB(0x40, 0, 0), RGB(68, 0, 0)},
      {RGB(0, 0, 0x40), RGB(0, 0, 68)}, {RGB(10, 100, 200), RGB(0, 102, 204)}, {RGB(255, 255, 255), RGB(255, 255, 255)},
      {RGB(0, 0x40, 0x80), RGB(0, 51, 153)},
  };
  for (const Case& c : cases) EXPECT_EQ(SnapToPaletteColor(c.in), c.out) << std::hex << c.in;
}

TEST(ScreenPaletteTableTest, StaticColoursAtBothEndsAndNoDuplicates) {
  const COLORREF kStatic[] = {
      RGB(0, 0, 0),       RGB(128, 0, 0),     RGB(0, 128, 0),     RGB(128, 128, 0),   RGB(0, 0, 128),
      RGB(128, 0, 128),   RGB(0, 128, 128),   RGB(192, 192, 192), RGB(192, 220, 192), RGB(166, 202, 240),
      RGB(255, 251, 240), RGB(160, 160, 164), RGB(128, 128, 128), RGB(255, 0, 0),     RGB(0, 255, 0),
      RGB(255, 255, 0),   RGB(0, 0, 255),     RGB(255, 0, 255),   RGB(0, 255, 255),   RGB(255, 255, 255),
  };
  auto entry = [](int i) {
    const PALETTEENTRY& e = ScreenPaletteEntries[i];
    return RGB(e.peRed, e.peGreen, e.peBlue);
  };
  for (int i = 0; i < kStaticColorsPerEnd; i++) {
    EXPECT_EQ(entry(i), kStatic[i]) << i;
    EXPECT_EQ(entry(kScreenPaletteSize - kStaticColorsPerEnd + i), kStatic[kStaticColorsPerEnd + i]) << i;
  }
  std::set<COLORREF> colours;
  for (int i = 0; i < kScreenPaletteSize; i++) {
    EXPECT_TRUE(colours.insert(entry(i)).second) << "entry " << i << " repeats";
    EXPECT_EQ(ScreenPaletteEntries[i].peFlags, 0) << i;
  }
}

using ColorTest = GraphicsTest;

TEST_F(ColorTest, ConversionsOnADeepScreen) {
  if (ScreenPalette) GTEST_SKIP() << "an 8-bit screen";
  EXPECT_EQ(RGBColorToColorRef(RGBColor{0x12FF, 0x3400, 0xFFFF}), RGB(0x12, 0x34, 0xFF));
  EXPECT_EQ(ColorRefToRGBColor(RGB(255, 0, 1)), (RGBColor{65535, 0, 257}));
  EXPECT_EQ(ValueToRGBColor(ReadForm("(70000 -1 2)")), (RGBColor{4464, 65535, 2}));
  Value shortList = ReadForm("(1 2)");
  Value notNumbers = ReadForm("(1 2 x)");
  ExpectKernelError([&] { ValueToRGBColor(shortList); }, kErrBadArgument, shortList);
  ExpectKernelError([&] { ValueToRGBColor(notNumbers); }, kErrBadArgument, notNumbers);
}

// The dialog is cancelled: the initial colour comes back with each channel's low byte cleared.
TEST_F(ColorTest, ChooseColorCancelledGivesTheInitialColourBack) {
  const std::tuple<const char*, const char*> cases[] = {
      {"(kavrel-choose-color nil nil '(65535 32768 0))", "(65280 32768 0)"},
      {"(kavrel-choose-color nil nil nil)", "(0 0 0)"},
  };
  for (const auto& [form, expected] : cases) {
    DialogDriver driver(IDCANCEL);
    Value colour = EvalText(form);
    driver.Wait();
    EXPECT_EQ(PrintedText(colour), expected) << form;
    ASSERT_EQ(driver.Seen().size(), 1u) << form;
    EXPECT_TRUE(driver.Seen()[0].HasButton(IDOK));
  }
}

// On an 8-bit display the palette exists, colours go to GDI as palette indexes, and offscreens of
// the screen's depth show them.
class EightBitScreen : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    if (GetScreenDepth() == 8) return;
    if (getenv("KAVREL_EXPECT_8BIT")) FAIL() << "the display has " << GetScreenDepth() << " bits per pixel";
    GTEST_SKIP() << "run by eight_bit_display.sh";
  }
};

TEST_F(EightBitScreen, ColoursBecomePaletteIndexes) {
  ASSERT_NE(ScreenPalette, nullptr);
  EXPECT_EQ(RGBColorToColorRef(RGBColor{0xFFFF, 0, 0}), PALETTEINDEX(249));
  EXPECT_EQ(RGBColorToColorRef(RGBColor{0x9800, 0xCC00, 0xFF00}), PALETTEINDEX(9));  // snapped to (164, 200, 240)
  EXPECT_EQ(RGBColorToColorRef(RGBColor{0, 0x3300, 0x6600}), PALETTEINDEX(15));
}

TEST_F(EightBitScreen, OffscreensShowPaletteColours) {
  const RGBColor red = {0xFFFF, 0, 0}, blue = {0, 0, 0xFFFF};
  for (int16_t depth : {0, 8}) {
    TestOffscreen offscreen(4, 4, depth);
    {
      PortSaver saver(offscreen.Get());
      offscreen->PaintRect(MakeRect(0, 0, 2, 2), &red);
      offscreen->RGBForeColor(blue);
      offscreen->PaintRect(MakeRect(2, 2, 4, 4), nullptr);
    }
    EXPECT_EQ(offscreen.Pixel(1, 1), RGB(255, 0, 0)) << depth;
    EXPECT_EQ(offscreen.Pixel(3, 3), RGB(0, 0, 255)) << depth;
  }
}

TEST_F(EightBitScreen, TheSystemPaletteHasTheDevicesEntries) {
  HPALETTE palette = GetSystemPalette();
  EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 256u);
  DeleteObject(palette);
}

}  // namespace
