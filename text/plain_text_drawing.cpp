// Plain text views on the screen: painting the lines, highlighting, invalidating what changed,
// the Win32 caret, and scrolling.
#include <algorithm>

#include "graphics/clipping.h"
#include "graphics/font.h"
#include "graphics/poly.h"
#include "graphics/region.h"
#include "kernel/list.h"
#include "kernel/number.h"
#include "kernel/kprocess.h"
#include "text/plain_text.h"
#include "text/text_clone.h"
#include "windows/queue_status.h"
#include "windows/scroll.h"
#include "windows/update_pipeline.h"

namespace {

constexpr int32_t kFarLeft = -32000;  // invalidation spans the whole width whatever the scroll
constexpr int32_t kFarRight = 32000;
constexpr uint32_t kMaxDrawnRun = 32767;  // characters of one drawn run
constexpr uint32_t kDrawnPiece = 256;     // characters handed to one ExtTextOutA
constexpr int32_t kCaretAway = -10000;  // where a caret outside the view waits

}  // namespace

// --- painting ---

void ObjPlainText::Paint() {
  if (!buffer.IsOpen()) return;  // not open yet
  Rect r = GetVisibleViewRect(this);
  if (SumLineHeights(0, lines.Count() - 1) < r.bottom - r.top) r.left = r.top = 0;
  const PaintRequest* request = CurrentPaintRequest;
  if (request) r = SectRect(r, request->rect);
  SectClipRect(r);
  DrawRange(r, rects.ViewRect().bottom, rects.ViewRect());
  if (request && request->stop)
    ClipToView(this, request->rect, request->stop, false, false);
  else
    ResetClip();
}

void ObjPlainText::DrawRange(const Rect& r, int32_t bottomLimit, const Rect& shown) {
  uint32_t line, column, lastLine, lastColumn;
  LineColumnAtPoint(r.left, r.top, &line, &column);
  if (column > 0) column--;
  LineColumnAtPoint(r.right, r.bottom, &lastLine, &lastColumn);
  bool drawLast = !(fullLineOnly && bottomLimit < ClampedAnchorY(lastLine, kAnchorBottom));
  if (drawLast || lastLine > line) DrawLines(line, column, drawLast ? lastLine : lastLine - 1, 0, 0);
  if (caret.Focused() && !selection.Empty()) {
    // Within the paint's own clip: a clone paints through this text, whose window may not be
    // the one being updated.
    SectClipRect(SectRect(shown, r));
    HiliteOffsets(selection.Start(), selection.End(), true, shown);
  }
  PlaceCaret();
}

void ObjPlainText::DrawLines(uint32_t line, uint32_t column, uint32_t lastLine, int32_t dx, int32_t dy) {
  // Drawn with the style that measured the lines, so glyphs, caret and hit tests agree.
  TextStateSaver state(this);
  ApplyTextStyle(DefaultStyle());
  WalkLines(line, column, lastLine, dx, dy);
  RGBForeColor({0, 0, 0});
}

// Each line is cut into stretches: at the gap, at TABs and line ends (the pen is placed again
// after them), where the hook ends a stretch, and at the most one run draws.
void ObjPlainText::WalkLines(uint32_t line, uint32_t column, uint32_t lastLine, int32_t dx, int32_t dy) {
  uint32_t offset = OffsetOfLineColumn(line, column);
  Point pen = {0, 0};
  bool positionNeeded = true;
  uint32_t hookPlace = 0;
  while (offset < buffer.Length() && line <= lastLine) {
    const uint32_t lineEnd = line + 1 < lines.Count() ? static_cast<uint32_t>(lines[line + 1].start) : buffer.Length();
    const LineStretch stretch = NextStretch(offset, lineEnd, dx, dy, hookPlace);
    uint32_t end;
    if (stretch.drawnApart) {
      end = stretch.end;
      positionNeeded = true;
    } else {
      const uint32_t gapAt = selection.Start();
      const uint32_t limit = std::min({stretch.end, offset < gapAt ? gapAt : buffer.Length(), offset + kMaxDrawnRun});
      end = offset;
      bool cut = false;
      while (end < limit && !cut) {
        uint8_t c = CharAt(end++);
        cut = c == '\t' || IsLineEnd(c);
      }
      const uint32_t drawn = end - offset - (cut ? 1 : 0);
      if (drawn) {
        const uint8_t* bytes = buffer.Address(offset, selection.Start());
        DrawTextRun(bytes, drawn, line, column, dx, dy, pen, positionNeeded);
      }
      if (cut) positionNeeded = true;
    }
    column += end - offset;
    offset = end;
    if (offset >= lineEnd) {
      line++;
      column = 0;
      positionNeeded = true;
    }
  }
}

ObjPlainText::LineStretch ObjPlainText::NextStretch(uint32_t, uint32_t lineEnd, int32_t, int32_t, uint32_t&) {
  return LineStretch{lineEnd, false};
}

void ObjPlainText::DrawTextRun(const uint8_t* bytes, uint32_t count, uint32_t line, uint32_t column, int32_t dx,
                               int32_t dy, Point& pen, bool& positionNeeded) {
  if (positionNeeded) pen = LinePoint(line, column, kAnchorBaseline);
  DrawBytesAtPen(bytes, count, DefaultStyle()->widths, dx, dy, 0, pen, positionNeeded);
}

// The device's own advances may differ from the widths it reports (a renderer that hints glyphs
// for another target than the measure did): each character is given its width from the table the
// line was laid out with, so the ink stands where the caret, the highlight and a click place it.
void ObjPlainText::DrawBytesAtPen(const uint8_t* bytes, uint32_t count, const uint16_t* widths, int32_t dx,
                                  int32_t dy, int32_t shift, Point& pen, bool& positionNeeded) {
  HDC dc = CurrentDC();
  SetBkMode(dc, TRANSPARENT);
  UINT oldAlign = SetTextAlign(dc, TA_BASELINE | TA_UPDATECP);
  MoveToEx(dc, pen.h + dx, pen.v + dy + shift, nullptr);
  char chars[kDrawnPiece];
  INT advances[kDrawnPiece];
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = std::min(count - done, kDrawnPiece);
    for (uint32_t i = 0; i < n; i++) {
      const uint8_t c = bytes[done + i];
      chars[i] = static_cast<char>(passwordChar ? passwordChar : c);
      advances[i] = widths[c];
    }
    ExtTextOutA(dc, 0, 0, 0, nullptr, chars, n, advances);
    done += n;
  }
  if (CurrentPortState.renderPort) {
    POINT p;
    GetCurrentPositionEx(dc, &p);
    pen = {p.x - dx, p.y - dy - shift};
    positionNeeded = false;
  }
  SetTextAlign(dc, oldAlign);
}

// --- highlighting ---

namespace {

// The rects of the range from (fromLine, fromColumn) to (toLine, toColumn): on one line from the
// one point to the other; on several, the first line from its point to `right`, the lines between
// from `left` to `right`, and the last line from `left` to its point.
template <typename Each>
void ForEachRangeRect(ObjPlainText* text, uint32_t fromLine, uint32_t fromColumn, uint32_t toLine, uint32_t toColumn,
                      int32_t left, int32_t right, Each each) {
  Point a = text->LinePoint(fromLine, fromColumn, kAnchorTop);
  Point b = text->LinePoint(toLine, std::min(toColumn, text->LineLength(toLine)), kAnchorBottom);
  if (fromLine == toLine) return each(MakeRect(a.h, a.v, b.h, b.v));
  each(MakeRect(a.h, a.v, right, text->LineAnchorY(fromLine, kAnchorBottom)));
  if (toLine > fromLine + 1)
    each(MakeRect(left, text->LineAnchorY(fromLine + 1, kAnchorTop), right, text->LineAnchorY(toLine - 1, kAnchorBottom)));
  each(MakeRect(left, text->LineAnchorY(toLine, kAnchorTop), b.h, b.v));
}

}  // namespace

void ObjPlainText::HiliteOffsets(uint32_t from, uint32_t to, bool force) {
  HiliteOffsets(from, to, force, rects.ViewRect());
}

void ObjPlainText::HiliteOffsets(uint32_t from, uint32_t to, bool force, const Rect& shown) {
  uint32_t fromLine, fromColumn, toLine, toColumn;
  LineColumnOfOffset(std::min(from, to), &fromLine, &fromColumn);
  LineColumnOfOffset(std::max(from, to), &toLine, &toColumn);
  HiliteRange(fromLine, fromColumn, toLine, toColumn, force, shown);
}

void ObjPlainText::HiliteRange(uint32_t fromLine, uint32_t fromColumn, uint32_t toLine, uint32_t toColumn,
                               bool force, const Rect& shown) {
  if (!redrawEnabled) return;
  // A change of the selection repaints the range in every clone, over whatever lines the clone
  // shows; the inversion of a paint (forced) leaves them alone.
  if (!force && firstClone)
    ForEachRangeRect(this, fromLine, fromColumn, toLine, toColumn, kFarLeft, kFarRight, [this](const Rect& r) {
      if (r.left < r.right) InvalidateClones(this, r);
    });
  uint32_t topLine, topColumn, bottomLine, bottomColumn;
  LineColumnAtPoint(shown.left, shown.top, &topLine, &topColumn);
  LineColumnAtPoint(shown.right, shown.bottom, &bottomLine, &bottomColumn);
  if (fromLine < topLine) {
    fromLine = topLine - 1;
    fromColumn = LineLength(fromLine);
  }
  if (toLine > bottomLine) {
    toLine = bottomLine + 1;
    toColumn = 0;
  }
  if (toLine < fromLine) return;
  // A view shaped by its click zone highlights within that shape.
  struct ZoneClip {
    ObjPlainText* text;
    bool set = false;
    ~ZoneClip() {
      if (set) text->ResetClip();
    }
  } zoneClip{this};
  if ((modes.AdjustScroll() || force) && appearance.ClickZone() != NIL) {
    if (HRGN zone = ClickZoneRegion()) {
      RegionOwner view{CreateRectRgnIndirect(&shown)};
      CombineRgn(zone, zone, view.Get(), RGN_AND);
      ClipRegion(zone);
      zoneClip.set = true;
    }
  }
  bool invert = (modes.AdjustScroll() && !offscreen.Owner()) || force;
  ForEachRangeRect(this, fromLine, fromColumn, toLine, toColumn, shown.left, shown.right, [&](const Rect& r) {
    if (r.left >= r.right) return;
    if (invert)
      InvertRect(r);
    else
      InvalRect(SectRect(r, rects.ViewRect()), true);
  });
}

HRGN ObjPlainText::ClickZoneRegion() const {
  Value zone = appearance.ClickZone();
  if (IsInteger(Car(zone))) {
    Rect oval = ValueToRect(zone);
    return CreateEllipticRgnIndirect(&oval);
  }
  if (IsPair(Cdr(zone)) && IsInteger(Car(Cdr(zone)))) return nullptr;  // a line has no inside
  return PolyToRegion(zone);
}

// --- invalidation ---

void ObjPlainText::InvalTextRect(const Rect& r) {
  InvalidateClones(this, r);
  InvalRect(SectRect(r, rects.ViewRect()), true);
}

void ObjPlainText::InvalLine(uint32_t line) {
  if (redrawEnabled)
    InvalTextRect(MakeRect(kFarLeft, ClampedAnchorY(line, kAnchorTop), kFarRight, ClampedAnchorY(line, kAnchorBottom)));
}

void ObjPlainText::InvalFromLine(uint32_t line) {
  if (redrawEnabled) InvalTextRect(MakeRect(kFarLeft, ClampedAnchorY(line, kAnchorTop), kFarRight, kFarRight));
}

void ObjPlainText::InvalAllText() {
  if (redrawEnabled) InvalTextRect(MakeRect(kFarLeft, kFarLeft, kFarRight, kFarRight));
}

uint32_t ObjPlainText::LineBelowView() {
  uint32_t line, column;
  LineColumnAtPoint(rects.ViewRect().left, rects.ViewRect().bottom + 1, &line, &column);
  return line;
}

// --- the caret ---

void ObjPlainText::ShowCaretIfFocused() {
  if (caret.Made() || !caret.Focused() || !selection.Empty() || !nativeWindow.Hwnd() || !IsEditable()) return;
  const LineRecord& r = lines[FindLineOfOffset(selection.Start())];
  caret.Create(nativeWindow.Hwnd(), static_cast<int16_t>(r.ascent + r.descent));
  PlaceCaret();
}

void ObjPlainText::PlaceCaret() {
  if (!caret.Made()) return;
  uint32_t line, column;
  LineColumnOfOffset(selection.Start(), &line, &column);
  if (!positions.HoldsCaretLine(line)) LoadCaretLineCache(line);
  const LineRecord& r = lines[line];
  const int16_t height = static_cast<int16_t>(r.ascent + r.descent);
  Point p = LinePoint(line, column, kAnchorTop);
  p.v += r.spaceAbove + r.extraAbove;
  if (!PointInRect(p.h, p.v, rects.ViewRect())) p = {kCaretAway, kCaretAway};
  if (height == caret.Height() && caret.ShownAt(p.h, p.v)) return;
  HideTextCaret();
  if (height != caret.Height()) caret.Reshape(nativeWindow.Hwnd(), height);
  SetCaretPos(p.h, p.v);
  ShowTextCaret();
}

void ObjPlainText::HideTextCaret() { caret.Hide(nativeWindow.Hwnd()); }

void ObjPlainText::ShowTextCaret() { caret.Show(nativeWindow.Hwnd()); }

void ObjPlainText::DestroyTextCaret() { caret.Destroy(nativeWindow.Hwnd()); }

// The caret is hidden while the pixels under it move. While keys wait a scroll moves none (the view
// is repainted after the keys), and the caret stays.
void ObjPlainText::StartScroll() {
  if (!KeyInputWaiting()) HideTextCaret();
}

void ObjPlainText::EndScroll() { PlaceCaret(); }

void ObjPlainText::BeginUpdate() {
  HideTextCaret();
  ObjWindow::BeginUpdate();
}

void ObjPlainText::EndUpdate() {
  ObjWindow::EndUpdate();
  ShowTextCaret();
}

// --- scrolling ---

void ObjPlainText::Scroll(int32_t dx, int32_t dy, bool update) {
  if (appearance.ClickZone() == NIL) {
    if (fullLineOnly) InvalLine(LineBelowView());
    return PixelScroll(dx, dy, update);
  }
  if (dy == 0) return;
  // A view with a click zone shows whole pages.
  int32_t page = rects.ViewRect().bottom - rects.ViewRect().top;
  if (page <= 0) return;
  int32_t top = static_cast<int32_t>(scroll.V());
  int32_t amount;
  if (dy < 0) {
    amount = std::max(-((-dy + page - 1) / page) * page, -top);
  } else {
    amount = (dy + page - 1) / page * page;
    if (SumLineHeights(0, lines.Count() - 1) <= top + amount) amount -= page;
  }
  if (amount == 0) return;
  ScrollWithoutAdjusting noAdjust(this);
  PixelScroll(0, amount, update);
}

void ObjPlainText::SetClickZone(Value zone) {
  ObjWindow::SetClickZone(zone);
  if (buffer.IsOpen()) LayoutFrom(0);
}
