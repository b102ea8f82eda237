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

}  // namespace

// --- breaking lines ---

uint32_t ObjText::MeasureLine(uint32_t line, uint16_t* positions, uint32_t maxCount) {
  // The plain view's opening lays out before the runs exist.
  if (runs.empty()) return ObjPlainText::MeasureLine(line, positions, maxCount);
  const uint32_t start = lines[line].start;
  uint32_t run = RunOfOffset(start);
  const StyleTableEntry* first = RunStyle(run);
  const StyleTableEntry* style = first;
  uint32_t nextRunStart = RunEnd(run);
  const bool paragraphStart = line == 0 || lines[line - 1].kind == kLineEndsParagraph;
  int64_t x = paragraphStart ? first->alineaMargin : first->leftMargin;
  int64_t limit = static_cast<int64_t>(width) - first->rightMargin;
  const bool polygon = IsPolygonZone(clickZone);
  bool mayBeEmpty = false;
  if (polygon) {
    const int32_t viewHeight = viewRect.bottom - viewRect.top;
    int64_t y = SumLineHeights(0, static_cast<int64_t>(line) - 1);
    if (viewHeight > 0) y %= viewHeight;
    const int32_t y0 = static_cast<int32_t>(y), y1 = static_cast<int32_t>(y + first->lineHeight);
    x += std::max(PolyLeftAt(clickZone, y0), PolyLeftAt(clickZone, y1));
    limit = std::min(PolyRightAt(clickZone, y0), PolyRightAt(clickZone, y1)) - first->rightMargin;
    // A line may stay empty where the zone is too narrow, but not for more than a view's height
    // of lines in a row: a zone narrower than a character everywhere still lays out the text.
    int64_t emptyHeight = 0;
    uint32_t empties = 0;
    for (uint32_t k = line; k > 0 && lines[k - 1].start == lines[k].start; k--, empties++)
      emptyHeight += lines[k - 1].height;
    mayBeEmpty = emptyHeight < viewHeight && empties < static_cast<uint32_t>(std::max(viewHeight, 1));
  }

  const std::vector<LinkedObjectRecord> records = RecordsIn(this, start, UINT32_MAX);
  size_t record = 0;
  std::vector<int32_t>& xs = lineX_;
  xs.assign(1, static_cast<int32_t>(x));
  PendingAlignment align;
  auto complete = [&]() {
    int64_t s = align.centred ? align.stop - (x + align.segmentStart) / 2 : align.stop - x;
    if (s > 0) {
      for (size_t k = align.from; k < xs.size(); k++) xs[k] += static_cast<int32_t>(s);
      x += s;
    }
    align.on = false;
  };
  auto nextTab = [&](const StyleTableEntry* s) {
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
    align.on = true;
    align.centred = kind == 2;
    align.character = kind == 1 || kind == 2 ? kTab : kind;
    align.stop = stop;
    align.from = static_cast<uint32_t>(xs.size());
    align.segmentStart = x;
    return x;
  };

  BreakPoint last, previous, lastResort;
  uint32_t offset = start;
  uint32_t count = 0;
  bool endedByLineEnd = false, overflow = false;
  while (offset < length) {
    const uint8_t c = CharAt(offset);
    const int64_t before = x;
    const bool inRecord = record < records.size() && static_cast<uint32_t>(records[record].start) <= offset;
    if (inRecord) {
      if (offset == static_cast<uint32_t>(records[record].start)) x += records[record].width;
    } else {
      if (align.on && (c == align.character || c == kTab)) complete();
      if (c == kTab) x = nextTab(style);
      else if (!IsLineEnd(c)) x += style->widths[c];
    }
    count++;
    xs.push_back(static_cast<int32_t>(std::min(x, kMaxX * 2)));
    offset++;
    if (inRecord && offset >= static_cast<uint32_t>(records[record].end)) record++;
    if (IsLineEnd(c)) {
      endedByLineEnd = true;
      break;
    }
    if (!inRecord && (c == ' ' || c == kTab)) {
      bool breaks = c == kTab;
      if (c == ' ') {
        const uint8_t before1 = offset >= 2 ? CharAt(offset - 2) : 0;
        const uint8_t next = offset < length ? CharAt(offset) : 13;
        const uint8_t afterNext = offset + 1 < length ? CharAt(offset + 1) : 13;
        const bool punctuation = IsBreakPunctuation(next) && (afterNext == ' ' || afterNext == kTab || IsLineEnd(afterNext));
        breaks = before1 != kOpeningGuillemet && !punctuation;
      }
      if (breaks) {
        BreakPoint here{true, count, before, x};
        if (style->StyleBits() & kNoBreak) {
          lastResort = here;
        } else {
          previous = last;
          last = here;
        }
      }
    }
    if (offset == nextRunStart && run + 1 < RunCount()) {
      run++;
      style = RunStyle(run);
      nextRunStart = RunEnd(run);
    }
    if ((x > limit && !last.valid) || (last.valid && last.x > limit)) {
      overflow = true;
      break;
    }
  }
  // The paragraph's end (a line end, or the text's end) reached past the limit.
  // A break point at the very end is a trailing blank, which may hang past the limit.
  const bool overflowAtEnd = !overflow && x > limit && last.valid && last.count + (endedByLineEnd ? 1 : 0) < count;
  uint32_t n = count;
  if (overflow || overflowAtEnd) {
    if (last.valid && last.x <= limit) {
      n = last.count;
      if ((style->StyleBits() & kNoLoneWord) && !polygon && overflowAtEnd && previous.valid &&
          first->leftMargin + (x - previous.xAfter) < previous.x)
        n = previous.count;
    } else if (previous.valid) {
      n = previous.count;
    } else if (lastResort.valid) {
      n = lastResort.count;
    } else if (polygon && count == 1 && mayBeEmpty) {
      n = 0;
    } else if (count > 1) {
      n = count - 1;
    }
    endedByLineEnd = false;
  }
  const uint32_t visible = endedByLineEnd ? n - 1 : n;  // x positions: the line end has none
  xs.resize(visible + 1);
  x = xs[visible];
  if (align.on && align.from <= visible) complete();
  if (positions) {
    if (first->justification != 0) {
      if (visible > 0 && CharAt(start + visible - 1) == ' ') xs[visible] = xs[visible - 1];
      const int64_t end = xs[visible];
      const int64_t shift = first->justification == -1 ? limit - end - 1 : (limit - end) / 2;
      for (int32_t& p : xs) p += static_cast<int32_t>(shift);
    }
    for (uint32_t j = 0; j <= visible && j < maxCount; j++)
      positions[j] = static_cast<uint16_t>(std::min<int64_t>(std::max<int64_t>(xs[j], 0), kMaxX));
  }
  return std::min(start + n, length);
}

// --- heights ---

void ObjText::SetLineMetrics(uint32_t line, LineRecord& r, uint32_t end, bool endsWith13) {
  if (runs.empty()) return ObjPlainText::SetLineMetrics(line, r, end, endsWith13);
  const uint32_t start = r.start;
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
  const bool endsParagraph = endsWith13 || end >= length;
  r.ascent = static_cast<uint16_t>(ascent);
  r.descent = static_cast<uint16_t>(descent);
  r.spaceAbove = startsParagraph ? first->topMargin : 0;
  r.spaceBelow = endsParagraph ? first->bottomMargin : 0;
  r.leading = first->interline > 100 ? static_cast<uint16_t>((ascent + descent) * (first->interline - 100) / 100) : 0;
  int32_t above = 0, below = 0;
  const int32_t e = ascent + descent;
  for (const LinkedObjectRecord& rec : records) {
    if (rec.height <= e) continue;
    const StyleTableEntry* s = RunStyle(RunOfOffset(rec.start));
    const int16_t bits = s->StyleBits();
    if (bits & (kRaised | kLowered) || rec.alignment == 1) {
      int32_t centre = LinkedObjectCentre(rec);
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
      above = std::max(above, base - ascent);
      below = std::max(below, rec.height - base - descent);
    }
  }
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
}

int32_t ObjText::GetLineWidth(uint32_t line) {
  const uint16_t* x = GetLinePositions(line);
  const StyleTableEntry* s = RunStyle(RunOfOffset(lines[line].start));
  const bool afterSoftBreak = line > 0 && lines[line - 1].kind == kLineContinues;
  return x[LineLength(line)] - x[0] + (afterSoftBreak ? s->leftMargin : s->alineaMargin) + s->rightMargin +
         (s->justification != 0 ? 1 : 0);
}

int32_t ObjText::GetNeededHeight(bool dropLastDescent) {
  int32_t height = SumLineHeights(0, lineCount - 1) + (rect.bottom - rect.top) - (viewRect.bottom - viewRect.top);
  if (!dropLastDescent) return height;
  const uint32_t last = lineCount - 1;
  const uint32_t from = lines[last].start;
  bool keeps = false;
  for (uint32_t o = from; o < length && !keeps; o++) keeps = CharAt(o) != 0 && strchr("$(),[]gjpqy", CharAt(o));
  for (uint32_t i = 0; i < linkedCount && !keeps; i++) keeps = static_cast<uint32_t>(LinkedRecord(i).start) >= from;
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

Point ObjText::LinkedObjectPosition(const LinkedObjectRecord& r, bool withMargins) {
  uint32_t line, column;
  LineColumnOfOffset(r.start, &line, &column);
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
  const int16_t bits = RunStyle(RunOfOffset(r.start))->StyleBits();
  if (r.alignment == 1 || (bits & (kRaised | kLowered))) {
    int32_t centre = LinkedObjectCentre(r);
    p.v += l.extraAbove + (l.ascent + l.descent) / 2 - centre;
  } else if (r.alignment == 2) {
    p.v += l.extraAbove + l.ascent + l.descent + l.extraBelow - r.height;
  } else if (r.alignment == 3) {
    p.v += l.extraAbove + l.ascent - LinkedObjectBase(r);
  }
  return p;
}
