// Offscreen ports: the extra row, colour tables, chains of levels, masks and transparent copies,
// rotation, offscreen values, and making offscreens current.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <vector>

#include "graphics/composite.h"
#include "graphics/offscreen.h"
#include "graphics/resource_data.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/kstring.h"
#include "kernel/number.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "tests/support/bytes.h"
#include "tests/support/graphics_support.h"
#include "tests/support/number_support.h"

namespace {

using OffscreenTest = GraphicsTest;

TEST_F(OffscreenTest, TenByTenHasElevenRows) {
  // TestOffscreen makes a fresh port for each depth, so no drawing carries over from one pass to
  // the next.
  for (int16_t depth : {0, 1, 8, 16, 24, 32}) {
    TestOffscreen offscreen(10, 10, depth);
    BITMAP bitmap;
    ASSERT_TRUE(GetObject(offscreen->bitmap, sizeof bitmap, &bitmap)) << depth;
    EXPECT_EQ(bitmap.bmWidth, 10) << depth;
    EXPECT_EQ(bitmap.bmHeight, 11) << depth;
    EXPECT_EQ(offscreen->rect.bottom, 10) << depth;
    EXPECT_EQ(offscreen.Pixel(9, 9), kWhite) << depth;  // the rect is filled white, the extra row is not
    EXPECT_EQ(offscreen.Pixel(9, 10), kBlack) << depth;
    // Direct access to the pixels is checked from 8 bits up; for depths 0 and 1 nothing is
    // asserted about bits.
    if (depth > 1) {
      EXPECT_EQ(offscreen->bits != nullptr, depth != 0) << depth;
    }
  }
  for (int16_t depth : {8, 24, 32}) {
    TestOffscreen offscreen(10, 10, depth);
    EXPECT_EQ(GetOffscreenWidth(offscreen.Get()), 10);
    EXPECT_EQ(GetOffscreenHeight(offscreen.Get()), 10);
    // Rows are padded to 4 bytes: 10 pixels take 10 bytes, rounded to 12, at 8 bits, 30 rounded to
    // 32 at 24 bits, and exactly 40 at 32 bits. The height reported above leaves out the extra
    // row.
    EXPECT_EQ(GetOffscreenRowBytes(offscreen.Get()), depth == 8 ? 12 : depth == 24 ? 32 : 40);
  }
}

TEST_F(OffscreenTest, EightBitColoursComeFromTheColorTableResource) {
  TestResources resources;
  // The resource starts with 4 bytes and a 16-bit field, zero here, then the entry count less one:
  // 300 announces 301 entries and 15 announces 16.
  std::string big = std::string(4, '\0') + Big16(0) + Big16(300), small = std::string(4, '\0') + Big16(0) + Big16(15);
  // Each entry is four big-endian words: a value, then red, green and blue in 16 bits. The value
  // is 0 throughout, so the position of an entry decides its index. Entry 5 has green 0x0500,
  // which becomes 5 as an 8-bit channel.
  for (int i = 0; i < 301; i++) big += Big16(0) + Big16(0xFFFF) + Big16(static_cast<uint16_t>(i << 8)) + Big16(0);
  for (int i = 0; i < 16; i++) small += Big16(0) + Big16(0) + Big16(0) + Big16(static_cast<uint16_t>(i << 8));
  resources.Add(kColorTableResource, 300, big);
  resources.Add(kColorTableResource, 15, small);
  struct Case {
    int16_t id;
    DWORD coloursUsed;
  } cases[] = {{300, 256}, {15, 16}};
  for (const Case& c : cases) {
    OffscreenPort* offscreen = NewOffscreen(MakeRect(0, 0, 4, 4), 8, nullptr, 1, MakeFixnum(c.id));
    // A table of 301 entries is cut to the 256 that an 8-bit pixel can address, while a shorter
    // one keeps its own count.
    EXPECT_EQ(offscreen->bitmapInfo->bmiHeader.biClrUsed, c.coloursUsed);
    // Pixels of index 5 show that entry's colour.
    static_cast<uint8_t*>(offscreen->bits)[0] = 5;
    GdiFlush();
    // Byte 0 of the bits is the pixel at (0, 0), which relies on the rows being stored from the
    // top down.
    EXPECT_EQ(GetPixel(offscreen->hdc, 0, 0), c.id == 300 ? RGB(255, 5, 0) : RGB(0, 0, 5)) << c.id;
    DeleteOffscreen(offscreen);
  }
  // No resource has the id 99. The error leaves NewOffscreen before it returns a port, so there is
  // nothing here to delete.
  ExpectKernelErrorCode([] { NewOffscreen(MakeRect(0, 0, 4, 4), 8, nullptr, 1, MakeFixnum(99)); }, kErrPurgedHandle);
}

TEST_F(OffscreenTest, WithoutColorTableEightBitsTakeTheScreenPalettesColours) {
  TestOffscreen offscreen(4, 4, 8);
  // The palette is filled whole, although a 4 × 4 port could show no more than 16 colours.
  EXPECT_EQ(offscreen->bitmapInfo->bmiHeader.biClrUsed, 256u);
  RGBQUAD entry = offscreen->bitmapInfo->bmiColors[13];  // (0, 51, 0) in the built-in table
  EXPECT_EQ(RGB(entry.rgbRed, entry.rgbGreen, entry.rgbBlue), RGB(0, 51, 0));
}

TEST_F(OffscreenTest, AChainOfLevelsIsFreedWhole) {
  // The variable holds its own address, which gives a non-null pointer unlike any other without
  // building a port.
  GrafPort* owner = reinterpret_cast<GrafPort*>(&owner);  // only compared, never used
  OffscreenPort* first = NewOffscreen(MakeRect(0, 0, 5, 3), 24, owner, 3, NIL);
  std::vector<HGDIOBJ> objects;
  int levels = 0;
  // The count of 3 passed above includes the first port, so two more hang from it by nextLevel.
  // Each level has its own DC and bitmap but the same rect, owner and depth.
  for (OffscreenPort* level = first; level; level = level->nextLevel, levels++) {
    EXPECT_TRUE(EqualRect(&level->rect, &first->rect));
    EXPECT_EQ(level->ownerView, owner);
    EXPECT_EQ(level->bitmapInfo->bmiHeader.biBitCount, 24);
    // The handles are noted now because the ports that hold them are gone once the chain is
    // deleted.
    objects.push_back(level->hdc);
    objects.push_back(level->bitmap);
  }
  EXPECT_EQ(levels, 3);
  // The mask adds a DC of its own to the first level, and deleting the chain has to free that too.
  MakeOffscreenMask(first);
  objects.push_back(first->mask->hdc);
  DeleteOffscreen(first);
  // GetObjectType returns 0 for a handle that no longer names a GDI object. Nothing may be created
  // between the deletion and this loop, since Windows could reuse a freed handle value.
  for (HGDIOBJ object : objects) EXPECT_EQ(GetObjectType(object), 0u);
}

// A count of levels from the language that GDI cannot give: error 9, and nothing kept, without
// deep recursion either way.
TEST_F(OffscreenTest, TooManyLevelsRaiseError9AndFreeThePartialChain) {
  // With a DC and a bitmap for each level, the chain would need at least 65,534 GDI objects, far
  // beyond the default quota of 10,000 for a process. Levels of one pixel and 1 bit keep the
  // memory used small until then.
  ExpectKernelErrorCode([] { NewOffscreen(MakeRect(0, 0, 1, 1), 1, nullptr, 32767, NIL); }, kErrMemory);
  TestOffscreen after(2, 2, 24);  // GDI handles were given back
  EXPECT_NE(after->bitmap, nullptr);
}

TEST_F(OffscreenTest, FourRotationsRestoreTheImage) {
  for (int16_t depth : {8, 24, 32}) {
    TestOffscreen offscreen(5, 5, depth);
    // The three marks lie off centre, so a turn in the wrong direction or a mirrored image would
    // put them elsewhere.
    SetPixel(offscreen->hdc, 0, 0, kRed);
    SetPixel(offscreen->hdc, 4, 1, kBlue);
    SetPixel(offscreen->hdc, 3, 5, kRed);  // in the extra row
    std::vector<COLORREF> before;
    // Running y up to 5 takes in the extra row, which must come through all the turns unchanged.
    for (int y = 0; y <= 5; y++)
      for (int x = 0; x < 5; x++) before.push_back(offscreen.Pixel(x, y));
    RotateOffscreen(offscreen.Get());
    // Counter-clockwise: the new (x, y) is the old (4 - y, x).
    EXPECT_EQ(offscreen.Pixel(0, 4), kRed) << depth;
    // By the formula above, the new (1, 0) is the old (4 - 0, 1) = (4, 1), where the blue pixel
    // was set.
    EXPECT_EQ(offscreen.Pixel(1, 0), kBlue) << depth;
    EXPECT_EQ(offscreen.Pixel(3, 5), kRed) << depth;
    // Three more turns complete the circle with the one already checked.
    for (int turn = 0; turn < 3; turn++) RotateOffscreen(offscreen.Get());
    std::vector<COLORREF> after;
    for (int y = 0; y <= 5; y++)
      for (int x = 0; x < 5; x++) after.push_back(offscreen.Pixel(x, y));
    EXPECT_EQ(after, before) << depth;
  }
}

TEST_F(OffscreenTest, ANonSquareImageIsNotRotated) {
  TestOffscreen offscreen(5, 3, 24);
  SetPixel(offscreen->hdc, 0, 0, kRed);
  // A quarter turn of 5 × 3 would not fit the same bitmap, so the call leaves the pixels as they
  // are and raises no error. Had it turned them, the red corner would have moved.
  RotateOffscreen(offscreen.Get());
  EXPECT_EQ(offscreen.Pixel(0, 0), kRed);
}

// A red square on white, drawn twice as large through its mask onto blue: the white stays
// transparent, also with a fore colour set in the destination DC.
TEST_F(OffscreenTest, TransparentCopyStretchesThroughAWhiteKeyedMask) {
  for (int16_t depth : {0, 24, 32}) {
    TestOffscreen source(4, 4, depth), destination(8, 8, 24);
    // The right and bottom edges are excluded, so the square covers pixels 1 and 2 each way.
    // Doubled in size it covers 2 to 5, as the expected picture shows.
    RECT square = {1, 1, 3, 3};
    HBRUSH red = CreateSolidBrush(kRed);
    FillRect(source->hdc, &square, red);
    DeleteObject(red);
    // The mask is made from the pixels as they stand, so it has to follow the drawing; made
    // earlier, it would see an all-white source.
    MakeOffscreenMask(source.Get());
    destination.Fill(kBlue);
    // GDI uses the text colour of the destination DC when it turns a monochrome bitmap into
    // colours. Green left in place during the copy would therefore tint the result.
    SetTextColor(destination->hdc, RGB(0, 255, 0));
    CopyBits(source->hdc, source->mask, destination->hdc, source->rect, destination->rect, kModeTransparent);
    EXPECT_EQ(destination.Picture(kRed),
              "????????\n"
              "????????\n"
              "??####??\n"
              "??####??\n"
              "??####??\n"
              "??####??\n"
              "????????\n"
              "????????\n") << depth;
    // In the picture a question mark says merely that a pixel is not red, so the blue background
    // is confirmed here.
    EXPECT_EQ(destination.Pixel(0, 0), kBlue) << depth;
  }
}

TEST_F(OffscreenTest, ModeTransparentWithoutMaskCopies) {
  TestOffscreen source(2, 2, 24), destination(2, 2, 24);
  destination.Fill(kBlue);
  CopyBits(source->hdc, nullptr, destination->hdc, source->rect, destination->rect, kModeTransparent);
  // The source is entirely white. With a mask nothing would be copied and blue would remain, so
  // white shows a plain copy.
  EXPECT_EQ(destination.Pixel(1, 1), kWhite);
}

TEST_F(OffscreenTest, OffscreenValuesAreCheckedByKind) {
  OffscreenPort* offscreen = NewOffscreen(MakeRect(0, 0, 2, 2), 24, nullptr, 1, NIL);
  Value value = NewOffscreenValue(offscreen);
  EXPECT_EQ(ValueToOffscreen(value), offscreen);
  Value string = NewStringCopy("port");
  // Wraps the very same address in another kind of pointer value, which shows that the check goes
  // by the type of the value and not by what it points to.
  Value generic = NewGenericPointer(offscreen);
  ExpectKernelError([&] { ValueToOffscreen(string); }, kErrBadArgument, string);
  ExpectKernelError([&] { ValueToOffscreen(generic); }, kErrBadArgument, generic);
  // Binding the value to a symbol lets the evaluated text reach it.
  SetSymbolValue(InternSymbol("an-offscreen"), value);
  EvalText("(dispose-offscreen an-offscreen)");
  // Disposal clears the pointer inside the value itself, so other references to that value also
  // see it as disposed. This is what makes the second call harmless and the last conversion an
  // error.
  EXPECT_EQ(PointerType::GetRawPointer(value), nullptr);
  EvalText("(dispose-offscreen an-offscreen)");  // once disposed, nothing more happens
  ExpectKernelError([&] { ValueToOffscreen(value); }, kErrBadArgument, value);
}

// A view that stands inside its owner at (30, 20).
class ChildView : public GrafPort {
 public:
  void SetPort(PortState*, GrafPort*) override {}
  // Adds the same offset whatever port is asked for, so the local origin (0, 0) maps to (30, 20).
  Point MapPointTo(GrafPort*, Point p) override { return SetPt(p.h + 30, p.v + 20); }
};

TEST_F(OffscreenTest, ThroughADrawingViewTheOriginIsTheViewsPlaceInTheOwner) {
  // The owner is of the same class and would also map to (30, 20). Its expected origin of (0, 0)
  // shows that no mapping is applied when the view is the owner itself.
  ChildView owner, child;
  owner.boundInstance = OpenedObject("owner-object");
  child.boundInstance = OpenedObject("child-object");
  OffscreenPort* offscreen = NewOffscreen(MakeRect(0, 0, 40, 30), 24, &owner, 1, NIL);
  struct Case {
    GrafPort* view;
    int32_t h, v;
  } cases[] = {{&owner, 0, 0}, {&child, 30, 20}, {nullptr, 0, 0}};
  for (const Case& c : cases) {
    // The saver lasts for one pass, so each case starts from the state that was current before the
    // loop.
    PortSaver saver(offscreen, c.view);
    EXPECT_EQ(CurrentPortState.port, c.view);
    EXPECT_EQ(CurrentPortState.dcOwner, offscreen);
    EXPECT_EQ(CurrentPortState.originH, c.h);
    EXPECT_EQ(CurrentPortState.originV, c.v);
    // The three passes paint offscreen pixels (0, 0), (30, 20) and (0, 0) again, so the red found
    // at (30, 20) afterwards can come from the child's pass alone.
    SetPixel(CurrentDC(), 0, 0, kRed);  // local (0, 0)
  }
  GdiFlush();
  EXPECT_EQ(GetPixel(offscreen->hdc, 30, 20), kRed);
  DeleteOffscreen(offscreen);
}

TEST_F(OffscreenTest, ASaverWithNothingCurrentLeavesAnAllZeroState) {
  static const PortState zero = {};
  // The comparison is byte by byte, so a port left current by an earlier test would show up here
  // and not as a puzzling failure at the end.
  ASSERT_EQ(memcmp(&CurrentPortState, &zero, sizeof zero), 0);
  TestOffscreen offscreen(4, 4, 24);
  {
    PortSaver saver(offscreen.Get());
    EXPECT_EQ(CurrentDC(), offscreen->hdc);
    // Makes the same port current a second time. The savers end in reverse order, so this one
    // restores the offscreen and the outer one the empty state.
    PortSaver nested(offscreen.Get());
  }
  EXPECT_EQ(memcmp(&CurrentPortState, &zero, sizeof zero), 0);
}

// A window port whose DC comes from GetDC: it is given back when another port becomes current and
// fetched again when the window's state is restored.
class CountingWindow : public GrafPort {
 public:
  void SetPort(PortState* saveArea, GrafPort*) override {
    // Must come first: it puts the current state into saveArea, and the next line wipes that
    // state.
    SuspendCurrentPort(saveArea);
    CurrentPortState = PortState{};
    CurrentPortState.port = CurrentPortState.dcOwner = this;
    CurrentPortState.hdc = FetchWindowDC();
    // Marks the DC as borrowed, so that it goes back through ReleaseWindowDC when the port is
    // suspended or restored away from.
    CurrentPortState.releaseDC = 1;
    BeginDrawing();
  }
  HDC FetchWindowDC() override {
    fetched++;
    // A null window gives the DC of the whole screen, so the test needs no real window. Each call
    // has to be matched by one ReleaseDC, which the two counters let the tests verify.
    return GetDC(nullptr);
  }
  void ReleaseWindowDC(HDC dc) override {
    released++;
    ReleaseDC(nullptr, dc);
  }
  int fetched = 0;
  int released = 0;
};

TEST_F(OffscreenTest, ANestedPortGivesTheWindowDCBackAndFetchesItAgain) {
  CountingWindow window;
  window.boundInstance = OpenedObject("window-object");
  TestOffscreen offscreen(4, 4, 24);
  {
    PortSaver outer(&window);
    window.RGBForeColor(RGBColor{0xFF00, 0, 0});
    EXPECT_EQ(window.fetched, 1);
    {
      PortSaver inner(offscreen.Get());
      EXPECT_EQ(window.released, 1);
      EXPECT_EQ(CurrentDC(), offscreen->hdc);
    }
    // Ending the inner saver restores the window, whose old DC is gone, so a second one is
    // fetched. A fresh DC has black text, which is why the fore colour must be set on it again.
    EXPECT_EQ(window.fetched, 2);
    EXPECT_EQ(CurrentPortState.port, &window);
    EXPECT_EQ(GetTextColor(CurrentDC()), kRed);  // the window's fore colour is given back
  }
  // The outer saver gives back the second DC, so fetches and releases balance at two each.
  EXPECT_EQ(window.released, 2);
  EXPECT_EQ(CurrentPortState.hdc, nullptr);
}

TEST_F(OffscreenTest, AnErrorGivesAHeldWindowDCBackBeforeTheGuardsRun) {
  CountingWindow window;
  window.boundInstance = OpenedObject("window-object");
  ExpectKernelErrorCode(
      [&] {
        PortSaver saver(&window);
        // Leaves the block by an error while the window's DC is still held, so the cleanup has to
        // cope without the normal return.
        RaiseError(kErrBadArgument, NIL);
      },
      kErrBadArgument);
  EXPECT_EQ(window.fetched, 1);
  // Exactly one release: the error path gives the DC back, and the saver must not release it a
  // second time.
  EXPECT_EQ(window.released, 1);
  static const PortState zero = {};
  EXPECT_EQ(memcmp(&CurrentPortState, &zero, sizeof zero), 0);
}

TEST_F(OffscreenTest, GetCPixelGivesChannelsTimes256) {
  TestOffscreen offscreen(2, 2, 24);
  SetPixel(offscreen->hdc, 1, 1, kRed);
  RGBColor pixel = offscreen->GetCPixel(1, 1);
  // The red channel of 255 becomes 255 * 256 = 65280, not the full 16-bit 65535, so code comparing
  // against pure white or red must allow for that.
  EXPECT_EQ(pixel, (RGBColor{65280, 0, 0}));
}

}  // namespace
