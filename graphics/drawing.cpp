// Drawing: pen moves and lines, frames, paints, erases and inversions of rects, ovals, rounded
// rects and arcs on the current DC, the offscreen primitives and the 3D perspective primitives.
#include "graphics/drawing.h"

#include <cmath>
#include <memory>
#include <optional>

#include "graphics/dc_state.h"
#include "graphics/grafport.h"
#include "graphics/image.h"
#include "graphics/offscreen.h"
#include "graphics/pen.h"
#include "graphics/perspective.h"
#include "graphics/picture.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/frame.h"
#include "kernel/list.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/pointer_type.h"

namespace {
// Used by ArcGeometry for rays that only give Arc and Pie a direction, so a shortened pi does: 90
// degrees becomes about 1.5708.
constexpr double kDegreesToRadians = 3.14159 / 180;
constexpr COLORREF kDimText = RGB(192, 192, 192);
// ReadTriple writes this many doubles, so the arrays handed to it must hold at least three.
constexpr int kViewpointCoordinates = 3;

// The brush a paint uses: a solid brush of the colour, deleted at scope end, or the port's pattern.
class PaintBrush {
 public:
  // A null colour selects the pattern. pattern_ is filled in either case, which gives Get
  // something to return when CreateSolidBrush fails.
  PaintBrush(const PatternBrush* pattern, const RGBColor* colour)
      : solid_(colour ? CreateSolidBrush(RGBColorToColorRef(*colour)) : nullptr) , pattern_(PaintBrushOf(pattern)) {}
  // Only the solid brush is owned; pattern_ is borrowed and never deleted here. A brush has to be
  // out of the DC before it is deleted, so the paint methods declare the PaintBrush before the
  // SelectedObject: locals are destroyed in reverse order, and the selection goes first.
  ~PaintBrush() {
    if (solid_) DeleteObject(solid_);
  }
  // A copy would delete the same solid brush a second time.
  PaintBrush(const PaintBrush&) = delete;
  PaintBrush& operator=(const PaintBrush&) = delete;
  HBRUSH Get() const { return solid_ ? solid_ : pattern_; }

 private:
  HBRUSH solid_;
  HBRUSH pattern_;
};

// Stock objects belong to the system, so callers select them without deleting them.
HGDIOBJ Stock(int object) { return GetStockObject(object); }

}  // namespace

// --- native operations ---

ArcRays ArcGeometry(const Rect& r, int32_t start, int32_t arc) {
  // The sweep stays the same and only its direction is normalised: start 90 with arc -30 becomes
  // start 60 with arc 30. The order of the two returned rays relies on arc not being negative.
  if (arc < 0) {
    start += arc;
    arc = -arc;
  }
  int32_t width = r.right - r.left, height = r.bottom - r.top;
  int32_t centreH = r.left + static_cast<int16_t>(width / 2), centreV = r.top + static_cast<int16_t>(height / 2);
  // 90 - angle turns a clockwise angle from 12 o'clock into the usual mathematical one, and the
  // sine is subtracted because v grows downward. Scaling by the full width and height, not half,
  // puts the point well outside the oval. In a rect (0, 0, 100, 50) the centre is (50, 25) and
  // angle 90 gives (150, 25). Because the axes are scaled separately, 45 degrees points at the
  // rect's corner.
  auto ray = [&](int32_t angle) {
    double theta = (90 - angle) * kDegreesToRadians;
    return POINT{static_cast<LONG>(centreH + std::cos(theta) * width), static_cast<LONG>(centreV - std::sin(theta) * height)};
  };
  // The end of the sweep comes first. With start 0 and arc 90 the rays point to 3 o'clock and then
  // 12 o'clock, and the counter-clockwise path between them is the upper right quarter.
  return ArcRays{ray(start + arc), ray(start)};
}

void GrafPort::MoveTo(int32_t h, int32_t v) {
  // GDI centres a wide pen on its path, so the path is shifted right and down by half the width to
  // keep the ink from starting before (h, v). A width of 4 moves (10, 10) to (12, 12); a width of
  // 1 moves nothing.
  int32_t half = pen.lopnWidth.x / 2;
  MoveToEx(CurrentDC(), h + half, v + half, nullptr);
}

// The DC's position already carries the half pen width added by MoveTo or LineTo, so it is not
// added again here or in Line.
void GrafPort::Move(int32_t dh, int32_t dv) {
  POINT position;
  GetCurrentPositionEx(CurrentDC(), &position);
  MoveToEx(CurrentDC(), position.x + dh, position.y + dv, nullptr);
}

// Win32 leaves the end point out: a 1-pixel pen sets it as well.
void GrafPort::LineTo(int32_t h, int32_t v) {
  // This must be the same shift as in MoveTo, or the two ends of a line would be offset
  // differently.
  int32_t half = pen.lopnWidth.x / 2;
  ::LineTo(CurrentDC(), h + half, v + half);
  // For a width of 1 the shift is 0, so (h, v) is exactly the end point passed to Win32.
  if (pen.lopnWidth.x == 1) SetPixel(CurrentDC(), h, v, pen.lopnColor);
}

void GrafPort::Line(int32_t dh, int32_t dv) {
  POINT position;
  GetCurrentPositionEx(CurrentDC(), &position);
  ::LineTo(CurrentDC(), static_cast<int16_t>(position.x + dh), static_cast<int16_t>(position.y + dv));
}

void GrafPort::FrameRect(const Rect& r) {
  if (EmptyRect(r)) return;
  // Rectangle fills as well as outlines. The null brush leaves the inside untouched, and the other
  // frame methods use it for the same reason.
  SelectedObject brush(CurrentDC(), Stock(NULL_BRUSH));
  Rectangle(CurrentDC(), r.left, r.top, r.right, r.bottom);
}

void GrafPort::FrameOval(const Rect& r) {
  SelectedObject brush(CurrentDC(), Stock(NULL_BRUSH));
  Ellipse(CurrentDC(), r.left, r.top, r.right, r.bottom);
}

void GrafPort::FrameRoundRect(const Rect& r, int16_t ovalWidth, int16_t ovalHeight) {
  SelectedObject brush(CurrentDC(), Stock(NULL_BRUSH));
  RoundRect(CurrentDC(), r.left, r.top, r.right, r.bottom, ovalWidth, ovalHeight);
}

void GrafPort::FrameArc(const Rect& r, int16_t start, int16_t arc) {
  // Must be tested before drawing: a zero arc gives two equal rays, which Win32 takes as the whole
  // ellipse.
  if (arc == 0) return;
  ArcRays rays = ArcGeometry(r, start, arc);
  SelectedObject brush(CurrentDC(), Stock(NULL_BRUSH));
  Arc(CurrentDC(), r.left, r.top, r.right, r.bottom, rays.from.x, rays.from.y, rays.to.x, rays.to.y);
}

void GrafPort::PaintRect(const Rect& r, const RGBColor* colour) {
  PaintBrush brush(patternBrush, colour);
  // Without a colour the DC's raster mode is left as it stands; a colour is painted in copy mode,
  // so that it replaces the pixels.
  if (!colour) {
    FillRect(CurrentDC(), &r, brush.Get());
    return;
  }
  {
    RasterMode mode(CurrentDC(), R2_COPYPEN);
    FillRect(CurrentDC(), &r, brush.Get());
  }
  SelectObject(CurrentDC(), Stock(BLACK_BRUSH));
}

void GrafPort::PaintOval(const Rect& r, const RGBColor* colour) {
  PaintBrush brush(patternBrush, colour);
  // Without a pen Ellipse draws the fill alone. EraseOval and InvertOval do likewise, so the three
  // cover the same pixels for the same rect.
  SelectedObject noPen(CurrentDC(), Stock(NULL_PEN));
  SelectedObject fill(CurrentDC(), brush.Get());
  Ellipse(CurrentDC(), r.left, r.top, r.right, r.bottom);
}

void GrafPort::PaintRoundRect(const Rect& r, int16_t ovalWidth, int16_t ovalHeight, const RGBColor* colour) {
  PaintBrush brush(patternBrush, colour);
  // No null pen is selected here or in PaintArc, so the DC's current pen outlines the shape around
  // the fill.
  SelectedObject fill(CurrentDC(), brush.Get());
  RoundRect(CurrentDC(), r.left, r.top, r.right, r.bottom, ovalWidth, ovalHeight);
}

void GrafPort::PaintArc(const Rect& r, int16_t start, int16_t arc, const RGBColor* colour) {
  // As in FrameArc, equal rays would stand for the whole ellipse, and Pie would fill it.
  if (arc == 0) return;
  ArcRays rays = ArcGeometry(r, start, arc);
  PaintBrush brush(patternBrush, colour);
  SelectedObject fill(CurrentDC(), brush.Get());
  Pie(CurrentDC(), r.left, r.top, r.right, r.bottom, rays.from.x, rays.from.y, rays.to.x, rays.to.y);
}

// In the DC's background colour, whatever the fore colour.
void GrafPort::EraseRect(const Rect& r) {
  // Copy mode makes the fill replace the pixels, even when the port is drawing in a mode that
  // combines with them.
  RasterMode mode(CurrentDC(), R2_COPYPEN);
  FillRect(CurrentDC(), &r, WhitePattern->brush);
}

void GrafPort::EraseOval(const Rect& r) {
  SelectedObject noPen(CurrentDC(), Stock(NULL_PEN));
  SelectedObject fill(CurrentDC(), WhitePattern->brush);
  Ellipse(CurrentDC(), r.left, r.top, r.right, r.bottom);
}

void GrafPort::InvertRect(const Rect& r) { ::InvertRect(CurrentDC(), &r); }

void GrafPort::InvertOval(const Rect& r) {
  // R2_NOT flips the pixels already there and ignores the brush's colour; the black brush only
  // makes Ellipse cover its inside. Calling this twice with the same rect restores the picture.
  RasterMode mode(CurrentDC(), R2_NOT);
  SelectedObject noPen(CurrentDC(), Stock(NULL_PEN));
  SelectedObject fill(CurrentDC(), Stock(BLACK_BRUSH));
  Ellipse(CurrentDC(), r.left, r.top, r.right, r.bottom);
}

void GrafPort::FillRectDim(const Rect& r) {
  // The text colour is changed for this fill alone. Afterwards it is set from the pen's colour,
  // not from the value SetTextColor returned, so a text colour that differed from the pen's is not
  // kept.
  SetTextColor(CurrentDC(), kDimText);
  FillRect(CurrentDC(), &r, GrayPattern->brush);
  SetTextColor(CurrentDC(), pen.lopnColor);
}

// --- primitives ---

namespace {

// The methods get their port from CurrentSelf and not from an argument, so CurrentSelf must hold
// the port's value while they run.
GrafPort* Receiver() { return ValueToPort(CurrentSelf); }

// (h v), or a point (v . h) alone when the second argument is NIL.
Point PointArguments(Value a, Value b) { return b == NIL ? ValueToPoint(a) : SetPt(ValueToShort(a), ValueToShort(b)); }

// An empty result becomes a null pointer in OrNull, which the paint methods read as "use the
// port's pattern".
std::optional<RGBColor> ColourArgument(Value colour) {
  if (colour == NIL) return std::nullopt;
  return ValueToRGBColor(colour);
}

// The pointer leads into the optional itself, so the caller keeps the optional in a named local
// until the paint call has returned.
const RGBColor* OrNull(const std::optional<RGBColor>& colour) { return colour ? &*colour : nullptr; }

// (rect colour), or (left top right bottom colour).
struct RectAndColour {
  Rect rect;
  std::optional<RGBColor> colour;
};

RectAndColour RectAndColourArguments(Value a, Value b, Value c, Value d, Value e) {
  // The first argument decides the form. A pair is a whole rect, the colour is then the second
  // argument, and the last three are not read; anything else is taken as the first of four
  // numbers, with the colour fifth.
  if (IsPair(a)) return RectAndColour{ValueToRect(a), ColourArgument(b)};
  return RectAndColour{MakeRect(ValueToShort(a), ValueToShort(b), ValueToShort(c), ValueToShort(d)), ColourArgument(e)};
}

double Coordinate(Value v) { return static_cast<double>(ValueToLongDouble(v)); }

// A list with fewer than three elements raises an error that names the whole list; elements past
// the third are ignored. Part of out may already be written when the error is raised.
void ReadTriple(Value list, double* out) {
  Value rest = list;
  for (int i = 0; i < kViewpointCoordinates; i++) {
    if (!IsPair(rest)) RaiseError(kErrBadArgument, list);
    out[i] = Coordinate(Car(rest));
    rest = Cdr(rest);
  }
}

void LineToProjection(Value transformation, Value x, Value y, Value z) {
  TransformAccess t(transformation);
  Projection p = Project(t, Coordinate(x), Coordinate(y), Coordinate(z));
  // These are plain primitives without a receiver, so the line goes to the current drawing port.
  // With none, nothing is drawn, though the arguments have still been converted and projected.
  // Coordinates are saturated because a projection can lie far outside the integer range.
  if (GrafPort* port = CurrentDrawingPort()) port->LineTo(SaturatedCoordinate(p.h), SaturatedCoordinate(p.v));
}

}  // namespace

// Pen moves and lines: (h v), or a point alone.
template <void (GrafPort::*pen)(int32_t, int32_t)>
Value MethodPen(Value a, Value b) {
  // For Move and Line the same two forms give an offset and not a place. The operation is a
  // template argument, so that each instance is a plain function that can be registered as a
  // primitive.
  Point p = PointArguments(a, b);
  (Receiver()->*pen)(p.h, p.v);
  return NO_VALUE;
}

template <void (GrafPort::*shape)(const Rect&)>
Value MethodRectShape(Value rect) {
  (Receiver()->*shape)(ValueToRect(rect));
  return NO_VALUE;
}

static Value MethodFrameRoundRect(Value rect, Value ovalWidth, Value ovalHeight) {
  Receiver()->FrameRoundRect(ValueToRect(rect), ValueToShort(ovalWidth), ValueToShort(ovalHeight));
  return NO_VALUE;
}

static Value MethodFrameArc(Value rect, Value start, Value arc) {
  Receiver()->FrameArc(ValueToRect(rect), ValueToShort(start), ValueToShort(arc));
  return NO_VALUE;
}

template <void (GrafPort::*paint)(const Rect&, const RGBColor*)>
Value MethodPaintShape(Value a, Value b, Value c, Value d, Value e) {
  RectAndColour arguments = RectAndColourArguments(a, b, c, d, e);
  (Receiver()->*paint)(arguments.rect, OrNull(arguments.colour));
  return NO_VALUE;
}

static Value MethodPaintRoundRect(Value rect, Value ovalWidth, Value ovalHeight, Value colour) {
  std::optional<RGBColor> c = ColourArgument(colour);
  Receiver()->PaintRoundRect(ValueToRect(rect), ValueToShort(ovalWidth), ValueToShort(ovalHeight), OrNull(c));
  return NO_VALUE;
}

static Value MethodPaintArc(Value rect, Value start, Value arc, Value colour) {
  std::optional<RGBColor> c = ColourArgument(colour);
  Receiver()->PaintArc(ValueToRect(rect), ValueToShort(start), ValueToShort(arc), OrNull(c));
  return NO_VALUE;
}

// The second argument is not read.
static Value MethodFillRect(Value rect, Value) {
  Receiver()->FillRectDim(ValueToRect(rect));
  return NO_VALUE;
}

static Value MethodWithDrawing(Value function, Value throughOffscreen) {
  return Receiver()->WithDrawing(function, IsTrue(throughOffscreen));
}

static Value MethodWithSystemDrawing(Value function) { return Receiver()->WithSystemDrawing(function); }

static Value MethodDrawOffscreen(Value offscreen) {
  GrafPort* port = Receiver();
  OffscreenPort* source = ValueToOffscreen(offscreen);
  // The target is the current DC while the destination rect is the receiver's, so the receiver's
  // DC must be the current one. The transfer mode comes from the offscreen, not from the port.
  CopyBits(source->hdc, source->mask, CurrentDC(), source->rect, port->rect, source->GetTransferMode());
  return NO_VALUE;
}

// The image drawn into a new offscreen of its frame's size at the screen's depth, in its own modes
// and the fore colour of the last image drawn; then given a mask.
static Value PrimPictureToOffscreen(Value picture) {
  Handle image = ValueToImageHandle(picture);
  const Rect frame = GetImageHandleFrame(image);
  // The frame is moved to the origin with its size kept: (10, 20, 110, 70) becomes (0, 0, 100,
  // 50). Drawing into this rect therefore does not scale the image.
  const Rect r = MakeRect(0, 0, frame.right - frame.left, frame.bottom - frame.top);
  // The smart pointer deletes the offscreen if an exception leaves the function before release()
  // hands it over.
  std::unique_ptr<OffscreenPort, void (*)(OffscreenPort*)> offscreen(NewOffscreen(r, 0, nullptr, 1, NIL),
                                                                      DeleteOffscreen);
  {
    // The inner block ends the saver's life before the mask is made, so the offscreen is the port
    // for the drawing alone.
    PortSaver saver(offscreen.get());
    DrawImage(image, r, -1, PictureForeColor);
  }
  MakeOffscreenMask(offscreen.get());
  // From here the language value holds the offscreen, and dispose-offscreen is what deletes it.
  return NewOffscreenValue(offscreen.release());
}

// A disposed offscreen is left as it is.
static Value PrimDisposeOffscreen(Value offscreen) {
  // Both tests are needed: the tag tells a pointer from other values, and the type index tells an
  // offscreen from other pointers.
  if (GetTag(offscreen) != TAG_POINTER || PointerTypeOf(offscreen).Index() != kOffscreenType)
    RaiseError(kErrBadArgument, offscreen);
  if (void* raw = PointerType::GetRawPointer(offscreen)) {
    DeleteOffscreen(static_cast<OffscreenPort*>(raw));
    // The value outlives the port. Clearing its pointer lets a second dispose find null instead of
    // deleting the same port again.
    PointerType::SetRawPointer(offscreen, nullptr);
  }
  return NO_VALUE;
}

static Value Prim3dLineTo(Value transformation, Value x, Value y, Value z) {
  LineToProjection(transformation, x, y, z);
  return NO_VALUE;
}

// The point comes first, in the order z, y, x; the line is drawn as well.
static Value Prim3dMoveTo(Value z, Value y, Value x, Value transformation) {
  LineToProjection(transformation, x, y, z);
  return NO_VALUE;
}

// (h . v), h first unlike language points.
static Value Prim3dTransform(Value transformation, Value x, Value y, Value z) {
  TransformAccess t(transformation);
  Projection p = Project(t, Coordinate(x), Coordinate(y), Coordinate(z));
  // Adding 0.5 before floor rounds to the nearest integer with halves going up: 2.5 gives 3 and
  // -2.5 gives -2.
  return Cons(LongToValue(SaturatedCoordinate(std::floor(p.h + 0.5))),
              LongToValue(SaturatedCoordinate(std::floor(p.v + 0.5))));
}

static Value PrimSet3dTransformation(Value transformation, Value direction, Value position, Value distance,
                                     Value hOffset, Value vOffset, Value hScale, Value vScale) {
  // The arguments are gathered in a local first, so a bad list or number raises its error before
  // the transformation is changed.
  Viewpoint view;
  ReadTriple(direction, view.direction);
  ReadTriple(position, view.position);
  view.distance = Coordinate(distance);
  view.hOffset = ValueToShort(hOffset);
  view.vOffset = ValueToShort(vOffset);
  view.hScale = ValueToShort(hScale);
  view.vScale = ValueToShort(vScale);
  TransformAccess t(transformation);
  SetTransformation(t, view);
  return NO_VALUE;
}

// --- module ---

namespace {
class DrawingModule : public Module {
 public:
  DrawingModule() : Module("Interfac/Drawing") {}
  void Init() override {
    Module::Init();
    // The digit in each definition is the number of arguments and must match the function's
    // parameter count.
    DefinePrimitive1("picture->offscreen", PrimPictureToOffscreen);
    DefinePrimitive1("dispose-offscreen", PrimDisposeOffscreen);
    DefinePrimitive4("3d-line-to", Prim3dLineTo);
    DefinePrimitive4("3d-move-to", Prim3dMoveTo);
    DefinePrimitive4("3d-transform", Prim3dTransform);
    DefinePrimitive8("set-3d-transformation", PrimSet3dTransformation);
  }
};
DrawingModule module;
}  // namespace

// The object itself is local to this file; this reference is the name other files can link to.
Module& InterfacDrawingModule = module;

// These are registered apart from Init because they need the window class, which the caller
// supplies.
void DefineDrawingMethods(Value windowClass) {
  module.DefineClassPrimitive2(windowClass, "move", MethodPen<&GrafPort::Move>);
  module.DefineClassPrimitive2(windowClass, "move-to", MethodPen<&GrafPort::MoveTo>);
  module.DefineClassPrimitive2(windowClass, "line", MethodPen<&GrafPort::Line>);
  module.DefineClassPrimitive2(windowClass, "line-to", MethodPen<&GrafPort::LineTo>);
  module.DefineClassPrimitive1(windowClass, "frame-rect", MethodRectShape<&GrafPort::FrameRect>);
  module.DefineClassPrimitive1(windowClass, "frame-oval", MethodRectShape<&GrafPort::FrameOval>);
  module.DefineClassPrimitive3(windowClass, "frame-round-rect", MethodFrameRoundRect);
  module.DefineClassPrimitive3(windowClass, "frame-arc", MethodFrameArc);
  module.DefineClassPrimitive5(windowClass, "paint-rect", MethodPaintShape<&GrafPort::PaintRect>);
  module.DefineClassPrimitive5(windowClass, "paint-oval", MethodPaintShape<&GrafPort::PaintOval>);
  module.DefineClassPrimitive4(windowClass, "paint-round-rect", MethodPaintRoundRect);
  module.DefineClassPrimitive4(windowClass, "paint-arc", MethodPaintArc);
  module.DefineClassPrimitive1(windowClass, "erase-rect", MethodRectShape<&GrafPort::EraseRect>);
  module.DefineClassPrimitive1(windowClass, "erase-oval", MethodRectShape<&GrafPort::EraseOval>);
  module.DefineClassPrimitive1(windowClass, "invert-rect", MethodRectShape<&GrafPort::InvertRect>);
  // Both names run the same InvertRect, so a change to it affects both.
  module.DefineClassPrimitive1(windowClass, "invert-rect-hilite", MethodRectShape<&GrafPort::InvertRect>);
  module.DefineClassPrimitive1(windowClass, "invert-oval", MethodRectShape<&GrafPort::InvertOval>);
  module.DefineClassPrimitive2(windowClass, "fill-rect", MethodFillRect);
  module.DefineClassPrimitive1(windowClass, "draw-offscreen", MethodDrawOffscreen);
  module.DefineClassPrimitive2(windowClass, "with-drawing", MethodWithDrawing);
  module.DefineClassPrimitive1(windowClass, "with-system-drawing", MethodWithSystemDrawing);
}
