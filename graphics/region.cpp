// Regions: the disposer of the "region" kind, region values and the region primitives.
#include "graphics/region.h"

#include "graphics/point.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/module.h"
#include "kernel/pointer_type.h"

// --- native operations ---

static void DeleteRegion(void* raw) { DeleteObject(static_cast<HRGN>(raw)); }

// The tag is tested first, so that a pointer type is looked up only for values that are pointers.
static bool IsRegionValue(Value v) { return GetTag(v) == TAG_POINTER && PointerTypeOf(v).Index() == kRegionType; }

Value NewRegionValue(HRGN region) {
  // Creation failures are caught here, which lets callers pass the result of a GDI create function
  // straight in.
  if (!region) RaiseError(kErrMemory, NIL);
  // The value takes over the handle: DeleteRegion, installed for this kind in Init, is what
  // deletes it.
  return PointerTypeAt(kRegionType).NewPointer(region);
}

// Refuses both a value of another kind and a region value whose raw pointer is null. The handle
// still belongs to the value, so callers must not delete it.
HRGN ValueToRegion(Value region) {
  void* raw = IsRegionValue(region) ? PointerType::GetRawPointer(region) : nullptr;
  if (!raw) RaiseError(kErrBadArgument, region);
  return static_cast<HRGN>(raw);
}

Rect GetRegionBounds(HRGN region) {
  Rect bounds;
  // For an empty region GetRgnBox fills in (0, 0, 0, 0).
  GetRgnBox(region, &bounds);
  return bounds;
}

bool EmptyRgn(HRGN region) {
  // GDI treats two empty regions as equal, so a temporary empty one serves as the yardstick. It
  // belongs to this function and must be deleted before returning, or each call would leak a
  // handle.
  HRGN empty = CreateRectRgn(0, 0, 0, 0);
  bool equal = EqualRgn(region, empty);
  DeleteObject(empty);
  return equal;
}

// --- primitives ---

static Value PrimNewRgn() { return NewRegionValue(CreateRectRgn(0, 0, 0, 0)); }

// A region disposed already is left as it is.
static Value PrimDisposeRgn(Value region) {
  // Checks only the kind; ValueToRegion would raise an error for a region whose raw pointer is
  // already null.
  if (!IsRegionValue(region)) RaiseError(kErrBadArgument, region);
  DisposePointerValue(region);
  return NO_VALUE;
}

// The destination must be an existing region; its contents are replaced and its handle stays the
// same. All three handles are obtained before CombineRgn runs, so a bad argument changes nothing.
// The destination may also be one of the sources.
static Value Combine(Value a, Value b, Value destination, int mode) {
  HRGN first = ValueToRegion(a), second = ValueToRegion(b);
  CombineRgn(ValueToRegion(destination), first, second, mode);
  return NO_VALUE;
}

static Value PrimCopyRgn(Value source, Value destination) {
  HRGN from = ValueToRegion(source);
  // RGN_COPY uses only the first source, hence the null second one. The shape is copied, so later
  // changes to the source do not reach the destination.
  CombineRgn(ValueToRegion(destination), from, nullptr, RGN_COPY);
  return NO_VALUE;
}

static Value PrimSetEmptyRgn(Value region) {
  // Empties the region in place, so other holders of the same value see it empty as well.
  SetRectRgn(ValueToRegion(region), 0, 0, 0, 0);
  return NO_VALUE;
}

static Value PrimSetRectRgn(Value region, Value left, Value top, Value right, Value bottom) {
  // The right and bottom edges are not part of the region, which agrees with PointInRect.
  SetRectRgn(ValueToRegion(region), ValueToShort(left), ValueToShort(top), ValueToShort(right), ValueToShort(bottom));
  return NO_VALUE;
}

static Value PrimRectRgn(Value region, Value rect) {
  Rect r = ValueToRect(rect);
  SetRectRgn(ValueToRegion(region), r.left, r.top, r.right, r.bottom);
  return NO_VALUE;
}

static Value PrimOffsetRgn(Value region, Value dh, Value dv) {
  OffsetRgn(ValueToRegion(region), ValueToShort(dh), ValueToShort(dv));
  return NO_VALUE;
}

static Value PrimSectRgn(Value a, Value b, Value destination) { return Combine(a, b, destination, RGN_AND); }
static Value PrimUnionRgn(Value a, Value b, Value destination) { return Combine(a, b, destination, RGN_OR); }
// The one mode of the four where order matters: what remains is the part of a outside b.
static Value PrimDiffRgn(Value a, Value b, Value destination) { return Combine(a, b, destination, RGN_DIFF); }
static Value PrimXorRgn(Value a, Value b, Value destination) { return Combine(a, b, destination, RGN_XOR); }

static Value PrimIsRectInRgn(Value rect, Value region) {
  Rect r = ValueToRect(rect);
  // RectInRegion is true as soon as any part of the rect lies in the region; the rect need not be
  // wholly inside.
  return Bool(RectInRegion(ValueToRegion(region), &r));
}

static Value PrimEqualRgn(Value a, Value b) {
  // Resolved in a statement of its own because C++ leaves the order of call arguments open; a bad
  // first region is thus always reported before a bad second one.
  HRGN first = ValueToRegion(a);
  return Bool(EqualRgn(first, ValueToRegion(b)));
}
static Value PrimEmptyRgn(Value region) { return Bool(EmptyRgn(ValueToRegion(region))); }

static Value PrimCreateOvalRgn(Value rect) {
  Rect r = ValueToRect(rect);
  return NewRegionValue(CreateEllipticRgn(r.left, r.top, r.right, r.bottom));
}

static Value PrimGetRgnRect(Value region, Value selector) {
  Rect r = GetRegionBounds(ValueToRegion(region));
  // The selector picks one part of the bounding box, such as its width or centre; any value that
  // is not a known keyword gives the whole box as a list.
  return GetRectPart(r.left, r.top, r.right, r.bottom, selector);
}

static Value PrimPtInRgn(Value point, Value region) {
  Point p = ValueToPoint(point);
  return Bool(PtInRegion(ValueToRegion(region), p.h, p.v));
}

// --- module ---

namespace {
class RegionModule : public Module {
 public:
  RegionModule() : Module("Interfac/Region") {}
  void Init() override {
    Module::Init();
    // Ties DeleteRegion to the region kind, so that disposing of a region value also releases its
    // GDI object.
    PointerTypeAt(kRegionType).InstallDisposer(DeleteRegion);
    DefinePrimitive0("newrgn", PrimNewRgn);
    DefinePrimitive1("disposergn", PrimDisposeRgn);
    DefinePrimitive2("copyrgn", PrimCopyRgn);
    DefinePrimitive1("setemptyrgn", PrimSetEmptyRgn);
    DefinePrimitive5("setrectrgn", PrimSetRectRgn);
    DefinePrimitive2("rect-rgn", PrimRectRgn);
    // A second name for the same primitive as rect-rgn.
    DefinePrimitive2("rect-region", PrimRectRgn);
    DefinePrimitive3("offsetrgn", PrimOffsetRgn);
    DefinePrimitive3("sectrgn", PrimSectRgn);
    DefinePrimitive3("unionrgn", PrimUnionRgn);
    DefinePrimitive3("diffrgn", PrimDiffRgn);
    DefinePrimitive3("xorrgn", PrimXorRgn);
    DefinePrimitive2("rect-in-rgn?", PrimIsRectInRgn);
    DefinePrimitive2("equalrgn", PrimEqualRgn);
    DefinePrimitive1("emptyrgn", PrimEmptyRgn);
    DefinePrimitive1("create-oval-rgn", PrimCreateOvalRgn);
    DefinePrimitive2("get-rgn-rect", PrimGetRgnRect);
    DefinePrimitive2("ptinrgn", PrimPtInRgn);
  }
};
RegionModule module;
}  // namespace

Module& InterfacRegionModule = module;
