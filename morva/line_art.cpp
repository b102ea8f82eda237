// Line art through an ordered-dither matrix: row index = pixel row mod 16, column = pixel column mod 16.
#include "morva/line_art.h"

#include <algorithm>

namespace {

// Turns part of an 8-bit image black and white in place, comparing each pixel with a threshold
// from a repeating 16 x 16 table. The rect is clipped once, then rows and columns are walked in
// turn. Table positions count from the image's origin, not the rect's, so adjoining rects treated
// separately join in one pattern.
constexpr int kMatrixSide = 16;

constexpr uint8_t kLineArtMatrix[kMatrixSide][kMatrixSide] = {
    {60, 142, 99, 169, 77, 157, 122, 188, 62, 131, 105, 186, 84, 161, 116, 196},
    {141, 59, 170, 99, 156, 78, 189, 121, 132, 62, 185, 104, 162, 86, 197, 115},
    {114, 171, 58, 155, 98, 190, 80, 133, 120, 184, 63, 164, 103, 198, 87, 140},
    {173, 113, 154, 57, 191, 96, 134, 80, 183, 119, 165, 65, 200, 102, 138, 88},
    {89, 153, 111, 192, 56, 135, 95, 182, 79, 166, 120, 201, 66, 139, 101, 174},
    {152, 90, 194, 110, 137, 54, 180, 94, 167, 78, 202, 122, 140, 67, 175, 100},
    {101, 195, 89, 138, 110, 179, 53, 165, 93, 203, 77, 141, 123, 176, 68, 150},
    {195, 102, 137, 87, 178, 111, 164, 52, 204, 92, 143, 75, 176, 124, 149, 69},
    {71, 136, 104, 177, 86, 163, 112, 205, 53, 144, 90, 174, 74, 148, 125, 194},
    {135, 70, 177, 105, 162, 85, 204, 113, 145, 54, 173, 91, 149, 73, 193, 126},
    {128, 179, 69, 161, 106, 203, 84, 146, 114, 172, 55, 150, 92, 192, 72, 134},
    {180, 128, 159, 68, 201, 107, 147, 83, 171, 116, 151, 56, 191, 93, 132, 71},
    {72, 158, 127, 200, 66, 147, 108, 170, 81, 152, 117, 189, 57, 131, 95, 181},
    {158, 74, 199, 126, 146, 65, 168, 109, 153, 81, 188, 118, 130, 59, 182, 96},
    {97, 198, 75, 144, 125, 167, 64, 155, 108, 187, 82, 129, 119, 183, 60, 159},
    {197, 98, 143, 76, 168, 123, 156, 63, 186, 107, 129, 83, 185, 117, 160, 61}};

}  // namespace

void ApplyLineArt(const PixelBytes& image, const Rect& r) {
  // Clipping at 0 also keeps the remainders below from going negative and indexing outside the
  // table; an empty or outlying rect leaves nothing to loop over.
  const int32_t left = std::max<int32_t>(r.left, 0);
  const int32_t right = std::min<int32_t>(r.right, image.width);
  const int32_t bottom = std::min<int32_t>(r.bottom, image.height);
  for (int32_t y = std::max<int32_t>(r.top, 0); y < bottom; y++) {
    const uint8_t* thresholds = kLineArtMatrix[y % kMatrixSide];
    uint8_t* row = image.Row(y);
    // A pixel equal to its threshold turns white: at row 0, column 0 the threshold is 60, so 60
    // gives 255 and 59 gives 0.
    for (int32_t x = left; x < right; x++) row[x] = row[x] >= thresholds[x % kMatrixSide] ? 255 : 0;
  }
}
