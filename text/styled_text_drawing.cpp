// Drawing styled lines: each run in its own font, colours and decorations, segment by segment.
#include <algorithm>

#include "graphics/font.h"
#include "graphics/grafport.h"
#include "text/styled_text.h"

namespace {

constexpr uint32_t kMaxSegment = 32767;  // characters drawn by one TextOutA
constexpr int16_t kOverline = 0x800;
constexpr int16_t kDotted = 0x1000;
constexpr int16_t kHidden = 0x2000;
constexpr int kAnchorBelowSpaceAbove = 5;
constexpr int kAnchorAboveSpaceBelow = 7;

bool IsWhite(RGBColor c) { return c.red == 0xFFFF && c.green == 0xFFFF && c.blue == 0xFFFF; }

}  // namespace

void ObjText::DrawLines(uint32_t line, uint32_t column, uint32_t lastLine, int32_t dx, int32_t dy) {
  ForeColorSaver colour(this);
  uint32_t offset = OffsetOfLineColumn(line, column);
  Point pen = {0, 0};
  bool positionNeeded = true;
  uint32_t record = 0;
  while (offset < length && line <= lastLine) {
    const uint32_t lineEnd = line + 1 < lineCount ? static_cast<uint32_t>(lines[line + 1].start) : length;
    while (record < linkedCount && static_cast<uint32_t>(LinkedRecord(record).end) <= offset) record++;
    LinkedObjectRecord next = {};
    bool hasRecord = false;
    for (uint32_t i = record; i < linkedCount && !hasRecord; i++) {
      next = LinkedRecord(i);
      hasRecord = !(next.flags & kLinkedTextVisible);
    }
    uint32_t end;
    if (hasRecord && static_cast<uint32_t>(next.start) <= offset) {
      // The record's characters are not drawn as text; drawing goes on after it.
      if (static_cast<uint32_t>(next.start) == offset && !(next.flags & kLinkedNoPicture)) DrawPicture(next, dx, dy);
      end = std::min<uint32_t>(std::max<uint32_t>(next.end, offset + 1), lineEnd);
      positionNeeded = true;
    } else {
      const uint32_t run = RunOfOffset(offset);
      uint32_t limit = std::min({lineEnd, RunEnd(run), offset < selStart ? selStart : length, offset + kMaxSegment});
      if (hasRecord) limit = std::min(limit, static_cast<uint32_t>(next.start));
      end = offset;
      bool cut = false;
      while (end < limit && !cut) {
        uint8_t c = CharAt(end++);
        cut = c == '\t' || IsLineEnd(c);
      }
      const uint32_t drawn = end - offset - (cut ? 1 : 0);
      if (drawn) {
        const uint8_t* bytes = text + (offset < selStart ? offset : offset + gapSize);
        DrawStyledRun(bytes, drawn, run, line, column, dx, dy, pen, positionNeeded);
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

void ObjText::DrawStyledRun(const uint8_t* bytes, uint32_t count, uint32_t run, uint32_t line, uint32_t column,
                            int32_t dx, int32_t dy, Point& pen, bool& positionNeeded) {
  const StyleTableEntry* style = RunStyle(run);
  const int16_t bits = style->StyleBits();
  if (bits & kHidden) {
    positionNeeded = true;
    return;
  }
  if (positionNeeded) pen = LinePoint(line, column, kAnchorBaseline);
  const int32_t left = ColumnX(line, column), right = ColumnX(line, column + count);
  if (!IsWhite(style->backgroundColor)) {
    Rect r = MakeRect(left + dx, LineAnchorY(line, kAnchorBelowSpaceAbove) + dy, right + dx,
                      LineAnchorY(line, kAnchorAboveSpaceBelow) + dy);
    PaintRect(r, &style->backgroundColor);
  }
  TextStateSaver state(this);
  ApplyTextStyle(style);
  int32_t shift = style->shift;
  const uint32_t offset = OffsetOfLineColumn(line, column);
  if (shift < 0 && column > 0) {
    for (uint32_t i = 0; i < linkedCount; i++) {
      LinkedObjectRecord r = LinkedRecord(i);
      if (static_cast<uint32_t>(r.end) != offset || (r.flags & kLinkedTextVisible)) continue;
      const int32_t v = LinkedObjectPosition(r, false).v;
      shift = std::min(shift, shift + v + style->ascent - LineAnchorY(line, kAnchorBaseline));
    }
  }
  DrawBytesAtPen(bytes, count, dx, dy, shift, pen, positionNeeded);
  if (bits & kOverline) {
    const int32_t y = LineAnchorY(line, kAnchorTextTop) + shift + dy;
    MoveTo(left + dx, y);
    LineTo(right + dx - 1, y);
  }
  if (bits & kDotted) {
    const int32_t y = LineAnchorY(line, kAnchorBaseline) + shift + dy - style->ascent;
    for (uint32_t i = 0; i < count; i++) {
      const int32_t middle = (ColumnX(line, column + i) + ColumnX(line, column + i + 1)) / 2 + dx;
      PaintRect(MakeRect(middle, y, middle + 1, y + 2), &style->color);
    }
  }
}
