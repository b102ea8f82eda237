// Images in memory: PNG, JPEG, packed-DIB or PICT data told apart by their first bytes, and the
// frame and depth of each kind.
//
// - Packed DIBs are read only after `ReadPackedDibLayout` (graphics/dib.h) has found their header,
//   colour table and rows within the block; anything else is no image.
// - The codecs (graphics/png_codec.cpp over libpng 1.6, graphics/jpeg_codec.cpp over libjpeg's 6b
//   interface) return from library errors by longjmp to a set-jump point in a function whose caller
//   owns the library structures and buffers (freed by destructors). Nothing that can throw runs
//   inside a library callback: buffers are made between library calls, and the JPEG encoder
//   collects its bytes before they reach a handle. Decoded images past `kMaxDecodedImageBytes` are
//   refused from their headers.
// - A PNG or JPEG that does not decode is kernel error 60 when it is drawn (its DIB is missing when
//   locked); nothing is drawn and the picture mode and the image's lock come back. Converted, it
//   gives no image: convert-image answers nil.
// - The Window module registers draw-picture and draw-picture-in-rect (`DefinePictureMethods`) and,
//   from windows/picture_view.cpp, get-window-image and the view class obj-picture; a port's
//   `GetPictureModeOverride` gives the mode they draw in. A picture view holds its cache as the
//   offscreen value (marked with the view), so a cache the application disposed is no cache.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/rect.h"
#include "kernel/heap.h"

// Decoders refuse an image whose pixels would take more bytes than this.
constexpr int64_t kMaxDecodedImageBytes = int64_t{1} << 28;

bool IsPng(const uint8_t* data, size_t length);
bool IsJpeg(const uint8_t* data, size_t length);
// The header's fields only; ReadPackedDibLayout tells whether the rows are all there.
bool IsPackedDib(const uint8_t* data, size_t length);
bool IsPicture(const uint8_t* data, size_t length);

// The kinds in the order in which they are tested.
enum class ImageKind { kPng, kJpeg, kPackedDib, kPicture, kNone };
ImageKind GetImageKind(const uint8_t* data, size_t length);

// PNG and JPEG: (0, 0, width, height) from their headers; packed DIB: (0, 0, width, rows);
// anything else: the PICT frame at offsets 2 to 9. (0, 0, 0, 0) when it cannot be read.
Rect GetImageFrame(const uint8_t* data, size_t length);
// The same of a handle's data; kernel error 60 for an empty handle.
Rect GetImageHandleFrame(Handle image);

// Bits per pixel: 24 for PNG and JPEG, a packed DIB's bit count, a picture's deepest pixel image;
// 0 for a picture without one and for data of no kind.
int32_t GetImageDepth(uint8_t* data, size_t length);
int32_t GetImageHandleDepth(Handle image);
