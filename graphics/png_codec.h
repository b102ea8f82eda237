// PNG images read with libpng into packed DIBs.
#pragma once

#include "graphics/rect.h"
#include "kernel/heap.h"

class ObjInputHandle;

// A top-down 24-bit packed DIB of the PNG data of the stream: 16-bit samples cut to 8, palettes,
// grey levels and transparency expanded, composited over its background colour when it has one,
// gamma-corrected for a screen gamma of 2.2 when it has a gamma, the alpha channel dropped.
// 0 when the data does not decode or the image would exceed kMaxDecodedImageBytes.
Handle DecodePng(ObjInputHandle& stream);
// (0, 0, width, height) from the header; (0, 0, 0, 0) when it cannot be read.
Rect PngFrame(ObjInputHandle& stream);
