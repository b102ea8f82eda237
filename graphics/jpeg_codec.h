// JPEG images read into packed DIBs and packed DIBs written as JPEG, with libjpeg's 6b interface.
#pragma once

#include "graphics/rect.h"
#include "kernel/heap.h"

class ObjInputHandle;

// A bottom-up packed DIB of the JPEG data of the stream: 8-bit with a grey ramp for one
// component, 24-bit for colour; a missing end reads as the end of the image. 0 when the data does
// not decode, its colours are of another space, or the image would exceed kMaxDecodedImageBytes.
Handle DecodeJpeg(ObjInputHandle& stream);
// (0, 0, width, height) from the header; (0, 0, 0, 0) when it cannot be read.
Rect JpegFrame(ObjInputHandle& stream);
// The JPEG of a packed DIB of 8 or 24 bits read from the stream, at the quality (0 to 100) with
// baseline tables, 132 dots per inch. 0 for any other DIB, one whose rows are not all there, or
// one that cannot be compressed.
Handle EncodeJpeg(ObjInputHandle& stream, int quality);
