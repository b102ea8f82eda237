// Images converted between kinds and depths: drawn into an offscreen and captured, or decoded and
// encoded.
#pragma once

#include <cstdint>

#include "kernel/heap.h"
#include "kernel/value.h"

// What DrawAndCapture does when the offscreen cannot be made.
enum class NoOffscreen { kRaise, kAnswerNothing };
// The image drawn into an offscreen of its frame's size (moved to (0, 0)) and of the depth (8 bits
// with the colours of 'clut' 501, 0 the screen's), captured in the format of graphics/capture.h.
// 0 for an image with an empty frame; kernel error 9 or 0 when the offscreen cannot be made.
Handle DrawAndCapture(Handle image, int16_t offscreenDepth, int16_t format, NoOffscreen onFailure);

// The image drawn into an offscreen of its frame's size and captured as a PICT: 16-bit pixels for
// depths above 8, else 8-bit with the colours of 'clut' 501. Depth 0 is the screen's. 0 for an
// image with an empty frame.
Handle ImageToPict(Handle image, int32_t depth);
// The same captured as a packed DIB: 8 bits with 'clut' 501 up to depth 8, 16 below 24, else 24.
Handle ImageToDib(Handle image, int32_t depth);

// The formats of convert-image, from its keyword.
enum class ImageFormat { kPicture, kBmp, kJpeg, kOther };

// convert-image's worker: the image as a new handle of the format and depth (0 or less: the
// screen's), JPEGs at the quality (0 to 100); 0 when a decoding, a capture or an encoding yields
// nothing.
Handle ConvertImage(Handle image, ImageFormat format, int32_t depth, int quality);
