// The plain-text engine: the gap buffer, the line table and its layout, the x positions, the
// vertical anchors, the mapping between points and offsets, and the measured style.
#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include "graphics/font.h"
#include "graphics/text_style.h"
#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/list.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "text/plain_text.h"
#include "text/text_clone.h"
#include "text/view_field_restore.h"
#include "windows/event.h"

namespace {

constexpr uint32_t kInitialCapacity = 16;
constexpr uint32_t kFastGrowthLimit = 2048;  // below it the buffer grows by half, above by 1024
constexpr uint32_t kSlowGrowth = 1024;
constexpr uint32_t kHandleSlack = 2;         // the text handle keeps two bytes beyond the capacity
constexpr int32_t kAnchorLow = -32658;       // invalidation keeps anchors within these
constexpr int32_t kAnchorHigh = 32657;
constexpr uint32_t kMaxX = 65535;            // x positions are 16-bit; longer lines stop there

uint16_t ClampX(int64_t x) { return static_cast<uint16_t>(std::min<int64_t>(std::max<int64_t>(x, 0), kMaxX)); }

}  // namespace

// --- life cycle ---

ObjPlainText::ObjPlainText() { lines.assign(2, LineRecord{}); }

ObjPlainText::~ObjPlainText() {
  DropPendingOutput();
  if (textHandle) {
    HUnlock(textHandle);
    DisposeHandle(textHandle);
  }
}

void ObjPlainText::Mark() {
  ObjWindow::Mark();
  MarkValue(styleTable);
  for (TextUndo* r = undoChain; r; r = r->next) MarkValue(r->boundInstance);
  for (CloneTextWindow* clone = firstClone; clone; clone = clone->nextClone) MarkValue(clone->boundInstance);
}

void ObjPlainText::Open() {
  ObjWindow::Open();
  fullLineOnly = IsTrue(SearchProperty(plainTextSymbols.fullLineOnly));
  saveUndo = IsTrue(SearchProperty(plainTextSymbols.saveUndoProperty));
  width = static_cast<int16_t>(rects.ViewRect().right - rects.ViewRect().left);
  mouseTracking = hasFocus = caretMade = false;
  passwordChar = 0;
  autoScroll = redrawEnabled = lineUpdate = true;
  capacity = kInitialCapacity;
  length = 0;
  textHandle = NewHandleOrError(static_cast<int32_t>(capacity + kHandleSlack));
  text = static_cast<uint8_t*>(HLock(textHandle));
  lines.reserve(40);
  caretLine = measuredLine = -1;
  ResetText();
}

void ObjPlainText::ResetText() {
  gapSize = gapAtActionStart = 0;
  scroll.Set(0, 0);
  actionKind = 0;
  caretHeight = 0;
  caretShown = false;
  anchorAtStart = true;
  selStart = selEnd = 0;
  lineCount = 1;
  length = 0;
  lines.assign(2, LineRecord{});
  lines[0].kind = lines[1].kind = kLineEndsParagraph;
  editCount++;
  DropCaches();
  ClearStyleTable();
  BuildDefaultStyle();
  // A view just opened answers heights and points from the default metrics.
  SetLineMetrics(0, 0, false);
}

// --- the buffer ---

void ObjPlainText::GrowText(uint32_t newCapacity) {
  HUnlock(textHandle);
  if (SetHandleSize(textHandle, static_cast<int32_t>(newCapacity + kHandleSlack))) {
    text = static_cast<uint8_t*>(HLock(textHandle));
    RaiseError(kErrMemory, NIL);
  }
  text = static_cast<uint8_t*>(HLock(textHandle));
  uint32_t growth = newCapacity - capacity;
  if (gapAtActionStart) {
    uint32_t after = selStart + gapSize;
    memmove(text + after + growth, text + after, length + gapSize - after);
    gapSize += growth;
    gapAtActionStart += growth;
  }
  capacity = newCapacity;
}

void ObjPlainText::EnsureGapRoom(uint32_t n) {
  if (static_cast<uint64_t>(length) + n < capacity) return;
  uint32_t growth = capacity < kFastGrowthLimit ? std::max(n, capacity / 2) : std::max(n, kSlowGrowth);
  if (static_cast<uint64_t>(capacity) + growth > 0x7FFFFFF0u - kHandleSlack) RaiseError(kErrMemory, NIL);
  GrowText(capacity + growth);
}

void ObjPlainText::OpenGapAtCaret(uint32_t n) {
  EnsureGapRoom(n);
  LoadCaretLineCache(FindLineOfOffset(selStart));
  gapSize = gapAtActionStart = capacity - length;
  memmove(text + selStart + gapSize, text + selStart, length - selStart);
  TextEdit edit{EditStep::kActionOpens, selStart, 0, 0};
  OnEdit(edit);
}

void ObjPlainText::CloseGap() {
  if (gapSize) memmove(text + selStart, text + selStart + gapSize, length - selStart);
  gapSize = gapAtActionStart = 0;
}

uint8_t* ObjPlainText::GetTextPointer() {
  EndEdit();
  CloseGap();
  return text;
}

// --- lines ---

uint32_t ObjPlainText::FindLineOfOffset(uint32_t offset) const {
  if (offset >= length) return lineCount - 1;
  uint32_t low = 0, high = lineCount - 1;
  while (low < high) {
    uint32_t middle = (low + high + 1) / 2;
    if (static_cast<uint32_t>(lines[middle].start) <= offset) low = middle;
    else high = middle - 1;
  }
  return low;
}

void ObjPlainText::LineColumnOfOffset(uint32_t offset, uint32_t* line, uint32_t* column) const {
  *line = FindLineOfOffset(offset);
  *column = offset - lines[*line].start;
}

uint32_t ObjPlainText::LineLength(uint32_t line) const {
  if (line + 1 >= lineCount) return length - lines[line].start;
  uint32_t n = lines[line + 1].start - lines[line].start;
  if (n > 0 && lines[line].kind == kLineEndsParagraph) n--;
  return n;
}

int32_t ObjPlainText::SumLineHeights(int64_t first, int64_t last) const {
  int32_t sum = 0;
  for (int64_t i = std::max<int64_t>(first, 0); i <= last && i < lineCount; i++) sum += lines[i].height;
  return sum;
}

int32_t ObjPlainText::LineAscent(uint32_t line) const {
  const LineRecord& r = lines[line];
  return r.spaceAbove + r.extraAbove + r.ascent;
}

void ObjPlainText::InsertLineRecord(uint32_t i) {
  lines.insert(lines.begin() + i, LineRecord{});
  lineCount++;
}

void ObjPlainText::DeleteLineRecord(uint32_t i) {
  lines.erase(lines.begin() + i);
  lineCount--;
}

void ObjPlainText::MoveTextAfter(uint32_t offset, uint32_t removed, uint32_t inserted) {
  const int32_t delta = static_cast<int32_t>(inserted) - static_cast<int32_t>(removed);
  editCount++;
  for (uint32_t i = FindLineOfOffset(offset + removed) + 1; i <= lineCount; i++) lines[i].start += delta;
  TextEdit edit{EditStep::kMoved, offset, removed, inserted};
  OnEdit(edit);
}

// --- measuring ---

uint32_t ObjPlainText::MeasureLine(uint32_t line, uint16_t* x, uint32_t capacityX) {
  const StyleTableEntry* style = DefaultStyle();
  uint32_t offset = lines[line].start;
  int64_t pen = style->alineaMargin;
  if (x && capacityX > 0) x[0] = ClampX(pen);
  for (uint32_t j = 1; offset < length; j++) {
    uint8_t c = CharAt(offset++);
    if (IsLineEnd(c)) break;
    pen += style->widths[c];
    if (x && j < capacityX) x[j] = ClampX(pen);
  }
  return offset;
}

void ObjPlainText::SetLineMetrics(uint32_t line, uint32_t, bool) {
  LineRecord& record = lines[line];
  record.spaceAbove = record.extraAbove = record.extraBelow = record.leading = record.spaceBelow = 0;
  record.ascent = 10;
  record.descent = 3;
  record.height = 13;
}

int32_t ObjPlainText::GetLineWidth(uint32_t line) {
  const uint16_t* x = GetLinePositions(line);
  return x[LineLength(line)] - x[0];
}

int32_t ObjPlainText::GetNeededWidth() {
  int32_t widest = 0;
  for (uint32_t i = 0; i < lineCount; i++) widest = std::max(widest, GetLineWidth(i));
  return widest + (rect.right - rect.left) - (rects.ViewRect().right - rects.ViewRect().left);
}

int32_t ObjPlainText::GetNeededHeight(bool trimDescent) {
  int32_t height = SumLineHeights(0, lineCount - 1) + (rect.bottom - rect.top) -
                   (rects.ViewRect().bottom - rects.ViewRect().top);
  if (trimDescent) {
    uint32_t last = lineCount - 1;
    bool descends = false;
    for (uint32_t o = lines[last].start; o < length && !descends; o++)
      descends = strchr("$(),[]gjpqy", CharAt(o)) != nullptr && CharAt(o) != 0;
    if (!descends) height -= lines[last].descent;
  }
  return height;
}

void ObjPlainText::SetWidth(int16_t value) {
  HideTextCaret();
  width = value;
  LayoutFrom(0);
  InvalAllText();
}

// --- x positions ---

void ObjPlainText::DropCaches() {
  caretLine = -1;
  measuredLine = -1;
}

void ObjPlainText::LoadCaretLineCache(uint32_t line) {
  uint32_t n = LineLength(line);
  if (caretLineX.size() < n + 1) caretLineX.resize((n / 256 + 1) * 256);
  MeasureLine(line, caretLineX.data(), n + 1);
  caretLineChars = n;
  caretLine = static_cast<int32_t>(line);
}

const uint16_t* ObjPlainText::GetLinePositions(uint32_t line) {
  uint32_t n = LineLength(line);
  // A cache is used only while it holds as many characters as the line: every column read
  // through it stays within what was measured.
  if (static_cast<int32_t>(line) == caretLine && caretLineChars == n) return caretLineX.data();
  if (static_cast<int32_t>(line) != measuredLine || measuredX.size() < n + 1) {
    if (measuredX.size() < n + 1) measuredX.resize((n / 256 + 1) * 256);
    MeasureLine(line, measuredX.data(), n + 1);
    measuredLine = static_cast<int32_t>(line);
  }
  return measuredX.data();
}

// --- layout ---

template <typename Walk>
void ObjPlainText::RunLayoutWalk(Walk&& walk) {
  ViewAlive alive(this);
  const bool outermost = layoutDepth == 0;
  const uint32_t edits = editCount;
  std::exception_ptr thrown;
  try {
    RestoreIfAlive<uint32_t> depth(alive, layoutDepth, layoutDepth + 1);
    walk(edits);
  } catch (...) {
    thrown = std::current_exception();
  }
  if (outermost && !alive.Gone() && editCount != edits) RelayoutWhole();
  if (thrown) std::rethrow_exception(thrown);
}

// Once only, as a walk inside another: a handler that edits at every question recurses instead,
// which ends in the runtime's stack error.
void ObjPlainText::RelayoutWhole() {
  ViewAlive alive(this);
  {
    RestoreIfAlive<uint32_t> depth(alive, layoutDepth, 1);
    LayoutWalk(0, true, editCount);
  }
  InvalAllText();
}

void ObjPlainText::LayoutFrom(uint32_t line) {
  RunLayoutWalk([this, line, measure = lineUpdate](uint32_t edits) { LayoutWalk(line, measure, edits); });
}

void ObjPlainText::LayoutWalk(uint32_t line, bool measure, uint32_t edits) {
  // The table always holds the record after line l, which keeps the start of the next line.
  const auto keepRecordAfter = [this](uint32_t l) {
    if (l + 1 >= lines.size()) lines.resize(l + 2, LineRecord{});
  };
  uint32_t l = std::min(line, lineCount - 1);
  uint32_t start = lines[l].start;
  measuredLine = -1;
  while (start < length) {
    keepRecordAfter(l);
    lines[l].start = static_cast<int32_t>(start);
    uint32_t end;
    if (measure) {
      end = MeasureLine(l, nullptr, 0);
      lines[l].kind = EndsParagraph(start, end) ? kLineEndsParagraph : kLineContinues;
      SetLineMetrics(l, end, end > start && CharAt(end - 1) == 13);
      if (editCount != edits) return;
      // A handler's own layout (without an edit) may have cut the table short.
      keepRecordAfter(l);
    } else {
      end = start;
      while (end < length && !IsLineEnd(CharAt(end))) end++;
      if (end < length) end++;
      lines[l].kind = kLineEndsParagraph;
    }
    lineCount = std::max(lineCount, l + 1);
    lines[l + 1].start = static_cast<int32_t>(end);
    start = end;
    l++;
  }
  if (length == 0 || IsLineEnd(CharAt(length - 1))) {
    keepRecordAfter(l);
    lines[l].start = static_cast<int32_t>(length);
    MeasureLine(l, nullptr, 0);
    SetLineMetrics(l, length, false);
    if (editCount != edits) return;
    keepRecordAfter(l);
    lines[l].kind = kLineEndsParagraph;
    lines[l + 1].start = static_cast<int32_t>(length);
    l++;
  }
  lineCount = l;
  lines.resize(lineCount + 1);
  lines[lineCount].start = static_cast<int32_t>(length);
  caretLine = -1;
  LoadCaretLineCache(FindLineOfOffset(selStart));
  measuredLine = -1;
  OnLinesUpdated(0);
}

// A line left empty (a click zone too narrow for one character) goes on with the next one.
bool ObjPlainText::EndsParagraph(uint32_t start, uint32_t end) const {
  if (end >= length) return true;
  return end > start && IsLineEnd(CharAt(end - 1));
}

void ObjPlainText::RelayoutParagraph(uint32_t line) {
  RunLayoutWalk([this, line](uint32_t edits) { ParagraphWalk(line, edits); });
}

void ObjPlainText::ParagraphWalk(uint32_t line, uint32_t edits) {
  uint16_t oldHeight = lines[line].height;
  uint32_t first = line;
  bool changed = false;
  uint32_t i = line;
  while (i > 0 && lines[i - 1].kind == kLineContinues) i--;
  uint32_t offset = lines[i].start;
  int16_t lastOldKind = kLineEndsParagraph;
  bool previousOldEnded = false;
  uint32_t lastLaidOut = i;
  for (bool firstRecord = true;; firstRecord = false, i++) {
    if (!firstRecord && previousOldEnded) {
      InsertLineRecord(i);
      lines[i].kind = kLineContinues;
      changed = true;
    } else {
      lastOldKind = lines[i].kind;
      previousOldEnded = lastOldKind == kLineEndsParagraph;
    }
    if (static_cast<uint32_t>(lines[i].start) != offset) {
      lines[i].start = static_cast<int32_t>(offset);
      changed = true;
      if (i > 0 && i - 1 < first) first = i - 1;
    }
    uint32_t end = MeasureLine(i, nullptr, 0);
    bool endsParagraph = EndsParagraph(offset, end);
    lines[i].kind = endsParagraph ? kLineEndsParagraph : kLineContinues;
    SetLineMetrics(i, end, end > offset && CharAt(end - 1) == 13);
    if (editCount != edits) return;
    offset = end;
    lastLaidOut = i;
    if (endsParagraph) break;
  }
  if (lastOldKind == kLineContinues && !previousOldEnded) {
    // The paragraph has fewer lines now: the old records left of it go.
    uint32_t next = lastLaidOut + 1;
    while (next < lineCount) {
      bool ended = lines[next].kind == kLineEndsParagraph;
      DeleteLineRecord(next);
      changed = true;
      if (ended) break;
    }
  }
  if (lastLaidOut + 1 >= lineCount) lines[lineCount].start = static_cast<int32_t>(length);
  caretLine = -1;
  LoadCaretLineCache(FindLineOfOffset(selStart));
  measuredLine = -1;
  if (changed || lines[first].height != oldHeight)
    InvalFromLine(std::min(first, lastLaidOut));
  else
    InvalLine(first);
  OnLinesUpdated(lines[first].start);
}

void ObjPlainText::RelayoutRange(uint32_t offset, uint32_t endOffset) {
  {
    LineUpdateSuspender lineSuspender(this);
    RedrawSuspender redrawSuspender(this, redrawEnabled);
    uint32_t line = FindLineOfOffset(offset);
    while (line < lineCount && static_cast<uint32_t>(lines[line].start) < endOffset) {
      RelayoutParagraph(line);
      do line++;
      while (line < lineCount && lines[line - 1].kind == kLineContinues);
    }
  }
  OnLinesUpdated(offset);
  InvalFromLine(FindLineOfOffset(offset));
}

// --- anchors and points ---

int32_t ObjPlainText::LineAnchorY(uint32_t line, int anchor) const {
  int32_t y =
      rects.ViewRect().top - static_cast<int32_t>(scroll.V()) + SumLineHeights(0, static_cast<int64_t>(line) - 1);
  if (line >= lineCount) return y;
  const LineRecord& r = lines[line];
  switch (anchor) {
    case kAnchorMiddle: return y + r.spaceAbove + r.extraAbove + (r.ascent + r.descent) / 2;
    case kAnchorTextTop: return y + r.spaceAbove + r.extraAbove;
    case 5: return y + r.spaceAbove;
    case 6: return y + r.height - r.extraBelow - r.spaceBelow;
    case 7: return y + r.height - r.spaceBelow;
    case kAnchorBottom: return y + r.height;
    case kAnchorBaseline: return y + r.spaceAbove + r.extraAbove + r.ascent;
    default: return y;
  }
}

int32_t ObjPlainText::ClampedAnchorY(uint32_t line, int anchor) const {
  return std::min(std::max(LineAnchorY(line, anchor), kAnchorLow), kAnchorHigh);
}

int32_t ObjPlainText::ColumnX(uint32_t line, uint32_t column) {
  const uint16_t* x = GetLinePositions(line);
  return x[std::min(column, LineLength(line))] + rects.ViewRect().left - scroll.H();
}

Point ObjPlainText::LinePoint(uint32_t line, uint32_t column, int anchor) {
  return {ColumnX(line, column), LineAnchorY(line, anchor)};
}

uint32_t ObjPlainText::ColumnAtX(int32_t x, uint32_t line) {
  const uint16_t* positions = GetLinePositions(line);
  uint32_t n = LineLength(line);
  int32_t tx = x + scroll.H() - rects.ViewRect().left;
  for (uint32_t i = 0; i < n; i++) {
    if (tx < positions[i + 1]) return tx - positions[i] > positions[i + 1] - tx ? i + 1 : i;
  }
  return n;
}

void ObjPlainText::LineColumnAtPoint(int32_t x, int32_t y, uint32_t* line, uint32_t* column) {
  if (y < rects.ViewRect().top && scroll.V() == 0) {
    *line = *column = 0;
    return;
  }
  int64_t bottom = rects.ViewRect().top;
  int64_t target = static_cast<int64_t>(y) + scroll.V();
  for (uint32_t i = 0; i < lineCount; i++) {
    bottom += lines[i].height;
    if (bottom > target) {
      *line = i;
      *column = ColumnAtX(x, i);
      return;
    }
  }
  *line = lineCount - 1;
  *column = LineLength(*line);
}

uint32_t ObjPlainText::OffsetAtPoint(int32_t x, int32_t y) {
  uint32_t line, column;
  LineColumnAtPoint(x, y, &line, &column);
  return OffsetOfLineColumn(line, column);
}

Rect ObjPlainText::BoundsRect(uint32_t from, uint32_t to) {
  uint32_t fromLine, fromColumn, toLine, toColumn;
  LineColumnOfOffset(from, &fromLine, &fromColumn);
  LineColumnOfOffset(to, &toLine, &toColumn);
  if (toLine != fromLine) {
    toLine = fromLine;
    toColumn = LineLength(fromLine);
  }
  Point a = LinePoint(fromLine, fromColumn, kAnchorTop);
  Point b = LinePoint(toLine, toColumn, kAnchorBottom);
  return MakeRect(a.h, a.v, b.h, b.v);
}

// --- styles ---

StyleTableEntry* ObjPlainText::DefaultStyle() const {
  return static_cast<StyleTableEntry*>(CppObjectOf(Car(styleTable)));
}

void ObjPlainText::MeasureStyle(StyleTableEntry* entry) {
  PortSaver port(this);
  TextStateSaver state(this);
  ApplyTextStyle(entry);
  HDC dc = CurrentDC();
  INT widths[256] = {};
  GetCharWidthA(dc, 0, 255, widths);
  for (int c = 0; c < 256; c++) entry->widths[c] = static_cast<uint8_t>(widths[passwordChar ? passwordChar : c]);
  TEXTMETRICA metrics = {};
  GetTextMetricsA(dc, &metrics);
  int32_t height = metrics.tmHeight, ascent = metrics.tmAscent;
  if (entry->forceLineAscent) {
    height += entry->forceLineAscent - ascent;
    ascent = entry->forceLineAscent;
  }
  if (entry->forceLineDescent) height = ascent + entry->forceLineDescent;
  entry->shift = 0;
  int16_t bits = 0, mask = 0;
  entry->GetStyle(&bits, &mask);
  if (bits & 0x100) {
    entry->shift = static_cast<int16_t>(-(height / 3));
    ascent += height / 3;
    height += height / 3;
  } else if (bits & 0x200) {
    entry->shift = static_cast<int16_t>(height / 3);
    height += height / 3;
  }
  entry->lineHeight = static_cast<uint16_t>(height);
  entry->ascent = static_cast<uint16_t>(ascent);
}

void ObjPlainText::BuildDefaultStyle() {
  StyleTableEntry* entry = new (std::nothrow) StyleTableEntry;
  if (!entry) RaiseError(kErrMemory, NIL);
  Value value = NewCppObjectValue(entry);
  styleTable = Cons(value, styleTable);
  entry->SetColor({0, 0, 0});
  entry->SetBackgroundColor({0xFFFF, 0xFFFF, 0xFFFF});
  if (appearance.SingleTextStyle()) {
    entry->Merge(*appearance.SingleTextStyle(), kMergeCharacter | kMergeParagraph);
  } else {
    for (Value s = appearance.WindowStyle(); s != NIL; s = IsPair(s) ? Cdr(s) : NIL) {
      TextStyle* named = ResolveTextStyle(IsPair(s) ? Car(s) : s);
      if (named) entry->Merge(*named, kMergeCharacter | kMergeParagraph);
    }
  }
  MeasureStyle(entry);
}

void ObjPlainText::MeasureAllStyles() {
  for (Value s = styleTable; IsPair(s); s = Cdr(s))
    if (CppObject* entry = CppObjectOf(Car(s))) MeasureStyle(static_cast<StyleTableEntry*>(entry));
}
