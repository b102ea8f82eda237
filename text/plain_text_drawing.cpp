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
#include "text/view_field_restore.h"
#include "windows/update_pipeline.h"

namespace {

constexpr int32_t kFarLeft = -32000;  // invalidation spans the whole width whatever the scroll
constexpr int32_t kFarRight = 32000;
constexpr uint32_t kMaxDrawnRun = 32767;  // characters drawn by one TextOutA
constexpr int32_t kCaretAway = -10000;  // where a caret outside the view waits

}  // namespace

// --- painting ---

void ObjPlainText::Paint() {
  if (!textHandle) return;  // not open yet
  Rect r = GetVisibleViewRect(this);
  if (SumLineHeights(0, lineCount - 1) < r.bottom - r.top) r.left = r.top = 0;
  const PaintRequest* request = CurrentPaintRequest;
  if (request) r = SectRect(r, request->rect);
  SectClipRect(r);
  DrawRange(r, viewRect.bottom);
  if (request && request->stop)
    ClipToView(this, request->rect, request->stop, false, false);
  else
    ResetClip();
}

void ObjPlainText::DrawRange(const Rect& r, int32_t bottomLimit) {
  uint32_t line, column, lastLine, lastColumn;
  LineColumnAtPoint(r.left, r.top, &line, &column);
  if (column > 0) column--;
  LineColumnAtPoint(r.right, r.bottom, &lastLine, &lastColumn);
  bool drawLast = !(fullLineOnly && bottomLimit < ClampedAnchorY(lastLine, kAnchorBottom));
  if (drawLast || lastLine > line) DrawLines(line, column, drawLast ? lastLine : lastLine - 1, 0, 0);
  if (hasFocus && selStart != selEnd) {
    // Within the paint's own clip: a clone paints through this text, whose window may not be
    // the one being updated.
    SectClipRect(SectRect(viewRect, r));
    HiliteOffsets(selStart, selEnd, true);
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
// after them), where the hook ends a stretch, and at the most one TextOutA draws.
void ObjPlainText::WalkLines(uint32_t line, uint32_t column, uint32_t lastLine, int32_t dx, int32_t dy) {
  uint32_t offset = OffsetOfLineColumn(line, column);
  Point pen = {0, 0};
  bool positionNeeded = true;
  uint32_t hookPlace = 0;
  while (offset < length && line <= lastLine) {
    const uint32_t lineEnd = line + 1 < lineCount ? static_cast<uint32_t>(lines[line + 1].start) : length;
    const LineStretch stretch = NextStretch(offset, lineEnd, dx, dy, hookPlace);
    uint32_t end;
    if (stretch.drawnApart) {
      end = stretch.end;
      positionNeeded = true;
    } else {
      const uint32_t limit = std::min({stretch.end, offset < selStart ? selStart : length, offset + kMaxDrawnRun});
      end = offset;
      bool cut = false;
      while (end < limit && !cut) {
        uint8_t c = CharAt(end++);
        cut = c == '\t' || IsLineEnd(c);
      }
      const uint32_t drawn = end - offset - (cut ? 1 : 0);
      if (drawn) {
        const uint8_t* bytes = text + (offset < selStart ? offset : offset + gapSize);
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
  DrawBytesAtPen(bytes, count, dx, dy, 0, pen, positionNeeded);
}

void ObjPlainText::DrawBytesAtPen(const uint8_t* bytes, uint32_t count, int32_t dx, int32_t dy, int32_t shift,
                                  Point& pen, bool& positionNeeded) {
  HDC dc = CurrentDC();
  SetBkMode(dc, TRANSPARENT);
  UINT oldAlign = SetTextAlign(dc, TA_BASELINE | TA_UPDATECP);
  MoveToEx(dc, pen.h + dx, pen.v + dy + shift, nullptr);
  if (passwordChar) {
    char c = static_cast<char>(passwordChar);
    for (uint32_t i = 0; i < count; i++) TextOutA(dc, 0, 0, &c, 1);
  } else {
    TextOutA(dc, 0, 0, reinterpret_cast<const char*>(bytes), static_cast<int>(count));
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

void ObjPlainText::HiliteOffsets(uint32_t from, uint32_t to, bool force) {
  uint32_t fromLine, fromColumn, toLine, toColumn;
  LineColumnOfOffset(std::min(from, to), &fromLine, &fromColumn);
  LineColumnOfOffset(std::max(from, to), &toLine, &toColumn);
  HiliteRange(fromLine, fromColumn, toLine, toColumn, force);
}

void ObjPlainText::HiliteRange(uint32_t fromLine, uint32_t fromColumn, uint32_t toLine, uint32_t toColumn,
                               bool force) {
  if (!redrawEnabled) return;
  uint32_t topLine, topColumn, bottomLine, bottomColumn;
  LineColumnAtPoint(viewRect.left, viewRect.top, &topLine, &topColumn);
  LineColumnAtPoint(viewRect.right, viewRect.bottom, &bottomLine, &bottomColumn);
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
  if ((adjustScroll || force) && clickZone != NIL) {
    if (HRGN zone = ClickZoneRegion()) {
      RegionOwner view{CreateRectRgnIndirect(&viewRect)};
      CombineRgn(zone, zone, view.Get(), RGN_AND);
      ClipRegion(zone);
      zoneClip.set = true;
    }
  }
  // A selection change inverted in place repaints the clones, which show the selection too; the
  // inversion of a paint (forced) leaves them alone.
  bool invert = (adjustScroll && !offscreenOwner) || force;
  auto apply = [&](Rect r) {
    if (r.left >= r.right) return;
    if (!invert) return InvalTextRect(r);
    InvertRect(r);
    if (!force) InvalidateClones(this, r);
  };
  Point a = LinePoint(fromLine, fromColumn, kAnchorTop);
  if (fromLine == toLine) {
    Point b = LinePoint(toLine, std::min(toColumn, LineLength(toLine)), kAnchorBottom);
    apply(MakeRect(a.h, a.v, b.h, b.v));
    return;
  }
  apply(MakeRect(a.h, a.v, viewRect.right, LineAnchorY(fromLine, kAnchorBottom)));
  if (toLine > fromLine + 1)
    apply(MakeRect(viewRect.left, LineAnchorY(fromLine + 1, kAnchorTop), viewRect.right,
                   LineAnchorY(toLine - 1, kAnchorBottom)));
  Point b = LinePoint(toLine, std::min(toColumn, LineLength(toLine)), kAnchorBottom);
  apply(MakeRect(viewRect.left, LineAnchorY(toLine, kAnchorTop), b.h, b.v));
}

HRGN ObjPlainText::ClickZoneRegion() const {
  Value zone = clickZone;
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
  InvalRect(SectRect(r, viewRect), true);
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
  LineColumnAtPoint(viewRect.left, viewRect.bottom + 1, &line, &column);
  return line;
}

// --- the caret ---

void ObjPlainText::ShowCaretIfFocused() {
  if (caretMade || !hasFocus || selStart != selEnd || !nativeWindow.Hwnd() || !IsEditable()) return;
  const LineRecord& r = lines[FindLineOfOffset(selStart)];
  caretHeight = static_cast<int16_t>(r.ascent + r.descent);
  CreateCaret(nativeWindow.Hwnd(), nullptr, 1, caretHeight);
  caretMade = true;
  caretShown = false;
  PlaceCaret();
}

void ObjPlainText::PlaceCaret() {
  if (!caretMade) return;
  HideTextCaret();
  uint32_t line, column;
  LineColumnOfOffset(selStart, &line, &column);
  if (caretLine != static_cast<int32_t>(line)) LoadCaretLineCache(line);
  const LineRecord& r = lines[line];
  Point p = LinePoint(line, column, kAnchorTop);
  p.v += r.spaceAbove + r.extraAbove;
  if (r.ascent + r.descent != caretHeight) {
    DestroyCaret();
    caretHeight = static_cast<int16_t>(r.ascent + r.descent);
    CreateCaret(nativeWindow.Hwnd(), nullptr, 1, caretHeight);
  }
  if (!PointInRect(p.h, p.v, viewRect)) p = {kCaretAway, kCaretAway};
  SetCaretPos(p.h, p.v);
  ShowTextCaret();
}

void ObjPlainText::HideTextCaret() {
  if (caretMade && caretShown) {
    HideCaret(nativeWindow.Hwnd());
    caretShown = false;
  }
}

void ObjPlainText::ShowTextCaret() {
  if (caretMade && !caretShown) {
    ShowCaret(nativeWindow.Hwnd());
    caretShown = true;
  }
}

void ObjPlainText::DestroyTextCaret() {
  if (!caretMade) return;
  HideTextCaret();
  DestroyCaret();
  caretMade = false;
}

void ObjPlainText::StartScroll() { HideTextCaret(); }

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
  if (clickZone == NIL) {
    if (fullLineOnly) InvalLine(LineBelowView());
    return PixelScroll(dx, dy, update);
  }
  if (dy == 0) return;
  // A view with a click zone shows whole pages.
  int32_t page = viewRect.bottom - viewRect.top;
  if (page <= 0) return;
  int32_t top = static_cast<int32_t>(scroll.V());
  int32_t amount;
  if (dy < 0) {
    amount = std::max(-((-dy + page - 1) / page) * page, -top);
  } else {
    amount = (dy + page - 1) / page * page;
    if (SumLineHeights(0, lineCount - 1) <= top + amount) amount -= page;
  }
  if (amount == 0) return;
  // The start-scroll and end-scroll handlers may destroy the view.
  ViewAlive alive(this);
  RestoreIfAlive<uint8_t> noAdjust(alive, adjustScroll, 0);
  PixelScroll(0, amount, update);
}

void ObjPlainText::SetClickZone(Value zone) {
  ObjWindow::SetClickZone(zone);
  if (textHandle) LayoutFrom(0);
}
