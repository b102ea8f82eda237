// Rectangles: conversions, the rect operations, the rect-part selectors and the rect primitives.
#include "graphics/rect.h"

#include <algorithm>

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/list.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/symbol.h"

namespace {
constexpr int kRectElements = 4;

// The selector keywords of GetRectPart, interned by the module's init hook.
struct RectPartKeywords {
  // Filled by position in Init, so the order of these fields must match the order of the
  // InternKeyword calls there.
  Value left, top, right, bottom, width, height, centerX, centerY, position, size, center;
};
// GetRectPart compares selectors with these values, so it recognises none of the keywords until
// Init has run.
RectPartKeywords parts;
}  // namespace

// --- native operations ---

Rect ValueToRect(Value rect) {
  // Reads exactly four elements; whatever follows the fourth is not looked at.
  int32_t n[kRectElements];
  Value list = rect;
  for (int32_t& element : n) {
    if (!IsPair(list) || !IsInteger(Car(list))) RaiseError(kErrBadArgument, rect);
    // An edge beyond the signed 16-bit range wraps: 65535 becomes -1 and 40000 becomes -25536.
    element = static_cast<int16_t>(ValueToLong(Car(list)));
    list = Cdr(list);
  }
  return MakeRect(n[0], n[1], n[2], n[3]);
}

Value RectToValue(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Value elements[] = {MakeFixnum(left), MakeFixnum(top), MakeFixnum(right), MakeFixnum(bottom), END};
  return MakeList(elements);
}

// Inverted rects count as empty along with those of zero width or height.
bool EmptyRect(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

// The right and bottom edges are outside: (0 0 10 10) holds h = 9 but not h = 10, so rects laid
// side by side share no point.
bool PointInRect(int32_t h, int32_t v, const Rect& r) { return r.left <= h && h < r.right && r.top <= v && v < r.bottom; }

bool RectsOverlap(const Rect& a, const Rect& b) {
  // Only the edges are compared, with no test for emptiness: (5 5 5 5) overlaps (0 0 10 10).
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool RectInRect(const Rect& inner, const Rect& outer) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

Rect SectRect(const Rect& a, const Rect& b) {
  Rect r;
  // The result flag can be ignored because IntersectRect clears the rect itself when the two do
  // not meet.
  IntersectRect(&r, &a, &b);
  return r;
}

Rect UnionRects(const Rect& a, const Rect& b) {
  Rect r;
  UnionRect(&r, &a, &b);
  return r;
}

Rect EnclosingRect(const Rect& a, const Rect& b) {
  // Differs from UnionRects when both are empty: a comes back with its position kept, as (5 5 5 5)
  // does, instead of being zeroed.
  if (EmptyRect(b)) return a;
  if (EmptyRect(a)) return b;
  return UnionRects(a, b);
}

// Each side moves, so the width changes by twice dh. Negative amounts shrink the rect and can turn
// it inside out: (0 0 10 10) by -6 gives (6 6 4 4), which EmptyRect reports as empty.
Rect InflateRectBy(const Rect& r, int16_t dh, int16_t dv) {
  return MakeRect(r.left - dh, r.top - dv, r.right + dh, r.bottom + dv);
}

Rect OffsetRectBy(const Rect& r, int16_t dh, int16_t dv) {
  return MakeRect(r.left + dh, r.top + dv, r.right + dh, r.bottom + dv);
}

// A rect from -30000 to 30000 is 60000 wide and yields -5536 here, whereas PrimRectWidth returns
// the uncut difference.
Point GetRectSize(const Rect& r) {
  return SetPt(static_cast<int16_t>(r.right - r.left), static_cast<int16_t>(r.bottom - r.top));
}

// Halves are dropped toward zero: edges 0 and 5 give 2, edges -5 and 0 give -2.
Point GetRectCenter(const Rect& r) { return SetPt((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

Rect MakeSizeRect(int32_t width, int32_t height) { return MakeRect(0, 0, width, height); }

// The points may be any two opposite corners; taking the smaller and larger of each coordinate
// puts the edges in order.
Rect Pt2Rect(Point p1, Point p2) {
  return MakeRect(std::min(p1.h, p2.h), std::min(p1.v, p2.v), std::max(p1.h, p2.h), std::max(p1.v, p2.v));
}

Rect PtSizeRect(Point corner, Point size) {
  Rect r;
  // Each axis is handled separately so that left never exceeds right nor top bottom, barring
  // overflow. The corner (10, 10) with size (-4, 6) gives left 6, top 10, right 10, bottom 16.
  r.left = size.h <= 0 ? corner.h + size.h : corner.h;
  r.right = size.h <= 0 ? corner.h : corner.h + size.h;
  r.top = size.v <= 0 ? corner.v + size.v : corner.v;
  r.bottom = size.v <= 0 ? corner.v : corner.v + size.v;
  return r;
}

Point PinRect(Point p, const Rect& r) {
  // The result may lie on the right or bottom edge, where PointInRect says no. The upper limit is
  // applied last, so it wins if the rect is inverted. The casts are needed because RECT holds LONG
  // and std::min takes two arguments of one type.
  return SetPt(std::min(std::max(p.h, static_cast<int32_t>(r.left)), static_cast<int32_t>(r.right)),
               std::min(std::max(p.v, static_cast<int32_t>(r.top)), static_cast<int32_t>(r.bottom)));
}

Value GetRectPart(int32_t left, int32_t top, int32_t right, int32_t bottom, Value selector) {
  // Keywords are interned, so comparing the values themselves is enough. The four edges are used
  // as passed, without the 16-bit cut of ValueToRect, because region bounds come through here too.
  if (selector == parts.left) return MakeFixnum(left);
  if (selector == parts.top) return MakeFixnum(top);
  if (selector == parts.right) return MakeFixnum(right);
  if (selector == parts.bottom) return MakeFixnum(bottom);
  if (selector == parts.width) return MakeFixnum(right - left);
  if (selector == parts.height) return MakeFixnum(bottom - top);
  if (selector == parts.centerX) return MakeFixnum((left + right) / 2);
  if (selector == parts.centerY) return MakeFixnum((top + bottom) / 2);
  if (selector == parts.position) return PointToValue(left, top);
  if (selector == parts.size) return PointToValue(right - left, bottom - top);
  if (selector == parts.center) return PointToValue((left + right) / 2, (top + bottom) / 2);
  // Reached with any unrecognised selector, so a wrong keyword yields the whole rect and raises no
  // error.
  return RectToValue(left, top, right, bottom);
}

// --- primitives ---

static Value PrimRectPosition(Value rect) {
  Rect r = ValueToRect(rect);
  return PointToValue(r.left, r.top);
}

static Value PrimRectSize(Value rect) { return PointToValue(GetRectSize(ValueToRect(rect))); }

static Value PrimRectWidth(Value rect) {
  Rect r = ValueToRect(rect);
  return MakeFixnum(r.right - r.left);
}

static Value PrimRectHeight(Value rect) {
  Rect r = ValueToRect(rect);
  return MakeFixnum(r.bottom - r.top);
}

static Value PrimRectCenter(Value rect) { return PointToValue(GetRectCenter(ValueToRect(rect))); }

static Value PrimInflateRect(Value rect, Value dh, Value dv) {
  return RectToValue(InflateRectBy(ValueToRect(rect), ValueToShort(dh), ValueToShort(dv)));
}

// (rect dh dv), or (rect point) with both deltas in the point.
static Value PrimOffsetRect(Value rect, Value dh, Value dv) {
  Rect r = ValueToRect(rect);
  // A NIL third argument means that the second is a point. Its coordinates are then cut to 16
  // bits, as the separate deltas are.
  if (dv == NIL) {
    Point delta = ValueToPoint(dh);
    return RectToValue(OffsetRectBy(r, static_cast<int16_t>(delta.h), static_cast<int16_t>(delta.v)));
  }
  return RectToValue(OffsetRectBy(r, ValueToShort(dh), ValueToShort(dv)));
}

// (point rect) or (h v rect).
static Value PrimIsPointInRect(Value a, Value b, Value c) {
  // An integer first argument selects the three-argument form, where h and v are cut to 16 bits. A
  // point keeps its full coordinates, so h = 65541 tests as 5 when given alone but as 65541 inside
  // a pair.
  if (IsInteger(a)) return Bool(PointInRect(ValueToShort(a), ValueToShort(b), ValueToRect(c)));
  Point p = ValueToPoint(a);
  return Bool(PointInRect(p.h, p.v, ValueToRect(b)));
}

static Value PrimPointToRect(Value point) {
  Point p = ValueToPoint(point);
  // The point becomes the lower right corner as it stands; negative coordinates give an inverted
  // rect, not a reordered one.
  return RectToValue(0, 0, p.h, p.v);
}

static Value PrimPointsToRect(Value p1, Value p2) { return RectToValue(Pt2Rect(ValueToPoint(p1), ValueToPoint(p2))); }

static Value PrimPointAndSizeToRect(Value corner, Value size) {
  return RectToValue(PtSizeRect(ValueToPoint(corner), ValueToPoint(size)));
}

static Value PrimEnclosingRect(Value rects) {
  if (rects == NIL) return RectToValue(0, 0, 0, 0);
  if (!IsPair(rects)) RaiseError(kErrBadArgument, rects);
  // The first rect is the starting value, so a list of one returns it unchanged even when it is
  // empty. From the second on, UnionRects leaves empty rects out.
  Rect all = ValueToRect(Car(rects));
  Value rest = Cdr(rects);
  for (; IsPair(rest); rest = Cdr(rest)) all = UnionRects(all, ValueToRect(Car(rest)));
  // The loop stops at the first tail that is not a pair; anything but NIL there means that the
  // list was improper.
  if (rest != NIL) RaiseError(kErrBadArgument, rects);
  return RectToValue(all);
}

static Value PrimIsRectOverlaps(Value a, Value b) { return Bool(RectsOverlap(ValueToRect(a), ValueToRect(b))); }
static Value PrimIsEmptyRect(Value rect) { return Bool(EmptyRect(ValueToRect(rect))); }
static Value PrimRectIntersection(Value a, Value b) { return RectToValue(SectRect(ValueToRect(a), ValueToRect(b))); }
static Value PrimStickInRect(Value point, Value rect) { return PointToValue(PinRect(ValueToPoint(point), ValueToRect(rect))); }
static Value PrimIsRectInRect(Value a, Value b) { return Bool(RectInRect(ValueToRect(a), ValueToRect(b))); }

// --- module ---

namespace {
class RectModule : public Module {
 public:
  RectModule() : Module("Interfac/Rect") {}
  void Init() override {
    Module::Init();
    // The values go into the fields by position. Adding or moving a keyword means changing
    // RectPartKeywords in the same place, or selectors would return the wrong part.
    parts = RectPartKeywords{InternKeyword(":left"),     InternKeyword(":top"),      InternKeyword(":right"),
                             InternKeyword(":bottom"),   InternKeyword(":width"),    InternKeyword(":height"),
                             InternKeyword(":center-x"), InternKeyword(":center-y"), InternKeyword(":position"),
                             InternKeyword(":size"),     InternKeyword(":center")};
    DefinePrimitive1("rect-position", PrimRectPosition);
    DefinePrimitive1("rect-size", PrimRectSize);
    DefinePrimitive1("rect-width", PrimRectWidth);
    DefinePrimitive1("rect-height", PrimRectHeight);
    DefinePrimitive1("rect-center", PrimRectCenter);
    DefinePrimitive3("inflate-rect", PrimInflateRect);
    DefinePrimitive3("offset-rect", PrimOffsetRect);
    DefinePrimitive3("point-in-rect?", PrimIsPointInRect);
    DefinePrimitive1("point->rect", PrimPointToRect);
    DefinePrimitive2("points->rect", PrimPointsToRect);
    DefinePrimitive2("point-and-size->rect", PrimPointAndSizeToRect);
    DefinePrimitive1("enclosing-rect", PrimEnclosingRect);
    DefinePrimitive2("rect-overlaps?", PrimIsRectOverlaps);
    DefinePrimitive1("empty-rect?", PrimIsEmptyRect);
    DefinePrimitive2("rect-intersection", PrimRectIntersection);
    DefinePrimitive2("stick-in-rect", PrimStickInRect);
    DefinePrimitive2("rect-in-rect?", PrimIsRectInRect);
  }
};
RectModule module;
}  // namespace

Module& InterfacRectModule = module;
