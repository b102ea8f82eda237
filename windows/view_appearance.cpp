// How a view looks: its window style, click zone, frame and bevel, the pushed look of buttons,
// the default mark, the background colour and the pixels it shows; the one file that changes a
// view's appearance state.
#include "windows/view_appearance.h"

#include <initializer_list>

#include "graphics/color.h"
#include "graphics/font.h"
#include "graphics/poly.h"
#include "graphics/text_style.h"
#include "kernel/collector.h"
#include "kernel/list.h"
#include "kernel/number.h"
#include "kernel/send.h"
#include "windows/window.h"

namespace {
constexpr RGBColor kBlack = {0, 0, 0};
constexpr RGBColor kWhite = {65535, 65535, 65535};

// The match is exact on every channel; SetBackground relies on it to tell a real change from a
// repeat.
bool SameColour(const RGBColor& a, const RGBColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The four 1-pixel lines of a bevel ring: right and bottom in one colour, top and left in another.
void DrawRing(ObjWindow* view, const Rect& r, const RGBColor& bottomRight, const RGBColor& topLeft) {
  // The rect's right and bottom are the coordinates of the lines themselves, so a caller passes
  // edges already reduced by one.
  view->RGBForeColor(bottomRight);
  view->MoveTo(r.right, r.top);
  view->LineTo(r.right, r.bottom);
  view->MoveTo(r.left, r.bottom);
  view->LineTo(r.right, r.bottom);
  view->RGBForeColor(topLeft);
  // The top and left lines stop one pixel short, so the top right and bottom left corners keep the
  // bottomRight colour.
  view->MoveTo(r.left, r.top);
  view->LineTo(r.right - 1, r.top);
  view->MoveTo(r.left, r.top);
  view->LineTo(r.left, r.bottom - 1);
}

}  // namespace

// --- the view's appearance ---

void ViewAppearance::Mark() const {
  // A Value field added to the class has to join this list, or the collector is not told that the
  // view still uses it.
  for (Value v : {effect_, clickZone_, windowStyle_, colorRef_}) MarkValue(v);
  if (textStyle_) textStyle_->Mark();
}

void ViewAppearance::SetEffect(Value effect) { effect_ = effect; }

void ViewAppearance::SetClickZone(Value zone) { clickZone_ = zone; }

// NIL and lists end before ResolveTextStyle, so none of the program's code runs for them here.
TextStyle* SingleTextStyleOf(Value style) {
  return style == NIL || IsPair(style) ? nullptr : ResolveTextStyle(style);
}

RGBColor BackgroundOf(Value colorRef) { return colorRef == NIL ? kWhite : ValueToRGBColor(colorRef); }

void ViewAppearance::SetWindowStyle(Value style) { windowStyle_ = style; }

void ViewAppearance::SetSingleTextStyle(TextStyle* style) { textStyle_ = style; }

void ViewAppearance::SetColourValue(Value colorRef) { colorRef_ = colorRef; }

// Answers false for the colour already held, which lets ObjWindow::SetBackground skip the repaint.
bool ViewAppearance::SetBackground(const RGBColor& c) {
  if (SameColour(c, background_)) return false;
  background_ = c;
  return true;
}

// These setters only store; invalidating the view is left to whoever calls them.
void ViewAppearance::SetColorHilight(const RGBColor& c) { colorHilight_ = c; }
void ViewAppearance::SetColorShadow(const RGBColor& c) { colorShadow_ = c; }
void ViewAppearance::SetColorDisabled(const RGBColor& c) { colorDisabled_ = c; }
void ViewAppearance::SetFrame(bool flag) { hasFrame_ = flag; }
void ViewAppearance::SetFrameKind(int16_t kind) { frameKind_ = kind; }
void ViewAppearance::SetFrameThickness(int16_t thickness) { frameThickness_ = thickness; }
void ViewAppearance::SetDefault(bool flag) { isDefault_ = flag; }
void ViewAppearance::SetPushed(bool flag) { pushed_ = flag; }
void ViewAppearance::SetErase(bool flag) { erase_ = flag; }
void ViewAppearance::SetOpaque(bool flag) { opaque_ = flag; }
void ViewAppearance::SetTransparent(bool flag) { transparent_ = flag; }

// --- the view's look ---

// Naming a style or colour runs the program's functions, which may destroy the view: it is
// checked before anything more is written into it.
void ObjWindow::SetWindowStyle(Value style) {
  appearance.SetWindowStyle(style);
  WindowRef self(this);
  TextStyle* single = SingleTextStyleOf(style);
  if (self.Destroyed()) return;
  appearance.SetSingleTextStyle(single);
  // The resolved styles are dropped: the walk only makes each entry resolve, so that a bad one
  // raises its error before the repaint. It reads the list alone, not the view, which may be gone
  // by its end.
  for (Value rest = style; IsPair(rest); rest = Cdr(rest)) ResolveTextStyle(Car(rest));
  if (!self.Destroyed()) InvalRect(rect, true, false);
}

// Resolves the stored style anew, for a symbol that may name another style by now; nothing is
// repainted.
void ObjWindow::ResetWindowStyle() {
  WindowRef self(this);
  TextStyle* single = SingleTextStyleOf(appearance.WindowStyle());
  if (!self.Destroyed()) appearance.SetSingleTextStyle(single);
}

void ObjWindow::SetClickZone(Value zone) {
  if (zone == appearance.ClickZone()) return;
  appearance.SetClickZone(zone);
  InvalRect(rect, true, false);
}

// The pen plus one pixel for each bevel ring: thickness 3 with a thick bevel gives 5, and a
// default view with thickness 0 and a thin bevel gives 1 + 1 = 2.
int16_t ObjWindow::GetFrameWidth() const {
  if (!appearance.HasFrame()) return 0;
  int16_t width = appearance.FramePen();
  if (appearance.FrameKind() == 1) return static_cast<int16_t>(width + 1);
  return appearance.FrameKind() == 2 ? static_cast<int16_t>(width + 2) : width;
}

// Only a bevelled frame shifts its content when pushed; a plain or absent frame gives 0.
int16_t ObjWindow::PushOffset() const { return appearance.HasFrame() && appearance.FrameKind() != 0 ? 1 : 0; }

void ObjWindow::DrawFrame() {
  int16_t t = appearance.FramePen();
  if (appearance.ClickZone() != NIL) {
    if (t == 0) return;
    PenSize(t);
    Value zone = appearance.ClickZone();
    // The shape is told by where the first integers stand: (0 0 50 50) is an oval, ((1 . 2) . (30
    // . 40)) a line, as the tail is itself a point, and ((1 . 2) (30 . 40) (5 . 60)) a polygon.
    if (IsInteger(Car(zone))) {
      FrameOval(ValueToRect(zone));
    } else if (IsPair(Cdr(zone)) && IsInteger(Car(Cdr(zone)))) {
      Point from = ValueToPoint(Car(zone)), to = ValueToPoint(Cdr(zone));
      MoveTo(from.h, from.v);
      LineTo(to.h, to.v);
    } else {
      FramePoly(zone);
    }
    PenSize(1);
    return;
  }
  if (t != 0) {
    PenSize(t);
    FrameRect(rect);
    PenSize(1);
  }
  if (appearance.FrameKind() == 0) return;
  ForeColorSaver colour(this);
  // The bevel lies just inside the pen. For a rect 0, 0, 100, 40 and a pen of 2 this gives 2, 2,
  // 97, 37: the pen covers columns 98 and 99, the ring's right line column 97.
  Rect r = MakeRect(rect.left + t, rect.top + t, rect.right - t - 1, rect.bottom - t - 1);
  bool thick = appearance.FrameKind() == 2, pushed = appearance.IsPushed();
  const RGBColor &hilight = appearance.ColorHilight(), &shadow = appearance.ColorShadow();
  if (thick) {
    DrawRing(this, r, pushed ? hilight : kBlack, pushed ? kBlack : hilight);
    r = InflateRectBy(r, -1, -1);
  }
  // A thick bevel has spent the hilight on its outer ring, so its inner ring takes the background
  // as the light side.
  const RGBColor& light = thick ? appearance.Background() : hilight;
  DrawRing(this, r, pushed ? light : shadow, pushed ? shadow : light);
}

// The early return keeps a second push from shifting the content twice; PopButton scrolls back by
// the opposite offset.
void ObjWindow::PushButton() {
  if (appearance.IsPushed()) return;
  appearance.SetPushed(true);
  int16_t k = PushOffset();
  PixelScroll(-k, -k, false);
  InvalRect(rect, true, true);
}

void ObjWindow::PopButton() {
  if (!appearance.IsPushed()) return;
  appearance.SetPushed(false);
  int16_t k = PushOffset();
  PixelScroll(k, k, false);
  InvalRect(rect, true, true);
}

// The view's old place in its top-level window is repainted too: its look there may have changed.
void ObjWindow::SetDefault(bool flag) {
  if (appearance.IsDefault() == flag) return;
  // Copied before title-update is sent, since that handler may move the view or destroy it.
  Rect kept = rects.LastRect();
  appearance.SetDefault(flag);
  WindowRef self(this);
  Send(boundInstance, windowSymbols.titleUpdate, GetTitle(), END);
  if (!self.Get()) return;
  InvalRect(rect, true, false);
  if (links.TopWindow()) links.TopWindow()->InvalRect(kept, true, false);
}

// The colour is worked out into a local and written only if the view still lives. A new value
// naming the same colour is kept but repaints nothing.
void ObjWindow::SetBackground(Value colour) {
  appearance.SetColourValue(colour);
  WindowRef self(this);
  RGBColor background = BackgroundOf(colour);
  if (!self.Destroyed() && appearance.SetBackground(background)) InvalRect(rect, true, false);
}

RGBColor ObjWindow::GetViewPixel(int32_t h, int32_t v) { return GetCPixel(h, v); }
