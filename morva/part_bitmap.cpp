// Part bitmaps: trimming a drawn part, storing it inverted, and placing it back clipped.
#include "kernel/byte_order.h"
#include "morva/part_bitmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Cuts the drawn part of an image out along its blank edges, keeps it as a byte block and draws it
// again later. FindPartBounds asks a BackgroundScan which edge rows and columns are blank, and
// StorePart writes the resulting rect and pixels into a buffer sized by PartByteSize. On the way
// back ReadPartHeader has to accept the block first, since PlacePart gets no byte count to check
// the rect against. PlacePart fills the target, then copies unscaled or samples the frame.
constexpr uint8_t kDarkBackgroundLimit = 4;   // at most this on a dark background
constexpr uint8_t kMaskedInkLimit = 4;        // ink weighted by the mask at most this
constexpr uint8_t kLightBackgroundLimit = 252;  // at least this on a light background

class BackgroundScan {
 public:
  BackgroundScan(const PixelBytes& image, const BackgroundRule& rule) : image_(image), rule_(rule) {}

  // Tests the full image width, whatever width or side is being trimmed, so ink in the other half
  // keeps a row too.
  bool RowBlank(int32_t y) const {
    const uint8_t* row = image_.Row(y);
    for (int32_t x = 0; x < image_.width; x++)
      if (!IsBackground(row[x], x, y)) return false;
    return true;
  }

  bool ColumnBlank(int32_t x) const {
    const uint8_t* pixel = image_.bits + x;
    for (int32_t y = 0; y < image_.height; y++, pixel += image_.rowBytes)
      if (!IsBackground(*pixel, x, y)) return false;
    return true;
  }

 private:
  bool IsBackground(uint8_t pixel, int32_t x, int32_t y) const {
    if (rule_.darkBackground) return pixel <= kDarkBackgroundLimit;
    if (rule_.mask) {
      // Outside the mask the weight is 0, so the pixel counts as background whatever its value. At
      // weight 255 a pixel of 250 gives 255 * 5 >> 8 = 4 and is background, while 249 gives 5 and
      // is ink.
      const uint32_t weight = rule_.mask->Contains(x, y) ? rule_.mask->Row(y)[x] : 0;
      return ((weight * (255u - pixel)) >> 8) <= kMaskedInkLimit;
    }
    return pixel >= kLightBackgroundLimit;
  }

  const PixelBytes& image_;
  const BackgroundRule& rule_;
};

void ReverseRow(uint8_t* row, int32_t rowBytes) { std::reverse(row, row + rowBytes); }

int16_t ReadWord(const uint8_t* bytes) { return static_cast<int16_t>(ReadBig16(bytes)); }

// Same size: part row k goes to target row dy + k at column dx.
void PlaceUnscaled(const PixelBytes& target, const uint8_t* pixels, const PartBounds& bounds, int32_t dx,
                   int32_t dy, bool mirror) {
  const int32_t width = bounds.Width();
  const int32_t firstColumn = std::max(0, dx);
  // With dx -3, a part 8 wide and a target 10 wide, target columns 0 to 4 receive part columns 3
  // to 7. The sum is taken in 64 bits so that a far-off part cannot overflow it.
  const int32_t endColumn = static_cast<int32_t>(std::min<int64_t>(target.width, int64_t{dx} + width));
  for (int32_t k = std::max(0, -dy); k < bounds.Height() && int64_t{dy} + k < target.height; k++) {
    uint8_t* row = target.Row(dy + k);
    if (firstColumn < endColumn)
      memcpy(row + firstColumn, pixels + static_cast<ptrdiff_t>(k) * width + (firstColumn - dx),
             static_cast<size_t>(endColumn - firstColumn));
    if (mirror) ReverseRow(row, target.rowBytes);
  }
}

// Scaled: target (x, y) shows frame point (x * fw / tw, y * fh / th), the part's pixel there if any.
void PlaceScaled(const PixelBytes& target, const uint8_t* pixels, const PartBounds& bounds, int32_t dx,
                 int32_t dy, int64_t frameWidth, int64_t frameHeight, bool mirror) {
  const int32_t width = bounds.Width();
  // The column mapping is the same for each row, so it is worked out once; -1 marks target columns
  // that show no part pixel.
  std::vector<int32_t> partColumn(static_cast<size_t>(target.width), -1);
  bool anyColumn = false;
  for (int32_t x = 0; x < target.width; x++) {
    // A frame 100 wide on a target 50 wide with dx 10 maps x = 20 to frame column 40 and part
    // column 30.
    const int64_t column = x * frameWidth / target.width - dx;
    if (column >= 0 && column < width) {
      partColumn[static_cast<size_t>(x)] = static_cast<int32_t>(column);
      anyColumn = true;
    }
  }
  if (!anyColumn) return;
  for (int32_t y = 0; y < target.height; y++) {
    const int64_t partRow = y * frameHeight / target.height - dy;
    if (partRow < 0) continue;
    // Part rows do not decrease as y grows, so nothing further down can hit the part.
    if (partRow >= bounds.Height()) break;
    const uint8_t* source = pixels + static_cast<ptrdiff_t>(partRow) * width;
    uint8_t* row = target.Row(y);
    for (int32_t x = 0; x < target.width; x++)
      if (partColumn[static_cast<size_t>(x)] >= 0) row[x] = source[partColumn[static_cast<size_t>(x)]];
    if (mirror) ReverseRow(row, target.rowBytes);
  }
}

}  // namespace

PartBounds FindPartBounds(const PixelBytes& image, int32_t width, int32_t height, int32_t side,
                          const BackgroundRule& rule) {
  const BackgroundScan scan(image, rule);
  const int32_t w = std::max(0, std::min(width, image.width));
  const int32_t h = std::max(0, std::min(height, image.height));
  // Each scan stops one short of the opposite edge: a blank area 5 rows high ends with top 4 and
  // bottom 5.
  PartBounds b;
  while (b.top + 1 < h && scan.RowBlank(b.top)) b.top++;
  b.bottom = h;
  while (b.top + 1 < b.bottom && scan.RowBlank(b.bottom - 1)) b.bottom--;
  // The left scan ends inside the half it trims: a blank half keeps its last pixel.
  const int32_t end = side == 1 ? w / 2 : w;
  b.left = side == 2 ? w / 2 : 0;
  while (b.left + 1 < end && scan.ColumnBlank(b.left)) b.left++;
  b.right = end;
  while (b.left + 1 < b.right && scan.ColumnBlank(b.right - 1)) b.right--;
  return b;
}

int64_t PartByteSize(const PartBounds& bounds) {
  // Header words can lie 65535 apart in both directions, and that product exceeds a signed 32-bit
  // value, hence the 64-bit multiplication.
  return kPartHeaderSize + int64_t{bounds.Width()} * bounds.Height();
}

void StorePart(const PixelBytes& image, const PartBounds& bounds, uint8_t* out) {
  // Coordinates are cut to 16 bits, so they must lie within -32768 to 32767 to read back
  // unchanged.
  WriteBig16(out, static_cast<uint16_t>(bounds.top));
  WriteBig16(out + 2, static_cast<uint16_t>(bounds.left));
  WriteBig16(out + 4, static_cast<uint16_t>(bounds.bottom));
  WriteBig16(out + 6, static_cast<uint16_t>(bounds.right));
  uint8_t* stored = out + kPartHeaderSize;
  for (int32_t y = bounds.top; y < bounds.bottom; y++) {
    const uint8_t* pixel = image.Row(y) + bounds.left;
    for (int32_t x = bounds.left; x < bounds.right; x++) *stored++ = static_cast<uint8_t>(255 - *pixel++);
  }
}

bool ReadPartHeader(const uint8_t* part, int32_t size, PartBounds* bounds) {
  if (size < kPartHeaderSize) return false;
  PartBounds b;
  b.top = ReadWord(part);
  b.left = ReadWord(part + 2);
  b.bottom = ReadWord(part + 4);
  b.right = ReadWord(part + 6);
  // Surplus bytes are accepted, and a refusal leaves *bounds untouched. A part of 2 rows of 3
  // pixels needs 8 + 6 = 14 bytes.
  if (b.Width() < 0 || b.Height() < 0 || PartByteSize(b) > size) return false;
  *bounds = b;
  return true;
}

void PlacePart(const PixelBytes& target, const uint8_t* pixels, const PartBounds& bounds, const Rect& frame,
               bool mirror, uint8_t fill) {
  // Filler bytes are filled too, because mirroring reverses whole rows and can bring them into the
  // visible columns.
  for (int32_t y = 0; y < target.height; y++) memset(target.Row(y), fill, static_cast<size_t>(target.rowBytes));
  const int64_t frameWidth = int64_t{frame.right} - frame.left;
  const int64_t frameHeight = int64_t{frame.bottom} - frame.top;
  const int32_t dx = bounds.left - frame.left;
  const int32_t dy = bounds.top - frame.top;
  if (frameWidth == target.width && frameHeight == target.height) {
    PlaceUnscaled(target, pixels, bounds, dx, dy, mirror);
  } else if (frameWidth > 0 && frameHeight > 0 && target.width > 0 && target.height > 0) {
    PlaceScaled(target, pixels, bounds, dx, dy, frameWidth, frameHeight, mirror);
  }
}
