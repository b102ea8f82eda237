// The portrait module: the portrait-code primitives and the methods that cut, place, dither and
// mask the pixels of views' 8-bit offscreens.
#include "morva/morva.h"

#include <optional>
#include <string>

#include "graphics/point.h"
#include "graphics/rect.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/frame.h"
#include "kernel/heap.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/pointer_arguments.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "morva/intercode.h"
#include "morva/line_art.h"
#include "morva/part_bitmap.h"
#include "morva/silhouette_mask.h"
#include "windows/window.h"
#include "windows/window_methods.h"

// --- native operations ---

PixelBytes EightBitPixels(const OffscreenPort* offscreen, Value culprit) {
  if (!offscreen || !offscreen->bits || !offscreen->bitmapInfo || offscreen->bitmapInfo->bmiHeader.biBitCount != 8)
    RaiseError(kErrBadArgument, culprit);
  GdiFlush();
  PixelBytes image;
  image.bits = static_cast<uint8_t*>(offscreen->bits);
  image.width = GetOffscreenWidth(offscreen);
  image.height = GetOffscreenHeight(offscreen);
  image.rowBytes = GetOffscreenRowBytes(offscreen);
  return image;
}

namespace {

// The spans of a NewPtr block: kernel error 2 for any other value.
MaskSpans MaskArgument(Value mask, std::optional<RawAccess>& access) {
  void* raw = PointerType::GetRawPointer(PointerArgument(mask));
  if (PointerTypeOf(mask).Index() != kMemoryPointerType || !PtrHandle(raw)) RaiseError(kErrBadArgument, mask);
  const int32_t count = GetPtrSize(raw) / kMaskSpanSize;
  access.emplace(mask, 0, static_cast<uint32_t>(count * kMaskSpanSize), true);
  return MaskSpans(access->Address(), count);
}

// A part bitmap's handle locked for the scope, its header read: kernel error 2 for a handle too
// short for its header or its pixels, or a negative width or height.
class PartArgument {
 public:
  explicit PartArgument(Value part) : handle_(LiveHandleArgument(part)) {
    const int32_t size = GetHandleSize(handle_);
    if (size < kPartHeaderSize) RaiseError(kErrBadArgument, part);
    lock_.emplace(handle_);
    bytes_ = static_cast<const uint8_t*>(lock_->Address());
    if (!ReadPartHeader(bytes_, size, &bounds_)) RaiseError(kErrBadArgument, part);
  }
  const PartBounds& Bounds() const { return bounds_; }
  const uint8_t* Pixels() const { return bytes_ + kPartHeaderSize; }

 private:
  Handle handle_;
  std::optional<HandleLock> lock_;
  const uint8_t* bytes_ = nullptr;
  PartBounds bounds_;
};

Value RowToValue(const uint16_t* fields) {
  Value row = NIL;
  for (int field = kIntercodeFields - 1; field >= 0; field--) row = Cons(MakeFixnum(fields[field]), row);
  return row;
}

}  // namespace

// --- primitives ---

// (intercode-code rows): 22 rows of at least 6 integers, each taken by its low 16 bits.
static Value PrimIntercodeCode(Value rows) {
  Intercode code;
  Value rest = rows;
  for (auto& fields : code.values) {
    if (!IsPair(rest)) RaiseError(kErrBadArgument, rows);
    Value row = Car(rest);
    for (uint16_t& value : fields) {
      if (!IsPair(row)) RaiseError(kErrBadArgument, Car(rest));
      value = static_cast<uint16_t>(ValueToLong(Car(row)));
      row = Cdr(row);
    }
    rest = Cdr(rest);
  }
  EncodeIntercode(code);
  return NewStringCopy(code.text);
}

// (intercode-decode text): (version row0 ... row21), or NIL for a code of another version.
static Value PrimIntercodeDecode(Value text) {
  StringArgument(text);
  const std::string characters(StringText(text), StringLength(text));
  Intercode code;
  if (!DecodeIntercode(code, characters.data(), characters.size())) return NIL;
  Value rows = NIL;
  for (int row = kIntercodeRows - 1; row >= 0; row--) rows = Cons(RowToValue(code.values[row]), rows);
  return Cons(MakeFixnum(code.version), rows);
}

// (get-morva-rect part selector): the part's rect from its header, or the part of it named.
static Value PrimGetMorvaRect(Value part, Value selector) {
  PartBounds b;
  {
    const PartArgument bitmap(part);
    b = bitmap.Bounds();
  }
  return GetRectPart(b.left, b.top, b.right, b.bottom, selector);
}

// --- methods ---

// (get-morva-picture ignored side dark-background? mask-window): the view's drawn part.
static Value MethodGetMorvaPicture(Value, Value side, Value darkBackground, Value maskWindow) {
  ObjWindow* view = SelfWindow();
  const int32_t sideCode = ValueToShort(side);
  const PixelBytes image = EightBitPixels(view->offscreen.Drawing(), CurrentSelf);
  PixelBytes mask;
  const bool masked = IsTrue(maskWindow);
  if (masked) mask = EightBitPixels(ValueToWindow(maskWindow)->offscreen.Drawing(), maskWindow);
  const BackgroundRule rule{IsTrue(darkBackground), masked ? &mask : nullptr};
  const PartBounds bounds = FindPartBounds(image, view->rect.right, view->rect.bottom, sideCode, rule);
  const int64_t size = PartByteSize(bounds);
  if (size > INT32_MAX) RaiseError(kErrMemory, NIL);
  Handle part = NewHandleOrError(static_cast<int32_t>(size));
  {
    HandleLock lock(part);
    StorePart(image, bounds, static_cast<uint8_t*>(lock.Address()));
  }
  return NewHandleValue(part);
}

// (put-morva-picture part mirror? layer? frame): the part shown through the frame in the view's
// own offscreen filled white (layer) or its root offscreen filled black.
static Value MethodPutMorvaPicture(Value part, Value mirror, Value layer, Value frameValue) {
  ObjWindow* view = SelfWindow();
  const Rect frame = ValueToRect(frameValue);
  const bool onLayer = IsTrue(layer);
  const PixelBytes target = EightBitPixels(onLayer ? view->offscreen.Own() : view->offscreen.Root(), CurrentSelf);
  const PartArgument bitmap(part);
  PlacePart(target, bitmap.Pixels(), bitmap.Bounds(), frame, IsTrue(mirror), onLayer ? 255 : 0);
  return NO_VALUE;
}

// (apply-line-art rect): the view's drawing offscreen dithered inside the rect.
static Value MethodApplyLineArt(Value rect) {
  ObjWindow* view = SelfWindow();
  const Rect r = SectRect(ValueToRect(rect), view->rect);
  ApplyLineArt(EightBitPixels(view->offscreen.Drawing(), CurrentSelf), r);
  return NO_VALUE;
}

// (init-mask mask): every span empty.
static Value MethodInitMask(Value mask) {
  std::optional<RawAccess> access;
  InitMask(MaskArgument(mask, access));
  return NO_VALUE;
}

// (compute-mask mask window): the spans widened by the window's ink, in its parent's coordinates.
static Value MethodComputeMask(Value mask, Value window) {
  ObjWindow* part = ValueToWindow(window);
  const PixelBytes image = EightBitPixels(part->offscreen.Drawing(), window);
  const Rect inParent = part->GetParentRect();
  std::optional<RawAccess> access;
  WidenMask(MaskArgument(mask, access), image, part->rect, inParent);
  return NO_VALUE;
}

// (apply-mask mask rect): the image of the view's offscreen owner cleared outside the mask.
static Value MethodApplyMask(Value mask, Value rect) {
  ObjWindow* owner = SelfWindow()->offscreen.Owner();
  if (!owner) RaiseError(kErrBadArgument, CurrentSelf);
  const PixelBytes image = EightBitPixels(owner->offscreen.Drawing(), CurrentSelf);
  const Rect r = SectRect(ValueToRect(rect), owner->rect);
  std::optional<RawAccess> access;
  ApplyMask(image, MaskArgument(mask, access), r);
  return NO_VALUE;
}

// --- module ---

namespace {

class MorvaModule : public Module {
 public:
  MorvaModule() : Module("Interfac/Morva") {}
  void Init() override {
    Module::Init();
    DefinePrimitive1("intercode-code", PrimIntercodeCode);
    DefinePrimitive1("intercode-decode", PrimIntercodeDecode);
    DefinePrimitive2("get-morva-rect", PrimGetMorvaRect);
    Value window = GetSymbolValue(InternSymbol("obj-window"));
    DefineClassPrimitive4(window, "get-morva-picture", MethodGetMorvaPicture);
    DefineClassPrimitive4(window, "put-morva-picture", MethodPutMorvaPicture);
    DefineClassPrimitive1(window, "apply-line-art", MethodApplyLineArt);
    DefineClassPrimitive1(window, "init-mask", MethodInitMask);
    DefineClassPrimitive2(window, "compute-mask", MethodComputeMask);
    DefineClassPrimitive2(window, "apply-mask", MethodApplyMask);
  }
};
MorvaModule module;

}  // namespace

Module& InterfacMorvaModule = module;
