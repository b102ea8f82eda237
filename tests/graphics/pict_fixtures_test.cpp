// Pictures written by ImageMagick and netpbm (made by pict_fixtures.sh): decoded by the pixel
// readers into plain RGB and drawn into 24-bit offscreens, unscaled and at twice their size, both
// compared with ImageMagick's reading of the same file and the first with the source image; then
// mutated, walked with every table and drawn.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "graphics/grafport.h"
#include "graphics/pict.h"
#include "graphics/pict_draw.h"
#include "tests/support/graphics_support.h"
#include "tests/support/pict_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kPictFileHeader = 512;  // a PICT file's leading block, not picture data
constexpr int kMutantsPerPicture = 150;
constexpr unsigned kSeed = 623;
constexpr int kScaledTolerance = 4;  // stretching may mix a little of the neighbours into a pixel
const char kListName[] = "pict_fixtures.list";

struct Fixture {
  std::string pict, reference, source;
};

struct Image {
  int width = 0;
  int height = 0;
  Bytes rgb;
  bool deep = false;  // from samples of more than 8 bits
};

Bytes ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<Fixture> ReadList() {
  std::vector<Fixture> fixtures;
  std::ifstream in(kListName);
  Fixture f;
  while (in >> f.pict >> f.reference >> f.source) fixtures.push_back(f);
  return fixtures;
}

Bytes PictureData(const Fixture& f) {
  Bytes file = ReadFile(f.pict);
  return file.size() > kPictFileHeader ? Bytes(file.begin() + kPictFileHeader, file.end()) : Bytes();
}

// A binary PPM, its samples scaled to 8 bits, rounded.
Image ReadPpm(const std::string& name) {
  Bytes file = ReadFile(name);
  std::string text(file.begin(), file.end());
  std::istringstream header(text);
  std::string magic;
  int maxValue = 0;
  Image image;
  header >> magic >> image.width >> image.height >> maxValue;
  if (magic != "P6" || maxValue <= 0 || maxValue > 65535) return Image{};
  image.deep = maxValue > 255;
  const size_t at = static_cast<size_t>(header.tellg()) + 1;
  const size_t samples = static_cast<size_t>(image.width) * image.height * 3;
  for (size_t i = 0; i < samples; i++) {
    int value = image.deep ? file.at(at + 2 * i) << 8 | file.at(at + 2 * i + 1) : file.at(at + i);
    image.rgb.push_back(static_cast<uint8_t>((value * 255 + maxValue / 2) / maxValue));
  }
  return image;
}

Image Decoded;

uint8_t High(uint16_t channel) { return static_cast<uint8_t>(channel >> 8); }

// Turns the rows that BitsProc receives into plain RGB.
void DecodeToRgb(PictWalkState&, const PictBits& bits) {
  Decoded.width = bits.width;
  Decoded.height = bits.height;
  Decoded.rgb.clear();
  for (int y = 0; y < bits.height; y++) {
    const uint8_t* row = bits.rows + static_cast<size_t>(y) * bits.stride;
    for (int x = 0; x < bits.width; x++) {
      if (bits.pixelSize > 8) {
        const uint8_t* pixel = row + x * bits.componentCount;
        Decoded.rgb.insert(Decoded.rgb.end(), {pixel[2], pixel[1], pixel[0]});
        continue;
      }
      int index;
      switch (bits.pixelSize) {
        case 1: index = row[x / 8] >> (7 - x % 8) & 1; break;
        case 8: index = row[x]; break;
        default: index = row[x / 2] >> (x % 2 ? 0 : 4) & 0x0F; break;  // 2-bit pixels arrive as 4-bit
      }
      ASSERT_LT(index, bits.colorCount);
      const RGBColor& c = bits.colors[index];
      Decoded.rgb.insert(Decoded.rgb.end(), {High(c.red), High(c.green), High(c.blue)});
    }
  }
}

Image Decode(Bytes data) {
  Decoded = Image{};
  PictProcs procs;
  procs.BitsProc = DecodeToRgb;
  procs.ErrorProc = [](PictWalkState&, int16_t code, int32_t value) {
    // ImageMagick writes resolutions of 0, which the walk reports without stopping.
    if (code != 2) ADD_FAILURE() << "picture error " << code << " " << value;
  };
  PlayPicture(data.data(), static_cast<int32_t>(data.size()), RECT{0, 0, 100, 100}, procs);
  return Decoded;
}

// The number of samples that differ by more than `tolerance`.
int Mismatches(const Bytes& a, const Bytes& b, int tolerance) {
  if (a.size() != b.size()) return -1;
  int count = 0;
  for (size_t i = 0; i < a.size(); i++) count += std::abs(a[i] - b[i]) > tolerance;
  return count;
}

TEST(PictFixturesDecoded, PixelsMatchImageMagickAndTheSource) {
  const std::vector<Fixture> fixtures = ReadList();
  ASSERT_GE(fixtures.size(), 51u) << "no fixture list in the working directory: run pict_fixtures.sh";
  for (const Fixture& f : fixtures) {
    Image image = Decode(PictureData(f));
    ASSERT_GT(image.width, 0) << f.pict;
    Image source = ReadPpm(f.source);
    ASSERT_EQ(image.width, source.width) << f.pict;
    // Colours of more than 8 bits reach the rows by their high bytes, where the others round.
    const int tolerance = source.deep ? 1 : 0;
    EXPECT_EQ(Mismatches(image.rgb, ReadFile(f.reference), tolerance), 0) << f.pict;
    EXPECT_EQ(Mismatches(image.rgb, source.rgb, tolerance), 0) << f.pict;
  }
}

class PictFixtures : public GraphicsTest {};

// ImageMagick's RGBA reading over a white background, as alpha blending composites it.
Bytes OverWhite(const Bytes& rgba) {
  Bytes rgb;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4)
    for (int c = 0; c < 3; c++) rgb.push_back(static_cast<uint8_t>((255 * (255 - rgba[i + 3]) + rgba[i + c] * rgba[i + 3]) / 255));
  return rgb;
}

Bytes WithoutAlpha(const Bytes& rgba) {
  Bytes rgb;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) rgb.insert(rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);
  return rgb;
}

// Draws the picture into a white offscreen `scale` times its size; answers every pixel as RGB,
// each pixel of the picture taken at the first pixel it covers.
Bytes Drawn(Bytes data, int width, int height, int scale) {
  TestOffscreen offscreen(width * scale, height * scale, 24);
  offscreen.Fill(RGB(255, 255, 255));
  {
    PortSaver saver(offscreen.Get());
    DrawPicture(data.data(), static_cast<int32_t>(data.size()), RECT{0, 0, width * scale, height * scale}, -1,
                RGBColor{0, 0, 0});
  }
  Bytes rgb;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      const COLORREF c = offscreen.Pixel(x * scale, y * scale);
      rgb.insert(rgb.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
    }
  return rgb;
}

std::string RgbaName(const std::string& rgb) { return rgb.substr(0, rgb.size() - 3) + "rgba"; }

TEST_F(PictFixtures, DrawnPixelsMatchImageMagick) {
  const std::vector<Fixture> fixtures = ReadList();
  ASSERT_GE(fixtures.size(), 51u) << "no fixture list in the working directory: run pict_fixtures.sh";
  for (const Fixture& f : fixtures) {
    const Bytes data = PictureData(f);
    const Image source = ReadPpm(f.source);
    const Bytes rgba = ReadFile(RgbaName(f.reference));
    ASSERT_EQ(rgba.size(), static_cast<size_t>(source.width) * source.height * 4) << f.pict;
    // Images with alpha are blended into the offscreen's bits; stretched, GDI draws their colours.
    const int tolerance = source.deep ? 1 : 0;
    EXPECT_EQ(Mismatches(Drawn(data, source.width, source.height, 1), OverWhite(rgba), tolerance + 1), 0) << f.pict;
    const Bytes doubled = Drawn(data, source.width, source.height, 2);
    EXPECT_EQ(Mismatches(doubled, WithoutAlpha(rgba), tolerance + kScaledTolerance), 0) << f.pict;
  }
}

TEST_F(PictFixtures, MutantsEndCleanly) {
  TestOffscreen offscreen(64, 64, 24);
  PortSaver drawing(offscreen.Get());
  Mutator mutator(kSeed);
  for (const Fixture& f : ReadList()) {
    const Bytes data = PictureData(f);
    for (int i = 0; i < kMutantsPerPicture && !HasFailure() && !MutationBudgetSpent("the picture loop", i, kMutantsPerPicture);
         i++)
      WalkWithEveryTable(MutatePicture(data, mutator));
  }
}

}  // namespace
