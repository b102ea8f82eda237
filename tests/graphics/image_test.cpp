// Image kinds by signature, frames and depths, packed DIBs checked against their block, and the
// codecs on images made here: PNG decoding and its limits, JPEG encoding and decoding back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "graphics/dib.h"
#include "graphics/image.h"
#include "graphics/jpeg_codec.h"
#include "graphics/pict_writer.h"
#include "graphics/png_codec.h"
#include "kernel/handle_streams.h"
#include "tests/support/bytes.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/graphics_support.h"
#include "tests/support/image_support.h"
#include "tests/support/pict_support.h"

namespace {

// The copy is taken by value, so the caller's bytes stay whole. An n past the end would pad with
// zeros rather than fail; the tests pass lengths that cut.
Bytes Prefix(Bytes bytes, size_t n) {
  bytes.resize(n);
  return bytes;
}

// Overwrites bytes in place and does not grow the copy, so at + with.size() must stay within it.
// The DIB tests aim at header fields by offset: 4 width, 8 height, 12 planes, 14 bit count, 16
// compression, 32 colours used.
Bytes Patched(Bytes bytes, size_t at, const Bytes& with) {
  std::copy(with.begin(), with.end(), bytes.begin() + static_cast<ptrdiff_t>(at));
  return bytes;
}

// A 3 × 2 image of the depth with distinct pixels.
Bytes SmallDib(int bits, int32_t height = 2) {
  // Up to 8 bits the table is full, 2 to the power of bits entries. Blue and green wrap past 255,
  // but red is 255 - i, which keeps all entries distinct.
  std::vector<RGBQUAD> table;
  if (bits <= 8)
    for (int i = 0; i < (1 << bits); i++)
      table.push_back(RGBQUAD{static_cast<BYTE>(i * 7), static_cast<BYTE>(i * 3), static_cast<BYTE>(255 - i), 0});
  std::vector<Bytes> rows;
  for (int y = 0; y < 2; y++) {
    Bytes row(static_cast<size_t>(DibRowBytes(3, bits)));
    // For 8 bits the rows are 1, 18, 35, 52 and 92, 109, 126, 143; the fourth byte is padding,
    // since 3 pixels round up to 4 bytes. Wider rows wrap modulo 256.
    for (size_t i = 0; i < row.size(); i++) row[i] = static_cast<uint8_t>(17 * i + 91 * y + 1);
    rows.push_back(row);
  }
  // The height goes to the header with its sign, while two rows are supplied whatever it is, so
  // callers should pass 2 or -2.
  return MakeDib(3, height, bits, table, rows);
}

// Packs pixels without row padding, in the order red, green, blue and, with 4 channels, alpha. The
// first three channels are the same for both counts, so an RGB and an RGBA image of one size have
// equal colours.
Bytes Gradient(uint32_t width, uint32_t height, int channels) {
  Bytes rows;
  for (uint32_t y = 0; y < height; y++)
    for (uint32_t x = 0; x < width; x++) {
      // At (6, 2) of a 7 × 3 image this gives 218, 170, 132 and alpha 180. Alpha differs from
      // column to column and is 0 in the first, so a decoder that blended with it would change the
      // colours.
      const uint8_t pixel[4] = {static_cast<uint8_t>(x * 255 / width), static_cast<uint8_t>(y * 255 / height),
                                static_cast<uint8_t>(128 + x - y), static_cast<uint8_t>(x * 30)};
      rows.insert(rows.end(), pixel, pixel + channels);
    }
  return rows;
}

// Cuts packed pixels into the separate rows that MakePng takes. A 7 × 3 RGB image gives three rows
// of 21 bytes; pixels must hold at least width * height * channels bytes.
std::vector<Bytes> Rows(const Bytes& pixels, uint32_t width, uint32_t height, int channels) {
  std::vector<Bytes> rows;
  for (uint32_t y = 0; y < height; y++)
    rows.emplace_back(pixels.begin() + y * width * channels, pixels.begin() + (y + 1) * width * channels);
  return rows;
}

// The 2 is the PNG colour type for RGB, which must agree with the 3 channels of the rows.
Bytes SmallPng() { return MakePng(7, 3, 2, Rows(Gradient(7, 3, 3), 7, 3, 3)); }

// Taking the decoder as a parameter lets one table of cases drive both PNG and JPEG. The result is
// 0 when decoding fails; otherwise the caller disposes of it.
Handle Decode(Handle (*decode)(ObjInputHandle&), const Bytes& data) {
  ObjInputHandle stream;
  stream.FromPointer(data.data(), static_cast<uint32_t>(data.size()));
  return decode(stream);
}

// Returns 0 when the DIB is refused, and otherwise a handle that the caller owns, often passed
// straight to Take.
Handle Encode(const Bytes& dib, int quality) {
  ObjInputHandle stream;
  stream.FromPointer(dib.data(), static_cast<uint32_t>(dib.size()));
  return EncodeJpeg(stream, quality);
}

// Copies the bytes out before disposing, so the handle must not be used afterwards. This lets an
// encoded image be compared or patched without tracking its handle.
Bytes Take(Handle h) {
  Bytes bytes = HandleBytes(h);
  DisposeHandle(h);
  return bytes;
}

// A picture of a frame that draws nothing; version 1 with a no-op so that it is 14 bytes long.
Bytes Picture(const RECT& frame, int version = 2) {
  PictBuilder p(version, frame);
  if (version == 1) p.Op(0);
  return p.End().Data();
}

class ImageTest : public GraphicsTest {};

TEST_F(ImageTest, KindsAreToldBySignatureInOrder) {
  const Bytes png = SmallPng();
  // The order matters where signatures overlap: a picture whose first two bytes become FF D8 is a
  // JPEG, although its frame and version are untouched. A DIB of 2 bits still counts as a packed
  // DIB here, while ReadPackedDibLayout refuses it.
  struct Case {
    const char* name;
    Bytes data;
    ImageKind kind;
  } cases[] = {
      {"a PNG", png, ImageKind::kPng},
      {"the PNG signature alone", Prefix(png, 8), ImageKind::kPng},
      {"7 bytes of the PNG signature", Prefix(png, 7), ImageKind::kNone},
      {"FF D8 00", {0xFF, 0xD8, 0x00}, ImageKind::kJpeg},
      {"FF D8", {0xFF, 0xD8}, ImageKind::kNone},
      {"a JPEG start before a PICT frame", Patched(Picture(RECT{0, 0, 5, 5}), 0, {0xFF, 0xD8}), ImageKind::kJpeg},
      {"a 40-byte DIB header", Prefix(SmallDib(8), 40), ImageKind::kPackedDib},
      {"a DIB of 2 bits", Patched(SmallDib(8), 14, {2, 0}), ImageKind::kPackedDib},
      {"39 bytes of a DIB", Prefix(SmallDib(8), 39), ImageKind::kNone},
      {"a 12-byte core header", Patched(SmallDib(24), 0, ByteWriter().Little32(12).Vector()), ImageKind::kNone},
      {"a DIB of 2 planes", Patched(SmallDib(24), 12, {2, 0}), ImageKind::kNone},
      {"a DIB of 3 bits", Patched(SmallDib(24), 14, {3, 0}), ImageKind::kNone},
      {"a version 1 picture", Picture(RECT{0, 0, 5, 5}, 1), ImageKind::kPicture},
      {"13 bytes of a version 1 picture", Prefix(Picture(RECT{0, 0, 5, 5}, 1), 13), ImageKind::kNone},
      {"a version 2 picture", Picture(RECT{-3, -4, 5, 5}), ImageKind::kPicture},
      {"13 bytes of a version 2 picture", Prefix(Picture(RECT{0, 0, 5, 5}), 13), ImageKind::kNone},
      {"a picture of zero width", Picture(RECT{5, 0, 5, 5}), ImageKind::kNone},
      {"a picture of another version", Patched(Picture(RECT{0, 0, 5, 5}), 12, {0x03}), ImageKind::kNone},
      {"nothing", {}, ImageKind::kNone},
  };
  for (const Case& c : cases) {
    // For the empty case data() may be null with a length of 0, so the length has to be tested
    // before any byte is read.
    const uint8_t* d = c.data.data();
    const size_t n = c.data.size();
    EXPECT_EQ(GetImageKind(d, n), c.kind) << c.name;
    EXPECT_EQ(IsPng(d, n), c.kind == ImageKind::kPng) << c.name;
    EXPECT_EQ(IsJpeg(d, n), c.kind == ImageKind::kJpeg) << c.name;
    // IsPicture is not asked about JPEGs, because the patched picture may satisfy both tests; the
    // order inside GetImageKind is what settles it.
    if (c.kind != ImageKind::kJpeg) {
      EXPECT_EQ(IsPicture(d, n), c.kind == ImageKind::kPicture) << c.name;
    }
    // IsPackedDib is likewise asked just where neither of the two earlier signatures has matched.
    if (c.kind != ImageKind::kPng && c.kind != ImageKind::kJpeg) {
      EXPECT_EQ(IsPackedDib(d, n), c.kind == ImageKind::kPackedDib) << c.name;
    }
  }
}

TEST_F(ImageTest, FramesAndDepthsOfEveryKind) {
  // The frame starts away from (0, 0) to show that a picture keeps its own origin, unlike the
  // other kinds, whose frames start at zero. Its depth is that of the image appended next; a
  // picture that holds none has depth 0.
  PictBuilder withImage(2, RECT{20, 10, 70, 40});
  AppendPixelImage(withImage, PixelImageSpec{}, CountedRow(8, PackLiteral(Bytes(8, 1))));
  // No rows are passed, since this test looks at the size and depth of the JPEG and not at its
  // pixels.
  const Bytes jpeg = Take(Encode(MakeDib(6, 5, 24, {}, {}), 75));
  struct Case {
    const char* name;
    Bytes data;
    // Frame and depth can fail apart. A PNG cut to 20 bytes ends between its width (bytes 16 to
    // 19) and its height, so the frame is empty, yet the depth is still 24. Ten bytes of no kind
    // are read as a picture: after two size bytes come top 1, left 2, bottom 3, right 4, which
    // makes the RECT {2, 1, 4, 3}.
    RECT frame;
    int32_t depth;
  } cases[] = {
      {"PNG", SmallPng(), {0, 0, 7, 3}, 24},
      {"a PNG whose header is cut", Prefix(SmallPng(), 20), {0, 0, 0, 0}, 24},
      {"JPEG", jpeg, {0, 0, 6, 5}, 24},
      {"a JPEG of its first bytes", Prefix(jpeg, 3), {0, 0, 0, 0}, 24},
      {"a top-down DIB", SmallDib(8, -2), {0, 0, 3, 2}, 8},
      {"a DIB whose rows are missing", Prefix(SmallDib(16), 44), {0, 0, 3, 2}, 16},
      {"a picture with an 8-bit image", withImage.End().Data(), {20, 10, 70, 40}, 8},
      {"a picture without images", Picture(RECT{-3, -4, 5, 6}, 1), {-3, -4, 5, 6}, 0},
      {"ten bytes of no kind: a frame all the same", {0, 0, 0, 1, 0, 2, 0, 3, 0, 4}, {2, 1, 4, 3}, 0},
      {"nine bytes of no kind", {0, 0, 0, 1, 0, 2, 0, 3, 0}, {0, 0, 0, 0}, 0},
  };
  for (Case& c : cases) {
    Handle h = ToHandle(c.data);
    const Rect frame = GetImageHandleFrame(h);
    EXPECT_TRUE(EqualRect(&frame, &c.frame)) << c.name << ": " << frame.left << " " << frame.top << " " << frame.right
                                              << " " << frame.bottom;
    EXPECT_EQ(GetImageHandleDepth(h), c.depth) << c.name;
    DisposeHandle(h);
  }
}

TEST_F(ImageTest, OnlyDibsWhoseHeaderTableAndRowsFitTheirBlockAreRead) {
  // The 8-bit DIB has 40 header bytes, 1024 of table and 8 of rows, 1072 in all; the 24-bit one
  // has 40 + 2 * 12 = 64.
  const Bytes dib8 = SmallDib(8), dib24 = SmallDib(24);
  struct Case {
    const char* name;
    Bytes data;
    // Sizes must be computed in more than 32 bits for the wrapping cases to fail. 0x40000001
    // colours of 4 bytes make 0x100000004, which would wrap to a harmless-looking 4, and a width
    // of 0x7FFFFFFF at 24 bits needs 36 bits. The height 0x80000000 has no positive counterpart in
    // an int32_t, so it cannot be negated like other top-down heights.
    bool fits;
  } cases[] = {
      {"8 bits, whole", dib8, true},
      {"24 bits, top-down", SmallDib(24, -2), true},
      {"one byte short", Prefix(dib8, dib8.size() - 1), false},
      {"the table cut", Prefix(dib8, 100), false},
      {"257 colours for 8 bits", Patched(dib8, 32, ByteWriter().Little32(257).Vector()), false},
      {"3 colours for 1 bit", Patched(SmallDib(1), 32, ByteWriter().Little32(3).Vector()), false},
      {"colours whose table size wraps in 32 bits", Patched(dib24, 32, ByteWriter().Little32(0x40000001).Vector()), false},
      {"run-length rows", Patched(dib8, 16, ByteWriter().Little32(BI_RLE8).Vector()), false},
      {"width 0", Patched(dib24, 4, ByteWriter().Little32(0).Vector()), false},
      {"negative width", Patched(dib24, 4, ByteWriter().Little32(0xFFFFFFFD).Vector()), false},
      {"height 0", Patched(dib24, 8, ByteWriter().Little32(0).Vector()), false},
      {"the lowest height", Patched(dib24, 8, ByteWriter().Little32(0x80000000).Vector()), false},
      {"rows whose size wraps in 32 bits", Patched(dib24, 4, ByteWriter().Little32(0x7FFFFFFF).Vector()), false},
      {"2 bits", Patched(dib8, 14, {2, 0}), false},
  };
  for (const Case& c : cases) {
    PackedDibLayout layout;
    EXPECT_EQ(ReadPackedDibLayout(c.data.data(), c.data.size(), &layout), c.fits) << c.name;
    if (c.fits) {
      // The blocks that fit were built without spare bytes, so the rows must end exactly at the
      // end of the block: 1064 + 8 = 1072 for the 8-bit case.
      EXPECT_EQ(layout.bitsOffset + layout.rowsSize, static_cast<int64_t>(c.data.size())) << c.name;
    } else if (c.data[14] == 8 || c.data[14] == 24) {
      // At the depths the encoder accepts, a bad layout alone must stop it. The 1-bit and 2-bit
      // cases are left out because their depth would be refused anyway.
      EXPECT_EQ(Encode(c.data, 75), 0) << c.name;
    }
  }
}

TEST_F(ImageTest, PngDecodesToATopDownDibWithoutItsAlpha) {
  const Bytes rgb = Gradient(7, 3, 3), rgba = Gradient(7, 3, 4);
  for (int channels : {3, 4}) {
    const Bytes& pixels = channels == 3 ? rgb : rgba;
    // Colour type 2 goes with 3 channels and 6, RGB with alpha, with 4; a mismatch would give rows
    // of the wrong length.
    Handle dib = Decode(DecodePng, MakePng(7, 3, channels == 3 ? 2 : 6, Rows(pixels, 7, 3, channels)));
    ASSERT_NE(dib, 0) << channels;
    {
      // The lock has a block of its own so that it ends before the pixels are read through the
      // handle and the handle is disposed of.
      HandleLock lock(dib);
      const BITMAPINFOHEADER* header = static_cast<const BITMAPINFOHEADER*>(lock.Address());
      EXPECT_EQ(header->biBitCount, 24);
      EXPECT_EQ(header->biHeight, -3);
      // A row of 7 pixels takes 21 bytes, padded to 24, so three rows add 72 bytes to the header.
      // There is no colour table and no room for alpha.
      EXPECT_EQ(GetHandleSize(dib), static_cast<int32_t>(kDibHeaderSize + 3 * DibRowBytes(7, 24)));
    }
    for (int y = 0; y < 3; y++)
      for (int x = 0; x < 7; x++) {
        const uint8_t* p = pixels.data() + (y * 7 + x) * channels;
        EXPECT_EQ(DibPixel(dib, x, y), RGB(p[0], p[1], p[2])) << channels << " at " << x << "," << y;
      }
    DisposeHandle(dib);
  }
}

// Headers that would wrap 32-bit sizes are refused before anything is allocated.
TEST_F(ImageTest, ImagesPastTheSizeLimitDoNotDecode) {
  // The file holds a single row of 16 bytes whatever size its header claims, so the large
  // dimensions cost the test no memory.
  auto png = [](uint32_t width, uint32_t height) { return MakePng(width, height, 6, {Bytes(16)}); };
  const Bytes jpeg = Take(Encode(MakeDib(8, 8, 24, {}, {}), 75));
  // The search starts after the two-byte start marker and stops at FF C0, the baseline frame
  // header. Two length bytes and one precision byte follow the marker, which puts the height at
  // sof + 5 and the width at sof + 7; FF DC is 65500 for each.
  size_t sof = 2;
  while (sof + 1 < jpeg.size() && !(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC0)) sof++;
  struct Case {
    const char* name;
    Bytes data;
    Handle (*decode)(ObjInputHandle&);
  } cases[] = {
      {"PNG of 1,000,000 × 1,000,000, past libpng's limit", png(1000000, 1000000), DecodePng},
      {"PNG of 65535 × 65535", png(65535, 65535), DecodePng},
      {"PNG of 32768 × 16385 RGBA: 2^31 + 2^17 bytes", png(32768, 16385), DecodePng},
      {"JPEG of 65500 × 65500", Patched(jpeg, sof + 5, {0xFF, 0xDC, 0xFF, 0xDC}), DecodeJpeg},
  };
  for (const Case& c : cases) {
    DialogDriver noAlert;
    EXPECT_EQ(Decode(c.decode, c.data), 0) << c.name;
  }
}

TEST_F(ImageTest, DibsOf8And24BitsEncodeAndDecodeBack) {
  std::vector<RGBQUAD> greys;
  for (int i = 0; i < 256; i++) greys.push_back(RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0});
  std::vector<Bytes> indexRows, colourRows;
  for (int y = 0; y < 16; y++) {
    Bytes indexes, colours;
    for (int x = 0; x < 24; x++) {
      // The index is also the grey level and runs from 0 to 23 * 8 + 15 = 199. The smooth ramp
      // keeps the JPEG loss small enough for the tight tolerance below.
      indexes.push_back(static_cast<uint8_t>(x * 8 + y));
      // DIB pixels are stored blue, green, red, so red is the constant 128. A swap of red and blue
      // would exceed the tolerance at once, as blue stays at 69 or less.
      colours.insert(colours.end(), {static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y * 5), 128});
    }
    indexRows.push_back(indexes);
    colourRows.push_back(colours);
  }
  struct Case {
    const char* name;
    Bytes dib;
  } cases[] = {{"8 bits", MakeDib(24, 16, 8, greys, indexRows)},
               {"24 bits", MakeDib(24, 16, 24, {}, colourRows)},
               {"24 bits, top-down", MakeDib(24, -16, 24, {}, colourRows)}};
  for (const Case& c : cases) {
    const Bytes jpeg = Take(Encode(c.dib, 100));
    // Stops here on an empty result, because the next check slices bytes 13 to 17: the unit, where
    // 1 means dots per inch, then two big-endian 16-bit densities.
    ASSERT_FALSE(jpeg.empty()) << c.name;
    // JFIF: dots per inch, 132 × 132.
    EXPECT_EQ(Bytes(jpeg.begin() + 13, jpeg.begin() + 18), (Bytes{1, 0, 132, 0, 132})) << c.name;
    Handle back = Decode(DecodeJpeg, jpeg);
    ASSERT_NE(back, 0) << c.name;
    // Keeps the largest channel difference over the whole image, so a bad codec gives one failure
    // per case and not hundreds.
    int worst = 0;
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 24; x++) {
        const COLORREF a = DibPixel(c.dib.data(), c.dib.size(), x, y), b = DibPixel(back, x, y);
        worst = std::max({worst, std::abs(GetRValue(a) - GetRValue(b)), std::abs(GetGValue(a) - GetGValue(b)),
                          std::abs(GetBValue(a) - GetBValue(b))});
      }
    EXPECT_LE(worst, 4) << c.name;
    DisposeHandle(back);
  }
  // Both DIBs show the same image and differ in row order, so the encoder must feed the rows from
  // the top in either case and give identical bytes.
  EXPECT_EQ(Take(Encode(cases[1].dib, 100)), Take(Encode(cases[2].dib, 100)));
  // Quality 0 is a valid setting, and the size shows that the quality really reaches the encoder.
  EXPECT_LT(Take(Encode(cases[1].dib, 0)).size(), Take(Encode(cases[1].dib, 100)).size());
}

TEST_F(ImageTest, OnlyUncompressedDibsOf8And24BitsEncode) {
  // These DIBs are well formed; it is their depth alone that the encoder refuses.
  for (int bits : {1, 4, 16, 32}) EXPECT_EQ(Encode(SmallDib(bits), 75), 0) << bits;
  EXPECT_EQ(Encode(Patched(SmallDib(8), 32, ByteWriter().Little32(257).Vector()), 75), 0);
  EXPECT_EQ(Encode(Patched(SmallDib(24), 16, ByteWriter().Little32(BI_BITFIELDS).Vector()), 75), 0);
  // A 24-bit DIB may carry a table before its rows: they are read from after it.
  Bytes withTable = MakeDib(3, 2, 24, {RGBQUAD{1, 2, 3, 0}, RGBQUAD{4, 5, 6, 0}}, {Bytes(9, 200), Bytes(9, 200)});
  // The two table entries take 8 bytes, so the rows begin at 40 + 8 = 48. The even grey of 200
  // survives JPEG almost unchanged, hence the tolerance of 2.
  Handle back = Decode(DecodeJpeg, Take(Encode(withTable, 100)));
  EXPECT_NEAR(GetRValue(DibPixel(back, 0, 0)), 200, 2);
  DisposeHandle(back);
}

}  // namespace
