// Images of QuickTime sprite movies: pictures recompressed by QuickTime and added to a key-frame
// sample as 'imag' atoms; image descriptions put in big-endian order.
#pragma once

#include <cstdint>

#include "kernel/four_char_code.h"
#include "kernel/value.h"
#include "storage/quicktime_library.h"

class Module;

constexpr int32_t kImageDescriptionSize = 86;

// Puts an image description (QuickTime's layout, perhaps followed by a colour table) of `size`
// bytes in big-endian order. A description of exactly 86 bytes with colour table id 0 gets the
// id -1; with id 0 and more bytes the colour table that follows is converted too. Only fields
// and colour entries wholly within the size are touched.
void SwapImageDescription(uint8_t* bytes, int32_t size);

// The messages of a drawing procedure that RecompressPicture calls.
enum DrawingMessage : int16_t { kDrawBegin = 1, kDrawEnd = 2, kDrawBounds = 3, kDrawImage = 4 };
constexpr OSType kDrawImageRequest = FourCharCode("imag");  // draw into the current world
constexpr OSType kDrawErrorRequest = FourCharCode("err ");  // the end after a failed step
// Answers a QuickTime result; bounds fills the rectangle for kDrawBounds. Throws pass through.
typedef int16_t (*DrawingProcedure)(int16_t message, uint32_t request, QTRect* bounds, void* reference);

// What a recompression gives: the image description and the compressed bytes, QuickTime's
// handles, the caller's to dispose.
struct RecompressedImage {
  QTHandle description = nullptr;
  QTHandle data = nullptr;
};
// Draws what the procedure draws into a 16-bit world of its bounds and compresses it with
// QuickTime's 'rle ' codec; with a key colour the world is first painted with it, so that the
// codec keeps it as the transparent colour. Answers 0 or the failing step's QuickTime result;
// the current world is the caller's again afterwards, and nothing made but the result is left.
int16_t RecompressPicture(DrawingProcedure draw, void* reference, const QTRGBColor* key, RecompressedImage* result);

// Adds the image's atoms ('imag' under 'dflt' and 'imct', holding 'imda', 'imrg' and 'name') to
// a sample container. A picture shorter than its header is kernel error 29; QuickTime's errors
// raise 62.
void AddImageToContainer(QTHandle container, Value picture, Value keyColour, int32_t imageId, Value registration,
                         Value name);

// add-image-to-container.
void DefineImageMethods(Module& module, Value cls);
