// Clipping: the port's clip operations on the current DC and the clip-rect method.
#include "graphics/clipping.h"

#include <memory>
#include <new>

#include "graphics/grafport.h"
#include "graphics/point.h"
#include "graphics/region.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/frame.h"
#include "kernel/list.h"
#include "kernel/module.h"

namespace {
// Sets the clip of the current DC from rects and regions in port coordinates, and exposes clipping
// and invalidation to the language. SelectClipRgn works in device coordinates, so ClipRect and
// ClipRegion map through the DC first, while SectClipRect can pass logical coordinates straight
// on. The Method functions take the receiver from CurrentSelf and leave the work to its GrafPort.
// DefineClippingMethods binds them to the window class.
constexpr int kScaleProbe = 1000;  // the second point mapped to find the DC's scale
}  // namespace

// --- native operations ---

void GrafPort::ResetClip() { SelectClipRgn(CurrentDC(), nullptr); }

void GrafPort::ClipRect(const Rect& r) {
  POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  LPtoDP(CurrentDC(), corners, 2);
  HRGN clip = CreateRectRgn(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
  RegionOwner owner(clip);
  // SelectClipRgn copies the region, so the clip stays in force after the local handle is gone.
  SelectClipRgn(CurrentDC(), clip);
}

// A region in port coordinates follows the port's origin and any scaling of the DC.
void GrafPort::ClipRegion(HRGN region) {
  RegionOwner taken(region);
  HDC dc = CurrentDC();
  POINT probe[2] = {{0, 0}, {kScaleProbe, kScaleProbe}};
  LPtoDP(dc, probe, 2);
  // Both probe points unmoved means an origin of zero and a scale of 1, so the region already is
  // in device coordinates and needs no rebuilding.
  if (probe[0].x == 0 && probe[0].y == 0 && probe[1].x == kScaleProbe && probe[1].y == kScaleProbe) {
    SelectClipRgn(dc, region);
    return;
  }
  DWORD size = GetRegionData(region, 0, nullptr);
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size]);
  if (!data) RaiseError(kErrMemory, NIL);
  GetRegionData(region, size, reinterpret_cast<RGNDATA*>(data.get()));
  // The scale is the mapped distance between the probes over 1000, divided as doubles to keep
  // fractions, and the shift is where (0, 0) landed. With an origin of (10, 20) and a scale of
  // 1.25 the probes map to (10, 20) and (1260, 1270), which gives 1250 / 1000 = 1.25 and a shift
  // of 10 and 20.
  XFORM transform = {static_cast<FLOAT>((probe[1].x - probe[0].x) / static_cast<double>(kScaleProbe)), 0, 0,
                     static_cast<FLOAT>((probe[1].y - probe[0].y) / static_cast<double>(kScaleProbe)),
                     static_cast<FLOAT>(probe[0].x), static_cast<FLOAT>(probe[0].y)};
  HRGN transformed = ExtCreateRegion(&transform, size, reinterpret_cast<RGNDATA*>(data.get()));
  RegionOwner made(transformed);
  SelectClipRgn(dc, transformed);
}

void SectClipRect(const Rect& r) { IntersectClipRect(CurrentDC(), r.left, r.top, r.right, r.bottom); }

// --- primitives ---

static Value MethodClipRect(Value rect) {
  ValueToPort(CurrentSelf)->ClipRect(ValueToRect(rect));
  return NO_VALUE;
}

// A rect list, or four coordinates.
static Value MethodInvalRect(Value left, Value top, Value right, Value bottom) {
  // A pair in the first argument decides the form, and the other three are then not read.
  Rect r = IsPair(left) ? ValueToRect(left)
                        : MakeRect(ValueToShort(left), ValueToShort(top), ValueToShort(right), ValueToShort(bottom));
  ValueToPort(CurrentSelf)->InvalRect(r, true, false);
  return NO_VALUE;
}

// With keep-offscreens true the caches keep their dirty rects.
static Value MethodInvalWindow(Value keepOffscreens) {
  GrafPort* port = ValueToPort(CurrentSelf);
  port->InvalRect(port->rect, !IsTrue(keepOffscreens), false);
  return NO_VALUE;
}

static Value MethodInvalView() {
  ValueToPort(CurrentSelf)->InvalView();
  return NO_VALUE;
}

static Value MethodValidRect(Value rect) {
  ValueToPort(CurrentSelf)->ValidRect(ValueToRect(rect));
  return NO_VALUE;
}

// --- module ---

namespace {
class ClippingModule : public Module {
 public:
  ClippingModule() : Module("Interfac/Clipping") {}
};
ClippingModule module;
}  // namespace

Module& InterfacClippingModule = module;

void DefineClippingMethods(Value windowClass) {
  module.DefineClassPrimitive1(windowClass, "clip-rect", MethodClipRect);
  module.DefineClassPrimitive4(windowClass, "inval-rect", MethodInvalRect);
  module.DefineClassPrimitive1(windowClass, "inval-window", MethodInvalWindow);
  module.DefineClassPrimitive0(windowClass, "inval-view", MethodInvalView);
  module.DefineClassPrimitive1(windowClass, "valid-rect", MethodValidRect);
}
