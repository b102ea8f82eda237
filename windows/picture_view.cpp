// Picture views and the images of views.
#include "windows/picture_view.h"

#include "graphics/capture.h"
#include "graphics/color.h"
#include "graphics/offscreen.h"
#include "graphics/picture.h"
#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/frame.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/persist.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "windows/event.h"
#include "windows/update_pipeline.h"
#include "windows/window_methods.h"

namespace {

// Filled by DefinePictureViews from a positional list, so the order of the fields here must match
// the order of the names there.
struct PictureViewSymbols {
  Value autoSize, scaleToFit, getContent, overridePictureMode, pictureForeColor;
  Value picture, bmp, jpeg;
};
PictureViewSymbols symbols;

constexpr RGBColor kBlack = {0, 0, 0};

Value ViewProperty(const ObjWindow* view, Value symbol) { return GetSymbolValueIn(ValueOfPeer(view), symbol); }

// The offscreen of a cache value; null for NIL and for an offscreen the application disposed.
OffscreenPort* CacheOffscreen(Value cache) {
  if (!IsTrue(cache)) return nullptr;
  // The pointer is looked up at each use instead of being kept, because the cache value can
  // outlive its offscreen.
  return static_cast<OffscreenPort*>(PointerType::GetRawPointer(cache));
}

int16_t CaptureFormatOf(Value format) {
  if (format == symbols.bmp || format == NIL) return kCaptureDib;
  if (format == symbols.jpeg) return 3;  // answered as a packed DIB: the capture encodes no JPEG
  // Every other value, :picture among them, gives the PICT format; an unknown format raises no
  // error here.
  return kCapturePict;
}

}  // namespace

// --- ObjPicture ---

void ObjPicture::Mark() {
  ObjWindow::Mark();
  // The cache value is held in a C++ field, so the collector learns of it only through this call.
  MarkValue(pictureCache);
}

void ObjPicture::Open() {
  // A cache from an earlier opening is dropped, so set-picture-cache takes effect only when called
  // after this point.
  pictureCache = NIL;
  ObjWindow::Open();
}

int16_t ObjPicture::GetPictureModeOverride() {
  Value mode = ViewProperty(this, symbols.overridePictureMode);
  // Without an integer property the answer is -1, meaning no override. Integers are cut to 16
  // bits.
  return IsInteger(mode) ? static_cast<int16_t>(ValueToLong(mode)) : -1;
}

void ObjPicture::Paint() {
  if (OffscreenPort* cache = CacheOffscreen(pictureCache)) {
    // Source and destination are the same rect, so the cached image is copied unscaled to its own
    // position. The view is not asked for its content in this case.
    CopyBits(cache->hdc, cache->mask, CurrentDC(), cache->rect, cache->rect, GetTransferMode());
    return;
  }
  Value content = Send(boundInstance, symbols.getContent, END);
  if (!IsTrue(content)) {
    // An opaque view that does not erase its background has to fill it here, or old pixels would
    // stay where there is no image.
    if (appearance.IsOpaque() && !appearance.Erases()) PaintRect(rects.ViewRect(), &appearance.Background());
    return;
  }
  Handle image = ValueToImageHandle(content);
  Value colour = ViewProperty(this, symbols.pictureForeColor);
  const RGBColor foreColor = IsTrue(colour) ? ValueToRGBColor(colour) : kBlack;
  // The image keeps its size unless scale-to-fit? is true and auto-size? is not; with both true,
  // auto-size? wins.
  if (IsTrue(ViewProperty(this, symbols.autoSize)) || !IsTrue(ViewProperty(this, symbols.scaleToFit))) {
    // Scrolling moves the image the opposite way: with a frame of 2 and a scroll of (10, 30) it is
    // drawn at (-8, -28).
    const int32_t frame = GetFrameWidth();
    DrawImageAt(this, image, frame - int32_t{scroll.H()}, frame - static_cast<int32_t>(scroll.V()), 1, 1, foreColor);
  } else {
    DrawImageInRect(this, image, rects.ViewRect(), foreColor);
  }
}

// --- the image of a view ---

// A view drawn through a cache is captured from its owner's root offscreen once the caches are up
// to date, the rect taken into the owner's coordinates and cut to the offscreen (whose DC would
// give pixels of nothing past it); any other view from its top-level window's DC.
Handle ObjWindow::CaptureViewImage(const Rect& r, int16_t format, bool rotate) {
  EventLock lock;
  if (!offscreen.Owner()) {
    PortSaver saver(this);
    return CaptureImage(nullptr, r, format, rotate);
  }
  WindowRef self(this);
  RefreshOffscreens(offscreen.Owner());
  // Refreshing can run drawing code that destroys the view or takes it out of its cache, so both
  // are tested again before use.
  if (!self.Get() || !offscreen.Owner()) return 0;
  const Point origin = MapPointTo(offscreen.Owner(), SetPt(0, 0));
  PortSaver saver(offscreen.Root(), offscreen.Owner());
  const Rect& bounds = offscreen.Root()->rect;
  // The offscreen's bounds are shifted to start at zero to match the owner's coordinates. For a
  // view at (20, 30) in its owner, a rect from (0, 0) to (50, 50) becomes (20, 30) to (70, 80),
  // and a 60 by 60 offscreen cuts it to (20, 30) to (60, 60).
  const Rect area = SectRect(MakeRect(r.left + origin.h, r.top + origin.v, r.right + origin.h, r.bottom + origin.v),
                             MakeRect(0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top));
  if (EmptyRect(area)) return 0;
  return CaptureImage(offscreen.Root(), area, format, rotate);
}

// --- methods ---

static Value MethodGetWindowImage(Value rect, Value format, Value rotate) {
  Handle image = SelfWindow()->CaptureViewImage(ValueToRect(rect), CaptureFormatOf(format), IsTrue(rotate));
  // A zero handle, as for an area wholly outside the offscreen, reaches the language as NIL.
  return image ? PointerTypeAt(kHandleType).NewHandlePointer(image) : NIL;
}

static Value MethodSetPictureCache(Value offscreen) {
  ObjWindow* view = SelfWindow();
  // Guards the static_cast below, which would misread any other kind of window.
  if (!view->IsObjPicture()) RaiseError(kErrBadArgument, CurrentSelf);
  // The converted result is not used; the value itself is stored, so that Paint can notice a
  // disposed offscreen. Nothing is redrawn here, and the cache shows at the next Paint.
  if (IsTrue(offscreen)) ValueToOffscreen(offscreen);
  static_cast<ObjPicture*>(view)->pictureCache = IsTrue(offscreen) ? offscreen : NIL;
  return NO_VALUE;
}

void DefinePictureViews(Module& module, Value windowClass) {
  InternSymbol("picture-record");
  InternSymbol("picture-resource");
  symbols = PictureViewSymbols{InternSymbol("auto-size?"),
                               InternSymbol("scale-to-fit?"),
                               InternSymbol("get-content"),
                               InternSymbol("override-picture-mode"),
                               InternSymbol("picture-fore-color"),
                               InternKeyword(":picture"),
                               InternKeyword(":bmp"),
                               InternKeyword(":jpeg")};
  module.DefineClassPrimitive3(windowClass, "get-window-image", MethodGetWindowImage);
  // The class must exist before set-picture-cache can be attached to it. As a subclass of
  // windowClass it also inherits get-window-image.
  Value pictureClass = DefineClass("obj-picture", CreatePeer<ObjPicture>, windowClass);
  module.DefineClassPrimitive1(pictureClass, "set-picture-cache", MethodSetPictureCache);
}
