// How a view looks: its window style, click zone, frame and bevel, the pushed look of buttons,
// the default mark, the background colour and the pixels it shows.
#include "windows/window.h"

#include "graphics/font.h"
#include "graphics/poly.h"
#include "kernel/list.h"
#include "kernel/number.h"
#include "kernel/send.h"

namespace {
constexpr RGBColor kBlack = {0, 0, 0};

bool SameColour(const RGBColor& a, const RGBColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The four 1-pixel lines of a bevel ring: right and bottom in one colour, top and left in another.
void DrawRing(ObjWindow* view, const Rect& r, const RGBColor& bottomRight, const RGBColor& topLeft) {
  view->RGBForeColor(bottomRight);
  view->MoveTo(r.right, r.top);
  view->LineTo(r.right, r.bottom);
  view->MoveTo(r.left, r.bottom);
  view->LineTo(r.right, r.bottom);
  view->RGBForeColor(topLeft);
  view->MoveTo(r.left, r.top);
  view->LineTo(r.right - 1, r.top);
  view->MoveTo(r.left, r.top);
  view->LineTo(r.left, r.bottom - 1);
}

}  // namespace

void ObjWindow::SetWindowStyle(Value style) {
  windowStyle = style;
  if (style == NIL || IsPair(style)) {
    textStyle = nullptr;
    for (Value rest = style; IsPair(rest); rest = Cdr(rest)) ResolveTextStyle(Car(rest));
  } else {
    textStyle = ResolveTextStyle(style);
  }
  InvalRect(rect, true, false);
}

void ObjWindow::SetClickZone(Value zone) {
  if (zone == clickZone) return;
  clickZone = zone;
  InvalRect(rect, true, false);
}

int16_t ObjWindow::GetFrameWidth() const {
  if (!hasFrame) return 0;
  int16_t width = frameThickness == 0 && isDefault ? 1 : frameThickness;
  if (frameKind == 1) return static_cast<int16_t>(width + 1);
  return frameKind == 2 ? static_cast<int16_t>(width + 2) : width;
}

int16_t ObjWindow::PushOffset() const { return hasFrame && frameKind != 0 ? 1 : 0; }

void ObjWindow::DrawFrame() {
  int16_t t = frameThickness == 0 && isDefault ? 1 : frameThickness;
  if (clickZone != NIL) {
    if (t == 0) return;
    PenSize(t);
    Value zone = clickZone;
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
  if (frameKind == 0) return;
  ForeColorSaver colour(this);
  Rect r = MakeRect(rect.left + t, rect.top + t, rect.right - t - 1, rect.bottom - t - 1);
  bool thick = frameKind == 2;
  if (thick) {
    DrawRing(this, r, pushed ? colorHilight : kBlack, pushed ? kBlack : colorHilight);
    r = InflateRectBy(r, -1, -1);
  }
  const RGBColor& light = thick ? background : colorHilight;
  DrawRing(this, r, pushed ? light : colorShadow, pushed ? colorShadow : light);
}

void ObjWindow::PushButton() {
  if (pushed) return;
  pushed = 1;
  int16_t k = PushOffset();
  PixelScroll(-k, -k, false);
  InvalRect(rect, true, true);
}

void ObjWindow::PopButton() {
  if (!pushed) return;
  pushed = 0;
  int16_t k = PushOffset();
  PixelScroll(k, k, false);
  InvalRect(rect, true, true);
}

// The view's old place in its top-level window is repainted too: its look there may have changed.
void ObjWindow::SetDefault(bool flag) {
  if ((isDefault != 0) == flag) return;
  Rect kept = lastRect;
  isDefault = flag;
  WindowRef self(this);
  Send(boundInstance, windowSymbols.titleUpdate, GetTitle(), END);
  if (!self.Get()) return;
  InvalRect(rect, true, false);
  if (links.TopWindow()) links.TopWindow()->InvalRect(kept, true, false);
}

void ObjWindow::SetBackground(Value colour) {
  colorRef = colour;
  RGBColor c = colour == NIL ? RGBColor{65535, 65535, 65535} : ValueToRGBColor(colour);
  if (SameColour(c, background)) return;
  background = c;
  InvalRect(rect, true, false);
}

RGBColor ObjWindow::GetViewPixel(int32_t h, int32_t v) { return GetCPixel(h, v); }
