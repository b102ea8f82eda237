// The language's images: handles of PNG, JPEG, packed-DIB or PICT data drawn into the current
// port, their frames, and the image primitives.
#pragma once

#include <cstdint>

#include "graphics/rect.h"
#include "graphics/rgb_color.h"
#include "kernel/heap.h"
#include "kernel/value.h"

class GrafPort;

// The fore colour of the last image drawn, which picture->offscreen draws in; black at start.
extern RGBColor PictureForeColor;

// Draws the image into the rect of the current DC: PNG and JPEG decoded first (nothing when they
// do not decode), packed DIBs that lie within their handle, pictures up to their first bad opcode;
// data of no kind draws nothing. The mode (-1 none) replaces the transfer mode of the image's
// pixels; the black of a picture's deeper pixel images takes the fore colour, which is kept in
// PictureForeColor. The handle's lock is given back however it ends.
void DrawImage(Handle image, const Rect& r, int16_t mode, RGBColor foreColor);
// At the frame's size times numerator / denominator with its top-left corner at (h, v), in the
// port's picture mode.
void DrawImageAt(GrafPort* port, Handle image, int32_t h, int32_t v, int16_t numerator, int16_t denominator,
                 RGBColor foreColor);
// Scaled into the rect, in the port's picture mode.
void DrawImageInRect(GrafPort* port, Handle image, const Rect& r, RGBColor foreColor);
// The frame, except that a picture's is that of its last pixel image when it has one; kernel error
// 29 for data of no kind.
Rect GetImageBitmapRect(Handle image);

// The live handle of a handle value (a handle, a resource or a record); kernel error 2 for any
// other value.
Handle ValueToImageHandle(Value image);

// Registers draw-picture and draw-picture-in-rect on the window class.
void DefinePictureMethods(Value windowClass);
