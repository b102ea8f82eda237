// Line art: an 8-bit image turned black and white through a 16 x 16 ordered-dither matrix.
#pragma once

#include "graphics/rect.h"
#include "morva/pixel_bytes.h"

// Inside the rect (clipped to the image) each pixel becomes 255 when it reaches the matrix's
// threshold for its place, else 0.
void ApplyLineArt(const PixelBytes& image, const Rect& r);
