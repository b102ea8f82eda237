// The module Interfac/Picture: images drawn into the current port, their frames, conversion,
// depth, kind and transfer mode of images, and the picture methods of windows.
#include "graphics/picture.h"

#include <algorithm>

#include "graphics/color.h"
#include "graphics/grafport.h"
#include "graphics/image.h"
#include "graphics/image_convert.h"
#include "graphics/jpeg_codec.h"
#include "graphics/pict_draw.h"
#include "graphics/pict_tables.h"
#include "graphics/png_codec.h"
#include "graphics/transparent_draw.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/frame.h"
#include "kernel/handle_streams.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/pointer_type.h"
#include "kernel/symbol.h"

// Checks the image handles that language values carry, sorts their bytes into a kind and sends
// them to the matching decoder or player. The drawing methods turn their arguments into native
// ones and pass through DrawImageAt or DrawImageInRect to DrawImage, which keeps the handle locked
// for the whole draw. Queries lock and classify in the same way before they read anything. Init
// has to run before format keywords can be compared, and DefinePictureMethods adds the window
// methods separately, once the caller has a class.
RGBColor PictureForeColor = {0, 0, 0};

namespace {
constexpr int kDefaultQuality = 75;
constexpr int kMaxQuality = 100;
constexpr RGBColor kBlack = {0, 0, 0};

struct FormatKeywords {
  Value picture = NIL;
  Value bmp = NIL;
  Value jpeg = NIL;
  Value png = NIL;
};
// Filled by Init. Interned keywords are unique, so a plain == on the values is enough to recognise
// one.
FormatKeywords formats;

// Decodes PNG or JPEG data and draws the DIB it gives; data that does not decode leaves no DIB to
// lock, kernel error 60.
void DrawDecoded(Handle (*decode)(ObjInputHandle&), const uint8_t* data, size_t size, const Rect& r, int16_t mode) {
  ObjInputHandle stream;
  stream.FromPointer(data, static_cast<uint32_t>(size));
  // Declared before the lock, so on the way out the DIB is unlocked first and only then freed.
  OwnedHandle dib(decode(stream));
  if (!dib.Get()) RaiseError(kErrPurgedHandle, NIL);
  HandleLock lock(dib.Get());
  DrawPackedDib(static_cast<const uint8_t*>(lock.Address()), static_cast<size_t>(GetHandleSize(dib.Get())), r, mode);
}

// An image's bytes with the lock that holds them in place. The lock must stay the first member,
// because data is initialised from its address; data may be used only while this object lives.
struct LockedImage {
  explicit LockedImage(Handle image)
      : lock(image), data(static_cast<uint8_t*>(lock.Address())), size(static_cast<size_t>(GetHandleSize(image))) {}
  HandleLock lock;
  uint8_t* data;
  size_t size;
};

RGBColor ColourOrBlack(Value colour) { return IsTrue(colour) ? ValueToRGBColor(colour) : kBlack; }

int16_t ScaleFactor(Value factor) { return IsTrue(factor) ? ValueToShort(factor) : 1; }

// :png has no case of its own, so it gives kOther just as an unknown keyword does.
ImageFormat FormatOf(Value keyword) {
  if (keyword == formats.picture) return ImageFormat::kPicture;
  if (keyword == formats.bmp) return ImageFormat::kBmp;
  if (keyword == formats.jpeg) return ImageFormat::kJpeg;
  return ImageFormat::kOther;
}
}  // namespace

// --- native operations ---

Handle ValueToImageHandle(Value image) {
  // The tag is tested first, so the pointer type is looked up only for a pointer value.
  if (GetTag(image) != TAG_POINTER || !PointerTypeOf(image).IsHandleKind()) RaiseError(kErrBadArgument, image);
  Handle h = GetRawHandle(image);
  // A value can outlast its handle, so liveness is checked before a caller locks it.
  if (!IsLiveHandle(h)) RaiseError(kErrBadArgument, image);
  return h;
}

void DrawImage(Handle image, const Rect& r, int16_t mode, RGBColor foreColor) {
  LockedImage locked(image);
  // Set before the kind is known, so the colour changes even when the data is of no kind or fails
  // to decode.
  PictureForeColor = foreColor;
  switch (GetImageKind(locked.data, locked.size)) {
    case ImageKind::kPng: DrawDecoded(DecodePng, locked.data, locked.size, r, mode); break;
    case ImageKind::kJpeg: DrawDecoded(DecodeJpeg, locked.data, locked.size, r, mode); break;
    case ImageKind::kPackedDib: DrawPackedDib(locked.data, locked.size, r, mode); break;
    case ImageKind::kPicture: DrawPicture(locked.data, static_cast<int32_t>(locked.size), r, mode, foreColor); break;
    case ImageKind::kNone: break;
  }
}

void DrawImageAt(GrafPort* port, Handle image, int32_t h, int32_t v, int16_t numerator, int16_t denominator,
                 RGBColor foreColor) {
  // Tested before the divisions below, where a zero would be undefined behaviour.
  if (denominator == 0) RaiseError(kErrDivisionByZero, NIL);
  const Rect frame = GetImageHandleFrame(image);
  // Widened to 64 bits so the product cannot overflow, and multiplied before dividing to keep
  // precision: a side of 101 at 1/2 gives 50, at 3/2 gives 151.
  const int64_t width = int64_t{frame.right - frame.left} * numerator / denominator;
  const int64_t height = int64_t{frame.bottom - frame.top} * numerator / denominator;
  const Rect r = MakeRect(h, v, static_cast<int32_t>(h + width), static_cast<int32_t>(v + height));
  DrawImage(image, r, port->GetPictureModeOverride(), foreColor);
}

void DrawImageInRect(GrafPort* port, Handle image, const Rect& r, RGBColor foreColor) {
  DrawImage(image, r, port->GetPictureModeOverride(), foreColor);
}

Rect GetImageBitmapRect(Handle image) {
  LockedImage locked(image);
  switch (GetImageKind(locked.data, locked.size)) {
    case ImageKind::kPicture: {
      // Left unset on purpose: GetPictBitsRect writes it only when it answers true.
      RECT bits;
      if (GetPictBitsRect(locked.data, static_cast<int32_t>(locked.size), &bits)) return bits;
      return GetImageFrame(locked.data, locked.size);
    }
    case ImageKind::kNone: RaiseError(kErrNotAnImage, NIL);
    default: return GetImageFrame(locked.data, locked.size);
  }
}

// --- primitives ---

static Value RectPart(const Rect& r, Value part) { return GetRectPart(r.left, r.top, r.right, r.bottom, part); }

static Value PrimConvertImage(Value image, Value format, Value depth, Value quality) {
  Handle h = ValueToImageHandle(image);
  const ImageFormat f = FormatOf(format);
  int32_t d = IsTrue(depth) ? ValueToLong(depth) : GetImageHandleDepth(h);
  // A depth of zero or less, whether passed in or reported by the image, falls back to the
  // screen's.
  if (d <= 0) d = GetScreenDepth();
  // JPEG output is held to 8 or 24 bits: 1 and 4 become 8, while 16 and 32 become 24. This comes
  // after the screen fallback so that its depth is adjusted too.
  if (f == ImageFormat::kJpeg && d != 8 && d != 24) d = d < 8 ? 8 : 24;
  // Out-of-range qualities are clamped, not refused: 150 becomes 100 and -5 becomes 0.
  const int q = IsTrue(quality) ? static_cast<int>(std::clamp<int32_t>(ValueToLong(quality), 0, kMaxQuality))
                                : kDefaultQuality;
  Handle converted = ConvertImage(h, f, d, q);
  return converted ? PointerTypeAt(kHandleType).NewHandlePointer(converted) : NIL;
}

static Value PrimGetImageRect(Value image, Value part) {
  return RectPart(GetImageHandleFrame(ValueToImageHandle(image)), part);
}

static Value PrimGetImageBitmapRect(Value image, Value part) {
  return RectPart(GetImageBitmapRect(ValueToImageHandle(image)), part);
}

static Value PrimGetImageMode(Value image) {
  LockedImage locked(ValueToImageHandle(image));
  if (GetImageKind(locked.data, locked.size) != ImageKind::kPicture) return MakeFixnum(0);
  const int32_t mode = GetPictBitsMode(locked.data, static_cast<int32_t>(locked.size));
  // The -1 of a picture without pixel images becomes NIL, which keeps it distinct from mode 0.
  return mode < 0 ? NIL : MakeFixnum(mode);
}

static Value PrimSetImageMode(Value image, Value mode) {
  LockedImage locked(ValueToImageHandle(image));
  // Rewrites the picture's own bytes under the lock. Bit 0x40 survives: an old word of 0x40 set to
  // 0x24 becomes 0x64, and get-image-mode still answers 0x24. For other kinds the mode argument is
  // not even converted.
  if (GetImageKind(locked.data, locked.size) == ImageKind::kPicture)
    SetPictBitsMode(locked.data, static_cast<int32_t>(locked.size), static_cast<int16_t>(ValueToLong(mode)));
  return NO_VALUE;
}

static Value PrimGetImageDepth(Value image) {
  const int32_t depth = GetImageHandleDepth(ValueToImageHandle(image));
  return depth > 0 ? MakeFixnum(depth) : NIL;
}

static Value PrimIsImage(Value image, Value kind) {
  LockedImage locked(ValueToImageHandle(image));
  // Each keyword picks its own test; an unknown one leaves null and answers NIL, though a bad
  // image value has already raised an error.
  bool (*test)(const uint8_t*, size_t) = kind == formats.png       ? IsPng
                                         : kind == formats.jpeg    ? IsJpeg
                                         : kind == formats.bmp     ? IsPackedDib
                                         : kind == formats.picture ? IsPicture
                                                                   : nullptr;
  return test && test(locked.data, locked.size) ? T : NIL;
}

static Value PrimIsImageFile(Value, Value) { return NIL; }

// draw-picture: image, point (v . h), numerator and denominator (NIL: 1), colour (NIL: black).
static Value MethodDrawPicture(Value image, Value point, Value numerator, Value denominator, Value colour) {
  // The receiver supplies only the port, whose picture mode override is applied to the draw.
  GrafPort* port = ValueToPort(CurrentSelf);
  Handle h = ValueToImageHandle(image);
  const Point at = ValueToPoint(point);
  DrawImageAt(port, h, at.h, at.v, ScaleFactor(numerator), ScaleFactor(denominator), ColourOrBlack(colour));
  return NO_VALUE;
}

static Value MethodDrawPictureInRect(Value image, Value rect, Value colour) {
  GrafPort* port = ValueToPort(CurrentSelf);
  DrawImageInRect(port, ValueToImageHandle(image), ValueToRect(rect), ColourOrBlack(colour));
  return NO_VALUE;
}

// --- module ---

namespace {
class PictureModule : public Module {
 public:
  PictureModule() : Module("Interfac/Picture") {}
  void Init() override {
    Module::Init();
    // Interned here rather than in a static initialiser; the primitives defined below compare
    // against these values.
    formats = FormatKeywords{InternKeyword(":picture"), InternKeyword(":bmp"), InternKeyword(":jpeg"),
                             InternKeyword(":png")};
    DefinePrimitive4("convert-image", PrimConvertImage);
    DefinePrimitive2("get-image-rect", PrimGetImageRect);
    DefinePrimitive2("get-image-bitmap-rect", PrimGetImageBitmapRect);
    DefinePrimitive1("get-image-mode", PrimGetImageMode);
    DefinePrimitive2("set-image-mode", PrimSetImageMode);
    DefinePrimitive1("get-image-depth", PrimGetImageDepth);
    DefinePrimitive2("is-image?", PrimIsImage);
    DefinePrimitive2("is-image-file?", PrimIsImageFile);
  }
};
PictureModule module;
}  // namespace

// Lets other files reach the module while its class stays private to this one.
Module& InterfacPictureModule = module;

void DefinePictureMethods(Value windowClass) {
  // The count covers the arguments alone; the window itself arrives through CurrentSelf.
  module.DefineClassPrimitive5(windowClass, "draw-picture", MethodDrawPicture);
  module.DefineClassPrimitive3(windowClass, "draw-picture-in-rect", MethodDrawPictureInRect);
}
