// Silhouette masks: one horizontal span of columns a row, widened by the ink of part views in
// their parent's coordinates and applied to a composite image.
#pragma once

#include <cstdint>

#include "graphics/rect.h"
#include "morva/pixel_bytes.h"

// A row's span: columns left to right, both included, as two native 16-bit words in the block.
struct MaskSpan {
  int16_t left;
  int16_t right;
};
constexpr int32_t kMaskSpanSize = 4;
constexpr MaskSpan kEmptySpan = {10000, 0};

// A mask block's spans, row 0 first; the count is the block's size divided by 4.
class MaskSpans {
 public:
  MaskSpans(uint8_t* bytes, int32_t count) : bytes_(bytes), count_(count) {}
  int32_t Count() const { return count_; }
  MaskSpan Get(int32_t row) const;
  void Set(int32_t row, MaskSpan span) const;

 private:
  uint8_t* bytes_;
  int32_t count_;
};

// Every span empty.
void InitMask(const MaskSpans& mask);
// Widens the spans by the ink (pixels above 25) of a view's image: own is the view's rect in its
// own coordinates, inParent the same rect in its parent's, whose rows are the mask's rows. Pixels
// outside the image are no ink.
void WidenMask(const MaskSpans& mask, const PixelBytes& image, Rect own, Rect inParent);
// Clears the pixels of each row of the rect (clipped to the image) outside that row's span; rows
// without a span in the mask are left alone.
void ApplyMask(const PixelBytes& image, const MaskSpans& mask, const Rect& r);
