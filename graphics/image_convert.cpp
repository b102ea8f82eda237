// Images converted between kinds and depths: drawn into an offscreen of the depth asked and
// captured as a PICT or a packed DIB, decoded from PNG and JPEG, and packed DIBs encoded as JPEG.
#include "graphics/image_convert.h"

#include <memory>

#include "graphics/capture.h"
#include "graphics/color.h"
#include "graphics/dib.h"
#include "graphics/grafport.h"
#include "graphics/image.h"
#include "graphics/jpeg_codec.h"
#include "graphics/offscreen.h"
#include "graphics/picture.h"
#include "graphics/png_codec.h"
#include "kernel/handle_streams.h"
#include "kernel/number.h"

namespace {
constexpr int16_t kConversionClut = 501;  // the colours of 8-bit conversions
constexpr int16_t kSourceCopy = 0;        // the picture mode that copies every pixel image
constexpr RGBColor kBlack = {0, 0, 0};

struct OffscreenDeleter {
  void operator()(OffscreenPort* offscreen) const { DeleteOffscreen(offscreen); }
};

int32_t OrScreenDepth(int32_t depth) { return depth == 0 ? GetScreenDepth() : depth; }

// The JPEG of a packed DIB, which the stream disposes when asked.
Handle Encode(Handle dib, int quality, bool dispose) {
  ObjInputHandle stream;
  stream.FromHandle(dib);
  stream.SetDisposeHandle(dispose);
  return EncodeJpeg(stream, quality);
}

int32_t DibBitCount(Handle dib) {
  HandleLock lock(dib);
  PackedDibLayout layout;
  if (!ReadPackedDibLayout(lock.Address(), static_cast<size_t>(GetHandleSize(dib)), &layout)) return 0;
  return layout.bitCount;
}

// A packed DIB in the format; an owned DIB is disposed unless it is the answer. 0 for a DIB whose
// parts do not lie within its handle.
Handle ConvertDib(Handle dib, bool owned, ImageFormat format, int32_t depth, int quality) {
  OwnedHandle disposed(owned ? dib : 0);
  if (!dib) return 0;
  const int32_t bits = DibBitCount(dib);
  if (bits == 0) return 0;
  switch (format) {
    case ImageFormat::kBmp:
      if (depth != bits) return ImageToDib(dib, depth);
      return owned ? disposed.Release() : CopyHandle(dib);
    case ImageFormat::kJpeg: {
      if (bits == 8 || bits == 24) return Encode(dib, quality, false);
      Handle intermediate = ImageToDib(dib, bits < 8 ? 8 : 24);
      return intermediate ? Encode(intermediate, quality, true) : 0;
    }
    default: return ImageToPict(dib, depth);
  }
}

// The DIB of PNG or JPEG data; 0 for data that does not decode (cut short, damaged, or too large
// for the decoders), which convert-image answers with nil.
Handle DecodeData(Handle (*decode)(ObjInputHandle&), Handle image) {
  ObjInputHandle stream;
  stream.FromHandle(image);
  return decode(stream);
}
}  // namespace

Handle DrawAndCapture(Handle image, int16_t offscreenDepth, int16_t format, NoOffscreen onFailure) {
  const Rect frame = GetImageHandleFrame(image);
  const Rect r = MakeRect(0, 0, frame.right - frame.left, frame.bottom - frame.top);
  if (EmptyRect(r)) return 0;
  const Value clut = offscreenDepth == 8 ? MakeFixnum(kConversionClut) : NIL;
  std::unique_ptr<OffscreenPort, OffscreenDeleter> offscreen(
      onFailure == NoOffscreen::kRaise ? NewOffscreen(r, offscreenDepth, nullptr, 1, clut)
                                       : NewOffscreenOrNull(r, offscreenDepth, clut));
  if (!offscreen) return 0;
  {
    PortSaver saver(offscreen.get());
    DrawImage(image, r, kSourceCopy, kBlack);
  }
  return CaptureImage(offscreen.get(), r, format, false);
}

Handle ImageToPict(Handle image, int32_t depth) {
  return DrawAndCapture(image, OrScreenDepth(depth) > 8 ? 16 : 8, kCapturePict, NoOffscreen::kRaise);
}

Handle ImageToDib(Handle image, int32_t depth) {
  depth = OrScreenDepth(depth);
  return DrawAndCapture(image, depth <= 8 ? 8 : depth < 24 ? 16 : 24, kCaptureDib, NoOffscreen::kRaise);
}

Handle ConvertImage(Handle image, ImageFormat format, int32_t depth, int quality) {
  ImageKind kind;
  {
    HandleLock lock(image);
    kind = GetImageKind(static_cast<const uint8_t*>(lock.Address()), static_cast<size_t>(GetHandleSize(image)));
  }
  switch (kind) {
    case ImageKind::kPng: return ConvertDib(DecodeData(DecodePng, image), true, format, depth, quality);
    case ImageKind::kJpeg: return ConvertDib(DecodeData(DecodeJpeg, image), true, format, depth, quality);
    case ImageKind::kPackedDib: return ConvertDib(image, false, format, depth, quality);
    default: {
      if (format == ImageFormat::kPicture) return ImageToPict(image, depth);
      Handle dib = ImageToDib(image, depth);
      if (format == ImageFormat::kBmp || !dib) return dib;
      return Encode(dib, quality, true);
    }
  }
}
