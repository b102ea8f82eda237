// Polygons: framing and painting on the current DC, hit tests, scanline bounds, regions, oval hit
// tests, and the polygon primitives.
#include "graphics/poly.h"

#include <algorithm>
#include <cmath>

#include "graphics/dc_state.h"
#include "graphics/grafport.h"
#include "graphics/pen.h"
#include "graphics/point.h"
#include "graphics/region.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/frame.h"
#include "kernel/heap.h"
#include "kernel/list.h"
#include "kernel/module.h"

namespace {
// PolyLeftAt starts its minimum from this value, so it is returned when no edge crosses, and also
// when the leftmost crossing lies at or beyond it.
constexpr int32_t kNoLeftEdge = 32000;

// The points of a polygon in a non-relocatable block sized from the list's real length, freed at
// scope end; kernel error 2 for a value that is not a proper list of points, 9 when the block
// cannot be had.
class PolygonPoints {
 public:
  explicit PolygonPoints(Value polygon) {
    int32_t length = ListLength(polygon);
    // Keeps the byte count below within 32 bits: at 8 bytes a POINT, the limit is 268435455
    // points.
    if (length > INT32_MAX / static_cast<int32_t>(sizeof(POINT))) RaiseError(kErrMemory, NIL);
    // An empty list gets no block: points_ stays null, the count stays 0 and the destructor has
    // nothing to free.
    if (length > 0) points_ = static_cast<POINT*>(NewPtrOrError(length * static_cast<int32_t>(sizeof(POINT))));
    Value rest = polygon;
    for (; IsPair(rest); rest = Cdr(rest), count_++) {
      Point p = ValueToPoint(Car(rest));
      points_[count_] = POINT{p.h, p.v};
    }
    if (rest != NIL) RaiseError(kErrBadArgument, polygon);
  }
  ~PolygonPoints() {
    if (points_) DisposePtr(points_);
  }
  // The object owns its block, and a copy would free the same block a second time.
  PolygonPoints(const PolygonPoints&) = delete;
  PolygonPoints& operator=(const PolygonPoints&) = delete;

  const POINT* Data() const { return points_; }
  int32_t Count() const { return count_; }
  // A point with its coordinates taken as 16-bit numbers, as the hit tests read them.
  POINT Short(int32_t i) const { return POINT{static_cast<int16_t>(points_[i].x), static_cast<int16_t>(points_[i].y)}; }

 private:
  POINT* points_ = nullptr;
  int32_t count_ = 0;
};

// Each edge, the closing one included, with its ends ordered from top to bottom.
template <typename EdgeRule>
void ForEachEdge(const PolygonPoints& points, EdgeRule rule) {
  // The modulo supplies the closing edge: with three points, i = 2 pairs point 2 with point 0. A
  // single point gives one edge from itself to itself, and no points give no edge.
  int32_t n = points.Count();
  for (int32_t i = 0; i < n; i++) {
    POINT a = points.Data()[i], b = points.Data()[(i + 1) % n];
    if (a.y <= b.y)
      rule(a, b);
    else
      rule(b, a);
  }
}

// The h at which the edge from upper to lower crosses the scanline, when it does.
bool CrossingAt(POINT upper, POINT lower, int32_t y, int64_t* h) {
  // The upper end counts and the lower end does not, so where one edge ends and the next continues
  // downward the shared vertex is met once. Horizontal edges never pass, which also keeps the
  // divisor below from being zero. For the edge (0, 0)-(10, 20) and y = 5 the crossing is -5 * 10
  // / -20 = 2, the fraction being dropped. When the answer is false, *h is left unset.
  if (!(upper.y <= y && y < lower.y)) return false;
  *h = upper.x + (int64_t{upper.y} - y) * (int64_t{lower.x} - upper.x) / (int64_t{upper.y} - lower.y);
  return true;
}
}  // namespace

// --- native operations ---

void GrafPort::FramePoly(Value polygon) {
  // The empty polygon has no first point, and p[0] is read below.
  if (polygon == NIL) return;
  PolygonPoints points(polygon);
  const POINT* p = points.Data();
  MoveTo(p[0].x, p[0].y);
  for (int32_t i = 1; i < points.Count(); i++) LineTo(p[i].x, p[i].y);
  // Without closedShapes the outline stays open between the last point and the first.
  if (closedShapes) LineTo(p[0].x, p[0].y);
}

void GrafPort::PaintPoly(Value polygon) {
  if (polygon == NIL) return;
  PolygonPoints points(polygon);
  HDC dc = CurrentDC();
  // Polygon strokes the outline with the DC's pen as well as filling, so the null pen leaves just
  // the fill.
  SelectedObject noPen(dc, GetStockObject(NULL_PEN));
  SelectedObject fill(dc, PaintBrushOf(patternBrush));
  // Winding fill paints areas that the outline goes round twice, such as the middle of a
  // five-pointed star drawn in one stroke. PolyToRegion uses the alternate rule, under which that
  // middle is a hole.
  SetPolyFillMode(dc, WINDING);
  Polygon(dc, points.Data(), points.Count());
}

HRGN PolyToRegion(Value polygon) {
  PolygonPoints points(polygon);
  // Too few points and a failed creation both end in the empty region below. The caller owns the
  // handle it receives.
  HRGN region = points.Count() >= 3 ? CreatePolygonRgn(points.Data(), points.Count(), ALTERNATE) : nullptr;
  return region ? region : CreateRectRgn(0, 0, 0, 0);
}

// A single point stands for its own predecessor.
bool PtInPoly(int32_t h, int32_t v, Value polygon) {
  // An empty polygon has no last point to start from, so it must leave before index n - 1 is read.
  if (polygon == NIL) return false;
  PolygonPoints points(polygon);
  int32_t n = points.Count();
  bool inside = false;
  // Starting with the last point as the predecessor makes the first pass test the closing edge.
  POINT previous = points.Short(n - 1);
  int64_t beforePreviousV = points.Short(n >= 2 ? n - 2 : 0).y;
  for (int32_t i = 0; i < n; i++) {
    POINT current = points.Short(i);
    int64_t pv = previous.y, ph = previous.x, cv = current.y, ch = current.x;
    // True when the previous vertex is a local top or bottom, its neighbours lying on the same
    // side of it. A ray through such a vertex only touches the outline, so it must not count as a
    // crossing.
    bool extremum = (beforePreviousV <= pv && pv >= cv) || (beforePreviousV >= pv && pv <= cv);
    // Skips edges wholly above, below or to the left of the point. An edge that merely ends at the
    // ray's height is skipped as well; the edge leaving that vertex counts instead, unless the
    // vertex is an extremum. Thus a vertex where the outline passes through the ray counts once.
    bool skip = (v <= cv && (v < pv || (v == pv && extremum))) || (v >= cv && (v > pv || (v == pv && extremum))) ||
                (h > ph && h >= ch);
    if (!skip) {
      // An edge wholly to the right is crossed for certain. Otherwise cross products stand in for
      // a division: for the edge (0, 0)-(10, 20) and v = 10, h = 2 gives 40 <= 100 and toggles,
      // while h = 8 gives 160 and does not. Equality toggles too.
      if (h < ph && h <= ch)
        inside = !inside;
      else if (pv == cv)
        inside = !inside;
      else if (pv < cv)
        inside ^= (h - ph) * (cv - pv) <= (v - pv) * (ch - ph);
      else
        inside ^= (h - ch) * (pv - cv) <= (v - cv) * (ph - ch);
    }
    // Kept unchanged across a horizontal edge, so that the extremum test after a flat stretch
    // compares the heights on either side of it.
    if (pv != cv) beforePreviousV = pv;
    previous = current;
  }
  return inside;
}

bool PtOnPoly(int32_t h, int32_t v, Value polygon, bool closed, int16_t tolerance) {
  if (polygon == NIL) return false;
  PolygonPoints points(polygon);
  int32_t n = points.Count();
  Point p = SetPt(h, v);
  // Both ends go through Short, so the edges are the same 16-bit ones that PtInPoly tests.
  auto withinTolerance = [&](int32_t i, int32_t j) {
    POINT a = points.Short(i), b = points.Short(j);
    return PtInEdge(p, SetPt(a.x, a.y), SetPt(b.x, b.y), tolerance);
  };
  // Stops one short of the closing edge, which the last line tests only on request. An open
  // polygon of one point therefore has no edge to match.
  for (int32_t i = 0; i + 1 < n; i++)
    if (withinTolerance(i, i + 1)) return true;
  return closed && withinTolerance(n - 1, 0);
}

// Scales the offsets by the half width and half height, which turns the oval into a unit circle.
// In (0 0 20 10), the point (16, 8) gives 0.6 and 0.6, a sum of squares of 0.72, so it is inside.
// For a rect of zero width or height the division yields infinity or NaN, and the comparison is
// false.
bool PtInOval(int32_t h, int32_t v, const Rect& r) {
  Point centre = GetRectCenter(r);
  double x = 2.0 * (h - centre.h) / (r.right - r.left);
  double y = 2.0 * (v - centre.v) / (r.bottom - r.top);
  return x * x + y * y <= 1;
}

// The squared distance from the point to where the ray from the centre through it meets the
// outline, against the squared tolerance; a flat oval is the segment between its corners.
bool PtOnOval(int32_t h, int32_t v, const Rect& r, int16_t tolerance) {
  double a = (r.right - r.left) / 2.0, b = (r.bottom - r.top) / 2.0;
  if (a <= 0 || b <= 0) return PtInEdge(SetPt(h, v), SetPt(r.left, r.top), SetPt(r.right, r.bottom), tolerance);
  Point centre = GetRectCenter(r);
  double dx = h - centre.h, dy = v - centre.v;
  double limit = static_cast<double>(tolerance) * tolerance;
  // The centre gives the ray no direction, so the shorter half axis, the nearest way to the
  // outline, is used.
  if (dx == 0 && dy == 0) return std::min(a, b) * std::min(a, b) <= limit;
  // The factor that stretches the offset from the centre until it meets the outline. With a = 10,
  // b = 5 and the offset (8, 0) it is 1.25, so the outline is met at 10 and the miss is 2, within
  // a tolerance of 3.
  double reach = 1 / std::sqrt((dx / a) * (dx / a) + (dy / b) * (dy / b));
  double offH = dx - reach * dx, offV = dy - reach * dy;
  return offH * offH + offV * offV <= limit;
}

int32_t PolyLeftAt(Value polygon, int32_t y) {
  if (polygon == NIL) return 0;
  PolygonPoints points(polygon);
  int64_t left = kNoLeftEdge;
  ForEachEdge(points, [&](POINT upper, POINT lower) {
    int64_t h;
    if (CrossingAt(upper, lower, y, &h)) left = std::min(left, h);
  });
  return static_cast<int32_t>(left);
}

int32_t PolyRightAt(Value polygon, int32_t y) {
  if (polygon == NIL) return 0;
  PolygonPoints points(polygon);
  int64_t right = 0;
  // Tells a first crossing from none at all. A maximum started from 0 would hide negative
  // crossings: for -30 and -10 the answer must be -10.
  bool crossed = false;
  ForEachEdge(points, [&](POINT upper, POINT lower) {
    int64_t h;
    if (!CrossingAt(upper, lower, y, &h)) return;
    right = crossed ? std::max(right, h) : h;
    crossed = true;
  });
  return static_cast<int32_t>(right);
}

// --- primitives ---

static Value MethodFramePoly(Value polygon) {
  // The port is not an argument: it is the receiver of the method call, taken from CurrentSelf.
  ValueToPort(CurrentSelf)->FramePoly(polygon);
  return NO_VALUE;
}

static Value MethodPaintPoly(Value polygon) {
  ValueToPort(CurrentSelf)->PaintPoly(polygon);
  return NO_VALUE;
}

// The new region passes straight into a region value, whose disposer deletes it.
static Value PrimPolyToRgn(Value polygon) { return NewRegionValue(PolyToRegion(polygon)); }

static Value PrimIsPointInPoly(Value point, Value polygon) {
  Point p = ValueToPoint(point);
  // Cut to 16 bits to match the polygon's own points, which PtInPoly reads in the same way.
  return Bool(PtInPoly(static_cast<int16_t>(p.h), static_cast<int16_t>(p.v), polygon));
}

static Value PrimIsPointInOval(Value point, Value rect) {
  Point p = ValueToPoint(point);
  return Bool(PtInOval(p.h, p.v, ValueToRect(rect)));
}

static Value PrimIsPointOnPoly(Value point, Value polygon, Value closed, Value tolerance) {
  Point p = ValueToPoint(point);
  return Bool(PtOnPoly(static_cast<int16_t>(p.h), static_cast<int16_t>(p.v), polygon, IsTrue(closed),
                       ValueToShort(tolerance)));
}

static Value PrimIsPointOnOval(Value point, Value rect, Value tolerance) {
  Point p = ValueToPoint(point);
  return Bool(PtOnOval(p.h, p.v, ValueToRect(rect), ValueToShort(tolerance)));
}

// --- module ---

namespace {
class PolyModule : public Module {
 public:
  PolyModule() : Module("Interfac/Poly") {}
  void Init() override {
    Module::Init();
    DefinePrimitive1("poly->rgn", PrimPolyToRgn);
    DefinePrimitive2("point-in-poly?", PrimIsPointInPoly);
    DefinePrimitive2("point-in-oval?", PrimIsPointInOval);
    DefinePrimitive4("point-on-poly?", PrimIsPointOnPoly);
    DefinePrimitive3("point-on-oval?", PrimIsPointOnOval);
  }
};
PolyModule module;
}  // namespace

Module& InterfacPolyModule = module;

// These two work on a port as their receiver, so they are defined on the class handed in here and
// not in Init with the free primitives.
void DefinePolyMethods(Value windowClass) {
  module.DefineClassPrimitive1(windowClass, "frame-poly", MethodFramePoly);
  module.DefineClassPrimitive1(windowClass, "paint-poly", MethodPaintPoly);
}
