// The image codecs on files nobody here wrote (made ready by image_fixtures.sh): the PngSuite images
// against ImageMagick's reading (exact without gamma, within 1 of the gamma correction and of the
// background composition computed here), libpng's broken files, libjpeg-turbo's test images
// against djpeg byte for byte, our PICTs read back by ImageMagick, and seeded mutation loops over
// PNG, JPEG and DIB data through DrawImage, GetImageHandleFrame and convert-image.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

#include "graphics/dib.h"
#include "graphics/grafport.h"
#include "graphics/image.h"
#include "graphics/image_convert.h"
#include "graphics/jpeg_codec.h"
#include "graphics/pict.h"
#include "graphics/pict_writer.h"
#include "graphics/picture.h"
#include "graphics/png_codec.h"
#include "graphics/resource_data.h"
#include "graphics/transparent_draw.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/handle_streams.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/graphics_support.h"
#include "tests/support/image_support.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/number_support.h"
#include "tests/support/pict_support.h"

namespace {

constexpr size_t kBmpFileHeader = 14;    // a BMP file's own header, before the packed DIB
constexpr size_t kPictFileHeader = 512;  // a PICT file's leading block
constexpr double kScreenGamma = 2.2;
constexpr int kMutantsPerSeed = 100;  // bench/image_fuzz.sh runs 1,000 of each seed
constexpr unsigned kSeed = 2613;

struct Pair {
  std::string file, reference;
};

std::vector<Pair> ReadPairs(const char* list) {
  std::vector<Pair> pairs;
  std::ifstream in(list);
  Pair p;
  while (in >> p.file >> p.reference) pairs.push_back(p);
  return pairs;
}

std::vector<std::string> ReadNames(const char* list) {
  std::vector<std::string> names;
  std::ifstream in(list);
  std::string name;
  while (in >> name) names.push_back(name);
  return names;
}

Handle Decode(Handle (*decode)(ObjInputHandle&), const Bytes& data) {
  ObjInputHandle stream;
  stream.FromPointer(data.data(), static_cast<uint32_t>(data.size()));
  return decode(stream);
}

Bytes DibOfBmp(const Bytes& bmp) { return bmp.size() > kBmpFileHeader ? Bytes(bmp.begin() + kBmpFileHeader, bmp.end()) : Bytes(); }

uint32_t Big32(const uint8_t* p) { return uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// What the test needs of a PNG's chunks.
struct PngFacts {
  uint32_t width = 0, height = 0;
  int depth = 0, colourType = 0;
  bool hasGamma = false, hasBackground = false;
  double gamma = 1;
  double background[3] = {0, 0, 0};  // in the file's encoding, 0 to 1
};

PngFacts ReadFacts(const Bytes& png) {
  PngFacts f;
  Bytes palette;
  Bytes background;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = Big32(&png[at]);
    const std::string type(png.begin() + at + 4, png.begin() + at + 8);
    const uint8_t* data = &png[at + 8];
    if (type == "IHDR") {
      f.width = Big32(data);
      f.height = Big32(data + 4);
      f.depth = data[8];
      f.colourType = data[9];
    } else if (type == "PLTE") {
      palette.assign(data, data + length);
    } else if (type == "gAMA") {
      f.hasGamma = true;
      f.gamma = Big32(data) / 100000.0;
    } else if (type == "bKGD") {
      background.assign(data, data + length);
    }
    at += 12 + length;
  }
  if (background.empty()) return f;
  f.hasBackground = true;
  const double top = (1 << f.depth) - 1;
  for (int c = 0; c < 3; c++) {
    if (f.colourType == 3)
      f.background[c] = palette.at(3 * background[0] + c) / 255.0;
    else if (f.colourType == 0 || f.colourType == 4)
      f.background[c] = (background[0] << 8 | background[1]) / top;
    else
      f.background[c] = (background[2 * c] << 8 | background[2 * c + 1]) / top;
  }
  return f;
}

// A channel as libpng gives it, from ImageMagick's 16-bit sample and alpha: cut to 8 bits; else
// composited over the background in linear light and encoded for the screen's gamma, 16-bit
// samples before they are cut.
double ExpectedChannel(const PngFacts& f, int channel, uint16_t sample, uint16_t alpha) {
  const double s = sample / 65535.0, a = alpha / 65535.0;
  double value;  // 0 to 1
  if (f.hasBackground && f.hasGamma) {
    const double linear = std::pow(s, 1 / f.gamma) * a + std::pow(f.background[channel], 1 / f.gamma) * (1 - a);
    value = std::pow(linear, 1 / kScreenGamma);
  } else if (f.hasBackground) {
    value = s * a + f.background[channel] * (1 - a);
  } else if (f.hasGamma) {
    value = std::pow(s, 1 / (kScreenGamma * f.gamma));
  } else {
    return sample >> 8;
  }
  return f.depth == 16 ? std::floor(65535 * value / 256) : 255 * value;
}

// Pixels of the decoded DIB that differ from ImageMagick's reading by more than the tolerance;
// the first of them described in `first`.
int CountMismatches(const PngFacts& f, Handle dib, const Bytes& rgba16, double tolerance, std::string* first) {
  int mismatches = 0;
  for (uint32_t y = 0; y < f.height; y++)
    for (uint32_t x = 0; x < f.width; x++) {
      const uint8_t* p = &rgba16.at(8 * (y * f.width + x));
      const uint16_t alpha = static_cast<uint16_t>(p[6] << 8 | p[7]);
      const COLORREF got = DibPixel(dib, static_cast<int32_t>(x), static_cast<int32_t>(y));
      const int channels[3] = {GetRValue(got), GetGValue(got), GetBValue(got)};
      for (int c = 0; c < 3; c++) {
        const double expected = ExpectedChannel(f, c, static_cast<uint16_t>(p[2 * c] << 8 | p[2 * c + 1]), alpha);
        if (std::fabs(channels[c] - expected) <= tolerance) continue;
        if (mismatches++ == 0) {
          std::ostringstream text;
          text << "at " << x << "," << y << " channel " << c << ": " << channels[c] << " for " << expected;
          *first = text.str();
        }
      }
    }
  return mismatches;
}

class ImageFixtures : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    resources_.Add(kColorTableResource, 501, ScreenPaletteClut());
  }
  void TearDown() override {
    PictureForeColor = RGBColor{0, 0, 0};
    GraphicsTest::TearDown();
  }

 private:
  TestResources resources_;
};

TEST_F(ImageFixtures, PngSuiteDecodesAsImageMagickReadsIt) {
  const std::vector<Pair> pngs = ReadPairs("png.list");
  ASSERT_FALSE(pngs.empty());
  int plain = 0, gamma = 0, composited = 0;
  for (const Pair& p : pngs) {
    const Bytes png = ReadFileAsBytes(p.file);
    const PngFacts f = ReadFacts(png);
    Handle dib = Decode(DecodePng, png);
    ASSERT_NE(dib, 0) << p.file;
    const Rect frame = GetImageFrame(png.data(), png.size());
    EXPECT_EQ(frame.right, static_cast<LONG>(f.width)) << p.file;
    EXPECT_EQ(frame.bottom, static_cast<LONG>(f.height)) << p.file;
    (f.hasBackground ? composited : f.hasGamma ? gamma : plain)++;
    std::string first;
    const double tolerance = f.hasBackground || f.hasGamma ? 1 : 0;
    EXPECT_EQ(CountMismatches(f, dib, ReadFileAsBytes(p.reference), tolerance, &first), 0) << p.file << " " << first;
    DisposeHandle(dib);
  }
  EXPECT_GT(plain, 0);
  EXPECT_GT(gamma, 0);
  EXPECT_GT(composited, 0);
}

// A broken PNG decodes to no image without an alert; drawing it is kernel error 60 and draws nothing.
TEST_F(ImageFixtures, BrokenPngsGiveNoImageAndDrawingThemIsError60) {
  const std::vector<Pair> files = ReadPairs("broken.list");
  ASSERT_FALSE(files.empty());
  for (const Pair& p : files) {
    const Bytes png = ReadFileAsBytes(p.file);
    TestOffscreen offscreen(4, 4, 24);
    Handle image = ToHandle(png);
    auto draw = [&] {
      PortSaver saver(offscreen.Get());
      DrawImage(image, MakeRect(0, 0, 4, 4), -1, RGBColor{0, 0, 0});
    };
    LastError.code = -1;
    {
      DialogDriver noAlert;
      Handle dib = Decode(DecodePng, png);
      EXPECT_EQ(dib != 0, p.reference != "-") << p.file;
      if (dib) {
        const PngFacts f = ReadFacts(png);
        EXPECT_EQ(ReadFileAsBytes(p.reference).size(), size_t{8} * f.width * f.height) << p.file;
        draw();
      }
      DisposeHandle(dib);
      EXPECT_EQ(LastError.code, -1) << p.file;
    }
    if (p.reference == "-") {
      ExpectKernelErrorCode(draw, kErrPurgedHandle);
      EXPECT_EQ(offscreen.Pixel(1, 1), RGB(255, 255, 255)) << p.file;
    }
    DisposeHandle(image);
  }
}

TEST_F(ImageFixtures, JpegsDecodeAsDjpegDoesByteForByte) {
  const std::vector<Pair> jpegs = ReadPairs("jpeg.list");
  ASSERT_FALSE(jpegs.empty());
  for (const Pair& p : jpegs) {
    const Bytes jpeg = ReadFileAsBytes(p.file), reference = DibOfBmp(ReadFileAsBytes(p.reference));
    Handle dib = Decode(DecodeJpeg, jpeg);
    ASSERT_NE(dib, 0) << p.file;
    const Bytes decoded = HandleBytes(dib);
    PackedDibLayout ours, theirs;
    ASSERT_TRUE(ReadPackedDibLayout(decoded.data(), decoded.size(), &ours)) << p.file;
    ASSERT_TRUE(ReadPackedDibLayout(reference.data(), reference.size(), &theirs)) << p.file;
    EXPECT_EQ(ours.width, theirs.width) << p.file;
    EXPECT_EQ(ours.height, theirs.height) << p.file;
    EXPECT_EQ(ours.bitCount, theirs.bitCount) << p.file;
    EXPECT_EQ(ours.bottomUp, theirs.bottomUp) << p.file;
    EXPECT_TRUE(Bytes(decoded.begin() + kDibHeaderSize, decoded.end()) ==
                Bytes(reference.begin() + kDibHeaderSize, reference.begin() + theirs.bitsOffset + theirs.rowsSize))
        << p.file << ": table or rows differ";
    EXPECT_EQ(GetImageDepth(const_cast<uint8_t*>(jpeg.data()), jpeg.size()), 24) << p.file;
    DisposeHandle(dib);
  }
  // The grey JPEG: 8 bits, a ramp.
  Handle grey = Decode(DecodeJpeg, ReadFileAsBytes("grey.jpg"));
  {
    HandleLock lock(grey);
    const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(static_cast<uint8_t*>(lock.Address()) + kDibHeaderSize);
    EXPECT_EQ(static_cast<const BITMAPINFOHEADER*>(lock.Address())->biBitCount, 8);
    for (int i = 0; i < 256; i++) EXPECT_EQ(RGB(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue), RGB(i, i, i));
  }
  DisposeHandle(grey);
}

TEST_F(ImageFixtures, TwelveBitJpegsGiveNoImage) {
  DialogDriver noAlert;
  const Bytes jpeg = ReadFileAsBytes("twelve_bits.jpg");
  ASSERT_FALSE(jpeg.empty());
  EXPECT_EQ(Decode(DecodeJpeg, jpeg), 0);
  const Rect frame = GetImageFrame(jpeg.data(), jpeg.size());
  EXPECT_EQ(frame.right, 0);
}

// The PICTs of the BMPs, behind the 512 bytes of a PICT file, for ImageMagick to read.
TEST_F(ImageFixtures, WritePictures) {
  for (const std::string& bmp : ReadNames("pict.list")) {
    Handle dib = ToHandle(DibOfBmp(ReadFileAsBytes(bmp)));
    Handle pict = DibToPict(dib);
    ASSERT_NE(pict, 0) << bmp;
    Bytes file(kPictFileHeader, 0);
    const Bytes data = HandleBytes(pict);
    file.insert(file.end(), data.begin(), data.end());
    WriteFileBytes(bmp + ".pict", file);
    DisposeHandle(pict);
    DisposeHandle(dib);
  }
}

// 8-bit pictures exactly; 16-bit pixels (ImageMagick widens 5 bits by a shift) to 5 bits a channel.
TEST_F(ImageFixtures, ImageMagickReadsOurPicturesAsTheirSources) {
  const std::vector<std::string> bmps = ReadNames("pict.list");
  ASSERT_FALSE(bmps.empty());
  for (const std::string& bmp : bmps) {
    const Bytes dib = DibOfBmp(ReadFileAsBytes(bmp)), rgb = ReadFileAsBytes(bmp + ".pict.rgb");
    PackedDibLayout layout;
    ASSERT_TRUE(ReadPackedDibLayout(dib.data(), dib.size(), &layout)) << bmp;
    ASSERT_EQ(rgb.size(), size_t{3} * layout.width * layout.height) << bmp;
    const int shift = layout.bitCount == 8 ? 0 : 3;
    int mismatches = 0;
    for (int32_t y = 0; y < layout.height; y++)
      for (int32_t x = 0; x < layout.width; x++) {
        const COLORREF c = DibPixel(dib.data(), dib.size(), x, y);
        const uint8_t* read = &rgb[3 * (y * layout.width + x)];
        mismatches += (read[0] >> shift) != (GetRValue(c) >> shift) || (read[1] >> shift) != (GetGValue(c) >> shift) ||
                      (read[2] >> shift) != (GetBValue(c) >> shift);
      }
    EXPECT_EQ(mismatches, 0) << bmp;
  }
}

// Mutants of the fixtures: each gives an image or nothing, never a crash, and no alert but kernel
// error 60 for a PNG or JPEG that does not decode when it is drawn or converted. The codecs,
// the frame and the DIB drawing also read each mutant from a copy that ends before a page that
// cannot be read, so that a read past the data faults at once.
TEST_F(ImageFixtures, MutantsGiveImagesOrNothing) {
  Handle decoded = Decode(DecodeJpeg, ReadFileAsBytes("testorig.jpg"));
  const Bytes colourDib = HandleBytes(decoded);
  DisposeHandle(decoded);
  struct Seed {
    std::string name;
    Bytes data;
  };
  std::vector<Seed> seeds;
  for (const char* png : {"basn6a08.png", "basn3p02.png", "ibasn0g16.png", "ftbrn2c08.png", "interlaced_ibasn3p04.png"})
    seeds.push_back({png, ReadFileAsBytes(png)});
  for (const char* jpeg : {"testorig.jpg", "progressive.jpg", "grey.jpg", "testimgari.jpg"})
    seeds.push_back({jpeg, ReadFileAsBytes(jpeg)});
  seeds.push_back({"24-bit DIB", colourDib});
  seeds.push_back({"8-bit DIB", DibOfBmp(ReadFileAsBytes("basn3p08_8.bmp"))});
  seeds.push_back({"4-bit DIB", MakeDib(9, -5, 4, std::vector<RGBQUAD>(16, RGBQUAD{9, 99, 199, 0}), {Bytes(5, 0x1F)})});
  const ImageFormat formats[] = {ImageFormat::kBmp, ImageFormat::kJpeg, ImageFormat::kPicture, ImageFormat::kOther};
  const int32_t depths[] = {8, 16, 24, 4};

  Mutator mutator(kSeed);
  const int mutantsPerSeed = MutantCount(kMutantsPerSeed);
  // Any alert fails the test. A step that must raise kernel error 60 raises it to a handler that
  // shows nothing: an alert for each would cost many times what the step costs.
  DialogDriver noAlert;
  auto expectError60 = [&](const std::function<void()>& step) {
    const ErrorRecord error = QuietErrorOf(step);
    EXPECT_EQ(error.kind, kKernelErrorKind);
    EXPECT_EQ(error.code, kErrPurgedHandle);
    LastError.code = -1;
  };
  LastError.code = -1;
  TestOffscreen offscreen(16, 16, 24);
  for (const Seed& seed : seeds) {
    ASSERT_FALSE(seed.data.empty()) << seed.name;
    for (int i = 0; i < mutantsPerSeed && !MutationBudgetSpent("the image loop", i, mutantsPerSeed); i++) {
      SCOPED_TRACE(seed.name + " mutant " + std::to_string(i));
      Bytes mutant = MutatePicture(seed.data, mutator);
      if (IsPng(mutant.data(), mutant.size()) && i % 2) FixPngCrcs(mutant);
      if (mutant.empty()) continue;  // an empty handle cannot be locked: kernel error 60
      GuardedBytes guarded(mutant);
      const uint8_t* data = guarded.Data();
      const Rect frame = GetImageFrame(data, mutant.size());
      const ImageKind kind = GetImageKind(data, mutant.size());
      Handle image = ToHandle(mutant);
      bool decodes = true;
      if (kind == ImageKind::kPng || kind == ImageKind::kJpeg) {
        ObjInputHandle stream;
        stream.FromPointer(data, static_cast<uint32_t>(mutant.size()));
        Handle dib = kind == ImageKind::kPng ? DecodePng(stream) : DecodeJpeg(stream);
        decodes = dib != 0;
        if (dib) {
          EXPECT_EQ(frame.right, GetImageHandleFrame(dib).right);
          EXPECT_EQ(frame.bottom, GetImageHandleFrame(dib).bottom);
        }
        DisposeHandle(dib);
      }
      auto draw = [&] {
        PortSaver saver(offscreen.Get());
        DrawImage(image, MakeRect(0, 0, 16, 16), i % 3 ? -1 : 36, RGBColor{0, 0, 0});
        if (kind == ImageKind::kPackedDib) DrawPackedDib(data, mutant.size(), MakeRect(0, 0, 16, 16));
      };
      Handle converted = 0;
      auto convert = [&] { converted = ConvertImage(image, formats[i % 4], depths[i / 4 % 4], 50); };
      if (decodes) {
        draw();
      } else {
        expectError60(draw);
        convert();
        EXPECT_EQ(converted, 0u);
      }
      const Rect handleFrame = GetImageHandleFrame(image);
      EXPECT_TRUE(EqualRect(&frame, &handleFrame));
      if (kind == ImageKind::kPackedDib) {
        ObjInputHandle stream;
        stream.FromPointer(data, static_cast<uint32_t>(mutant.size()));
        DisposeHandle(EncodeJpeg(stream, 50));
      }
      if (decodes) convert();
      if (converted) {
        const Bytes result = HandleBytes(converted);
        const ImageKind got = GetImageKind(result.data(), result.size());
        EXPECT_TRUE(got == ImageKind::kPackedDib || got == ImageKind::kJpeg || got == ImageKind::kPicture);
        PackedDibLayout layout;
        if (got == ImageKind::kPackedDib) {
          EXPECT_TRUE(ReadPackedDibLayout(result.data(), result.size(), &layout));
        }
      }
      DisposeHandle(converted);
      DisposeHandle(image);
    }
  }
  EXPECT_EQ(LastError.code, -1);
}

}  // namespace
