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
#include "kernel/error_codes.h"
#include "kernel/list.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "text/plain_text.h"
#include "text/text_clone.h"
#include "windows/event.h"

namespace {

// Turns the bytes of the gap buffer into lines, x positions and points, and maps points back to
// offsets. After a change MoveTextAfter shifts the line starts, LayoutWalk or ParagraphWalk
// measures lines into the table, and the anchor and point methods add up the heights and positions
// found. A walk may run handlers that edit the text, so it compares the edit count in `lines` to
// learn that its offsets are stale. Widths come from the head entry of styleTable, which must be
// measured before a line is.
constexpr int32_t kAnchorLow = -32658;       // invalidation keeps anchors within these
constexpr int32_t kAnchorHigh = 32657;
constexpr uint32_t kMaxX = 65535;            // x positions are 16-bit; longer lines stop there

// Takes 64 bits so that the sum is cut before it is narrowed: -5 gives 0 and 70000 gives 65535.
uint16_t ClampX(int64_t x) { return static_cast<uint16_t>(std::min<int64_t>(std::max<int64_t>(x, 0), kMaxX)); }

}  // namespace

// --- life cycle ---

ObjPlainText::ObjPlainText() = default;

ObjPlainText::~ObjPlainText() { DropPendingOutput(); }

void ObjPlainText::Mark() {
  ObjWindow::Mark();
  MarkValue(styleTable);
  for (TextUndo* r = undo.Chain(); r; r = r->next) MarkValue(r->boundInstance);
  for (CloneTextWindow* clone = firstClone; clone; clone = clone->nextClone) MarkValue(clone->boundInstance);
}

void ObjPlainText::Open() {
  ObjWindow::Open();
  fullLineOnly = IsTrue(SearchProperty(plainTextSymbols.fullLineOnly));
  undo.Record(IsTrue(SearchProperty(plainTextSymbols.saveUndoProperty)));
  lines.SetWidth(static_cast<int16_t>(rects.ViewRect().right - rects.ViewRect().left));
  selection.EndDrag();
  caret.ForgetOnOpen();
  // Cleared before ResetText, whose MeasureStyle would give every byte the width of a nonzero
  // password character.
  passwordChar = 0;
  autoScroll = redrawEnabled = lineUpdate = true;
  buffer.Open();
  lines.Reserve();
  positions.Drop();
  ResetText();
}

void ObjPlainText::ResetText() {
  buffer.Empty();
  scroll.Set(0, 0);
  undo.CloseAction();
  caret.ForgetShape();
  selection.Reset();
  lines.Reset(kLineEndsParagraph);
  // Counted as an edit, so that a walk under way when the text is reset stops.
  lines.CountEdit();
  DropCaches();
  ClearStyleTable();
  BuildDefaultStyle();
  // A view just opened answers heights and points from the default metrics.
  SetLineMetrics(0, 0, false);
}

// --- the buffer ---

void ObjPlainText::EnsureGapRoom(uint32_t n) { buffer.EnsureGapRoom(n, selection.Start()); }

void ObjPlainText::OpenGapAtCaret(uint32_t n) {
  // Room is made first, because OpenGap takes whatever is free as the gap. OnEdit comes last and
  // finds the gap open.
  EnsureGapRoom(n);
  LoadCaretLineCache(FindLineOfOffset(selection.Start()));
  buffer.OpenGap(selection.Start());
  TextEdit edit{EditStep::kActionOpens, selection.Start(), 0, 0};
  OnEdit(edit);
}

void ObjPlainText::CloseGap() { buffer.CloseGap(selection.Start()); }

uint8_t* ObjPlainText::GetTextPointer() {
  // The storage is one piece only with the gap closed, so the edit is left first. The pointer
  // holds until the buffer grows, as Grow may move the block.
  LeaveEditAtCaret();
  return buffer.LanguageStorage();
}

// --- lines ---

uint32_t ObjPlainText::FindLineOfOffset(uint32_t offset) const {
  // An offset at the end belongs to the last line, even when that line is empty.
  if (offset >= buffer.Length()) return lines.Count() - 1;
  uint32_t low = 0, high = lines.Count() - 1;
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
  if (line + 1 >= lines.Count()) return buffer.Length() - lines[line].start;
  uint32_t n = lines[line + 1].start - lines[line].start;
  // The line end is not part of the length, while a wrapped line has none to leave out. Starts 0
  // and 6 give 5 for a paragraph's last line and 6 for a wrapped one.
  if (n > 0 && lines[line].kind == kLineEndsParagraph) n--;
  return n;
}

int32_t ObjPlainText::SumLineHeights(int64_t first, int64_t last) const {
  int32_t sum = 0;
  for (int64_t i = std::max<int64_t>(first, 0); i <= last && i < lines.Count(); i++) sum += lines[i].height;
  return sum;
}

int32_t ObjPlainText::LineAscent(uint32_t line) const {
  const LineRecord& r = lines[line];
  return r.spaceAbove + r.extraAbove + r.ascent;
}

void ObjPlainText::InsertLineRecord(uint32_t i) { lines.InsertRecord(i); }

void ObjPlainText::DeleteLineRecord(uint32_t i) { lines.DeleteRecord(i); }

void ObjPlainText::MoveTextAfter(uint32_t offset, uint32_t removed, uint32_t inserted) {
  const int32_t delta = static_cast<int32_t>(inserted) - static_cast<int32_t>(removed);
  lines.CountEdit();
  // The line is found from the old starts, before they shift. Replacing 3 bytes by 5 adds 2 to the
  // start of every later line and to the end record.
  lines.ShiftStartsFrom(FindLineOfOffset(offset + removed) + 1, delta);
  TextEdit edit{EditStep::kMoved, offset, removed, inserted};
  OnEdit(edit);
}

// --- measuring ---

uint32_t ObjPlainText::MeasureLine(uint32_t line, uint16_t* x, uint32_t capacityX) {
  // x[j] is the left edge of column j and x[0] the margin, so a line of n characters needs n + 1
  // entries. The answer is the offset past the line end, which adds no width, or the end of the
  // text. Without x the call only finds where the line ends.
  const StyleTableEntry* style = DefaultStyle();
  uint32_t offset = lines[line].start;
  int64_t pen = style->alineaMargin;
  if (x && capacityX > 0) x[0] = ClampX(pen);
  for (uint32_t j = 1; offset < buffer.Length(); j++) {
    uint8_t c = CharAt(offset++);
    if (IsLineEnd(c)) break;
    pen += style->widths[c];
    if (x && j < capacityX) x[j] = ClampX(pen);
  }
  return offset;
}

void ObjPlainText::SetLineMetrics(uint32_t line, uint32_t, bool) {
  LineRecord record = lines[line];
  record.spaceAbove = record.extraAbove = record.extraBelow = record.leading = record.spaceBelow = 0;
  // The height is the sum of the two, 10 + 3, as the other parts are zero.
  record.ascent = 10;
  record.descent = 3;
  record.height = 13;
  lines.SetRecord(line, record);
}

int32_t ObjPlainText::GetLineWidth(uint32_t line) {
  const uint16_t* x = GetLinePositions(line);
  // Taking x[0] away leaves the margin out of the width.
  return x[LineLength(line)] - x[0];
}

int32_t ObjPlainText::GetNeededWidth() {
  int32_t widest = 0;
  for (uint32_t i = 0; i < lines.Count(); i++) widest = std::max(widest, GetLineWidth(i));
  // The window's own surplus over its view is added: a widest line of 200 in a window 120 wide
  // with a view of 100 needs 220.
  return widest + (rect.right - rect.left) - (rects.ViewRect().right - rects.ViewRect().left);
}

int32_t ObjPlainText::GetNeededHeight(bool trimDescent) {
  int32_t height = SumLineHeights(0, lines.Count() - 1) + (rect.bottom - rect.top) - (rects.ViewRect().bottom - rects.ViewRect().top);
  if (trimDescent) {
    uint32_t last = lines.Count() - 1;
    bool descends = false;
    // strchr also matches the terminating zero of its string, so a zero byte is ruled out on its
    // own. The search ends at the first character that descends.
    for (uint32_t o = lines[last].start; o < buffer.Length() && !descends; o++)
      descends = strchr("$(),[]gjpqy", CharAt(o)) != nullptr && CharAt(o) != 0;
    if (!descends) height -= lines[last].descent;
  }
  return height;
}

void ObjPlainText::SetWidth(int16_t value) {
  // The caret is hidden before the lines move under it.
  HideTextCaret();
  lines.SetWidth(value);
  LayoutFrom(0);
  InvalAllText();
  AdjustScrollAfterChange();
}

// --- x positions ---

void ObjPlainText::DropCaches() { positions.Drop(); }

void ObjPlainText::LoadCaretLineCache(uint32_t line) {
  uint32_t n = LineLength(line);
  MeasureLine(line, positions.CaretLineRoom(n + 1), n + 1);
  positions.CaretLineMeasured(line, n);
}

const uint16_t* ObjPlainText::GetLinePositions(uint32_t line) {
  uint32_t n = LineLength(line);
  // A cache is used only while it holds as many characters as the line: every column read
  // through it stays within what was measured.
  if (const uint16_t* x = positions.CaretLine(line, n)) return x;
  if (const uint16_t* x = positions.Measured(line, n + 1)) return x;
  MeasureLine(line, positions.MeasuredRoom(n + 1), n + 1);
  return positions.LineMeasured(line);
}

// --- layout ---

template <typename Walk>
void ObjPlainText::RunLayoutWalk(Walk&& walk) {
  // A handler run by the walk may end the view, so members are touched afterwards only while it is
  // alive.
  ViewAlive alive(this);
  const bool outermost = lines.WalkDepth() == 0;
  const uint32_t edits = lines.Edits();
  std::exception_ptr thrown;
  // An error is held back until the table is repaired, then thrown on, so that a handler that
  // edits and then fails does not leave old lines behind.
  try {
    const uint32_t saved = lines.EnterWalks(lines.WalkDepth() + 1);
    LeaveUnlessGone leave(alive, [this, saved] { lines.LeaveWalks(saved); });
    walk(edits);
  } catch (...) {
    thrown = std::current_exception();
  }
  // Only the outermost walk repairs the table; an inner one would do work that the outer one must
  // repeat.
  if (outermost && !alive.Gone() && lines.Edits() != edits) RelayoutWhole();
  if (thrown) std::rethrow_exception(thrown);
}

// Once only, as a walk inside another: a handler that edits at every question recurses instead,
// which ends in the runtime's stack error.
void ObjPlainText::RelayoutWhole() {
  ViewAlive alive(this);
  {
    const uint32_t saved = lines.EnterWalks(1);
    LeaveUnlessGone leave(alive, [this, saved] { lines.LeaveWalks(saved); });
    // The edit count is read afresh, since the one the stopped walk began with would stop this
    // walk too.
    LayoutWalk(0, true, lines.Edits());
  }
  InvalAllText();
}

void ObjPlainText::LayoutFrom(uint32_t line) {
  // lineUpdate is read here, before the walk, so a handler that changes it does not switch the way
  // lines are split midway.
  RunLayoutWalk([this, line, measure = lineUpdate](uint32_t edits) { LayoutWalk(line, measure, edits); });
}

// Rewrites the records from `line` to the end of the text, each line starting where the one before
// ended. Without measure it splits at line ends only and leaves the heights as they were.
void ObjPlainText::LayoutWalk(uint32_t line, bool measure, uint32_t edits) {
  uint32_t l = std::min(line, lines.Count() - 1);
  uint32_t start = lines[l].start;
  positions.DropMeasured();
  while (start < buffer.Length()) {
    // Makes sure there is a slot at l + 1, where this line's end is written as the next start.
    lines.KeepRecordAfter(l);
    lines.SetStart(l, start);
    uint32_t end;
    if (measure) {
      end = MeasureLine(l, nullptr, 0);
      lines.SetKind(l, EndsParagraph(start, end) ? kLineEndsParagraph : kLineContinues);
      SetLineMetrics(l, end, end > start && CharAt(end - 1) == 13);
      // After an edit start, end and l no longer fit the text, so the walk leaves the table as it
      // is for RunLayoutWalk to redo.
      if (lines.Edits() != edits) return;
      // A handler's own layout (without an edit) may have cut the table short.
      lines.KeepRecordAfter(l);
    } else {
      end = start;
      while (end < buffer.Length() && !IsLineEnd(CharAt(end))) end++;
      if (end < buffer.Length()) end++;
      lines.SetKind(l, kLineEndsParagraph);
    }
    lines.CountAtLeast(l + 1);
    lines.SetStart(l + 1, end);
    start = end;
    l++;
  }
  // An empty text, or one that ends in a line end, has one more line with no characters: a letter
  // and a return make two lines, the second starting at 2.
  if (buffer.Length() == 0 || IsLineEnd(CharAt(buffer.Length() - 1))) {
    lines.KeepRecordAfter(l);
    lines.SetStart(l, buffer.Length());
    MeasureLine(l, nullptr, 0);
    SetLineMetrics(l, buffer.Length(), false);
    if (lines.Edits() != edits) return;
    lines.KeepRecordAfter(l);
    lines.SetKind(l, kLineEndsParagraph);
    lines.SetStart(l + 1, buffer.Length());
    l++;
  }
  lines.EndAt(l, buffer.Length());
  positions.DropCaretLine();
  // Loaded only after EndAt, because finding the caret's line needs the final count and starts.
  LoadCaretLineCache(FindLineOfOffset(selection.Start()));
  positions.DropMeasured();
  OnLinesUpdated(0);
}

// A line left empty (a click zone too narrow for one character) goes on with the next one.
bool ObjPlainText::EndsParagraph(uint32_t start, uint32_t end) const {
  if (end >= buffer.Length()) return true;
  return end > start && IsLineEnd(CharAt(end - 1));
}

uint32_t ObjPlainText::RelayoutParagraph(uint32_t line) {
  uint32_t first = line;
  RunLayoutWalk([this, line, &first](uint32_t edits) { first = ParagraphWalk(line, edits); });
  return first;
}

// Lays one paragraph out over its old records and answers the first line that changed. Records are
// inserted when the old ones run out and surplus ones deleted at the end. The starts after the
// paragraph must be right already, as MoveTextAfter leaves them.
uint32_t ObjPlainText::ParagraphWalk(uint32_t line, uint32_t edits) {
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
    // The last old record of the paragraph is used up, so the next one belongs to another
    // paragraph and must not be overwritten. Two old lines that become three reuse records 0 and 1
    // and insert one at 2.
    if (!firstRecord && previousOldEnded) {
      InsertLineRecord(i);
      lines.SetKind(i, kLineContinues);
      changed = true;
    } else {
      lastOldKind = lines[i].kind;
      previousOldEnded = lastOldKind == kLineEndsParagraph;
    }
    if (static_cast<uint32_t>(lines[i].start) != offset) {
      lines.SetStart(i, offset);
      changed = true;
      // A start that moved means the line above gained or lost characters, so it needs redrawing
      // too.
      if (i > 0 && i - 1 < first) first = i - 1;
    }
    uint32_t end = MeasureLine(i, nullptr, 0);
    bool endsParagraph = EndsParagraph(offset, end);
    lines.SetKind(i, endsParagraph ? kLineEndsParagraph : kLineContinues);
    SetLineMetrics(i, end, end > offset && CharAt(end - 1) == 13);
    if (lines.Edits() != edits) return first;
    offset = end;
    lastLaidOut = i;
    if (endsParagraph) break;
  }
  // The walk ended on a record that used to continue, so old lines are left over; they go up to
  // and including the one that ended the paragraph.
  if (lastOldKind == kLineContinues && !previousOldEnded) {
    // The paragraph has fewer lines now: the old records left of it go.
    uint32_t next = lastLaidOut + 1;
    while (next < lines.Count()) {
      bool ended = lines[next].kind == kLineEndsParagraph;
      DeleteLineRecord(next);
      changed = true;
      if (ended) break;
    }
  }
  // The last paragraph has no line after it, so the end record is set here.
  if (lastLaidOut + 1 >= lines.Count()) lines.SetStart(lines.Count(), buffer.Length());
  positions.DropCaretLine();
  LoadCaretLineCache(FindLineOfOffset(selection.Start()));
  positions.DropMeasured();
  // A changed split or height moves what lies below, so the redraw runs from there down; otherwise
  // one line is enough.
  if (changed || lines[first].height != oldHeight)
    InvalFromLine(std::min(first, lastLaidOut));
  else
    InvalLine(first);
  OnLinesUpdated(lines[first].start);
  return std::min(first, lastLaidOut);
}

// Redraws from the highest line the paragraphs' walks answer: a word the change moved across a
// line's start changed the line above it too.
void ObjPlainText::RelayoutRange(uint32_t offset, uint32_t endOffset) {
  uint32_t first = FindLineOfOffset(offset);
  {
    // Both suspenders end with this block, so the single update and redraw below come after them
    // and cover the whole range.
    LineUpdateSuspender lineSuspender(this);
    RedrawSuspender redrawSuspender(this, redrawEnabled);
    uint32_t line = first;
    while (line < lines.Count() && static_cast<uint32_t>(lines[line].start) < endOffset) {
      first = std::min(first, RelayoutParagraph(line));
      // RelayoutParagraph did the paragraph whole, so its continuation lines are passed over.
      do line++;
      while (line < lines.Count() && lines[line - 1].kind == kLineContinues);
    }
  }
  OnLinesUpdated(offset);
  InvalFromLine(first);
}

// --- anchors and points ---

int32_t ObjPlainText::LineAnchorY(uint32_t line, int anchor) const {
  int32_t y = rects.ViewRect().top - static_cast<int32_t>(scroll.V()) + SumLineHeights(0, static_cast<int64_t>(line) - 1);
  // A line past the last answers the bottom of the text, whatever the anchor.
  if (line >= lines.Count()) return y;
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
  // A column past the end is taken as the end, which keeps the index within the measured
  // positions.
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
    // Picks the nearer edge, the left one on a tie: between 10 and 20, 15 gives column i and 16
    // gives i + 1. An x left of the text gives column 0.
    if (tx < positions[i + 1]) return tx - positions[i] > positions[i + 1] - tx ? i + 1 : i;
  }
  return n;
}

void ObjPlainText::LineColumnAtPoint(int32_t x, int32_t y, uint32_t* line, uint32_t* column) {
  // Above an unscrolled view there is no text, so the answer is its start whatever x is; in a
  // scrolled view such a point falls on the lines above.
  if (y < rects.ViewRect().top && scroll.V() == 0) {
    *line = *column = 0;
    return;
  }
  int64_t bottom = rects.ViewRect().top;
  int64_t target = static_cast<int64_t>(y) + scroll.V();
  for (uint32_t i = 0; i < lines.Count(); i++) {
    bottom += lines[i].height;
    // A point exactly on a line's bottom edge belongs to the next line. Below the last line the
    // answer is the end of the text.
    if (bottom > target) {
      *line = i;
      *column = ColumnAtX(x, i);
      return;
    }
  }
  *line = lines.Count() - 1;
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
  // A range over several lines is cut to its first line, since one rectangle cannot follow the
  // others.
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
  // With a password character every byte gets that character's width, so that positions do not
  // depend on the text typed.
  for (int c = 0; c < 256; c++) entry->widths[c] = static_cast<uint16_t>(widths[passwordChar ? passwordChar : c]);
  TEXTMETRICA metrics = {};
  GetTextMetricsA(dc, &metrics);
  int32_t height = metrics.tmHeight, ascent = metrics.tmAscent;
  // A forced ascent keeps the descent: height 16 and ascent 12 forced to 14 give height 18. A
  // forced descent of 6 then makes the height 14 + 6 = 20.
  if (entry->forceLineAscent) {
    height += entry->forceLineAscent - ascent;
    ascent = entry->forceLineAscent;
  }
  if (entry->forceLineDescent) height = ascent + entry->forceLineDescent;
  entry->shift = 0;
  int16_t bits = 0, mask = 0;
  entry->GetStyle(&bits, &mask);
  // The line grows by a third to hold the shifted characters. Height 15 and ascent 12 become 20
  // and 17 with shift -5; in the other case the ascent stays 12 and the shift is 5. The height is
  // changed last, because the third is taken from the old one.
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
  // Put at the head, where DefaultStyle looks for it.
  styleTable = Cons(value, styleTable);
  entry->SetColor({0, 0, 0});
  entry->SetBackgroundColor({0xFFFF, 0xFFFF, 0xFFFF});
  if (appearance.SingleTextStyle()) {
    entry->Merge(*appearance.SingleTextStyle(), kMergeCharacter | kMergeParagraph);
  } else {
    // The window's style may be a list or a single value; a value that is not a pair is taken as
    // the style itself and ends the loop.
    for (Value s = appearance.WindowStyle(); s != NIL; s = IsPair(s) ? Cdr(s) : NIL) {
      TextStyle* named = ResolveTextStyle(IsPair(s) ? Car(s) : s);
      if (named) entry->Merge(*named, kMergeCharacter | kMergeParagraph);
    }
  }
  // Measured last, as the widths depend on the merged style.
  MeasureStyle(entry);
}

void ObjPlainText::MeasureAllStyles() {
  // Widths are kept in each entry, so a new passwordChar takes effect only once the entries are
  // measured again.
  for (Value s = styleTable; IsPair(s); s = Cdr(s))
    if (CppObject* entry = CppObjectOf(Car(s))) MeasureStyle(static_cast<StyleTableEntry*>(entry));
}
