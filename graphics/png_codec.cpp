// PNG images read with libpng 1.6: the read structures created for the installed version, a read
// function over an input stream, an error function that returns to the decoder without a message,
// the transformations to 8-bit RGB, and the conversion into a top-down packed DIB.
#include "graphics/png_codec.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>

#include "graphics/dib.h"
#include "graphics/image.h"
#include "kernel/handle_streams.h"

namespace {
constexpr int kSignatureBytes = 8;
constexpr double kScreenGamma = 2.2;
constexpr double kBackgroundGamma = 1.0;
constexpr png_uint_32 kMaxSide = 65535;  // libpng refuses wider or taller images before reading them
constexpr int kRgbChannels = 3;
// Ancillary chunks the decoder has no use for: skipped in small pieces rather than read whole
// into memory, so that a damaged length cannot make libpng allocate gigabytes.
constexpr png_byte kUnusedChunks[] = "tEXt\0zTXt\0iTXt\0pCAL\0sCAL\0sPLT\0tIME\0eXIf\0hIST\0sTER\0pHYs\0oFFs";
constexpr int kUnusedChunkCount = sizeof kUnusedChunks / 5;

// What a decode or a frame read holds: libpng's structures and the decoded pixels, all freed with it.
struct PngReader {
  explicit PngReader(ObjInputHandle& s) : stream(s) {}
  ~PngReader() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  ObjInputHandle& stream;
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int channels = 0;
  size_t rowBytes = 0;
  std::unique_ptr<uint8_t, PtrDisposer> pixels;
  std::unique_ptr<png_bytep, PtrDisposer> rows;
};

void ReadFromStream(png_structp png, png_bytep data, size_t length) {
  ObjInputHandle* stream = static_cast<ObjInputHandle*>(png_get_io_ptr(png));
  if (length > UINT32_MAX || stream->ReadBlock(data, static_cast<uint32_t>(length)) != length)
    png_error(png, "the data ends");
}

// libpng's errors end the decode at its set-jump point; nothing is shown.
[[noreturn]] void ReturnToDecoder(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void IgnoreWarning(png_structp, png_const_charp) {}

bool CreateStructures(PngReader& r) {
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ReturnToDecoder, IgnoreWarning);
  if (!r.png) return false;
  r.info = png_create_info_struct(r.png);
  if (!r.info) return false;
  png_set_read_fn(r.png, &r.stream, ReadFromStream);
  png_set_user_limits(r.png, kMaxSide, kMaxSide);
  png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, kUnusedChunks, kUnusedChunkCount);
  return true;
}

// The header chunks, read after the signature. Called under a set-jump point.
void ReadInfo(PngReader& r) {
  r.stream.SetStreamPos(kSignatureBytes);
  png_set_sig_bytes(r.png, kSignatureBytes);
  png_read_info(r.png, r.info);
}

// To 8-bit RGB, with or without alpha; composited over the background colour and gamma-corrected
// when the file gives them. Called under a set-jump point.
void SetTransformations(PngReader& r) {
  png_structp png = r.png;
  const int depth = png_get_bit_depth(png, r.info);
  const int colourType = png_get_color_type(png, r.info);
  if (depth == 16) png_set_strip_16(png);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, r.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_color_16p background;
  if (png_get_bKGD(png, r.info, &background))
    png_set_background(png, background, PNG_BACKGROUND_GAMMA_FILE, 1, kBackgroundGamma);
  double fileGamma;
  if (png_get_gAMA(png, r.info, &fileGamma)) png_set_gamma(png, kScreenGamma, fileGamma);
  png_set_interlace_handling(png);
  png_read_update_info(png, r.info);
}

// Reads the whole image into the reader's pixels; false after a libpng error or for an image
// past the size limit.
bool ReadPixels(PngReader& r) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  ReadInfo(r);
  SetTransformations(r);
  r.width = png_get_image_width(r.png, r.info);
  r.height = png_get_image_height(r.png, r.info);
  r.channels = png_get_channels(r.png, r.info);
  r.rowBytes = png_get_rowbytes(r.png, r.info);
  const int64_t bytes = static_cast<int64_t>(r.rowBytes) * r.height;
  const int64_t dibBytes = kDibHeaderSize + DibRowBytes(r.width, 24) * r.height;
  if (r.channels < kRgbChannels || r.rowBytes < r.width * size_t{3} || bytes > kMaxDecodedImageBytes ||
      dibBytes > kMaxDecodedImageBytes)
    return false;
  r.pixels.reset(static_cast<uint8_t*>(NewPtrOrError(static_cast<int32_t>(bytes))));
  r.rows.reset(static_cast<png_bytep*>(NewPtrOrError(static_cast<int32_t>(r.height * sizeof(png_bytep)))));
  for (png_uint_32 y = 0; y < r.height; y++) r.rows.get()[y] = r.pixels.get() + y * r.rowBytes;
  png_read_image(r.png, r.rows.get());
  png_read_end(r.png, nullptr);
  return true;
}

bool ReadFrame(PngReader& r) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  ReadInfo(r);
  r.width = png_get_image_width(r.png, r.info);
  r.height = png_get_image_height(r.png, r.info);
  return true;
}

// Blue, green, red from red, green, blue; a fourth channel is dropped.
Handle MakeDib(const PngReader& r) {
  const int32_t width = static_cast<int32_t>(r.width), height = static_cast<int32_t>(r.height);
  const int64_t stride = DibRowBytes(width, 24);
  Handle dib = NewHandle(static_cast<int32_t>(kDibHeaderSize + stride * height));
  HandleLock lock(dib);
  uint8_t* out = static_cast<uint8_t*>(lock.Address());
  FillBitmapInfoHeader(reinterpret_cast<BITMAPINFOHEADER*>(out), width, -height, 24, 0, 0, 0);
  for (int32_t y = 0; y < height; y++) {
    const uint8_t* in = r.rows.get()[y];
    uint8_t* pixel = out + kDibHeaderSize + y * stride;
    memset(pixel + width * 3, 0, static_cast<size_t>(stride - width * 3));
    for (int32_t x = 0; x < width; x++, in += r.channels, pixel += 3) {
      pixel[0] = in[2];
      pixel[1] = in[1];
      pixel[2] = in[0];
    }
  }
  return dib;
}
}  // namespace

Handle DecodePng(ObjInputHandle& stream) {
  PngReader reader(stream);
  if (!CreateStructures(reader) || !ReadPixels(reader)) return 0;
  return MakeDib(reader);
}

Rect PngFrame(ObjInputHandle& stream) {
  PngReader reader(stream);
  if (!CreateStructures(reader) || !ReadFrame(reader)) return MakeRect(0, 0, 0, 0);
  return MakeRect(0, 0, static_cast<int32_t>(reader.width), static_cast<int32_t>(reader.height));
}
