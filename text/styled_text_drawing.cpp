// Drawing styled lines: the line walk's stretches end at runs and pictures, each run drawn in its own
// font, colours and decorations.
#include <algorithm>

#include "graphics/font.h"
#include "graphics/grafport.h"
#include "text/styled_text.h"

namespace {

constexpr int16_t kOverline = 0x800;
constexpr int16_t kDotted = 0x1000;
constexpr int16_t kHidden = 0x2000;
constexpr int kAnchorBelowSpaceAbove = 5;
constexpr int kAnchorAboveSpaceBelow = 7;

bool IsWhite(RGBColor c) { return c.red == 0xFFFF && c.green == 0xFFFF && c.blue == 0xFFFF; }

}  // namespace

void ObjText::DrawLines(uint32_t line, uint32_t column, uint32_t lastLine, int32_t dx, int32_t dy) {
  ForeColorSaver colour(this);
  WalkLines(line, column, lastLine, dx, dy);
}

// A stretch ends with its run and at the next record that takes room; that record's characters
// are not drawn as text: its picture is drawn, and the walk goes on after it. `place` is the first
// record not ended before the offset.
ObjPlainText::LineStretch ObjText::NextStretch(uint32_t offset, uint32_t lineEnd, int32_t dx, int32_t dy,
                                               uint32_t& place) {
  while (place < linked.Count() && static_cast<uint32_t>(LinkedRecord(place).end) <= offset) place++;
  LinkedObjectRecord next = {};
  bool hasRecord = false;
  for (uint32_t i = place; i < linked.Count() && !hasRecord; i++) {
    next = LinkedRecord(i);
    hasRecord = !(next.flags & kLinkedTextVisible);
  }
  if (hasRecord && static_cast<uint32_t>(next.start) <= offset) {
    if (static_cast<uint32_t>(next.start) == offset && !(next.flags & kLinkedNoPicture)) DrawPicture(next, dx, dy);
    return LineStretch{std::min<uint32_t>(std::max<uint32_t>(next.end, offset + 1), lineEnd), true};
  }
  uint32_t end = std::min(lineEnd, RunEnd(RunOfOffset(offset)));
  if (hasRecord) end = std::min(end, static_cast<uint32_t>(next.start));
  return LineStretch{end, false};
}

// Each run in its own style: `count` characters of one run from a line and column.
void ObjText::DrawTextRun(const uint8_t* bytes, uint32_t count, uint32_t line, uint32_t column, int32_t dx,
                          int32_t dy, Point& pen, bool& positionNeeded) {
  const uint32_t offset = OffsetOfLineColumn(line, column);
  const StyleTableEntry* style = RunStyle(RunOfOffset(offset));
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
  if (shift < 0 && column > 0) {
    for (uint32_t i = 0; i < linked.Count(); i++) {
      LinkedObjectRecord r = LinkedRecord(i);
      if (static_cast<uint32_t>(r.end) != offset || (r.flags & kLinkedTextVisible)) continue;
      const int32_t v = LinkedObjectPosition(r, false).v;
      shift = std::min(shift, shift + v + style->ascent - LineAnchorY(line, kAnchorBaseline));
    }
  }
  DrawBytesAtPen(bytes, count, style->widths, dx, dy, shift, pen, positionNeeded);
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
