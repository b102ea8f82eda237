// Images drawn into offscreens (damaged ones silently, the picture mode and the lock given back,
// scaled placements, the port's picture mode), captures of offscreen rects, conversion between
// kinds and depths, the image primitives, and picture->offscreen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/capture.h"
#include "graphics/color.h"
#include "graphics/dib.h"
#include "graphics/grafport.h"
#include "graphics/image.h"
#include "graphics/image_convert.h"
#include "graphics/jpeg_codec.h"
#include "graphics/offscreen.h"
#include "graphics/pict.h"
#include "graphics/pict_writer.h"
#include "graphics/picture.h"
#include "graphics/resource_data.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/handle_streams.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/graphics_support.h"
#include "tests/support/image_support.h"
#include "tests/support/number_support.h"
#include "tests/support/pict_support.h"

namespace {

constexpr RGBColor kBlackColour = {0, 0, 0};
// Leaves an image the mode stored in it.
constexpr int16_t kNoMode = -1;
constexpr int16_t kTransparent = 36;

// A port that only answers a picture mode, as a picture view does.
class ModePort : public GrafPort {
 public:
  explicit ModePort(int16_t mode) : mode_(mode) {}
  // Does nothing, so the port set before the drawing stays the current one; this class is asked
  // for the mode and not drawn through.
  void SetPort(PortState*, GrafPort*) override {}
  int16_t GetPictureModeOverride() override { return mode_; }

 private:
  int16_t mode_;
};

class PictureTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    resources_.Add(kColorTableResource, 501, ScreenPaletteClut());
  }
  void TearDown() override {
    // This colour outlives a test, so it is put back to black before the next one.
    PictureForeColor = kBlackColour;
    GraphicsTest::TearDown();
  }
  // Binds the symbol to a new handle value of the bytes; answers the handle.
  Handle Bind(const char* symbol, const Bytes& bytes) {
    // Tests do not dispose this handle: the pointer value bound to the symbol refers to it.
    // Binding the same symbol again puts a new image in its place.
    Handle h = ToHandle(bytes);
    SetSymbolValue(InternSymbol(symbol), PointerTypeAt(kHandleType).NewHandlePointer(h));
    return h;
  }

 private:
  TestResources resources_;
};

// Locks of the handle still held.
UINT LockCount(Handle h) {
  // GlobalHandle needs an address, and taking one through HLock adds a lock, hence the 1
  // subtracted at the end. The count is read before HUnlock.
  void* address = HLock(h);
  const UINT count = GlobalFlags(GlobalHandle(address)) & GMEM_LOCKCOUNT;
  HUnlock(h);
  return count - 1;
}

// A picture that paints its whole frame red.
Bytes RedPicture(const RECT& frame) {
  PictBuilder p(2, frame);
  // The colour opcode must come before the paint, which draws in the current foreground colour.
  p.Op(0x1A).Word(0xFFFF).Word(0).Word(0).Op(0x31).Rect(frame);
  return p.End().Data();
}

Bytes JpegOfDib(const Bytes& dib, int quality) {
  ObjInputHandle stream;
  stream.FromPointer(dib.data(), static_cast<uint32_t>(dib.size()));
  Handle jpeg = EncodeJpeg(stream, quality);
  // The bytes are copied out before the handle is disposed.
  Bytes bytes = HandleBytes(jpeg);
  DisposeHandle(jpeg);
  return bytes;
}

// 4 × 2 pixels: red, green, white, blue over a row of greys.
Bytes ColourDib() {
  // Pixels are blue, green, red; 4 × 3 = 12 bytes end on a DIB's 4-byte boundary, so rows need no
  // padding.
  return MakeDib(4, 2, 24, {}, {{0, 0, 255, 0, 255, 0, 255, 255, 255, 255, 0, 0}, {40, 40, 40, 90, 90, 90, 140, 140, 140, 190, 190, 190}});
}

std::string Coverage(const TestOffscreen& offscreen, COLORREF ink) { return offscreen.Picture(ink); }

// What is expected of a picture: '#' inside the rect, '.' elsewhere.
std::string Expected(int width, int height, const RECT& inside) {
  std::string picture;
  for (int y = 0; y < height; y++) {
    // Right and bottom lie outside, as in GDI, so a rect of no size gives dots throughout.
    for (int x = 0; x < width; x++) picture += x >= inside.left && x < inside.right && y >= inside.top && y < inside.bottom ? '#' : '.';
    picture += '\n';
  }
  return picture;
}

// A PNG or JPEG that does not decode is kernel error 60 when drawn (its missing DIB locked); a
// damaged DIB or data of no kind draw nothing and say nothing. Either way nothing is drawn and the
// mode and the lock come back. (Converted, each answers nil: see the conversion test.)
TEST_F(PictureTest, ImagesThatDoNotDecodeDrawNothingAndGiveTheModeAndTheLockBack) {
  Bytes damagedPng = MakePng(4, 4, 2, std::vector<Bytes>(4, Bytes(12, 9)));
  // 20 from the end lies in front of the closing chunk (12 bytes) and the data chunk's CRC (4).
  // The CRCs are then computed anew, so the damage must be found by inflating and not by a chunk
  // check.
  damagedPng[damagedPng.size() - 20] ^= 0x55;  // in the compressed data
  FixPngCrcs(damagedPng);
  const Bytes jpeg = JpegOfDib(ColourDib(), 75);
  Bytes cutDib = ColourDib();
  cutDib.resize(cutDib.size() - 1);
  constexpr int kSilent = -1;
  // The cuts leave enough to tell the kind: 33 bytes are the PNG signature (8) and its first chunk
  // (25), 4 bytes the JPEG start marker and the beginning of the next segment. The 12-bit case
  // finds the frame marker 0xFF 0xC0 and changes the sample size 4 bytes further on.
  struct Case {
    const char* name;
    Bytes data;
    int error;
  } cases[] = {
      {"a PNG whose data does not inflate", damagedPng, kErrPurgedHandle},
      {"a PNG cut after its header", Bytes(damagedPng.begin(), damagedPng.begin() + 33), kErrPurgedHandle},
      {"a JPEG cut after its start", Bytes(jpeg.begin(), jpeg.begin() + 4), kErrPurgedHandle},
      {"a JPEG of 12-bit samples", [&] { Bytes j = jpeg; for (size_t i = 2; i + 4 < j.size(); i++) if (j[i] == 0xFF && j[i + 1] == 0xC0) { j[i + 4] = 12; break; } return j; }(), kErrPurgedHandle},
      {"a DIB one byte short", cutDib, kSilent},
      {"nine bytes of no kind", Bytes(9, 1), kSilent},
  };
  for (const Case& c : cases) {
    TestOffscreen offscreen(8, 8, 24);
    Handle h = ToHandle(c.data);
    // A value the drawing would have to overwrite if it recorded an error.
    LastError.code = -1;
    auto draw = [&] {
      // Lives inside the lambda so that the port goes back during the unwinding when the drawing
      // throws.
      PortSaver saver(offscreen.Get());
      DrawImage(h, MakeRect(0, 0, 8, 8), kTransparent, RGBColor{0xFFFF, 0, 0});
    };
    if (c.error == kSilent) {
      DialogDriver noAlert;
      draw();
      EXPECT_EQ(LastError.code, -1) << c.name;
    } else {
      ExpectKernelErrorCode(draw, c.error);
    }
    // The drawing was given red as its colour, so stray painting in it would show.
    EXPECT_EQ(Coverage(offscreen, kRed), Expected(8, 8, RECT{0, 0, 0, 0})) << c.name;
    EXPECT_EQ(LockCount(h), 0u) << c.name;
    DisposeHandle(h);
  }
}

TEST_F(PictureTest, TheLockComesBackWhenAnErrorPassesThroughTheDrawing) {
  Handle png = ToHandle(MakePng(4, 4, 2, std::vector<Bytes>(4, Bytes(12, 9))));
  TestOffscreen offscreen(8, 8, 24);
  std::vector<Handle> filler;
  // With every handle taken, the decoder's pixel buffer cannot be had: kernel error 9.
  ExpectKernelErrorCode([&] {
    // Endless but for the error thrown when no handle is left; the handles taken so far stay in
    // filler and keep the table full for the drawing.
    for (;;) filler.push_back(NewHandle(0));
  }, kErrMemory);
  ExpectKernelErrorCode([&] {
    PortSaver saver(offscreen.Get());
    DrawImage(png, MakeRect(0, 0, 8, 8), kTransparent, kBlackColour);
  }, kErrMemory);
  // Given back before anything else needs a handle.
  for (Handle h : filler) DisposeHandle(h);
  EXPECT_EQ(LockCount(png), 0u);
  DisposeHandle(png);
}

TEST_F(PictureTest, DrawPictureScalesTheFrameFromThePoint) {
  TestOffscreen offscreen(80, 50, 24);
  BindPort("port", offscreen.Get());
  Bind("picture", RedPicture(RECT{0, 0, 100, 60}));
  {
    PortSaver saver(offscreen.Get());
    // The point is (v . h): 10 down, 20 across. Half of 100 × 60 is 50 × 30, so the red covers 20,
    // 10, 70, 40.
    EvalText("(port (draw-picture picture '(10 . 20) 1 2 nil))");
  }
  EXPECT_EQ(Coverage(offscreen, kRed), Expected(80, 50, RECT{20, 10, 70, 40}));
  // Wipes the first drawing, whose red would otherwise count in the second comparison.
  offscreen.Fill(kWhite);
  {
    PortSaver saver(offscreen.Get());
    EvalText("(port (draw-picture-in-rect picture '(5 6 9 8) nil))");
  }
  EXPECT_EQ(Coverage(offscreen, kRed), Expected(80, 50, RECT{5, 6, 9, 8}));
  // The last two numbers are a fraction, so a zero in the second divides by zero.
  ExpectKernelErrorCode([] { EvalText("(port (draw-picture picture '(0 . 0) 1 0 nil))"); }, kErrDivisionByZero);
  ExpectKernelErrorCode([] { EvalText("(port (draw-picture \"picture\" '(0 . 0) 1 1 nil))"); }, kErrBadArgument);
}

// Mode 36, as a picture view with override-picture-mode 36 draws: white pixels let the
// destination show; without an override the image's own mode draws them.
TEST_F(PictureTest, APortsPictureModeOverridesTheModesOfPixelImages) {
  const Bytes dib = MakeDib(2, 1, 24, {}, {{255, 255, 255, 0, 0, 255}});
  const Bytes pict = PictOfDib(dib);
  struct Case {
    const char* name;
    const Bytes* image;
    int16_t mode;
    COLORREF first;
  } cases[] = {
      {"a picture, mode 36", &pict, kTransparent, kGreen},
      {"a picture, no override", &pict, kNoMode, kWhite},
      {"a packed DIB, mode 36", &dib, kTransparent, kGreen},
  };
  for (const Case& c : cases) {
    TestOffscreen offscreen(2, 1, 24);
    offscreen.Fill(kGreen);
    ModePort port(c.mode);
    Handle h = ToHandle(*c.image);
    {
      PortSaver saver(offscreen.Get());
      // Mode 36 leaves out the pixels that have the background colour, so this white is what lets
      // the green show through; the red pixel is drawn in all three cases.
      SetBkColor(CurrentDC(), kWhite);
      DrawImageInRect(&port, h, MakeRect(0, 0, 2, 1), kBlackColour);
    }
    EXPECT_EQ(offscreen.Pixel(0, 0), c.first) << c.name;
    EXPECT_EQ(offscreen.Pixel(1, 0), kRed) << c.name;
    DisposeHandle(h);
  }
}

TEST_F(PictureTest, CapturesOfOffscreenRectsAreClippedToTheOffscreen) {
  TestOffscreen offscreen(6, 4, 24);
  // Position is coded in the colour, 40 per column and 60 per row, so a DIB taken from the wrong
  // place would not match.
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 6; x++) SetPixel(offscreen->hdc, x, y, RGB(x * 40, y * 60, 7));
  struct Case {
    RECT rect;
    RECT expected;  // what of the offscreen the DIB holds; empty for no DIB
  } cases[] = {
      {{3, 2, 10, 10}, {3, 2, 6, 4}},
      {{-2, -1, 2, 1}, {0, 0, 2, 1}},
      {{0, 0, 6, 4}, {0, 0, 6, 4}},
      {{6, 0, 9, 4}, {0, 0, 0, 0}},
      {{-5, -5, 0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Handle dib = CaptureImage(offscreen.Get(), c.rect, kCaptureDib, false);
    const std::string name = std::to_string(c.rect.left) + " " + std::to_string(c.rect.top);
    // A rect that only touches the edge, like left 6 in an offscreen 6 wide, has nothing to
    // capture and gives a null handle, not an empty DIB.
    if (IsRectEmpty(&c.expected)) {
      EXPECT_EQ(dib, 0) << name;
      continue;
    }
    ASSERT_NE(dib, 0) << name;
    EXPECT_EQ(GetImageHandleFrame(dib).right, c.expected.right - c.expected.left) << name;
    EXPECT_EQ(GetImageHandleFrame(dib).bottom, c.expected.bottom - c.expected.top) << name;
    // The DIB starts at the corner of the clipped rect: for 3, 2, 10, 10 its pixel (0, 0) is the
    // offscreen's (3, 2).
    for (int y = c.expected.top; y < c.expected.bottom; y++)
      for (int x = c.expected.left; x < c.expected.right; x++)
        EXPECT_EQ(DibPixel(dib, x - c.expected.left, y - c.expected.top), RGB(x * 40, y * 60, 7)) << name;
    DisposeHandle(dib);
  }
}

TEST_F(PictureTest, RotatedCapturesTurnAQuarterCounterClockwise) {
  TestOffscreen eightBits(2, 1, 8);
  // Drawing still queued in GDI must be finished before the bits are written directly.
  GdiFlush();
  static_cast<uint8_t*>(eightBits->bits)[0] = 1;  // A
  static_cast<uint8_t*>(eightBits->bits)[1] = 2;  // B
  Handle turned = CaptureImage(eightBits.Get(), MakeRect(0, 0, 2, 1), kCaptureDib, true);
  {
    HandleLock lock(turned);
    const uint8_t* dib = static_cast<const uint8_t*>(lock.Address());
    const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
    EXPECT_EQ(header->biWidth, 1);
    EXPECT_EQ(header->biHeight, 2);
    // Skips the header and 256 table entries of 4 bytes. Rows are padded to 4 bytes and stored
    // bottom up, so rows[4] starts the upper one.
    const uint8_t* rows = dib + kDibHeaderSize + 1024;
    EXPECT_EQ(rows[4], 2);  // the top row (stored last): B above A
    EXPECT_EQ(rows[0], 1);
  }
  DisposeHandle(turned);

  TestOffscreen colour(3, 2, 24);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 3; x++) SetPixel(colour->hdc, x, y, RGB(x * 50, y * 90, 1));
  turned = CaptureImage(colour.Get(), MakeRect(0, 0, 3, 2), kCaptureDib, true);
  // Pixel (x, y) of the turned image comes from (2 - y, x): the source's right column becomes the
  // top row.
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 2; x++) EXPECT_EQ(DibPixel(turned, x, y), RGB((2 - y) * 50, x * 90, 1)) << x << "," << y;
  DisposeHandle(turned);

  // A 1-bit bitmap cannot be turned; the capture of a 1-bit offscreen turns its screen-depth copy.
  TestOffscreen oneBit(8, 2, 1);
  EXPECT_EQ(BitmapToPackedDib(oneBit->bitmap, true), nullptr);
  turned = CaptureImage(oneBit.Get(), MakeRect(0, 0, 8, 2), kCaptureDib, true);
  EXPECT_EQ(GetImageHandleFrame(turned).right, 2);
  EXPECT_EQ(GetImageHandleFrame(turned).bottom, 8);
  DisposeHandle(turned);
}

TEST_F(PictureTest, CapturesAsPicturesAndFromTheCurrentDC) {
  TestOffscreen offscreen(5, 3, 24);
  // 4 × 64 is 256 and would wrap to 0 in a byte, so the last column is lowered to 255.
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 5; x++) SetPixel(offscreen->hdc, x, y, RGB(x * 64 - (x == 4), y * 120, 255));
  Handle pict = CaptureImage(offscreen.Get(), MakeRect(1, 1, 5, 3), kCapturePict, false);
  TestOffscreen drawn(4, 2, 24);
  {
    PortSaver saver(drawn.Get());
    DrawImage(pict, MakeRect(0, 0, 4, 2), kNoMode, kBlackColour);
  }
  // The picture holds 5 bits per component, widened by repeating the top bits: 128 gives 16, then
  // 128 + 4 = 132.
  auto five = [](int c) { return (c >> 3) << 3 | c >> 5; };
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 4; x++) {
      // The capture began at (1, 1), so column 3 here is source column 4, the one lowered to 255.
      const int r = (x + 1) * 64 - (x == 3), g = (y + 1) * 120;
      EXPECT_EQ(drawn.Pixel(x, y), RGB(five(r), five(g), 255)) << x << "," << y;
    }
  DisposeHandle(pict);
  Handle fromDC;
  {
    PortSaver saver(offscreen.Get());
    // With no offscreen given, the capture reads the current DC, which the saver has just made the
    // offscreen's.
    fromDC = CaptureImage(nullptr, MakeRect(0, 0, 5, 3), kCaptureDib, false);
  }
  ASSERT_NE(fromDC, 0);
  EXPECT_EQ(DibPixel(fromDC, 2, 1), RGB(128, 120, 255));
  DisposeHandle(fromDC);
}

TEST_F(PictureTest, ConvertImageByFormatAndDepth) {
  const int deep = GetScreenDepth() >= 24 ? 24 : 16;  // what depth 0 and depths of 24 or more become in a DIB
  const Bytes dib24 = ColourDib();
  std::vector<RGBQUAD> sixteen;
  for (int i = 0; i < 16; i++) sixteen.push_back(RGBQUAD{static_cast<BYTE>(i * 16), 0, 0, 0});
  Bind("pict", PictOfDib(MakeDib(4, 2, 8, sixteen, {{1, 2, 3, 4}, {5, 6, 7, 8}})));
  Bind("blank", RedPicture(RECT{0, 0, 4, 2}));
  Bind("dib24", dib24);
  Bind("dib16", MakeDib(4, 2, 16, {}, {Bytes(8, 0x31), Bytes(8, 0x42)}));
  Bind("dib4", MakeDib(4, 2, 4, sixteen, {{0x12, 0x34}, {0x56, 0x78}}));
  Bind("truncated", Bytes(dib24.begin(), dib24.end() - 1));
  Bind("png", MakePng(4, 2, 2, {Bytes(12, 40), Bytes(12, 200)}));
  Bind("jpeg", JpegOfDib(dib24, 90));
  Bind("junk", Bytes(12, 0));
  // Pictures come out with 8 or 16 bits, JPEGs with 24 whatever depth is asked, and a DIB asked
  // for 12 gets 16. The kind expected can differ from the format asked: :png at 24 bits gives a
  // JPEG from a picture, and a picture from a JPEG.
  struct Case {
    const char* form;
    ImageKind kind;  // kNone: NIL
    int32_t depth;
  } cases[] = {
      {"(convert-image pict :bmp 12)", ImageKind::kPackedDib, 16},
      {"(convert-image pict :bmp 8)", ImageKind::kPackedDib, 8},
      {"(convert-image pict :bmp 32)", ImageKind::kPackedDib, 24},
      {"(convert-image pict nil 32)", ImageKind::kJpeg, 24},
      {"(convert-image dib24 nil 24)", ImageKind::kPicture, 16},
      {"(convert-image pict :jpeg 12)", ImageKind::kJpeg, 24},
      {"(convert-image pict :png 24)", ImageKind::kJpeg, 24},
      {"(convert-image pict :png 16)", ImageKind::kNone, 0},
      {"(convert-image pict :picture 8)", ImageKind::kPicture, 8},
      {"(convert-image pict :picture 24)", ImageKind::kPicture, 16},
      {"(convert-image pict :picture nil)", ImageKind::kPicture, 8},
      {"(convert-image blank :bmp 24)", ImageKind::kPackedDib, 24},
      {"(convert-image png :bmp 0)", ImageKind::kPackedDib, deep},
      {"(convert-image png :bmp 12)", ImageKind::kPackedDib, 16},
      {"(convert-image png :bmp nil)", ImageKind::kPackedDib, 24},
      {"(convert-image png :picture nil)", ImageKind::kPicture, 16},
      {"(convert-image jpeg :png 24)", ImageKind::kPicture, 16},
      {"(convert-image jpeg :jpeg nil)", ImageKind::kJpeg, 24},
      {"(convert-image dib16 :jpeg nil)", ImageKind::kJpeg, 24},
      {"(convert-image dib4 :jpeg 4)", ImageKind::kJpeg, 24},
      {"(convert-image dib4 :bmp 4)", ImageKind::kPackedDib, 4},
      {"(convert-image dib4 :bmp 8)", ImageKind::kPackedDib, 8},
      {"(convert-image dib24 :picture 24)", ImageKind::kPicture, 16},
      {"(convert-image truncated :bmp 24)", ImageKind::kNone, 0},
      {"(convert-image truncated :jpeg 24)", ImageKind::kNone, 0},
      {"(convert-image junk :bmp 24)", ImageKind::kNone, 0},
  };
  for (const Case& c : cases) {
    Value result = EvalText(c.form);
    if (c.kind == ImageKind::kNone) {
      EXPECT_EQ(result, NIL) << c.form;
      continue;
    }
    ASSERT_EQ(GetTag(result), TAG_POINTER) << c.form;
    const Bytes bytes = HandleBytes(GetRawHandle(result));
    EXPECT_EQ(GetImageKind(bytes.data(), bytes.size()), c.kind) << c.form;
    Bytes copy = bytes;
    EXPECT_EQ(GetImageDepth(copy.data(), copy.size()), c.depth) << c.form;
  }
  // A DIB of the depth asked is copied.
  Value same = EvalText("(convert-image dib24 :bmp 24)");
  EXPECT_EQ(HandleBytes(GetRawHandle(same)), dib24);
  EXPECT_NE(same, GetSymbolValue(InternSymbol("dib24")));
  // Colours survive a conversion into 16 bits.
  Value sixteenBits = EvalText("(convert-image dib24 :bmp 16)");
  // Full green is 31 in 5 bits and widens back to 255, so this colour survives unrounded.
  EXPECT_EQ(DibPixel(GetRawHandle(sixteenBits), 1, 0), RGB(0, 255, 0));
}

// A PNG or JPEG that gives no DIB (cut short, damaged, or larger than the decoders take) converts
// to nothing, in every format; the same PNG whole, and a wide one that is not too large, convert.
TEST_F(PictureTest, ConvertImageAnswersNilForAnImageThatDoesNotDecode) {
  const Bytes png = MakePng(4, 4, 2, std::vector<Bytes>(4, Bytes(12, 9)));
  Bytes uninflated = png;
  uninflated[uninflated.size() - 20] ^= 0x55;  // in the compressed data
  FixPngCrcs(uninflated);
  const Bytes jpeg = JpegOfDib(ColourDib(), 75);
  // Two rows of 8000 pixels serve both wide images. For 20,000 by 20,000 they are far less than
  // the header promises, about 1.2 GB of pixels at 3 bytes each.
  const std::vector<Bytes> wideRows(2, Bytes(8000 * 3, 200));
  struct Case {
    const char* name;
    Bytes data;
    bool decodes;
  } cases[] = {
      {"a whole PNG", png, true},
      {"a PNG cut in its data", Bytes(png.begin(), png.end() - 20), false},
      {"a PNG cut after its header", Bytes(png.begin(), png.begin() + 33), false},
      {"a PNG whose data does not inflate", uninflated, false},
      {"a PNG of 8,000 by 2", MakePng(8000, 2, 2, wideRows), true},
      {"a PNG of 20,000 by 20,000", MakePng(20000, 20000, 2, wideRows), false},
      {"a whole JPEG", jpeg, true},
      {"a JPEG cut after its start", Bytes(jpeg.begin(), jpeg.begin() + 4), false},
  };
  for (const Case& c : cases) {
    Bind("image", c.data);
    for (const char* form : {"(convert-image image :bmp 24)", "(convert-image image :jpeg nil)",
                             "(convert-image image :picture nil)"}) {
      DialogDriver noAlert;
      // Keeps NIL if the form throws, so a throw also fails the check for images that decode.
      Value result = NIL;
      EXPECT_NO_THROW(result = EvalText(form)) << c.name << ": " << form;
      noAlert.Wait();
      EXPECT_EQ(result != NIL, c.decodes) << c.name << ": " << form;
    }
  }
}

TEST_F(PictureTest, ConvertImageCutsTheQualityTo0Through100) {
  Bind("dib", ColourDib());
  auto encoded = [](const char* form) { return HandleBytes(GetRawHandle(EvalText(form))); };
  // The same DIB at the same quality encodes to the same bytes, so equality shows which quality
  // was used: 150 became 100, -5 became 0, and nil the default 75.
  EXPECT_EQ(encoded("(convert-image dib :jpeg 24 150)"), JpegOfDib(ColourDib(), 100));
  EXPECT_EQ(encoded("(convert-image dib :jpeg 24 -5)"), JpegOfDib(ColourDib(), 0));
  EXPECT_EQ(encoded("(convert-image dib :jpeg 24 nil)"), JpegOfDib(ColourDib(), 75));
}

TEST_F(PictureTest, ModesDepthsKindsAndRectsOfImages) {
  PictBuilder withImage(2, RECT{0, 0, 8, 1});
  AppendPixelImage(withImage, PixelImageSpec{}, CountedRow(8, PackLiteral(Bytes(8, 1))));
  Bind("pict", withImage.End().Data());
  Bind("blank", RedPicture(RECT{0, 0, 4, 2}));
  Bind("png", MakePng(7, 3, 2, std::vector<Bytes>(3, Bytes(21, 5))));
  Bind("jpeg", JpegOfDib(ColourDib(), 75));
  // A negative height means top-down rows; the height answered must still be 2.
  Bind("dib", MakeDib(4, -2, 4, std::vector<RGBQUAD>(16), {}));
  Bind("junk", Bytes(12, 0));
  // Forms run in order on the same bound images. set-image-mode writes into pict, so the form that
  // expects its mode 0 has to come before; in a JPEG it changes nothing, and the mode stays 0.
  struct Case {
    const char* form;
    const char* value;
  } cases[] = {
      {"(get-image-mode jpeg)", "0"},
      {"(get-image-mode dib)", "0"},
      {"(get-image-mode blank)", "()"},
      {"(get-image-mode pict)", "0"},
      {"(begin (set-image-mode pict 36) (get-image-mode pict))", "36"},
      {"(begin (set-image-mode jpeg 36) (get-image-mode jpeg))", "0"},
      {"(get-image-depth pict)", "8"},
      {"(get-image-depth blank)", "()"},
      {"(get-image-depth png)", "24"},
      {"(get-image-depth dib)", "4"},
      {"(get-image-depth junk)", "()"},
      {"(is-image? png :png)", "t"},
      {"(is-image? png :jpeg)", "()"},
      {"(is-image? jpeg :jpeg)", "t"},
      {"(is-image? dib :bmp)", "t"},
      {"(is-image? pict :picture)", "t"},
      {"(is-image? pict :gif)", "()"},
      {"(is-image? junk :picture)", "()"},
      {"(is-image-file? png :png)", "()"},
      {"(get-image-rect png)", "(0 0 7 3)"},
      {"(get-image-rect dib :height)", "2"},
      {"(get-image-rect junk)", "(0 0 0 0)"},
      {"(get-image-bitmap-rect pict)", "(0 0 8 1)"},
      {"(get-image-bitmap-rect jpeg :width)", "4"},
  };
  for (const Case& c : cases) {
    // The result goes through a symbol and the expected text is quoted, so lists compare as data
    // and are not evaluated.
    EvalText((std::string("(define result ") + c.form + ")").c_str());
    EXPECT_EQ(EvalText((std::string("(equal? result '") + c.value + ")").c_str()), T) << c.form;
  }
  // Answers differ by question: junk has an empty rect for get-image-rect but is an error here, a
  // non-handle is a bad argument, and a handle of no bytes counts as purged.
  ExpectKernelErrorCode([] { EvalText("(get-image-bitmap-rect junk)"); }, kErrNotAnImage);
  ExpectKernelErrorCode([] { EvalText("(get-image-depth 12)"); }, kErrBadArgument);
  ExpectKernelErrorCode([] { EvalText("(get-image-depth (new-handle 0))"); }, kErrPurgedHandle);
}

TEST_F(PictureTest, PictureToOffscreenTakesTheFrameOfEveryKind) {
  const Bytes png = MakePng(7, 3, 2, std::vector<Bytes>(3, Bytes(21, 0)));
  // The offscreen starts at 0, 0 whatever the frame's corner: 3, 4, 13, 9 becomes 0, 0, 10, 5.
  // Data of no kind still gives an offscreen, of no size.
  struct Case {
    const char* name;
    Bytes data;
    RECT rect;
  } cases[] = {
      {"a PNG", png, {0, 0, 7, 3}},
      {"a packed DIB", ColourDib(), {0, 0, 4, 2}},
      {"a picture", RedPicture(RECT{3, 4, 13, 9}), {0, 0, 10, 5}},
      {"five bytes", Bytes(5, 0x40), {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Bind("image", c.data);
    EvalText("(define image-offscreen (picture->offscreen image))");
    OffscreenPort* offscreen = ValueToOffscreen(EvalText("image-offscreen"));
    EXPECT_TRUE(EqualRect(&offscreen->rect, &c.rect)) << c.name;
    EXPECT_NE(offscreen->mask, nullptr) << c.name;
    // Holds for the PNG alone, the 7-wide case: its rows are zero bytes, so the bottom right pixel
    // must be black.
    if (c.rect.right == 7) {
      GdiFlush();
      EXPECT_EQ(GetPixel(offscreen->hdc, 6, 2), RGB(0, 0, 0)) << c.name;
    }
    // Disposed before the next pass redefines the symbol, which is the last name the test has for
    // it.
    EvalText("(dispose-offscreen image-offscreen)");
  }
}

}  // namespace
