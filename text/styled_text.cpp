// The styled-text engine: style runs kept in step with every insertion and deletion, the shared
// style table, style changes over ranges and at the caret, and the linked-object records.
#include <algorithm>
#include <new>

#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/list.h"
#include "kernel/number.h"
#include "kernel/pin_table.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "text/picture_file.h"
#include "text/styled_text.h"
#include "text/text_clone.h"
#include "windows/event.h"

StyledTextSymbols styledTextSymbols;

namespace {

// Every paragraph property: merged with these set, a style takes another's paragraph whole.
constexpr uint32_t kParagraphProperties = kSetInterline | kSetJustification | kSetLineHeight | kSetAlineaMargin |
                                          kSetLeftMargin | kSetRightMargin | kSetTopMargin | kSetBottomMargin |
                                          kSetTabulation | kSetDefaultTab;

}  // namespace

// --- life cycle ---

void ObjText::Mark() {
  ObjPlainText::Mark();
  for (const StyleRun& r : runs) MarkValue(r.style);
  MarkValue(pendingStyle_);
  linked.Mark();
  MarkUndoStyles(deletedStyles);
}

void ObjText::Open() {
  ObjPlainText::Open();
  runs.reserve(2);
  linked.ForgetOnOpen();
  OnTextReset();
}

// The events come first (the focus, the clones' destroy); a handler that destroyed the view ended
// the destruction, and one that threw waits until the view is gone.
void ObjText::DestroyC() {
  HeldThrow held;
  if (!ReleaseFocusAndClones(this, held)) return;
  RemoveAllLinkedRecords();
  ClearStyleTable();
  runs.clear();
  pendingStyle_ = NIL;
  DisposeUndoStyles(deletedStyles);
  ObjPlainText::DestroyC();
}

void ObjText::PositionUpdate(int32_t h, int32_t v) {
  ObjPlainText::PositionUpdate(h, v);
  OnLinesUpdated(0);
}

// --- hooks ---

void ObjText::OnTextReset() {
  // The text's pictures leave the picture file with their records.
  while (linked.Count()) RemoveLinkedRecord(linked.Count() - 1);
  RemoveAllLinkedRecords();
  pendingStyle_ = NIL;
  Value head = Car(styleTable);
  runs.assign({StyleRun{0, head}, StyleRun{0, NIL}});
  Entry(head)->useCount = 1;
  lines.SetStart(0, 0);
  MeasureLine(0, nullptr, 0);
  SetLineMetrics(0, 0, false);
}

void ObjText::OnSelectionChanged() { SetPendingStyle(NIL); }

void ObjText::OnEdit(TextEdit& edit) {
  switch (edit.step) {
    case EditStep::kActionOpens:
      if (pendingStyle_ == NIL) SetPendingStyle(runs[CurrentRun()].style);
      break;
    case EditStep::kDeleting:
      BeforeDeletion(edit);
      break;
    case EditStep::kMoved:
      MoveRunsAndRecords(edit.offset, edit.removed, edit.inserted);
      break;
    case EditStep::kInserted:
      StyleInsertedText(edit.offset);
      break;
    case EditStep::kDeleted:
      AfterDeletion(edit);
      break;
  }
}

void ObjText::MoveRunsAndRecords(uint32_t offset, uint32_t removed, uint32_t inserted) {
  const int32_t delta = static_cast<int32_t>(inserted) - static_cast<int32_t>(removed);
  const uint32_t caret = offset + removed;
  if (delta > 0) {
    // Inserted text belongs to the run holding the character before it.
    for (uint32_t i = (caret == 0 ? 0 : RunOfOffset(caret - 1)) + 1; i < runs.size(); i++) runs[i].start += delta;
  } else {
    // The runs inside the deleted range are gone already; the ones from its end move back.
    for (StyleRun& r : runs)
      if (r.start > 0 && static_cast<uint32_t>(r.start) >= caret) r.start += delta;
  }
  for (uint32_t i = 0; i < linked.Count(); i++) {
    LinkedObjectRecord r = LinkedRecord(i);
    if (static_cast<uint32_t>(r.start) >= caret) r.start += delta;
    if (delta > 0 && static_cast<uint32_t>(r.end) > caret) r.end += delta;
    if (delta <= 0 && r.end > static_cast<int64_t>(caret) + delta)
      r.end = std::max<int32_t>(r.end + delta, static_cast<int32_t>(caret) + delta);
    SetLinkedRecord(i, r);
  }
}

void ObjText::StyleInsertedText(uint32_t start) {
  if (pendingStyle_ == NIL) return;
  if (start == selection.Start()) {
    // Nothing was inserted: an empty text takes the pending style.
    if (buffer.Length() == 0) SetRunStyle(0, pendingStyle_);
    return;
  }
  // Text inserted at a paragraph's start joins the paragraph that follows it: it takes that
  // paragraph's properties, not those of the line end before it.
  if ((start == 0 || IsLineEnd(CharAt(start - 1))) && selection.Start() < buffer.Length()) {
    TextStyle paragraph;
    paragraph.CopyStyleFrom(*RunStyle(RunOfOffset(selection.Start())));
    paragraph.setBits |= kParagraphProperties;
    pendingStyle_ = FindOrMakeStyle(pendingStyle_, paragraph, kMergeParagraph);
  }
  uint32_t first = SplitRunAt(start), last = SplitRunAt(selection.Start());
  for (uint32_t i = first; i < last; i++) SetRunStyle(i, pendingStyle_);
  MergeEqualRuns();
}

// The runs, pictures, blank spaces and linked objects of the range go with the deletion's undo
// record; the caret keeps the style of the range's start.
void ObjText::BeforeDeletion(TextEdit& edit) {
  const uint32_t from = edit.offset, to = edit.offset + edit.removed;
  if (undo.Recording() && from < to) {
    edit.removedStyles = KeptStyles(from, to);
    edit.removedObjects.Set(LinkedObjectsOf(edit.removedStyles));
  }
  edit.caretStyle = runs[RunOfOffset(from)].style;
  RetainStyle(edit.caretStyle);
  // Runs wholly inside the range go, though never the last one left; a run that begins inside
  // and goes on past the range begins at its end.
  for (uint32_t i = 0; i < RunCount() && RunCount() > 1;) {
    if (RunStart(i) >= from && RunEnd(i) <= to) RemoveRuns(i, 1);
    else i++;
  }
  for (uint32_t i = 0; i < RunCount(); i++)
    if (RunStart(i) > from && RunStart(i) < to) runs[i].start = static_cast<int32_t>(to);
  runs[0].start = 0;
  for (uint32_t i = 0; i < linked.Count();) {
    LinkedObjectRecord r = LinkedRecord(i);
    if (static_cast<uint32_t>(r.start) >= from && static_cast<uint32_t>(r.start) < to) RemoveLinkedRecord(i);
    else i++;
  }
}

void ObjText::AfterDeletion(TextEdit& edit) {
  UndoStyles& removed = edit.removedStyles;
  if ((removed.resource || !removed.records.empty()) && undo.ActionKind() == kUndoDeletion) {
    deletedStyles.push_back(removed);
    removed.resource = 0;
  }
  if (RunCount() == 1) runs[0].start = 0;
  MergeEqualRuns();
  OnLinesUpdated(selection.Start());
  OnSelectionChanged();
  pendingStyle_ = edit.caretStyle;
}

void ObjText::OnUndoActionClosed(TextUndo* record) {
  if (record && record->kind == kUndoInsertion && record->length > 0) {
    const uint32_t from = static_cast<uint32_t>(record->offset);
    UndoStyles kept = KeptStyles(from, from + static_cast<uint32_t>(record->length));
    if (kept.resource || !kept.records.empty()) record->styles.push_back(kept);
  } else if (record && record->kind == kUndoDeletion) {
    record->styles.swap(deletedStyles);
  }
  DisposeUndoStyles(deletedStyles);
}

UndoStyles ObjText::KeptStyles(uint32_t from, uint32_t to) {
  UndoStyles kept{static_cast<int32_t>(from), static_cast<int32_t>(to), 0, {}};
  for (uint32_t i = 0; i < linked.Count(); i++) {
    const LinkedObjectRecord r = LinkedRecord(i);
    const bool inside = static_cast<uint32_t>(r.start) >= from && static_cast<uint32_t>(r.start) < to;
    const bool reaching = r.object != NIL && static_cast<uint32_t>(r.start) < from && static_cast<uint32_t>(r.end) > from;
    if ((r.flags & kLinkedNoPicture) && (inside || reaching)) kept.records.push_back(r);
  }
  kept.resource = WriteStyleResourceOf(from, to, true);
  return kept;
}

// The bytes came in with the pending style and unlaid: each stretch takes back its own runs and
// pictures, then its blank spaces and linked objects, the newest deletion's first so that a linked
// object ends where it did before the first; then the text is laid out, which places the objects.
void ObjText::RestoreUndoBytes(uint32_t offset, const std::vector<uint8_t>& bytes,
                               const std::vector<UndoStyles>& styles) {
  const bool laidOutLater = lineUpdate && !styles.empty();
  SetCaret(offset);
  InsertText(bytes.data(), static_cast<uint32_t>(bytes.size()), !laidOutLater);
  const int64_t end = static_cast<int64_t>(offset) + bytes.size();
  auto fits = [offset, end](const UndoStyles& s) {
    return s.from >= static_cast<int64_t>(offset) && s.from < s.to && s.to <= end;
  };
  for (const UndoStyles& s : styles)
    if (fits(s)) ApplyStyleResource(s.resource, static_cast<uint32_t>(s.from), static_cast<uint32_t>(s.to));
  for (auto s = styles.rbegin(); s != styles.rend(); ++s)
    if (fits(*s))
      for (const LinkedObjectRecord& r : s->records) RestoreKeptRecord(r, *s);
  if (laidOutLater) LayOutInsertedStretch(offset);
}

void ObjText::RestoreKeptRecord(const LinkedObjectRecord& kept, const UndoStyles& stretch) {
  if (kept.start < 0 || kept.end <= kept.start || static_cast<uint32_t>(kept.end) > buffer.Length()) return;
  const bool began = kept.start >= stretch.from;
  for (uint32_t i = 0; i < linked.Count(); i++) {
    LinkedObjectRecord r = LinkedRecord(i);
    if (kept.object != NIL ? r.object != kept.object : r.start != kept.start) continue;
    if (kept.object != NIL && r.start == kept.start && r.end < kept.end) {
      r.end = kept.end;
      SetLinkedRecord(i, r);
    }
    return;
  }
  if (began) InsertLinkedRecord(kept);
}

void ObjText::LayOutInsertedStretch(uint32_t from) {
  if (!lineUpdate) return;
  const uint32_t line = FindLineOfOffset(from);
  HideTextCaret();
  LayoutFrom(line);
  InvalFromLine(line);
  if (autoScroll) AutoScrollToSelection();
  PlaceCaret();
}

void ObjText::OnLinesUpdated(uint32_t offset) {
  if (!lineUpdate) return;
  // A handler's edit laid the text out again and placed the objects itself.
  const uint32_t edits = lines.Edits();
  for (uint32_t i = 0; i < linked.Count() && lines.Edits() == edits; i++) {
    LinkedObjectRecord r = LinkedRecord(i);
    if (!(r.flags & kLinkedNoPicture) || r.object == NIL || static_cast<uint32_t>(r.start) < offset) continue;
    Point p = LinkedObjectPosition(r, true);
    if (lines.Edits() != edits) break;
    SendFromView(this, r.object, styledTextSymbols.setLinkedObjectPosition, boundInstance, PointToValue(p));
  }
}

// --- runs ---

uint32_t ObjText::RunOfOffset(uint32_t offset) const {
  if (offset == 0) return 0;
  if (offset >= buffer.Length()) return RunCount() - 1;
  int64_t low = -1, high = RunCount();
  while (high - low > 1) {
    int64_t middle = (low + high) / 2;
    if (static_cast<uint32_t>(runs[middle].start) <= offset) low = middle;
    else high = middle;
  }
  return static_cast<uint32_t>(std::max<int64_t>(low, 0));
}

void ObjText::InsertRuns(uint32_t index, uint32_t n) {
  try {
    runs.insert(runs.begin() + index, n, runs[index]);
  } catch (const std::bad_alloc&) {
    RaiseError(kErrMemory, NIL);
  }
}

void ObjText::RemoveRuns(uint32_t index, uint32_t n) {
  for (uint32_t i = index; i < index + n; i++) ReleaseStyle(runs[i].style);
  runs.erase(runs.begin() + index, runs.begin() + index + n);
}

uint32_t ObjText::SplitRunAt(uint32_t offset) {
  if (offset >= buffer.Length()) return RunCount();
  uint32_t i = RunOfOffset(offset);
  if (RunStart(i) == offset) return i;
  InsertRuns(i, 1);
  RetainStyle(runs[i].style);
  runs[i + 1].start = static_cast<int32_t>(offset);
  return i + 1;
}

void ObjText::MergeEqualRuns() {
  for (uint32_t i = 0; i < RunCount() && RunCount() > 1;) {
    bool empty = RunStart(i) == RunEnd(i);
    if (empty || (i > 0 && runs[i].style == runs[i - 1].style)) {
      if (i == 0) runs[1].start = 0;
      RemoveRuns(i, 1);
    } else {
      i++;
    }
  }
}

void ObjText::SetRunStyle(uint32_t i, Value entry) {
  if (runs[i].style == entry) return;
  RetainStyle(entry);
  Value old = runs[i].style;
  runs[i].style = entry;
  ReleaseStyle(old);
}

// --- the style table ---

Value ObjText::AddStyleEntry(const TextStyle& style) {
  StyleTableEntry* entry = new (std::nothrow) StyleTableEntry;
  if (!entry) RaiseError(kErrMemory, NIL);
  entry->CopyStyleFrom(style);
  Value value = NewCppObjectValue(entry);
  styleTable = Cons(value, styleTable);
  MeasureStyle(entry);
  return value;
}

void ObjText::RetainStyle(Value entry) {
  if (entry != NIL) Entry(entry)->useCount++;
}

void ObjText::ReleaseStyle(Value entry) {
  if (entry == NIL || --Entry(entry)->useCount > 0) return;
  // The last use: the entry leaves the table, and the collector frees it with its value.
  Value previous = NIL;
  for (Value s = styleTable; IsPair(s); previous = s, s = Cdr(s)) {
    if (Car(s) != entry) continue;
    if (previous == NIL) styleTable = Cdr(s);
    else SetCdr(previous, Cdr(s));
    return;
  }
}

Value ObjText::FindEqualStyle(const TextStyle& style) const {
  for (Value s = styleTable; IsPair(s); s = Cdr(s))
    if (Entry(Car(s))->useCount > 0 && Entry(Car(s))->Equals(style)) return Car(s);
  return NIL;
}

Value ObjText::FindOrMakeStyle(Value entry, const TextStyle& changes, int which) {
  TextStyle scratch;
  scratch.CopyStyleFrom(*Entry(entry));
  scratch.Merge(changes, which);
  const Value found = FindEqualStyle(scratch);
  if (found == entry) return entry;
  if (found != NIL) {
    RetainStyle(found);
    ReleaseStyle(entry);
    return found;
  }
  if (Entry(entry)->useCount == 1) {
    Entry(entry)->CopyStyleFrom(scratch);
    MeasureStyle(Entry(entry));
    return entry;
  }
  Value made = AddStyleEntry(scratch);
  ReleaseStyle(entry);
  return made;
}

void ObjText::ApplyStyleToRange(const TextStyle& changes, uint32_t from, uint32_t to, int which) {
  if (from >= to) return;
  uint32_t first = SplitRunAt(from), last = SplitRunAt(to);
  for (uint32_t i = first; i < last; i++) {
    // The run's own use moves to the answer.
    Value result = FindOrMakeStyle(runs[i].style, changes, which);
    runs[i].style = result;
  }
  MergeEqualRuns();
}

Value ObjText::CaretStyle() const { return pendingStyle_ != NIL ? pendingStyle_ : runs[CurrentRun()].style; }

void ObjText::SetPendingStyle(Value entry) {
  if (entry == pendingStyle_) return;
  RetainStyle(entry);
  Value old = pendingStyle_;
  pendingStyle_ = entry;
  ReleaseStyle(old);
}

void ObjText::AdoptPendingStyle(Value entry) { pendingStyle_ = entry; }

void ObjText::ParagraphRange(uint32_t from, uint32_t to, uint32_t* start, uint32_t* end) const {
  uint32_t first = FindLineOfOffset(from);
  while (first > 0 && lines[first - 1].kind == kLineContinues) first--;
  uint32_t last = FindLineOfOffset(to);
  while (last + 1 < lines.Count() && lines[last].kind == kLineContinues) last++;
  *start = lines[first].start;
  *end = last + 1 < lines.Count() ? static_cast<uint32_t>(lines[last + 1].start) : buffer.Length();
}

namespace {

// The language styles of a set-text-style argument, each resolved once, in the order they apply.
Value ResolvedStyles(Value styles) {
  if (!IsPair(styles)) return Cons(ResolveTextStyleValue(styles), NIL);
  Value resolved = NIL;
  for (Value s = styles; IsPair(s); s = Cdr(s)) resolved = Cons(ResolveTextStyleValue(Car(s)), resolved);
  return ReverseInPlace(resolved);
}

}  // namespace

void ObjText::RelayoutStyled(uint32_t from, uint32_t to) {
  if (!lineUpdate) return;
  HideTextCaret();
  RelayoutRange(from, std::max(to, from + 1));
  // The line after the range starts a paragraph whose space above the change may have moved.
  uint32_t after = FindLineOfOffset(to);
  if (to < buffer.Length() && after > 0) SetLineMetrics(after, lines[after + 1].start, false);
  AdjustScrollAfterChange();
  if (selection.Empty()) PlaceCaret();
}

void ObjText::RelayoutAll() {
  if (!lineUpdate) return;
  HideTextCaret();
  LayoutFrom(0);
  InvalAllText();
  AdjustScrollAfterChange();
  if (selection.Empty()) PlaceCaret();
}

void ObjText::SetTextStyle(Value styles, Value fromValue, Value toValue) {
  // A style that a symbolic-font function has just made is held by nothing else: the pin keeps the
  // styles alive while they apply, which allocates.
  ValuePin resolved;
  resolved.Set(ResolvedStyles(styles));
  std::vector<TextStyle*> list;
  for (Value s = resolved.Get(); IsPair(s); s = Cdr(s)) list.push_back(ValueToTextStyle(Car(s)));
  const bool bounds = fromValue != NIL || toValue != NIL;
  if (!bounds && selection.Empty()) {
    if (buffer.Length() == 0) {
      for (TextStyle* s : list) {
        runs[0].style = FindOrMakeStyle(runs[0].style, *s, kMergeParagraph | kMergeCharacter);
        if (pendingStyle_ != NIL) pendingStyle_ = FindOrMakeStyle(pendingStyle_, *s, kMergeParagraph | kMergeCharacter);
      }
      RelayoutAll();
      return;
    }
    if (pendingStyle_ == NIL) SetPendingStyle(runs[CurrentRun()].style);
    for (TextStyle* s : list) pendingStyle_ = FindOrMakeStyle(pendingStyle_, *s, kMergeParagraph | kMergeCharacter);
    return;
  }
  uint32_t from = bounds ? std::min(TextCountArgument(fromValue), buffer.Length()) : selection.Start();
  uint32_t to = bounds ? std::min(TextCountArgument(toValue), buffer.Length()) : selection.End();
  if (from > to) std::swap(from, to);
  uint32_t start, end;
  ParagraphRange(from, to, &start, &end);
  for (TextStyle* s : list) {
    ApplyStyleToRange(*s, start, from, kMergeParagraph);
    ApplyStyleToRange(*s, from, to, kMergeParagraph | kMergeCharacter);
    ApplyStyleToRange(*s, to, end, kMergeParagraph);
  }
  RelayoutStyled(start, end);
}

void ObjText::ApplyStyleRuns(uint32_t from, uint32_t to,
                             const std::vector<std::pair<uint32_t, const TextStyle*>>& styled) {
  to = std::min(to, buffer.Length());
  for (size_t k = 0; k < styled.size(); k++) {
    uint32_t a = std::max(styled[k].first, from);
    uint32_t b = k + 1 < styled.size() ? std::min(styled[k + 1].first, to) : to;
    if (a >= b) continue;
    Value entry = FindEqualStyle(*styled[k].second);
    if (entry == NIL) {
      entry = AddStyleEntry(*styled[k].second);
      Entry(entry)->useCount = 0;
    }
    uint32_t first = SplitRunAt(a), last = SplitRunAt(b);
    RetainStyle(entry);
    for (uint32_t i = first; i < last; i++) SetRunStyle(i, entry);
    ReleaseStyle(entry);
  }
  MergeEqualRuns();
  RelayoutStyled(from, to);
}

// --- linked-object records ---

void ObjText::RemoveLinkedRecord(uint32_t i) {
  const LinkedObjectRecord removed = linked.Remove(i);
  InvalFromLine(FindLineOfOffset(std::min<uint32_t>(removed.start, buffer.Length())));
  if (!(removed.flags & kLinkedNoPicture)) {
    bool shared = false;
    for (uint32_t k = 0; k < linked.Count() && !shared; k++) {
      const LinkedObjectRecord other = LinkedRecord(k);
      shared = !(other.flags & kLinkedNoPicture) && other.pictureId == removed.pictureId;
    }
    if (!shared) RemoveStoredPicture(removed.pictureId);
  } else if (removed.object != NIL) {
    SendFromView(this, removed.object, styledTextSymbols.closeLinkedObject);
  }
}

void ObjText::RemoveAllLinkedRecords() { linked.Clear(); }
