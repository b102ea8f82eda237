// Laying out styled lines: breaking and measuring with each run's widths, tab stops,
// justification, margins, linked-object records and the click-zone polygon; the heights of a line;
// the width and height the text needs; where a record is placed.
#include <algorithm>
#include <cstring>

#include "graphics/poly.h"
#include "graphics/rect.h"
#include "kernel/list.h"
#include "kernel/number.h"
#include "kernel/send.h"
#include "text/styled_text.h"

namespace {

constexpr int64_t kMaxX = 65535;  // x positions are 16-bit
constexpr int16_t kRaised = 0x100;
constexpr int16_t kLowered = 0x200;
constexpr int16_t kNoBreak = 0x400;
constexpr int16_t kNoLoneWord = 0x4000;
constexpr int kTabStopsUsed = kTabCount - 1;
constexpr uint8_t kTab = 9;
constexpr uint8_t kOpeningGuillemet = 0xAB;
constexpr uint8_t kClosingGuillemet = 0xBB;

bool IsBreakPunctuation(uint8_t c) {
  return c == ':' || c == ';' || c == '!' || c == '?' || c == kClosingGuillemet;
}

// Only a list of points is a polygon: a rect or oval starts with an integer, a line is a pair of points.
bool IsPolygonZone(Value zone) {
  if (!IsPair(zone) || !IsPair(Car(zone))) return false;
  return !(IsPair(Cdr(zone)) && IsInteger(Car(Cdr(zone))));
}

struct BreakPoint {
  bool valid = false;
  uint32_t count = 0;  // characters of the line through the breaking one
  int64_t x = 0;       // where the line's visible text ends when it breaks here
  int64_t xAfter = 0;  // where the text after it begins
};

// A right, centred or character tab waiting for the end of the text it aligns.
struct PendingAlignment {
  bool on = false;
  bool centred = false;
  uint8_t character = kTab;
  int64_t stop = 0;
  uint32_t from = 0;  // index of the x after the TAB
  int64_t segmentStart = 0;
};

// The records that take room and start in [from, to).
std::vector<LinkedObjectRecord> RecordsIn(const ObjText* text, uint32_t from, uint32_t to) {
  std::vector<LinkedObjectRecord> records;
  for (uint32_t i = 0; i < text->LinkedCount(); i++) {
    LinkedObjectRecord r = text->LinkedRecord(i);
    const uint32_t start = static_cast<uint32_t>(r.start);
    if (start >= from && start < to && !(r.flags & kLinkedTextVisible)) records.push_back(r);
  }
  return records;
}

// Where a line may lie: the x it starts at and the x it must not pass, from the margins of its
// first style and, in a polygon click zone, the zone's sides across the line's height.
struct LineZone {
  int64_t x = 0;
  int64_t limit = 0;
  bool polygon = false;
  bool mayBeEmpty = false;  // too narrow a stretch of the zone may leave the line empty
};

LineZone ZoneOfLine(const ObjText& text, uint32_t line, const StyleTableEntry* first) {
  LineZone zone;
  const bool paragraphStart = line == 0 || text.lines[line - 1].kind == kLineEndsParagraph;
  zone.x = paragraphStart ? first->alineaMargin : first->leftMargin;
  zone.limit = static_cast<int64_t>(text.lines.Width()) - first->rightMargin;
  const Value shape = text.appearance.ClickZone();
  zone.polygon = IsPolygonZone(shape);
  if (!zone.polygon) return zone;
  const int32_t viewHeight = text.rects.ViewRect().bottom - text.rects.ViewRect().top;
  int64_t y = text.SumLineHeights(0, static_cast<int64_t>(line) - 1);
  if (viewHeight > 0) y %= viewHeight;
  const int32_t y0 = static_cast<int32_t>(y), y1 = static_cast<int32_t>(y + first->lineHeight);
  zone.x += std::max(PolyLeftAt(shape, y0), PolyLeftAt(shape, y1));
  zone.limit = std::min(PolyRightAt(shape, y0), PolyRightAt(shape, y1)) - first->rightMargin;
  // A line may stay empty where the zone is too narrow, but not for more than a view's height
  // of lines in a row: a zone narrower than a character everywhere still lays out the text.
  int64_t emptyHeight = 0;
  uint32_t empties = 0;
  for (uint32_t k = line; k > 0 && text.lines[k - 1].start == text.lines[k].start; k--, empties++)
    emptyHeight += text.lines[k - 1].height;
  zone.mayBeEmpty = emptyHeight < viewHeight && empties < static_cast<uint32_t>(std::max(viewHeight, 1));
  return zone;
}

// Measuring one line character by character: the x after each, the pending tab alignment and the
// break points seen.
struct LineScan {
  LineScan(std::vector<int32_t>& xs, int64_t x) : xs(xs), x(x) { xs.assign(1, static_cast<int32_t>(x)); }
  std::vector<int32_t>& xs;  // xs[0] is the line's start
  int64_t x;
  PendingAlignment align;
  BreakPoint last, previous, lastResort;
  uint32_t count = 0;
  bool endedByLineEnd = false;
  bool overflow = false;  // stopped past the limit before the paragraph's end
  const StyleTableEntry* style = nullptr;  // of the run measured last
};

// The text after an aligning tab reached its end: it moves right to meet the stop.
void CompleteAlignment(LineScan& scan) {
  PendingAlignment& align = scan.align;
  int64_t s = align.centred ? align.stop - (scan.x + align.segmentStart) / 2 : align.stop - scan.x;
  if (s > 0) {
    for (size_t k = align.from; k < scan.xs.size(); k++) scan.xs[k] += static_cast<int32_t>(s);
    scan.x += s;
  }
  align.on = false;
}

// The x a TAB at the scan's x leads to: the next stop of the style, else its left margin ahead,
// else the next default stop. A right, centred or character stop starts an alignment and leaves x.
int64_t TabStop(LineScan& scan, const StyleTableEntry* s) {
  const int64_t x = scan.x;
  int64_t last = 0, stop = 0;
  uint8_t kind = 0;
  for (int i = 0; i < kTabStopsUsed && s->tabPositions[i] != 0; i++) {
    int64_t position = static_cast<uint16_t>(s->tabPositions[i]);
    last = position;
    if (stop == 0 && position > x) stop = position, kind = s->tabKinds[i];
  }
  if (stop == 0) {
    if (x < s->leftMargin) return static_cast<int64_t>(s->leftMargin);
    const int64_t d = s->defaultTab;
    if (d <= 0) return x;  // no default stops
    return last + (x + d - last) / d * d;
  }
  if (x < s->leftMargin && s->leftMargin < stop) return static_cast<int64_t>(s->leftMargin);
  if (kind == 0) return stop;
  PendingAlignment& align = scan.align;
  align.on = true;
  align.centred = kind == 2;
  align.character = kind == 1 || kind == 2 ? kTab : kind;
  align.stop = stop;
  align.from = static_cast<uint32_t>(scan.xs.size());
  align.segmentStart = x;
  return x;
}

// Whether the blank before `offset` is a place to break: a TAB always; a space unless it follows
// an opening guillemet or comes before a punctuation mark that ends a word.
bool BlankBreaks(const ObjText& text, uint8_t blank, uint32_t offset) {
  if (blank == kTab) return true;
  const uint8_t before = offset >= 2 ? text.CharAt(offset - 2) : 0;
  const uint8_t next = offset < text.buffer.Length() ? text.CharAt(offset) : 13;
  const uint8_t afterNext = offset + 1 < text.buffer.Length() ? text.CharAt(offset + 1) : 13;
  const bool punctuation = IsBreakPunctuation(next) && (afterNext == ' ' || afterNext == kTab || IsLineEnd(afterNext));
  return before != kOpeningGuillemet && !punctuation;
}

// Measures from the line's start until a line end, the text's end, or the limit passed: a record
// that takes room counts its width once for its characters, the others their style's widths.
void ScanLine(const ObjText& text, uint32_t start, int64_t limit, LineScan& scan) {
  uint32_t run = text.RunOfOffset(start);
  const StyleTableEntry* style = text.RunStyle(run);
  uint32_t nextRunStart = text.RunEnd(run);
  const std::vector<LinkedObjectRecord> records = RecordsIn(&text, start, UINT32_MAX);
  size_t record = 0;
  uint32_t offset = start;
  while (offset < text.buffer.Length()) {
    const uint8_t c = text.CharAt(offset);
    const int64_t before = scan.x;
    const bool inRecord = record < records.size() && static_cast<uint32_t>(records[record].start) <= offset;
    if (inRecord) {
      if (offset == static_cast<uint32_t>(records[record].start)) scan.x += records[record].width;
    } else {
      if (scan.align.on && (c == scan.align.character || c == kTab)) CompleteAlignment(scan);
      if (c == kTab) scan.x = TabStop(scan, style);
      else if (!IsLineEnd(c)) scan.x += style->widths[c];
    }
    scan.count++;
    scan.xs.push_back(static_cast<int32_t>(std::min(scan.x, kMaxX * 2)));
    offset++;
    if (inRecord && offset >= static_cast<uint32_t>(records[record].end)) record++;
    if (IsLineEnd(c)) {
      scan.endedByLineEnd = true;
      break;
    }
    if (!inRecord && (c == ' ' || c == kTab) && BlankBreaks(text, c, offset)) {
      BreakPoint here{true, scan.count, before, scan.x};
      if (style->StyleBits() & kNoBreak) {
        scan.lastResort = here;
      } else {
        scan.previous = scan.last;
        scan.last = here;
      }
    }
    if (offset == nextRunStart && run + 1 < text.RunCount()) {
      run++;
      style = text.RunStyle(run);
      nextRunStart = text.RunEnd(run);
    }
    if ((scan.x > limit && !scan.last.valid) || (scan.last.valid && scan.last.x > limit)) {
      scan.overflow = true;
      break;
    }
  }
  scan.style = style;
}

// How many characters the line keeps, and how many of them have an x (a line end has none).
struct LineBreak {
  uint32_t count;
  uint32_t visible;
};

// Past the limit, the line breaks at the last break point inside it (or the one before, so that a
// paragraph's last word does not stand alone), else at a break point past it, else where breaking
// is not allowed, else before the character that overflowed; a too narrow polygon line may stay
// empty.
LineBreak ChooseBreak(const LineScan& scan, const LineZone& zone, const StyleTableEntry* first) {
  // The paragraph's end (a line end, or the text's end) reached past the limit.
  // A break point at the very end is a trailing blank, which may hang past the limit.
  const BreakPoint& last = scan.last;
  const BreakPoint& previous = scan.previous;
  const bool overflowAtEnd = !scan.overflow && scan.x > zone.limit && last.valid &&
                             last.count + (scan.endedByLineEnd ? 1 : 0) < scan.count;
  if (!scan.overflow && !overflowAtEnd) return LineBreak{scan.count, scan.endedByLineEnd ? scan.count - 1 : scan.count};
  uint32_t n = scan.count;
  if (last.valid && last.x <= zone.limit) {
    n = last.count;
    if ((scan.style->StyleBits() & kNoLoneWord) && !zone.polygon && overflowAtEnd && previous.valid &&
        first->leftMargin + (scan.x - previous.xAfter) < previous.x)
      n = previous.count;
  } else if (previous.valid) {
    n = previous.count;
  } else if (scan.lastResort.valid) {
    n = scan.lastResort.count;
  } else if (zone.polygon && scan.count == 1 && zone.mayBeEmpty) {
    n = 0;
  } else if (scan.count > 1) {
    n = scan.count - 1;
  }
  return LineBreak{n, n};
}

// The x positions handed out: a justified line moves right (a trailing space given no width) by
// all or half of the room left; each clamped to 16 bits.
void WritePositions(const ObjText& text, uint32_t start, uint32_t visible, int64_t limit, const StyleTableEntry* first,
                    std::vector<int32_t>& xs, uint16_t* positions, uint32_t maxCount) {
  if (first->justification != 0) {
    if (visible > 0 && text.CharAt(start + visible - 1) == ' ') xs[visible] = xs[visible - 1];
    const int64_t end = xs[visible];
    const int64_t shift = first->justification == -1 ? limit - end - 1 : (limit - end) / 2;
    for (int32_t& p : xs) p += static_cast<int32_t>(shift);
  }
  for (uint32_t j = 0; j <= visible && j < maxCount; j++)
    positions[j] = static_cast<uint16_t>(std::min<int64_t>(std::max<int64_t>(xs[j], 0), kMaxX));
}

}  // namespace

// --- breaking lines ---

uint32_t ObjText::MeasureLine(uint32_t line, uint16_t* positions, uint32_t maxCount) {
  // The plain view's opening lays out before the runs exist.
  if (runs.empty()) return ObjPlainText::MeasureLine(line, positions, maxCount);
  const uint32_t start = lines[line].start;
  const StyleTableEntry* first = RunStyle(RunOfOffset(start));
  const LineZone zone = ZoneOfLine(*this, line, first);
  LineScan scan(lineX_, zone.x);
  ScanLine(*this, start, zone.limit, scan);
  const LineBreak kept = ChooseBreak(scan, zone, first);
  scan.xs.resize(kept.visible + 1);
  scan.x = scan.xs[kept.visible];
  if (scan.align.on && scan.align.from <= kept.visible) CompleteAlignment(scan);
  if (positions) WritePositions(*this, start, kept.visible, zone.limit, first, scan.xs, positions, maxCount);
  return std::min(start + kept.count, buffer.Length());
}

// --- heights ---

// The records' questions go to the program: the line's record is written only at the end, and
// not at all once a handler edited the text (its edit laid the lines out).
void ObjText::SetLineMetrics(uint32_t line, uint32_t end, bool endsWith13) {
  if (runs.empty()) return ObjPlainText::SetLineMetrics(line, end, endsWith13);
  const uint32_t edits = lines.Edits();
  const uint32_t start = lines[line].start;
  LineRecord r = lines[line];
  const uint32_t firstRun = RunOfOffset(start);
  const uint32_t lastRun = end > start ? RunOfOffset(end - 1) : firstRun;
  const StyleTableEntry* first = RunStyle(firstRun);
  int32_t ascent = 0, descent = 0;
  for (uint32_t i = firstRun; i <= lastRun; i++) {
    const StyleTableEntry* s = RunStyle(i);
    ascent = std::max<int32_t>(ascent, s->ascent);
    descent = std::max<int32_t>(descent, s->lineHeight - s->ascent);
  }
  const std::vector<LinkedObjectRecord> records = RecordsIn(this, start, end);
  // A line of nothing but small objects is only as high as its tallest one.
  uint32_t lastCharacter = end > start && IsLineEnd(CharAt(end - 1)) ? end - 1 : end;
  if (end - start > 1 && !records.empty()) {
    uint32_t covered = start;
    int32_t tallest = 0;
    for (const LinkedObjectRecord& rec : records) {
      if (static_cast<uint32_t>(rec.start) != covered) break;
      covered = rec.end;
      tallest = std::max<int32_t>(tallest, rec.height);
    }
    if (covered >= lastCharacter && tallest < ascent + descent) {
      if (tallest < ascent) ascent = tallest, descent = 0;
      else descent = tallest - ascent;
    }
  }
  const bool startsParagraph = line == 0 || start == 0 || CharAt(start - 1) == 13;
  const bool endsParagraph = endsWith13 || end >= buffer.Length();
  r.ascent = static_cast<uint16_t>(ascent);
  r.descent = static_cast<uint16_t>(descent);
  r.spaceAbove = startsParagraph ? first->topMargin : 0;
  r.spaceBelow = endsParagraph ? first->bottomMargin : 0;
  r.leading = first->interline > 100 ? static_cast<uint16_t>((ascent + descent) * (first->interline - 100) / 100) : 0;
  int32_t above = 0, below = 0;
  const int32_t e = ascent + descent;
  for (const LinkedObjectRecord& rec : records) {
    if (rec.height <= e) continue;
    const int16_t bits = RunStyle(RunOfOffset(rec.start))->StyleBits();
    if (bits & (kRaised | kLowered) || rec.alignment == 1) {
      int32_t centre = LinkedObjectCentre(rec);
      if (lines.Edits() != edits) return;
      const StyleTableEntry* s = RunStyle(RunOfOffset(rec.start));
      if (bits & kRaised) centre = rec.height + rec.height / 2 - s->ascent;
      else if (bits & kLowered) centre = s->ascent - rec.height / 2;
      above = std::max(above, centre - e / 2);
      below = std::max(below, rec.height - centre - (e + 1) / 2);
    } else if (rec.alignment == 0) {
      below = std::max(below, rec.height - e);
    } else if (rec.alignment == 2) {
      above = std::max(above, rec.height - e);
    } else if (rec.alignment == 3) {
      const int32_t base = LinkedObjectBase(rec);
      if (lines.Edits() != edits) return;
      above = std::max(above, base - ascent);
      below = std::max(below, rec.height - base - descent);
    }
  }
  first = RunStyle(RunOfOffset(start));
  const int32_t wanted = first->TextStyle::lineHeight;
  if (above + e + below < wanted) {
    const int32_t g = wanted - (above + e + below);
    above += (g + 1) / 2;
    below += g / 2;
  }
  r.extraAbove = static_cast<uint16_t>(above);
  r.extraBelow = static_cast<uint16_t>(below);
  r.height = static_cast<uint16_t>(r.spaceAbove + r.extraAbove + r.ascent + r.descent + r.extraBelow + r.leading +
                                   r.spaceBelow);
  lines.SetRecord(line, r);
}

int32_t ObjText::GetLineWidth(uint32_t line) {
  const uint16_t* x = GetLinePositions(line);
  const StyleTableEntry* s = RunStyle(RunOfOffset(lines[line].start));
  const bool afterSoftBreak = line > 0 && lines[line - 1].kind == kLineContinues;
  return x[LineLength(line)] - x[0] + (afterSoftBreak ? s->leftMargin : s->alineaMargin) + s->rightMargin +
         (s->justification != 0 ? 1 : 0);
}

int32_t ObjText::GetNeededHeight(bool dropLastDescent) {
  int32_t height = SumLineHeights(0, lines.Count() - 1) + (rect.bottom - rect.top) - (rects.ViewRect().bottom - rects.ViewRect().top);
  if (!dropLastDescent) return height;
  const uint32_t last = lines.Count() - 1;
  const uint32_t from = lines[last].start;
  bool keeps = false;
  for (uint32_t o = from; o < buffer.Length() && !keeps; o++)
    keeps = CharAt(o) != 0 && strchr("$(),[]gjpqy", CharAt(o));
  for (uint32_t i = 0; i < linked.Count() && !keeps; i++) keeps = static_cast<uint32_t>(LinkedRecord(i).start) >= from;
  for (uint32_t i = RunOfOffset(from); i < RunCount() && !keeps; i++)
    keeps = (RunStyle(i)->StyleBits() & kLowered) != 0;
  return keeps ? height : height - lines[last].descent;
}

// --- records ---

Rect LinkMargins(Value object) {
  Value margins = GetSymbolValueIn(object, styledTextSymbols.linkMargins);
  if (!IsPair(margins)) return Rect{0, 0, 0, 0};
  return ValueToRect(margins);
}

namespace {

int32_t ShortAnswer(Value answer) { return IsInteger(answer) ? static_cast<int16_t>(ValueToLong(answer)) : 0; }

}  // namespace

int32_t ObjText::LinkedObjectBase(const LinkedObjectRecord& r) {
  if (!(r.flags & kLinkedNoPicture) || r.object == NIL) return r.height;
  const Value answer = SendFromView(this, r.object, styledTextSymbols.getLinkedObjectBaseLine);
  return LinkMargins(r.object).top + ShortAnswer(answer);
}

int32_t ObjText::LinkedObjectCentre(const LinkedObjectRecord& r) {
  if (!(r.flags & kLinkedNoPicture) || r.object == NIL) return r.height / 2;
  const Value answer = SendFromView(this, r.object, styledTextSymbols.getLinkedObjectCenter);
  return LinkMargins(r.object).top + ShortAnswer(answer);
}

// The question to the object goes first: what its handler edits is laid out before the lines are
// read.
Point ObjText::LinkedObjectPosition(const LinkedObjectRecord& r, bool withMargins) {
  const int16_t bits = RunStyle(RunOfOffset(r.start))->StyleBits();
  int32_t centre = 0, base = 0;
  if (r.alignment == 1 || (bits & (kRaised | kLowered))) centre = LinkedObjectCentre(r);
  else if (r.alignment == 3) base = LinkedObjectBase(r);
  uint32_t line, column;
  LineColumnOfOffset(std::min<uint32_t>(r.start, buffer.Length()), &line, &column);
  Point p = {ColumnX(line, column), LineAnchorY(line, 5)};
  if (withMargins) {
    if (!(r.flags & kLinkedNoPicture)) {
      p.h += 2;
      p.v += 2;
    } else if (r.object != NIL) {
      Rect m = LinkMargins(r.object);
      p.h += m.left;
      p.v += m.top;
    }
  }
  const LineRecord& l = lines[line];
  if (r.alignment == 1 || (bits & (kRaised | kLowered))) {
    p.v += l.extraAbove + (l.ascent + l.descent) / 2 - centre;
  } else if (r.alignment == 2) {
    p.v += l.extraAbove + l.ascent + l.descent + l.extraBelow - r.height;
  } else if (r.alignment == 3) {
    p.v += l.extraAbove + l.ascent - base;
  }
  return p;
}
