// Silhouette masks: spans only widen while views are added, and clear what lies outside them.
#include "morva/silhouette_mask.h"

#include <algorithm>
#include <cstring>

namespace {

// Keeps a span of columns for each row of a composite, grows it by the ink of views and zeroes the
// pixels beyond it. The caller runs InitMask first, WidenMask for each view, then ApplyMask. The
// state lives in the caller's block, which MaskSpans reads and writes without checking the row
// number.
constexpr uint8_t kInkLimit = 25;  // a pixel above this is ink

bool IsInk(const PixelBytes& image, int32_t x, int32_t y) {
  return image.Contains(x, y) && image.Row(y)[x] > kInkLimit;
}

}  // namespace

MaskSpan MaskSpans::Get(int32_t row) const {
  MaskSpan span;
  memcpy(&span.left, bytes_ + static_cast<ptrdiff_t>(row) * kMaskSpanSize, 2);
  memcpy(&span.right, bytes_ + static_cast<ptrdiff_t>(row) * kMaskSpanSize + 2, 2);
  return span;
}

void MaskSpans::Set(int32_t row, MaskSpan span) const {
  memcpy(bytes_ + static_cast<ptrdiff_t>(row) * kMaskSpanSize, &span.left, 2);
  memcpy(bytes_ + static_cast<ptrdiff_t>(row) * kMaskSpanSize + 2, &span.right, 2);
}

void InitMask(const MaskSpans& mask) {
  // Left 10000 and right 0 give way to the first ink found, since WidenMask takes the minimum and
  // the maximum.
  for (int32_t row = 0; row < mask.Count(); row++) mask.Set(row, kEmptySpan);
}

// r is the view in its own coordinates, p in its parent's.
void WidenMask(const MaskSpans& mask, const PixelBytes& image, Rect r, Rect p) {
  const int32_t count = mask.Count();
  // Both rects are cut together so that a view row still meets its own mask row: a p.top of -2
  // moves r.top down by 2.
  if (p.top < 0) {
    r.top -= p.top;
    p.top = 0;
  }
  if (p.left < 0) {
    r.left -= p.left;
    p.left = 0;
  }
  if (p.bottom > count) {
    r.bottom -= p.bottom - count;
    p.bottom = count;
  }
  for (int32_t y = r.top; y < r.bottom; y++) {
    const int64_t row = int64_t{p.top} + (y - r.top);
    if (row >= count) break;
    MaskSpan span = mask.Get(static_cast<int32_t>(row));
    int32_t x = r.left;
    while (x < r.right && !IsInk(image, x, y)) x++;
    // With r.left 0, p.left 20 and the first ink at x = 3, k becomes 23 unless the span already
    // starts further left.
    const int32_t k = std::min<int32_t>(p.left + (x - r.left), span.left);
    int32_t m = p.right - 1;
    for (x = r.right - 1; x >= 0 && m - 1 >= k && !IsInk(image, x, y); x--) m--;
    span.left = static_cast<int16_t>(k);
    span.right = static_cast<int16_t>(std::max<int32_t>(m, span.right));
    mask.Set(static_cast<int32_t>(row), span);
  }
}

void ApplyMask(const PixelBytes& image, const MaskSpans& mask, const Rect& r) {
  const int32_t left = std::max<int32_t>(r.left, 0);
  const int32_t right = std::min<int32_t>(r.right, image.width);
  const int32_t bottom = std::min({static_cast<int32_t>(r.bottom), image.height, mask.Count()});
  for (int32_t y = std::max<int32_t>(r.top, 0); y < bottom; y++) {
    const MaskSpan span = mask.Get(y);
    uint8_t* row = image.Row(y);
    // Both ends of the span are kept: 3 to 7 clears the columns up to 2 and from 8 on.
    for (int32_t x = left; x < right && x < span.left; x++) row[x] = 0;
    for (int32_t x = right - 1; x >= left && x > span.right; x--) row[x] = 0;
  }
}
