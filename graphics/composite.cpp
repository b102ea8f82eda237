// Software compositing between DIBs in memory, row by row, without GDI.
#include "graphics/composite.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "graphics/dib.h"

namespace {

// Combines source and destination pixels directly in memory. CompositeBits picks a pixel rule by
// mode and BlendThroughMask brings its own; both hand it to ForEachPixel, which clips the rects
// and calls the rule with two pixel addresses. Side hides the row order of each image, so a
// bottom-up and a top-down image can be combined. The colourise rule also reads the colour and
// level last stored by SetAlphaParameters, so that call has to come first.
constexpr int32_t kFullAlphaLevel = 256;

// Static state that stays in effect until the next SetAlphaParameters; before the first call it is
// black at full level.
uint8_t alphaBlue, alphaGreen, alphaRed;
int32_t alphaLevel = kFullAlphaLevel;

// One side of a copy: its image geometry.
struct Side {
  uint8_t* bits;
  int64_t width;
  int64_t height;
  int64_t rowBytes;
  int32_t pixelBytes;
  bool bottomUp;

  Side(const DibBits& image)
      : bits(image.bits),
        width(image.header->biWidth),
        height(std::llabs(image.header->biHeight)),
        rowBytes(DibRowBytes(image.header->biWidth, image.header->biBitCount)),
        pixelBytes((image.header->biBitCount + 7) / 8),
        bottomUp(image.header->biHeight > 0) {}

  uint8_t* Pixel(int64_t x, int64_t y) const {
    // y counts from the top edge, while a bottom-up image stores its last row first: in an image
    // of 10 rows, y = 0 is stored row 9.
    int64_t row = bottomUp ? height - y - 1 : y;
    return bits + row * rowBytes + x * pixelBytes;
  }
};

// The area both images hold, after clipping the destination to its image and the source to its.
struct CopyArea {
  int64_t sourceLeft, sourceTop, destinationLeft, destinationTop, width, height;
};

// What is cut from the left or top of one side moves the start of the other, so that pixels stay
// paired. With a destination top of -5 and a source top of -8, the first step gives 0 and -3 and
// the later one 3 and 0. The destination's right and bottom count only where they pass the image's
// edge.
CopyArea Clip(const Side& source, const Side& destination, Rect sourceRect, Rect destinationRect) {
  int64_t sLeft = sourceRect.left, sTop = sourceRect.top, sRight = sourceRect.right, sBottom = sourceRect.bottom;
  int64_t dLeft = destinationRect.left, dTop = destinationRect.top;
  if (dTop < 0) sTop -= dTop, dTop = 0;
  if (dLeft < 0) sLeft -= dLeft, dLeft = 0;
  if (sTop < 0) dTop -= sTop, sTop = 0;
  if (sLeft < 0) dLeft -= sLeft, sLeft = 0;
  if (destination.height < destinationRect.bottom) sBottom -= destinationRect.bottom - destination.height;
  if (destination.width < destinationRect.right) sRight -= destinationRect.right - destination.width;
  int64_t width = std::min({sRight - sLeft, source.width - sLeft, destination.width - dLeft});
  int64_t height = std::min({sBottom - sTop, source.height - sTop, destination.height - dTop});
  // Rects that miss an image give negative extents, and zero keeps the pixel loops from running.
  return CopyArea{sLeft, sTop, dLeft, dTop, std::max<int64_t>(width, 0), std::max<int64_t>(height, 0)};
}

template <typename PixelRule>
void ForEachPixel(const DibBits& sourceImage, const DibBits& destinationImage, Rect sourceRect, Rect destinationRect,
                  PixelRule rule) {
  Side source(sourceImage), destination(destinationImage);
  CopyArea area = Clip(source, destination, sourceRect, destinationRect);
  for (int64_t y = 0; y < area.height; y++)
    for (int64_t x = 0; x < area.width; x++)
      rule(source.Pixel(area.sourceLeft + x, area.sourceTop + y),
           destination.Pixel(area.destinationLeft + x, area.destinationTop + y));
}

// Only the upper end is clamped, so n must not be negative.
uint8_t Saturate(int32_t n) { return static_cast<uint8_t>(std::min(n, 255)); }

// 5-5-5 pixels in little-endian words, widened to 8 bits per channel and back.
struct Rgb555 {
  int32_t blue, green, red;
  explicit Rgb555(const uint8_t* p) {
    int32_t word = p[0] | p[1] << 8;
    blue = Widen(word & 31);
    green = Widen(word >> 5 & 31);
    red = Widen(word >> 10 & 31);
  }
  // Dividing by 8 undoes Widen exactly: 16 widens to 132, and 132 / 8 is 16 again. The top bit of
  // the word is written as 0.
  void Store(uint8_t* p) const {
    int32_t word = (red / 8) << 10 | (green / 8) << 5 | blue / 8;
    p[0] = static_cast<uint8_t>(word);
    p[1] = static_cast<uint8_t>(word >> 8);
  }
  // Adding the top three bits fills the range, so 31 becomes 248 + 7 = 255.
  static int32_t Widen(int32_t c) { return c * 8 + c / 4; }
};

// d × (255 - a) + s × k, over 255.
uint8_t Mix(int32_t d, int32_t s, int32_t a, int32_t k) { return Saturate((d * (255 - a) + s * k) / 255); }

void AlphaBlend(const Side& destination, const uint8_t* s, uint8_t* d, bool premultiplied) {
  int32_t a = s[3];
  if (a == 0) return;
  // A premultiplied source already carries its alpha and is added at full weight. For 200 over 100
  // at alpha 128, a straight source gives (100 * 127 + 200 * 128) / 255 = 150 and a premultiplied
  // one (100 * 127 + 200 * 255) / 255 = 249; larger sums are held at 255.
  int32_t k = premultiplied ? 255 : a;
  if (destination.pixelBytes == 2) {
    Rgb555 c(d);
    if (a == 255) {
      c.blue = s[0], c.green = s[1], c.red = s[2];
    } else {
      c.blue = Mix(c.blue, s[0], a, k), c.green = Mix(c.green, s[1], a, k), c.red = Mix(c.red, s[2], a, k);
    }
    c.Store(d);
    return;
  }
  // In a 32-bit destination the fourth byte is mixed too, from the source's alpha.
  for (int32_t i = 0; i < destination.pixelBytes; i++) d[i] = a == 255 ? s[i] : Mix(d[i], s[i], a, k);
}

void Colourise(const Side& destination, const uint8_t* s, uint8_t* d) {
  // The source byte is inverted coverage: 0 gives the most colour and 255 none. At a level of 128
  // a byte of 0 weighs 255 * 128 / 256 = 127.
  int32_t w = ((255 - s[0]) * alphaLevel) / 256;
  if (w == 0) return;
  if (destination.pixelBytes == 2) {
    Rgb555 c(d);
    c.blue = w == 255 ? alphaBlue : Mix(c.blue, alphaBlue, w, w);
    c.green = w == 255 ? alphaGreen : Mix(c.green, alphaGreen, w, w);
    c.red = w == 255 ? alphaRed : Mix(c.red, alphaRed, w, w);
    c.Store(d);
    return;
  }
  const uint8_t colour[] = {alphaBlue, alphaGreen, alphaRed};
  // Three bytes only, so the fourth byte of a 32-bit destination is kept.
  for (int i = 0; i < 3; i++) d[i] = w == 255 ? colour[i] : Mix(d[i], colour[i], w, w);
}

bool IsDirectDestination(int32_t pixelBytes) { return pixelBytes >= 2 && pixelBytes <= 4; }

}  // namespace

void SetAlphaParameters(RGBColor colour, double level) {
  alphaRed = static_cast<uint8_t>(colour.red >> 8);
  alphaGreen = static_cast<uint8_t>(colour.green >> 8);
  alphaBlue = static_cast<uint8_t>(colour.blue >> 8);
  double scaled = std::trunc(level * 256.0);
  // Clamped while still a double, because converting an out-of-range double to an integer is
  // undefined. A level of 0.5 gives 128, and NaN fails both comparisons and gives 0.
  alphaLevel = scaled > kFullAlphaLevel ? kFullAlphaLevel : scaled > 0 ? static_cast<int32_t>(scaled) : 0;
}

void CompositeBits(const DibBits& sourceImage, const DibBits& destinationImage, Rect sourceRect, Rect destinationRect,
                   int32_t mode) {
  Side source(sourceImage), destination(destinationImage);
  // For a 32-bit and a 24-bit image this is 3, so the fourth byte is neither read nor written.
  int32_t common = std::min(source.pixelBytes, destination.pixelBytes);
  switch (mode) {
    case kModeMaximum:
      ForEachPixel(sourceImage, destinationImage, sourceRect, destinationRect, [&](const uint8_t* s, uint8_t* d) {
        for (int32_t i = 0; i < common; i++) d[i] = std::max(d[i], s[i]);
      });
      return;
    case kModeScreen:
      ForEachPixel(sourceImage, destinationImage, sourceRect, destinationRect, [&](const uint8_t* s, uint8_t* d) {
        // The added part is at most 255 - d, so the sum needs no clamp: 100 with a source of 128
        // gives 100 + 128 * 155 / 256 = 177.
        for (int32_t i = 0; i < common; i++) d[i] = static_cast<uint8_t>(d[i] + (s[i] * (255 - d[i])) / 256);
      });
      return;
    case kModeAlphaBlend:
    case kModePremultipliedAlpha:
      // Depths that the rule does not take leave the destination untouched, and the caller is not
      // told.
      if (source.pixelBytes != 4 || !IsDirectDestination(destination.pixelBytes)) return;
      ForEachPixel(sourceImage, destinationImage, sourceRect, destinationRect, [&](const uint8_t* s, uint8_t* d) {
        AlphaBlend(destination, s, d, mode == kModePremultipliedAlpha);
      });
      return;
    case kModeColourise:
      if (source.pixelBytes != 1 || !IsDirectDestination(destination.pixelBytes)) return;
      ForEachPixel(sourceImage, destinationImage, sourceRect, destinationRect,
                   [&](const uint8_t* s, uint8_t* d) { Colourise(destination, s, d); });
      return;
    case kModeRedChannel:
    case kModeGreenChannel:
    case kModeBlueChannel:
    case kModeAlphaChannel: {
      if (source.pixelBytes != 4 || destination.pixelBytes != 1) return;
      static const int kChannelByte[] = {2, 1, 0, 3};  // red, green, blue, alpha in memory order
      // Relies on the four channel modes being consecutive: mode 52 gives index 2 and so byte 0,
      // blue.
      int channel = kChannelByte[mode - kModeRedChannel];
      ForEachPixel(sourceImage, destinationImage, sourceRect, destinationRect,
                   [&](const uint8_t* s, uint8_t* d) { d[0] = s[channel]; });
      return;
    }
    default:
      return;
  }
}

void BlendThroughMask(const DibBits& source, const uint8_t* maskBits, const DibBits& destination, Rect sourceRect,
                      Rect destinationRect) {
  int32_t common = std::min((source.header->biBitCount + 7) / 8, (destination.header->biBitCount + 7) / 8);
  ForEachPixel(source, destination, sourceRect, destinationRect, [&](const uint8_t* s, uint8_t* d) {
    // The mask is addressed by the source pixel's byte offset, so its rows must also run in the
    // source's order.
    const uint8_t* m = maskBits + (s - source.bits);
    for (int32_t i = 0; i < common; i++) {
      if (m[i] == 255) continue;
      // A mask byte of 64 with 200 in the destination and 100 in the source gives (200 * 64 + 100
      // * 191) / 255 = 125.
      d[i] = m[i] == 0 ? s[i] : static_cast<uint8_t>((d[i] * m[i] + s[i] * (255 - m[i])) / 255);
    }
  });
}
