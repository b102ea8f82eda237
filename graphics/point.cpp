// Points: conversions, arithmetic, distances, and the point primitives.
#include "graphics/point.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/list.h"
#include "kernel/module.h"
#include "kernel/number.h"

// --- native operations ---

int16_t ValueToShort(Value v) { return static_cast<int16_t>(ValueToLong(v)); }

// The halves change places on the way in: the car holds v and the cdr holds h, so the pair (20 .
// 10) becomes h = 10, v = 20.
Point ValueToPoint(Value point) {
  // The pair test comes first, so Car and Cdr are taken only from a pair. The error carries the
  // whole argument, not the half that failed.
  if (!IsPair(point) || !IsFixnum(Car(point)) || !IsFixnum(Cdr(point))) RaiseError(kErrBadArgument, point);
  return SetPt(GetFixnum(Cdr(point)), GetFixnum(Car(point)));
}

Value PointToValue(int32_t h, int32_t v) { return Cons(MakeFixnum(v), MakeFixnum(h)); }

// A rounded distance taken to 16 bits, then made positive.
static int32_t ShortMagnitude(double distance) {
  // Adding 0.5 before the floor rounds halves upward: 2.5 gives 3 and -2.5 gives -2. The value
  // passes through 64 bits because converting a double straight to a 16-bit type it does not fit
  // is undefined; this way the low 16 bits are kept.
  int16_t n = static_cast<int16_t>(static_cast<int64_t>(std::floor(distance + 0.5)));
  // Widened before abs, so that -32768 yields 32768, which 16 bits could not hold.
  return std::abs(static_cast<int32_t>(n));
}

// Puts the point into the line's equation and divides by the length of the edge. For the line (0,
// 0)-(10, 0) and the point (3, 4), dy = 0, dx = 10 and cross = 0, so the result is 10 * 4 / 10 =
// 4. The quotient is negative on one side of the line, and ShortMagnitude removes that sign.
int32_t PtLineDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t px, int32_t py) {
  double dy = static_cast<double>(y1) - y2;
  double dx = static_cast<double>(x2) - x1;
  double length = std::sqrt(dy * dy + dx * dx);
  // Two equal ends define no line, and the division below would be by zero.
  if (length == 0) return ShortMagnitude(PointDistance(SetPt(px, py), SetPt(x1, y1)));
  double cross = static_cast<double>(x1) * y2 - static_cast<double>(y1) * x2;
  return ShortMagnitude((dy * px + dx * py + cross) / length);
}

// PtLineDistance measures to the endless line, so the box test must come first: it rejects points
// that are near the line but far beyond the ends of the edge.
bool PtInEdge(Point point, Point end1, Point end2, int16_t tolerance) {
  // One more than the tolerance because the comparisons below are strict. With tolerance 2 and an
  // edge from h = 10 to 20, h must satisfy 7 < h < 23, which admits 8 to 22. The sums are 64-bit
  // so that ends near the 32-bit limits do not overflow.
  int64_t reach = static_cast<int64_t>(tolerance) + 1;
  int64_t minH = std::min(end1.h, end2.h), maxH = std::max(end1.h, end2.h);
  int64_t minV = std::min(end1.v, end2.v), maxV = std::max(end1.v, end2.v);
  if (!(minH - reach < point.h && point.h < maxH + reach && minV - reach < point.v && point.v < maxV + reach))
    return false;
  // The distance is already rounded here, so a true distance of 2.4 passes a tolerance of 2.
  return PtLineDistance(end1.h, end1.v, end2.h, end2.v, point.h, point.v) <= tolerance;
}

// Each difference is formed in double, since subtracting two 32-bit coordinates could overflow.
double PointDistance(Point p, Point q) {
  double dh = static_cast<double>(p.h) - q.h;
  double dv = static_cast<double>(p.v) - q.v;
  return std::sqrt(dh * dh + dv * dv);
}

// Coordinates wrap as 32-bit numbers before they are kept to 24 bits.
static int32_t Wrap(int64_t n) { return static_cast<int32_t>(static_cast<uint32_t>(n)); }

// Checks only that the value is a pair, not what its halves are, and hands it back so that the
// accessors can use it inline.
static Value PairArgument(Value point) {
  if (!IsPair(point)) RaiseError(kErrBadArgument, point);
  return point;
}

// --- primitives ---

static Value PrimMakePoint(Value h, Value v) { return Cons(v, h); }
static Value PrimCopyPoint(Value point) { return Cons(Car(PairArgument(point)), Cdr(point)); }
static Value PrimPointX(Value point) { return Cdr(PairArgument(point)); }
static Value PrimPointY(Value point) { return Car(PairArgument(point)); }

// Changes the pair in place, so whoever holds the same pair sees the new coordinate. The
// coordinate is stored unchecked; one that is not a fixnum is refused later, when ValueToPoint
// reads the pair.
static Value PrimSetPointX(Value point, Value x) {
  SetCdr(PairArgument(point), x);
  return x;
}

static Value PrimSetPointY(Value point, Value y) {
  SetCar(PairArgument(point), y);
  return y;
}

// The sums are formed in 64 bits, where they cannot overflow, and the result is a new pair; both
// operands stay as they were.
static Value PrimAddPoint(Value a, Value b) {
  Point p = ValueToPoint(a), q = ValueToPoint(b);
  return PointToValue(Wrap(int64_t{p.h} + q.h), Wrap(int64_t{p.v} + q.v));
}

static Value PrimSubtractPoint(Value a, Value b) {
  Point p = ValueToPoint(a), q = ValueToPoint(b);
  return PointToValue(Wrap(int64_t{p.h} - q.h), Wrap(int64_t{p.v} - q.v));
}

static Value PrimProductPoint(Value point, Value factor) {
  Point p = ValueToPoint(point);
  // Only the low 16 bits of the factor count: 65537 multiplies by 1.
  int16_t n = ValueToShort(factor);
  return PointToValue(Wrap(int64_t{p.h} * n), Wrap(int64_t{p.v} * n));
}

static Value PrimDividePoint(Value point, Value divisor) {
  Point p = ValueToPoint(point);
  int16_t n = ValueToShort(divisor);
  // The test is on the shortened divisor, so 65536, whose low 16 bits are zero, raises the error
  // too.
  if (n == 0) RaiseError(kErrDivisionByZero, divisor);
  // Integer division drops the fraction toward zero: -7 / 2 gives -3.
  return PointToValue(p.h / n, p.v / n);
}

static Value PrimOffsetPoint(Value point, Value dh, Value dv) {
  Point p = ValueToPoint(point);
  return PointToValue(Wrap(int64_t{p.h} + ValueToShort(dh)), Wrap(int64_t{p.v} + ValueToShort(dv)));
}

// (p1 p2 integer?) or (h v p2 integer?).
static Value PrimDistancePoint(Value a, Value b, Value c, Value d) {
  Point p, q;
  Value integerWanted;
  // The first argument decides the form: an integer cannot be a point pair, so it must be h.
  // Coordinates given singly are cut to 16 bits, while those inside a pair are not.
  if (IsInteger(a)) {
    p = SetPt(ValueToShort(a), ValueToShort(b));
    q = ValueToPoint(c);
    integerWanted = d;
  } else {
    p = ValueToPoint(a);
    q = ValueToPoint(b);
    integerWanted = c;
  }
  double distance = PointDistance(p, q);
  if (IsTrue(integerWanted)) return LongToValue(static_cast<int32_t>(std::floor(distance + 0.5)));
  return NewReal(distance);
}

// (end1 end2 point) or (end1 end2 h v).
static Value PrimDistanceLinePoint(Value end1, Value end2, Value c, Value d) {
  Point e1 = ValueToPoint(end1), e2 = ValueToPoint(end2);
  // A NIL fourth argument means that the third is a whole point; otherwise the last two are h and
  // v, each cut to 16 bits.
  Point p = d == NIL ? ValueToPoint(c) : SetPt(ValueToShort(c), ValueToShort(d));
  return MakeFixnum(PtLineDistance(e1.h, e1.v, e2.h, e2.v, p.h, p.v));
}

static Value PrimIsInEdge(Value point, Value end1, Value end2, Value tolerance) {
  return Bool(PtInEdge(ValueToPoint(point), ValueToPoint(end1), ValueToPoint(end2), ValueToShort(tolerance)));
}

// --- module ---

namespace {
class PointModule : public Module {
 public:
  PointModule() : Module("Interfac/Point") {}
  void Init() override {
    Module::Init();
    DefinePrimitive2("make-point", PrimMakePoint);
    DefinePrimitive1("copy-point", PrimCopyPoint);
    DefinePrimitive1("point-x", PrimPointX);
    DefinePrimitive1("point-y", PrimPointY);
    DefinePrimitive2("set-point-x!", PrimSetPointX);
    DefinePrimitive2("set-point-y!", PrimSetPointY);
    DefinePrimitive2("add-point", PrimAddPoint);
    DefinePrimitive2("subtract-point", PrimSubtractPoint);
    DefinePrimitive2("product-point", PrimProductPoint);
    DefinePrimitive2("divide-point", PrimDividePoint);
    DefinePrimitive3("offset-point", PrimOffsetPoint);
    DefinePrimitive4("distance-point", PrimDistancePoint);
    DefinePrimitive4("distance-line-point", PrimDistanceLinePoint);
    DefinePrimitive4("in-edge?", PrimIsInEdge);
  }
};
PointModule module;
}  // namespace

// The module object sits in an unnamed namespace, so other files can reach it by name only through
// this reference.
Module& InterfacPointModule = module;
