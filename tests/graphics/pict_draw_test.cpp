// Pictures drawn over GDI into 24-bit offscreens: vector shapes checked by coverage, clips and the
// clip given back, pixel images at their bounds width, fore colour substitution, transparency,
// and packed DIBs.
#include <gtest/gtest.h>

#include "graphics/grafport.h"
#include "graphics/pict_draw.h"
#include "graphics/transparent_draw.h"
#include "tests/support/graphics_support.h"
#include "tests/support/pict_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// RECT lists left, top, right, bottom, and frame and destination are both 10 × 10, so picture
// coordinates move by 2 without scaling: a rect of {1, 1, 9, 5} lands on {3, 3, 11, 7}.
const RECT kPictureFrame{0, 0, 10, 10};
const RECT kDest{2, 2, 12, 12};  // the frame two pixels in, in a 14 × 14 offscreen
constexpr int kSide = 14;

class PictDrawTest : public GraphicsTest {};

// Version 2 picture data over the frame, with the fore colour set first.
PictBuilder Picture(COLORREF fore, RECT frame = kPictureFrame) {
  PictBuilder p(2, frame);
  // Picture colours have 16 bits a channel. Multiplying by 257 repeats the byte, so 0xFF becomes
  // 0xFFFF and the high byte is the original value.
  p.Op(0x1A).Word(GetRValue(fore) * 257).Word(GetGValue(fore) * 257).Word(GetBValue(fore) * 257);
  return p;
}

// Draws into whichever port is current, so the caller must hold a PortSaver on its offscreen.
// Tests that set a clip or background colour first call this directly; the others go through
// DrawInto.
void Play(Bytes& data, RECT dest, RGBColor foreColor = RGBColor{0, 0, 0}) {
  DrawPicture(data.data(), static_cast<int32_t>(data.size()), dest, -1, foreColor);
}

// Takes the data by value because DrawPicture is given a mutable pointer; the const test cases
// keep their own bytes.
void DrawInto(TestOffscreen& offscreen, Bytes data, RECT dest = kDest, RGBColor foreColor = RGBColor{0, 0, 0}) {
  PortSaver saver(offscreen.Get());
  Play(data, dest, foreColor);
}

// Pixels of the rect that are not the colour, and pixels outside it that are not white.
struct Coverage {
  // Pixels inside `bounds` but not inside `inner` count in neither field. That band leaves room
  // for the edges of curves and slanted lines, whose exact pixels are GDI's choice.
  int missing = 0;
  int outside = 0;
};

// Expects an offscreen that was filled white before drawing. PtInRect leaves out the right and
// bottom edges, so {3, 3, 11, 7} means 8 × 4 pixels. An empty rect holds no point: as `inner` it
// demands nothing, as `bounds` it makes any pixel that is not white count as outside.
Coverage Measure(const TestOffscreen& offscreen, COLORREF ink, RECT inner, RECT bounds) {
  Coverage c;
  for (int y = 0; y < kSide; y++)
    for (int x = 0; x < kSide; x++) {
      const POINT p{x, y};
      const COLORREF pixel = offscreen.Pixel(x, y);
      if (PtInRect(&inner, p) && pixel != ink) c.missing++;
      if (!PtInRect(&bounds, p) && pixel != kWhite) c.outside++;
    }
  return c;
}

// Where `inner` equals `bounds` the shape must match to the pixel; where they differ the result is
// checked loosely.
struct VectorCase {
  const char* name;
  Bytes data;
  RECT dest;
  RECT inner;   // offscreen pixels that take the colour
  RECT bounds;  // nothing is drawn outside
};

TEST_F(PictDrawTest, VectorShapesCoverTheirAreaAndNothingElse) {
  const RECT scaledDest{2, 2, 12, 12};
  // Points are stored vertical first, so the line's words 1, 0, 1, 9 run from x 0 to x 9 on row 1.
  // Angles run clockwise from the top: 90 for 90 degrees and 180 for -90 sweep the same lower
  // right quarter. The size words count themselves: 10 is 2 + 8 for a clip rect, 22 is 2 + 8 + 12
  // for three polygon points. The rect from -2 to 12 maps to 0 to 14, the whole offscreen, so what
  // remains white shows the clip. With the 5 × 5 frame, x 1 to 4 becomes 2 + 2 to 2 + 8.
  const VectorCase cases[] = {
      {"paint rect", Picture(kRed).Op(0x31).Rect(RECT{1, 1, 9, 5}).End().Data(), kDest, {3, 3, 11, 7}, {3, 3, 11, 7}},
      {"frame rect", Picture(kRed).Op(0x30).Rect(RECT{1, 1, 9, 5}).End().Data(), kDest, {3, 3, 11, 4}, {3, 3, 11, 7}},
      {"paint oval", Picture(kRed).Op(0x51).Rect(kPictureFrame).End().Data(), kDest, {5, 5, 9, 9}, kDest},
      {"paint round rect", Picture(kRed).Op(0x0B).Word(4).Word(4).Op(0x41).Rect(kPictureFrame).End().Data(), kDest,
       {4, 3, 10, 11}, kDest},
      {"fill rect with the black pattern", Picture(kRed).Op(0x0A).Bytes(Bytes(8, 0xFF)).Op(0x34).Rect(kPictureFrame).End().Data(),
       kDest, kDest, kDest},
      {"paint arc, the lower right quarter", Picture(kRed).Op(0x61).Rect(kPictureFrame).Word(90).Word(90).End().Data(), kDest,
       {8, 8, 10, 10}, {6, 6, 12, 12}},
      {"paint arc of -90 from 180, the same quarter", Picture(kRed).Op(0x61).Rect(kPictureFrame).Word(180).Word(-90).End().Data(),
       kDest, {8, 8, 10, 10}, {6, 6, 12, 12}},
      {"an arc of 0 draws nothing", Picture(kRed).Op(0x61).Rect(kPictureFrame).Word(90).Word(0).End().Data(), kDest, {0, 0, 0, 0},
       {0, 0, 0, 0}},
      {"paint poly", Picture(kRed).Op(0x71).Word(22).Rect(kPictureFrame).Word(0).Word(0).Word(0).Word(9).Word(9).Word(9).End().Data(),
       kDest, {8, 3, 10, 5}, kDest},
      {"line", Picture(kRed).Op(0x20).Word(1).Word(0).Word(1).Word(9).End().Data(), kDest, {2, 3, 11, 4}, {2, 3, 12, 4}},
      {"clip", Picture(kRed).Op(0x01).Word(10).Rect(RECT{0, 0, 4, 4}).Op(0x31).Rect(RECT{-2, -2, 12, 12}).End().Data(),
       kDest, {2, 2, 6, 6}, {2, 2, 6, 6}},
      {"a first clip equal to the destination does nothing",
       Picture(kRed).Op(0x01).Word(10).Rect(kPictureFrame).Op(0x31).Rect(RECT{-2, -2, 12, 12}).End().Data(), kDest,
       {0, 0, kSide, kSide}, {0, 0, kSide, kSide}},
      {"a second clip equal to the destination clips",
       Picture(kRed).Op(0x01).Word(10).Rect(RECT{0, 0, 4, 4}).Op(0x01).Word(10).Rect(kPictureFrame).Op(0x31)
           .Rect(RECT{-2, -2, 12, 12}).End().Data(),
       kDest, kDest, kDest},
      {"a frame half the destination doubles about its top-left",
       Picture(kRed, RECT{0, 0, 5, 5}).Op(0x31).Rect(RECT{1, 1, 4, 3}).End().Data(), scaledDest, {4, 4, 10, 8},
       {4, 4, 10, 8}},
      {"erase after paint", Picture(kRed).Op(0x31).Rect(kPictureFrame).Op(0x32).Rect(RECT{0, 3, 10, 10}).End().Data(), kDest,
       {2, 2, 12, 5}, {2, 2, 12, 5}},
  };
  for (const VectorCase& c : cases) {
    // A new offscreen for each case keeps the pixels and clip of one picture out of the next.
    TestOffscreen offscreen(kSide, kSide, 24);
    offscreen.Fill(kWhite);
    DrawInto(offscreen, c.data, c.dest);
    Coverage coverage = Measure(offscreen, kRed, c.inner, c.bounds);
    EXPECT_EQ(coverage.missing, 0) << c.name;
    EXPECT_EQ(coverage.outside, 0) << c.name;
  }
}

// Set bits of a pattern take the fore colour and clear bits the background colour. 0xAA starts
// with a set bit and 0x55 with a clear one, which gives the red and blue checks below. The offset
// of 2 is even, so the checks fall the same way whether the pattern starts at the offscreen's
// corner or at the destination's.
TEST_F(PictDrawTest, PatternsPaintInTheForeAndBackgroundColours) {
  TestOffscreen offscreen(kSide, kSide, 24);
  // Green rather than white, so that inversion has a known result, (0, 255, 0) to (255, 0, 255),
  // and untouched pixels differ from both pattern colours.
  offscreen.Fill(kGreen);
  Bytes data = Picture(kRed)
                   .Op(0x1B).Word(0).Word(0).Word(0xFFFF)
                   .Op(0x0A).Bytes({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55})
                   .Op(0x34).Rect(RECT{0, 0, 4, 2})
                   .Op(0x09).Bytes(Bytes(8, 0)).Op(0x31).Rect(RECT{6, 0, 8, 1})  // a white pen pattern paints the back colour
                   .Op(0x33).Rect(RECT{0, 4, 2, 5})                              // inversion of green
                   .End().Data();
  DrawInto(offscreen, data);
  EXPECT_EQ(offscreen.Pixel(2, 2), kRed);
  EXPECT_EQ(offscreen.Pixel(3, 2), kBlue);
  EXPECT_EQ(offscreen.Pixel(2, 3), kBlue);
  EXPECT_EQ(offscreen.Pixel(3, 3), kRed);
  EXPECT_EQ(offscreen.Pixel(8, 2), kBlue);
  EXPECT_EQ(offscreen.Pixel(2, 6), RGB(255, 0, 255));
  // The filled rect ends before x 6 and the painted one starts at x 8, so the ground must still
  // show between them.
  EXPECT_EQ(offscreen.Pixel(6, 2), kGreen);
}

TEST_F(PictDrawTest, TheEntryClipRegionComesBackAfterAPictureClip) {
  TestOffscreen offscreen(kSide, kSide, 24);
  offscreen.Fill(kWhite);
  // Stays in scope to the end of the test, because the fill after the picture has to go through
  // the same DC and its clip.
  PortSaver saver(offscreen.Get());
  // A region of two strips, as an update region or a view less its children is.
  HRGN left = CreateRectRgn(0, 0, 4, kSide), right = CreateRectRgn(10, 0, kSide, kSide);
  // The union is written back into `left`, which from here on stands for both strips; `right` is
  // then no longer needed.
  CombineRgn(left, left, right, RGN_OR);
  DeleteObject(right);
  offscreen->ClipRegion(left);
  // The clip of 0 to 9 becomes 2 to 11 in the offscreen, while the painted rect covers all 14
  // pixels. A pixel turns red where a strip and the picture's clip overlap.
  Bytes data = Picture(kRed).Op(0x01).Word(10).Rect(RECT{0, 0, 9, 9}).Op(0x31).Rect(RECT{-2, -2, 12, 12}).End().Data();
  Play(data, kDest);
  // Within the picture: the strips, within the clip.
  EXPECT_EQ(offscreen.Pixel(3, 5), kRed);
  // Inside the picture's clip but between the strips: replacing the entry clip instead of
  // intersecting with it would paint this pixel.
  EXPECT_EQ(offscreen.Pixel(6, 5), kWhite);
  EXPECT_EQ(offscreen.Pixel(10, 5), kRed);
  // Inside the right strip, but x 11 is the first column past the picture's clip.
  EXPECT_EQ(offscreen.Pixel(11, 5), kWhite);
  // After it: the strips again, not their bounding box.
  HBRUSH blue = CreateSolidBrush(kBlue);
  RECT all{0, 0, kSide, kSide};
  // Fills everything the DC allows, so the blue area shows which clip the picture left behind.
  FillRect(CurrentDC(), &all, blue);
  DeleteObject(blue);
  // This corner and the opposite one lie outside the picture's clip, so they would stay white if
  // that clip were still selected.
  EXPECT_EQ(offscreen.Pixel(0, 0), kBlue);
  EXPECT_EQ(offscreen.Pixel(13, 13), kBlue);
  // The gap would turn blue if the clip had been dropped or brought back as the box around both
  // strips.
  EXPECT_EQ(offscreen.Pixel(6, 0), kWhite);
  EXPECT_EQ(offscreen.Pixel(6, 5), kWhite);
}

// --- pixel images ---

RGBColor Colour(COLORREF c) {
  return RGBColor{static_cast<uint16_t>(GetRValue(c) * 257), static_cast<uint16_t>(GetGValue(c) * 257),
                  static_cast<uint16_t>(GetBValue(c) * 257)};
}

// Builds the header of a one-row indexed image. A colour's place in `table` is the index that
// selects it, and `mode` is the transfer mode, where 36 is the transparent one.
PixelImageSpec IndexedImage(int pixelSize, int rowBytes, int width, const std::vector<COLORREF>& table, int mode = 0) {
  PixelImageSpec spec;
  // The opcode has to agree with the way ImagePicture stores the row: below 8 bytes unpacked under
  // 0x90, otherwise under 0x98.
  spec.opcode = rowBytes < 8 ? 0x90 : 0x98;
  spec.pixelSize = pixelSize;
  spec.rowBytes = rowBytes;
  // Equal bounds and destination keep one image pixel to one picture unit, so the expected colours
  // can be listed pixel by pixel.
  spec.bounds = spec.dest = RECT{0, 0, width, 1};
  spec.packType = 0;
  spec.mode = mode;
  for (COLORREF c : table) spec.colors.push_back(Colour(c));
  return spec;
}

// One row of pixels, stored packed as literals when the row bytes are 8 or more, unless the pack
// type says unpacked.
Bytes ImagePicture(const PixelImageSpec& spec, const Bytes& row, RECT frame = RECT{0, 0, 10, 1}) {
  PictBuilder p(2, frame);
  // The same rule the reader follows. If the two disagreed, the count and flag bytes would be
  // taken for pixels, or pixels for counts.
  const bool packed = spec.rowBytes >= 8 && spec.packType != 1;
  // 16-bit rows are packed in units of two bytes, so a literal's flag counts pixels there and
  // bytes elsewhere.
  AppendPixelImage(p, spec, packed ? CountedRow(spec.rowBytes, PackLiteral(row, spec.pixelSize == 16 ? 2 : 1)) : row);
  return p.AlignEven().End().Data();
}

// A one-row image and the colours it is drawn in.
struct ImageCase {
  const char* name;
  // `row` must fill the spec's rowBytes, padding included, while `expected` lists the visible
  // pixels from left to right.
  PixelImageSpec spec;
  Bytes row;
  std::vector<COLORREF> expected;
};

std::vector<COLORREF> Row(const TestOffscreen& offscreen, int count, int y = 0) {
  std::vector<COLORREF> row;
  for (int x = 0; x < count; x++) row.push_back(offscreen.Pixel(x, y));
  return row;
}

TEST_F(PictDrawTest, PixelMapsAreDrawnAtTheirBoundsWidthNotTheirStride) {
  // Six pixels of index 1 and six bytes of padding (index 2) in rows of 12 bytes.
  PixelImageSpec spec = IndexedImage(8, 12, 6, {kWhite, kBlack, kRed});
  TestOffscreen offscreen(kSide, 1, 24);
  offscreen.Fill(kGreen);
  DrawInto(offscreen, ImagePicture(spec, {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2}), RECT{0, 0, 10, 1});
  // Drawn by stride, the padding would show as six red pixels at x 6 to 11. They must stay green,
  // and the six black ones must not be squeezed or stretched.
  std::vector<COLORREF> expected(6, kBlack);
  expected.resize(12, kGreen);
  EXPECT_EQ(Row(offscreen, 12), expected);
}

// An indexed image cannot take a new colour directly, so black moves to the table entry closest to
// the fore colour: for red that is darkRed at index 2. Direct pixels have no table and become pure
// red.
TEST_F(PictDrawTest, ForeColourReplacesBlackIn8BitAndDirectImagesOnly) {
  const COLORREF darkRed = RGB(0xC0, 0x10, 0x10);
  PixelImageSpec direct;
  direct.opcode = 0x9A;
  direct.pixelSize = 16;
  direct.componentCount = 3;
  direct.rowBytes = 8;
  direct.bounds = direct.dest = RECT{0, 0, 4, 1};
  // Four pixels of four stored bytes make 16 row bytes, though three components are used; the
  // first byte of each pixel is skipped. Pack type 1 stores them unpacked.
  PixelImageSpec direct32 = direct;
  direct32.pixelSize = 32;
  direct32.rowBytes = 16;
  direct32.packType = 1;
  ImageCase cases[] = {
      {"8 bits: black takes the entry nearest red", IndexedImage(8, 8, 4, {kWhite, kBlack, darkRed, kBlue}),
       {1, 0, 3, 1, 0, 0, 0, 0}, {darkRed, kWhite, kBlue, darkRed}},
      {"16 bits: black becomes red", direct, {0, 0, 0x7F, 0xFF, 0, 0x1F, 0, 0}, {kRed, kWhite, kBlue, kRed}},
      {"32 bits as 24-bit rows: black becomes red", direct32, {0, 0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 0},
       {kRed, kWhite, kBlue, kRed}},
      {"4 bits: unchanged", IndexedImage(4, 2, 4, {kWhite, kBlack}), {0x10, 0x01}, {kBlack, kWhite, kWhite, kBlack}},
      {"1 bit: unchanged", IndexedImage(1, 2, 4, {kWhite, kBlack}), {0x90, 0}, {kBlack, kWhite, kWhite, kBlack}},
  };
  // Turns the 1-bit case, the fifth in the list, into a plain bitmap. The index depends on the
  // order above, so a case added before it must move this number too.
  cases[4].spec.pixMap = false;
  for (const ImageCase& c : cases) {
    TestOffscreen offscreen(4, 1, 24);
    // The picture is 10 units wide over a destination of 10, so the four image pixels cover the
    // four-pixel offscreen exactly and no fill is needed first.
    DrawInto(offscreen, ImagePicture(c.spec, c.row), RECT{0, 0, 10, 1}, Colour(kRed));
    EXPECT_EQ(Row(offscreen, 4), c.expected) << c.name;
  }
}

TEST_F(PictDrawTest, TransparentImagesLetTheDestinationShowThroughTheirKey) {
  const COLORREF key = RGB(0x12, 0x34, 0x56);
  PixelImageSpec bitmap = IndexedImage(1, 2, 4, {kWhite, kBlack}, 36);
  bitmap.pixMap = false;
  // White stands at indexes 0 and 4 and the key at 5 alone. The row 5, 2, 5, 3 therefore leaves
  // green, red, green, blue.
  PixelImageSpec indexed = IndexedImage(8, 8, 4, {kWhite, kBlack, kRed, kBlue, kWhite, key}, 36);
  ImageCase cases[] = {
      {"1 bit: white pixels", bitmap, {0x90, 0}, {kBlack, kGreen, kGreen, kBlack}},
      {"8 bits: the background colour at index 5", indexed, {5, 2, 5, 3, 0, 0, 0, 0}, {kGreen, kRed, kGreen, kBlue}},
  };
  for (const ImageCase& c : cases) {
    TestOffscreen offscreen(4, 1, 24);
    offscreen.Fill(kGreen);
    PortSaver saver(offscreen.Get());
    // The key is the DC's background colour at the time of drawing, so it must be set after the
    // offscreen becomes current and before Play.
    SetBkColor(CurrentDC(), c.spec.pixelSize == 8 ? key : kWhite);
    Bytes data = ImagePicture(c.spec, c.row);
    Play(data, RECT{0, 0, 10, 1});
    EXPECT_EQ(Row(offscreen, 4), c.expected) << c.name;
  }
}

TEST_F(PictDrawTest, AlphaImagesBlendIntoOffscreenBits) {
  PixelImageSpec spec;
  spec.opcode = 0x9A;
  spec.pixelSize = 32;
  spec.componentCount = 4;
  spec.rowBytes = 8;
  // Unpacked, so the row goes in as it stands, with neither count nor flags.
  spec.packType = 1;
  spec.bounds = spec.dest = RECT{0, 0, 2, 1};
  // Alpha, red, green, blue per pixel: opaque red, then blue at a half.
  Bytes row{255, 255, 0, 0, 128, 0, 0, 255};
  PictBuilder p(2, RECT{0, 0, 2, 1});
  AppendPixelImage(p, spec, row);
  TestOffscreen offscreen(2, 1, 24);
  offscreen.Fill(kWhite);
  DrawInto(offscreen, p.AlignEven().End().Data(), RECT{0, 0, 2, 1});
  EXPECT_EQ(offscreen.Pixel(0, 0), kRed);
  // At alpha 128 the white ground keeps 255 - 128 = 127 in red and green, while blue gets 127 +
  // 128 = 255. The stored colour is not premultiplied.
  EXPECT_EQ(offscreen.Pixel(1, 0), RGB(127, 127, 255));
}

// --- packed DIBs ---

Bytes PackedDib(int width, int height, const std::vector<COLORREF>& table, const Bytes& rows) {
  // Lays header, colour table and rows end to end, as a packed DIB requires. The cleared header
  // leaves biCompression at BI_RGB, and the positive height means bottom-up rows. The caller pads
  // each row to a multiple of four bytes.
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 8;
  header.biClrUsed = static_cast<DWORD>(table.size());
  Bytes dib(reinterpret_cast<uint8_t*>(&header), reinterpret_cast<uint8_t*>(&header) + sizeof header);
  // Table entries are stored blue, green, red and a zero byte, the reverse of COLORREF's order.
  for (COLORREF c : table) dib.insert(dib.end(), {GetBValue(c), GetGValue(c), GetRValue(c), 0});
  dib.insert(dib.end(), rows.begin(), rows.end());
  return dib;
}

TEST_F(PictDrawTest, PackedDibsStretchIntoTheRectAndKeyOutTheBackground) {
  // Bottom-up: the last row of the data is the top row of the image.
  Bytes dib = PackedDib(2, 2, {kWhite, kRed, kBlue}, {2, 0, 0, 0, 1, 2, 0, 0});
  TestOffscreen offscreen(4, 4, 24);
  offscreen.Fill(kGreen);
  {
    PortSaver saver(offscreen.Get());
    DrawPackedDib(dib.data(), dib.size(), Rect{0, 0, 4, 4});
  }
  // Doubled from 2 × 2, the image gives each pixel two columns and two rows: red, blue on top and
  // blue, white below.
  EXPECT_EQ(Row(offscreen, 4, 0), (std::vector<COLORREF>{kRed, kRed, kBlue, kBlue}));
  EXPECT_EQ(Row(offscreen, 4, 3), (std::vector<COLORREF>{kBlue, kBlue, kWhite, kWhite}));

  offscreen.Fill(kGreen);
  {
    PortSaver saver(offscreen.Get());
    // With blue as key and mode 36, the two blue pixels, top right and bottom left, leave the
    // green ground.
    SetBkColor(CurrentDC(), kBlue);
    DrawPackedDib(dib.data(), dib.size(), Rect{0, 0, 2, 2}, 36);
  }
  EXPECT_EQ(Row(offscreen, 2, 0), (std::vector<COLORREF>{kRed, kGreen}));
  EXPECT_EQ(Row(offscreen, 2, 1), (std::vector<COLORREF>{kGreen, kWhite}));
  // Three table entries of 4 bytes follow the header, so this is the first pixel. Keying must not
  // write into the caller's data.
  EXPECT_EQ(dib[sizeof(BITMAPINFOHEADER) + 12], 2) << "the DIB keeps its own pixels";
}

TEST_F(PictDrawTest, PackedDibsThatDoNotFitTheirSizeDrawNothing) {
  // 40 bytes of header, 8 of table and 8 of rows make 56. All pixels are red, so if a damaged copy
  // were drawn, the green corner checked below would change.
  const Bytes good = PackedDib(2, 2, {kWhite, kRed}, {1, 1, 0, 0, 1, 1, 0, 0});
  // Damages a copy, which keeps the cases independent. The size of the data stays 56 while the
  // header claims more: 200 colours would need 800 bytes, and 0x10000 rows of 4 bytes 262144.
  auto withField = [&](size_t offset, int32_t value) {
    Bytes dib = good;
    memcpy(dib.data() + offset, &value, sizeof value);
    return dib;
  };
  const struct {
    const char* name;
    Bytes dib;
  } cases[] = {
      {"rows cut short", Bytes(good.begin(), good.end() - 1)},
      {"header cut short", Bytes(good.begin(), good.begin() + 20)},
      {"more colours than 8 bits hold", withField(offsetof(BITMAPINFOHEADER, biClrUsed), 257)},
      {"a colour table past the end", withField(offsetof(BITMAPINFOHEADER, biClrUsed), 200)},
      {"rows past the end", withField(offsetof(BITMAPINFOHEADER, biHeight), 0x10000)},
      {"no width", withField(offsetof(BITMAPINFOHEADER, biWidth), 0)},
      {"compressed", withField(offsetof(BITMAPINFOHEADER, biCompression), BI_RLE8)},
  };
  for (const auto& c : cases) {
    TestOffscreen offscreen(2, 2, 24);
    offscreen.Fill(kGreen);
    {
      PortSaver saver(offscreen.Get());
      DrawPackedDib(c.dib.data(), c.dib.size(), Rect{0, 0, 2, 2});
    }
    EXPECT_EQ(offscreen.Pixel(0, 0), kGreen) << c.name;
  }
}

}  // namespace
