// Software compositing between DIBs in memory: the system's own transfer modes and the blend
// through a mask, with clipping and the row order of each image.
#pragma once

#include <windows.h>

#include <cstdint>

#include "graphics/color.h"
#include "graphics/rect.h"

// Transfer modes of the system's own; every other mode of a port is a Win32 raster operation.
enum SystemTransferMode : int32_t {
  kModeTransparent = 36,
  kModeMaximum = 39,
  kModeScreen = 41,
  kModeAlphaBlend = 42,
  kModePremultipliedAlpha = 43,
  kModeColourise = 44,
  kModeRedChannel = 50,
  kModeGreenChannel = 51,
  kModeBlueChannel = 52,
  kModeAlphaChannel = 53,
};

// A DIB in memory: its header and its pixel rows (bottom-up for a positive height).
struct DibBits {
  const BITMAPINFOHEADER* header;
  uint8_t* bits;
};

// The colour and level of mode 44: the colour's high bytes, and the level (a fraction, 1 = full)
// times 256, kept within 0 to 256.
void SetAlphaParameters(RGBColor colour, double level);

// Composites the source rect onto the destination at the destination rect's top-left, without
// scaling; the destination rect's right and bottom only clip.
void CompositeBits(const DibBits& source, const DibBits& destination, Rect sourceRect, Rect destinationRect,
                   int32_t mode);
// Blends byte by byte: a mask byte of 255 keeps the destination, 0 takes the source, others mix.
// The mask has the source's size and depth.
void BlendThroughMask(const DibBits& source, const uint8_t* maskBits, const DibBits& destination, Rect sourceRect,
                      Rect destinationRect);
