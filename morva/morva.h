// The portrait module Interfac/Morva: portrait codes, part bitmaps, line art and silhouette masks
// as language primitives and obj-window methods over views' 8-bit offscreens.
#pragma once

#include "graphics/offscreen.h"
#include "kernel/value.h"
#include "morva/pixel_bytes.h"

// The pixel bytes of an 8-bit offscreen, GDI's drawing into it finished; kernel error 2 with the
// culprit for no offscreen or one of another depth.
PixelBytes EightBitPixels(const OffscreenPort* offscreen, Value culprit);
