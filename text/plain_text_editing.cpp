// Editing plain text: the selection and the caret, edits and their undo records, group-actions,
// keys, the mouse, automatic scrolling, focus, the clipboard commands, and the text view as an
// output stream.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/clipping.h"
#include "kernel/callback_guard.h"
#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/kprocess.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/peer_of_kind.h"
#include "kernel/send.h"
#include "services/scrap.h"
#include "text/plain_text.h"
#include "text/text_clone.h"
#include "windows/event.h"
#include "windows/input_hooks.h"
#include "windows/scroll.h"

namespace {

// Keeps a text view's selection, caret, text and undo history in step. Typing, pasting, replayed
// undo steps and stream output meet in InsertText and DeleteRange, which work through a gap held
// open at the caret. An open insertion or deletion action gathers changes until CloseUndoAction
// closes the gap and, while recording is on, saves the bytes in a TextUndo; EndEdit then sends out
// the finished chain. Moving the caret ends the open edit first, because an action's bytes are
// located from the selection start. Many steps send messages whose handlers can write to or
// destroy the view, so state is copied or settled before they run.
constexpr uint32_t kStreamBufferSize = 98;

// Bytes written to a text view and not yet flushed, with the view they belong to.
struct StreamBuffer {
  uint8_t bytes[kStreamBufferSize];
  uint32_t count = 0;
  // Null whenever count is zero: WriteChar sets it along with the first byte, and FlushStream and
  // DropPendingOutput clear the two together. One buffer serves all views, so at most one view has
  // bytes waiting.
  ObjPlainText* owner = nullptr;
} TextStreamBuffer;

// While a drag rests outside a view, a one-tick thread timer asks for the mouse to be dispatched
// again: a recheck posted from inside the dispatch itself would be found by the same pass of the
// pump, which would then never return while the pointer stays still.
constexpr UINT kRecheckMilliseconds = 17;  // about one tick
UINT_PTR RecheckTimer = 0;
HWND RecheckWindow = nullptr;

void OnRecheckTimer(HWND, UINT, UINT_PTR id, DWORD) {
  // A Win32 timer repeats until it is killed, so this makes it fire once. Clearing RecheckTimer
  // afterwards lets the next drag step start a new one.
  KillTimer(nullptr, id);
  RecheckTimer = 0;
  RequestMouseRecheck(RecheckWindow);
}

// Calls made while a timer is pending share it and only replace the window, so the latest window
// gets the recheck. If SetTimer fails it returns 0, and the next call tries again.
void RecheckMouseSoon(HWND window) {
  RecheckWindow = window;
  if (!RecheckTimer) RecheckTimer = SetTimer(nullptr, 0, kRecheckMilliseconds, GuardedCallback<OnRecheckTimer>);
}

// An answer that is not a fixnum counts as 0, which the drag code takes as no scrolling on that
// axis. Only the low 16 bits are kept: 40000 would come out as -25536.
int16_t AnswerAsShort(Value v) { return IsFixnum(v) ? static_cast<int16_t>(GetFixnum(v)) : 0; }

}  // namespace

// --- records ---

void DisposeUndoStyles(std::vector<UndoStyles>& styles) {
  for (const UndoStyles& s : styles) DisposeHandle(s.resource);
  styles.clear();
}

void MarkUndoStyles(const std::vector<UndoStyles>& styles) {
  for (const UndoStyles& s : styles)
    for (const LinkedObjectRecord& r : s.records) MarkValue(r.object);
}

Value LinkedObjectsOf(const UndoStyles& styles, Value list) {
  for (const LinkedObjectRecord& r : styles.records)
    if (r.object != NIL) list = Cons(r.object, list);
  return list;
}

TextUndo::~TextUndo() {
  DisposeHandle(saved);
  DisposeUndoStyles(styles);
}

// The walk marks the instance of each later record in the chain, so keeping the head reachable
// keeps the instances of the whole chain.
void TextUndo::Mark() {
  CppObject::Mark();
  MarkUndoStyles(styles);
  for (TextUndo* r = next; r; r = r->next) MarkValue(r->boundInstance);
}

void TextUndo::DestroyC() {
  DisposeHandle(saved);
  // The destructor disposes the same members again, so the handle is zeroed here and
  // DisposeUndoStyles empties its vector; otherwise both would be released twice.
  saved = 0;
  DisposeUndoStyles(styles);
  CppObject::DestroyC();
}

UndoSuspender::UndoSuspender(ObjPlainText* text) : text_(text), alive_(text), saved_(text->undo.Recording()) {
  // The action already open is closed while recording is still as it was, so changes made before
  // the suspension get their record. The destructor closes in the opposite order, before recording
  // is restored, so changes made during the suspension leave none. Restoring the saved flag rather
  // than true lets suspensions nest.
  text->CloseUndoAction();
  text->undo.Record(false);
}

// Records are off here: closing the action sends nothing.
UndoSuspender::~UndoSuspender() {
  if (alive_.Gone()) return;
  text_->CloseUndoAction();
  text_->undo.Record(saved_);
}

// --- life cycle ---

// Runs to its end whatever the focus events and the clones' destroy handlers throw; a handler that
// destroyed the view itself ended the destruction.
void ObjPlainText::DestroyC() {
  HeldThrow held;
  if (!ReleaseFocusAndClones(this, held)) return;
  // The shared stream buffer holds a bare pointer to its view. Bytes still waiting for this one
  // must go now, or a later WriteChar on another view would flush through a destroyed owner.
  DropPendingOutput();
  DestroyTextCaret();
  ObjWindow::DestroyC();
}

Value ObjPlainText::GetContent() {
  std::string bytes(buffer.Length(), '\0');
  // Read byte by byte through CharAt, because an open gap splits the stored text in two and the
  // storage cannot be copied as one run.
  for (uint32_t i = 0; i < buffer.Length(); i++) bytes[i] = static_cast<char>(CharAt(i));
  return NewStringCopy(bytes.c_str());
}

Value ObjPlainText::GetSelection() { return Cons(ULongToValue(selection.Start()), ULongToValue(selection.End())); }

bool ObjPlainText::IsEditable() {
  const PlainTextSymbols& s = plainTextSymbols;
  if (modes.EditMode()) return GetSymbolValue(s.editorMode) == s.editContent;
  return IsTrue(GetSymbolValueIn(boundInstance, s.editable));
}

void ObjPlainText::SendSetDirty() { SendFromView(this, boundInstance, plainTextSymbols.setDirty); }

// --- selection ---

void ObjPlainText::SetCaretAtLineColumn(uint32_t line, uint32_t column) {
  uint32_t offset = OffsetOfLineColumn(line, column);
  // This early return also keeps an open action alive. Backspace makes DeleteRange call SetCaret
  // with the offset where the caret already stands, so a run of backspaces stays in one deletion
  // action and gives one undo record.
  if (selection.Start() == offset && selection.End() == offset) return;
  selection.AnchorAtStart();
  // Must come before the selection moves: CloseUndoAction works out the action's offset and bytes
  // from selection.Start(), which is still the caret of the action here.
  LeaveEditAtCaret();
  UnhiliteSelection();
  selection.CollapseTo(offset);
  LoadCaretLineCache(line);
  OnSelectionChanged();
  if (caret.Focused()) {
    if (caret.Made()) PlaceCaret();
    else ShowCaretIfFocused();
  }
}

void ObjPlainText::SetCaret(uint32_t offset) {
  if (offset > buffer.Length()) RaiseError(kErrBadArgument, ULongToValue(offset));
  uint32_t line, column;
  LineColumnOfOffset(offset, &line, &column);
  SetCaretAtLineColumn(line, column);
}

// Callers that extend a selection pass the anchor first and the moving end second, so from may be
// greater than to. Offsets past the end are clamped here, whereas SetCaret raises an error for
// them.
void ObjPlainText::SelectRange(uint32_t from, uint32_t to) {
  from = std::min(from, buffer.Length());
  to = std::min(to, buffer.Length());
  if (from == to) return SetCaret(from);
  LeaveEditAtCaret();
  UnhiliteSelection();
  DestroyTextCaret();
  selection.Select(from, to);
  if (IsUserVisible() && caret.Focused()) {
    PortSaver port(this);
    ClipRect(SectRect(rects.ViewRect(), rect));
    HiliteOffsets(selection.Start(), selection.End(), false);
  }
  OnSelectionChanged();
}

void ObjPlainText::UnhiliteSelection() {
  if (!selection.Empty() && IsUserVisible() && caret.Focused()) {
    PortSaver port(this);
    ClipRect(SectRect(rects.ViewRect(), rect));
    // Has to run while the selection still holds the old range. Where HiliteRange inverts, a
    // second inversion of the same range removes the first.
    HiliteOffsets(selection.Start(), selection.End(), false);
  }
  selection.CollapseToStart();
}

void ObjPlainText::SelectWord() {
  uint32_t from = selection.Start(), to = selection.Start();
  while (from > 0 && IsAlphaNum(CharAt(from - 1))) from--;
  while (to < buffer.Length() && IsAlphaNum(CharAt(to))) to++;
  // With no letter or digit on either side, the single character after the caret is taken. In "ab,
  // cd", offset 2 selects "ab", while offset 3 selects just the space. At the end of the text the
  // range stays empty and SelectRange only sets the caret.
  if (from == to && to < buffer.Length()) to++;
  SelectRange(from, to);
}

void ObjPlainText::SelectAll() { SelectRange(0, buffer.Length()); }

// --- edits and actions ---

void ObjPlainText::BeginEdit() {
  // Inside a group the open edit is kept, so whatever the grouped function does lands in one
  // chain. Outside a group a new edit first finishes and sends the previous one.
  if (undo.Editing() && !undo.Grouping()) EndEdit();
  undo.BeginEdit();
}

void ObjPlainText::EndEdit() {
  if (!undo.Editing() || undo.Grouping()) return;
  // The open action is closed first so that its record is in the chain EndEdit returns. A null
  // head means nothing was recorded, and then no message is sent.
  CloseUndoAction();
  TextUndo* head = undo.EndEdit();
  if (head) SendFromView(this, boundInstance, plainTextSymbols.saveUndo, head->boundInstance);
}

void ObjPlainText::LeaveEditAtCaret() {
  // EndEdit does nothing inside a group, so the action is closed separately: its gap and record
  // belong to the old caret position even when the edit goes on.
  CloseUndoAction();
  EndEdit();
}

void ObjPlainText::DropOpenEdit() {
  {
    // With recording paused, closing the action only closes the gap and makes no record; DropEdit
    // then discards the chain. SetText needs this, since offsets into the old text mean nothing in
    // the new one.
    UndoRecordingPause pause(this);
    CloseUndoAction();
  }
  undo.DropEdit();
}

void ObjPlainText::BeginInsertAction(uint32_t n) {
  if (!undo.Editing()) BeginEdit();
  // An insertion already open at the caret just gets more room, so characters typed in succession
  // end up in a single record.
  if (undo.ActionKind() == kUndoInsertion) return EnsureGapRoom(n);
  CloseUndoAction();
  OpenGapAtCaret(n);
  undo.OpenAction(kUndoInsertion);
}

void ObjPlainText::BeginDeleteAction() {
  if (!undo.Editing()) BeginEdit();
  if (undo.ActionKind() == kUndoDeletion) return;
  CloseUndoAction();
  OpenGapAtCaret(1);
  undo.OpenAction(kUndoDeletion);
}

// The text is whole (its gap closed) before the record's link-object is sent.
void ObjPlainText::CloseUndoAction() {
  if (!undo.ActionKind()) return;
  const int16_t kind = undo.ActionKind();
  int32_t n = 0, offset = 0;
  std::vector<uint8_t> bytes;
  if (undo.Recording()) {
    if (kind == kUndoInsertion) {
      // The caret stands after inserted text but at the start of deleted text. Three bytes typed
      // up to caret 10 give offset 7 and length 3; three bytes deleted back to caret 7 also give
      // offset 7 and length 3, but are read from the gap. They are copied before CloseGap because
      // deleted bytes survive only inside the gap.
      n = static_cast<int32_t>(buffer.InsertedInAction());
      offset = static_cast<int32_t>(selection.Start()) - n;
    } else {
      n = static_cast<int32_t>(buffer.DeletedInAction());
      offset = static_cast<int32_t>(selection.Start());
    }
    // The inserted bytes end at the caret; the deleted ones lie at the start of the gap.
    const uint8_t* from = buffer.Storage() + (kind == kUndoInsertion ? offset : selection.Start());
    bytes.assign(from, from + n);
  }
  CloseGap();
  // The action is marked closed before any message goes out, so a handler that edits this view
  // finds no half-finished action to continue or close again.
  undo.CloseAction();
  if (!undo.Recording()) {
    OnUndoActionClosed(nullptr);
    return;
  }
  Value object = MakeInstance(TextUndoClass);
  SendFromView(this, object, plainTextSymbols.linkObject);
  TextUndo* record = PeerOfKind<TextUndo>(object, &CppObject::IsTextUndo, kErrNoNativePeer);
  record->kind = kind;
  record->offset = offset;
  record->length = n;
  record->saved = NewHandleOrError(n);
  if (n) {
    memcpy(HLock(record->saved), bytes.data(), n);
    HUnlock(record->saved);
  }
  undo.Push(record);
  OnUndoActionClosed(record);
}

// --- changing the text ---

void ObjPlainText::InsertText(const uint8_t* bytes, uint32_t count, bool redraw) {
  // The bytes may lie in a block that the record of a closing action moves: copy them first.
  std::vector<uint8_t> copy(bytes, bytes + count);
  // Room is asked for the full count, an upper bound: the loop below may drop bytes but never adds
  // any.
  BeginInsertAction(count);
  uint32_t oldCaret = selection.Start();
  uint32_t line = FindLineOfOffset(selection.Start());
  std::vector<uint8_t> kept;
  kept.reserve(copy.size());
  bool lineEnd = false;
  for (uint8_t c : copy) {
    // Line feeds and zero bytes are dropped, so CR LF "a\r\nb" goes in as three bytes. A lone LF
    // vanishes here, whereas SetText turns it into a CR.
    if (c == 10 || c == 0) continue;
    kept.push_back(c);
    lineEnd = lineEnd || IsLineEnd(c);
  }
  const uint32_t n = static_cast<uint32_t>(kept.size());
  buffer.WriteIntoGap(selection.Start(), kept.data(), n);
  MoveTextAfter(oldCaret, 0, n);
  selection.CollapseTo(selection.Start() + n);
  buffer.CommitInsertion(n);
  TextEdit edit{EditStep::kInserted, oldCaret, 0, n};
  OnEdit(edit);
  // Without redraw the bytes are in place but the lines are not laid out again, so the caller has
  // to do that.
  if (!redraw) return;
  // A line end changes the number of lines and moves everything below, so layout and repaint run
  // from this line down; otherwise relaying the paragraph is enough.
  if (lineEnd) {
    LayoutFrom(line);
    InvalFromLine(line);
  } else {
    RelayoutParagraph(line);
  }
  if (autoScroll) AutoScrollToSelection();
  PlaceCaret();
}

void ObjPlainText::DeleteRange(uint32_t from, uint32_t to) {
  // OnEdit is told twice: here while the doomed bytes and their lines are still in place, and
  // again with kDeleted once the text and layout are settled.
  TextEdit edit{EditStep::kDeleting, from, to - from, 0};
  OnEdit(edit);
  HideTextCaret();
  // The caret goes to the end of the range and the gap then grows backwards over it, so the
  // deleted bytes stay in storage in their original order, starting at from. Successive backspaces
  // extend that same run to the left.
  SetCaret(to);
  BeginDeleteAction();
  uint32_t line = FindLineOfOffset(from);
  // Each following line that starts at or before to is merged into this one. With lines starting
  // at 0, 5 and 9, deleting 3 to 6 removes the record starting at 5 and stops at 9. The remaining
  // line takes the kind of the last line merged. A deletion reaching the end of the text removes
  // all later records.
  bool deleted = false;
  while (line + 1 < lines.Count() && (to == buffer.Length() || to >= static_cast<uint32_t>(lines[line + 1].start))) {
    lines.SetKind(line, lines[line + 1].kind);
    DeleteLineRecord(line + 1);
    deleted = true;
  }
  if (deleted) InvalFromLine(line);
  MoveTextAfter(from, to - from, 0);
  selection.CollapseTo(from);
  buffer.CommitDeletion(to - from);
  uint32_t caretLineNow = FindLineOfOffset(selection.Start());
  LoadCaretLineCache(caretLineNow);
  RelayoutParagraph(caretLineNow);
  ShowCaretIfFocused();
  edit.step = EditStep::kDeleted;
  OnEdit(edit);
}

void ObjPlainText::DeleteSelection() {
  if (!selection.Empty()) DeleteRange(selection.Start(), selection.End());
}

// --- the clipboard ---

void ObjPlainText::Cut() {
  if (!IsEditable() || selection.Empty()) return;
  BeginEdit();
  Copy();
  DeleteSelection();
  EndEdit();
  AdjustScrollAfterChange();
  SendSetDirty();
}

void ObjPlainText::Copy() {
  if (selection.Empty()) return;
  std::vector<uint8_t> bytes;
  bytes.reserve(selection.End() - selection.Start());
  for (uint32_t offset = selection.Start(); offset < selection.End(); offset++) bytes.push_back(CharAt(offset));
  ZeroScrap();
  PutScrap(kScrapText, static_cast<uint32_t>(bytes.size()), bytes.data());
}

// The clipboard's text keeps its CR LF pairs; inserting drops the LFs.
void ObjPlainText::Paste() {
  if (!IsEditable()) return;
  OwnedHandle scrap(GetScrap(kScrapText));
  const int32_t size = GetHandleSize(scrap.Get());
  if (size == 0) return;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  {
    HandleLock lock(scrap.Get());
    memcpy(bytes.data(), lock.Address(), bytes.size());
  }
  // The deletion and the insertion close as separate records of one edit, so undoing the chain
  // takes out the pasted text and brings back what it replaced.
  BeginEdit();
  DeleteSelection();
  InsertText(bytes.data(), static_cast<uint32_t>(size), true);
  EndEdit();
  AdjustScrollAfterChange();
  SendSetDirty();
}

void ObjPlainText::Clear() {
  if (selection.Empty()) return;
  DeleteSelection();
  AdjustScrollAfterChange();
  SendSetDirty();
}

void ObjPlainText::ReplaceChar(uint32_t offset, uint8_t byte) {
  if (offset >= buffer.Length()) RaiseError(kErrBadArgument, ULongToValue(offset));
  // One byte replaces another in place, so no offsets shift and no undo action is opened. The
  // paragraph is still laid out again, since the new character may have another width.
  buffer.Replace(offset, selection.Start(), byte);
  lines.CountEdit();
  RelayoutParagraph(FindLineOfOffset(offset));
}

bool ObjPlainText::SetText(const uint8_t* bytes, uint32_t count) {
  std::vector<uint8_t> copy(bytes, bytes + count);
  DropOpenEdit();
  ResetText();
  OnTextReset();
  buffer.Reserve(count);
  std::vector<uint8_t> kept;
  kept.reserve(count);
  bool clean = true;
  for (uint32_t i = 0; i < count; i++) {
    uint8_t c = copy[i];
    if (c == 0) {
      clean = false;
      continue;
    }
    if (c == 10) {
      // An LF is dropped only when the source byte before it was a CR; any other becomes a CR.
      // "a\r\nb\nc" is stored as "a\rb\rc", and two LFs in a row give two line ends because the
      // test looks at the source as well as at the kept bytes.
      if (!kept.empty() && kept.back() == 13 && i > 0 && copy[i - 1] == 13) continue;
      c = 13;
    }
    kept.push_back(c);
  }
  const uint32_t n = static_cast<uint32_t>(kept.size());
  buffer.WriteAtStart(kept.data(), n);
  positions.DropCaretLine();
  MoveTextAfter(0, 0, n);
  buffer.AdoptWritten(n);
  LayoutFrom(0);
  SetCaret(0);
  // The reset left the selection at (0, 0) already, so SetCaret moved nothing: the caret goes to
  // the start here, whatever paints follow.
  if (caret.Focused()) {
    if (caret.Made()) PlaceCaret();
    else ShowCaretIfFocused();
  }
  InvalAllText();
  KeepClonesWithinText(this);
  return clean;
}

void ObjPlainText::InsertBuffer(const uint8_t* bytes, uint32_t count) {
  std::vector<uint8_t> copy(bytes, bytes + count);
  BeginEdit();
  DeleteSelection();
  InsertText(copy.data(), count, true);
  AdjustScrollAfterChange();
  SendSetDirty();
  EndEdit();
}

// --- undo ---

namespace {

// The records of a chain in the order they are applied: newest first to undo, oldest first to redo.
std::vector<TextUndo*> ChainOrder(TextUndo* record, bool oldestFirst) {
  std::vector<TextUndo*> chain;
  for (TextUndo* r = record; r; r = r->next) chain.push_back(r);
  if (oldestFirst) std::reverse(chain.begin(), chain.end());
  return chain;
}

// A record's step, copied before any applies: the handlers that applying runs may destroy records.
// The styles are copies of the record's, disposed with the step.
struct UndoStep {
  UndoStep(bool removes, uint32_t offset, size_t length) : removes(removes), offset(offset), bytes(length) {}
  // Declaring the destructor would leave the type with copying only, and a growing vector would
  // then dispose the same style handles twice. A moved-from step has an empty styles vector and
  // disposes nothing.
  UndoStep(UndoStep&&) = default;
  ~UndoStep() { DisposeUndoStyles(styles); }
  bool removes;
  uint32_t offset;
  std::vector<uint8_t> bytes;
  std::vector<UndoStyles> styles;
};

std::vector<UndoStep> ChainSteps(const std::vector<TextUndo*>& chain, bool redo) {
  std::vector<UndoStep> steps;
  for (const TextUndo* r : chain) {
    // Undoing an insertion and redoing a deletion both remove bytes; the other two cases put them
    // back.
    steps.emplace_back((r->kind == kUndoInsertion) != redo, static_cast<uint32_t>(r->offset),
                       static_cast<size_t>(r->length));
    UndoStep& step = steps.back();
    if (r->length) memcpy(step.bytes.data(), HLock(r->saved), r->length), HUnlock(r->saved);
    for (const UndoStyles& s : r->styles) step.styles.push_back(UndoStyles{s.from, s.to, CopyHandle(s.resource), s.records});
  }
  return steps;
}

}  // namespace

// A record made for another text, or before the text was set anew, may name bytes that are not
// there: every step of the chain is checked against the length the steps before leave, and
// nothing changes unless all fit.
static void CheckChain(const std::vector<TextUndo*>& chain, uint32_t length, bool redo, Value culprit) {
  // A running length stands in for the text. From 10, undoing an insertion of 4 at offset 6 leaves
  // 6, so an older deletion record at offset 8 is refused. It is 64 bits wide so that offset plus
  // length cannot overflow.
  int64_t n = length;
  for (const TextUndo* r : chain) {
    bool removes = (r->kind == kUndoInsertion) != redo;
    if (r->offset < 0 || r->length < 0 || GetHandleSize(r->saved) < r->length) RaiseError(kErrBadArgument, culprit);
    if (r->kind != kUndoInsertion && r->kind != kUndoDeletion) RaiseError(kErrBadArgument, culprit);
    if (removes ? r->offset + static_cast<int64_t>(r->length) > n : r->offset > n) RaiseError(kErrBadArgument, culprit);
    n += removes ? -r->length : r->length;
  }
}

void ObjPlainText::ExecuteUndo(TextUndo* record) { ApplyUndoChain(record, false); }

void ObjPlainText::RedoUndo(TextUndo* record) { ApplyUndoChain(record, true); }

void ObjPlainText::RestoreUndoBytes(uint32_t offset, const std::vector<uint8_t>& bytes, const std::vector<UndoStyles>&) {
  SetCaret(offset);
  InsertText(bytes.data(), static_cast<uint32_t>(bytes.size()), true);
}

// The view ends showing the caret's line as an insertion's auto-scroll does, and within its text.
void ObjPlainText::ApplyUndoChain(TextUndo* record, bool redo) {
  std::vector<TextUndo*> chain = ChainOrder(record, redo);
  CheckChain(chain, buffer.Length(), redo, record->boundInstance);
  const std::vector<UndoStep> steps = ChainSteps(chain, redo);
  // The handlers of what the steps send may drop the records: the linked objects they kept stay.
  Value kept = NIL;
  for (const UndoStep& step : steps)
    for (const UndoStyles& s : step.styles) kept = LinkedObjectsOf(s, kept);
  ValuePin objects;
  objects.Set(kept);
  // From here the replay uses the ordinary selection, delete and insert paths, and with recording
  // off it adds no records of its own.
  UndoSuspender suspender(this);
  for (const UndoStep& step : steps) {
    if (step.removes) {
      SelectRange(step.offset, step.offset + static_cast<uint32_t>(step.bytes.size()));
      DeleteSelection();
    } else {
      RestoreUndoBytes(step.offset, step.bytes, step.styles);
    }
  }
  EndEdit();
  if (autoScroll) AutoScrollToSelection();
  AdjustScrollAfterChange();
  SendSetDirty();
}

// A function that destroyed the view leaves nothing to end.
Value ObjPlainText::GroupActions(Value function) {
  BeginEdit();
  ViewAlive alive(this);
  Value result;
  {
    // The edit stays open as one undo group while the function runs.
    const bool saved = undo.Group(true);
    LeaveUnlessGone leave(alive, [this, saved] { undo.Group(saved); });
    result = CallFunction(function, END);
  }
  if (!alive.Gone()) EndEdit();
  return result;
}

Value ObjPlainText::WithoutUndo(Value function) {
  UndoSuspender suspender(this);
  return CallFunction(function, END);
}

// --- keys ---

void ObjPlainText::TypeCharacter(uint8_t c) {
  if (c == 127 || (c < 32 && c != 3 && c != 9 && c != 11 && c != 13)) return;
  if (!selection.Empty()) {
    BeginEdit();
    DeleteSelection();
  } else if (undo.ActionKind() != kUndoInsertion) {
    // Reached only when no insertion is open, as after a caret move or a deletion. While one is
    // open, BeginEdit is skipped, because it would end the edit and split a typed word into one
    // undo step per letter.
    BeginEdit();
  }
  InsertText(&c, 1, true);
  if (autoScroll) AutoScrollToSelection();
  PlaceCaret();
  AdjustScrollAfterChange();
  SendSetDirty();
}

void ObjPlainText::Backspace() {
  if (!selection.Empty()) {
    BeginEdit();
    DeleteSelection();
    EndEdit();
  } else if (selection.Start() > 0) {
    if (undo.ActionKind() != kUndoDeletion) BeginEdit();
    DeleteRange(selection.Start() - 1, selection.Start());
  }
  if (autoScroll) AutoScrollToSelection();
  PlaceCaret();
  AdjustScrollAfterChange();
  SendSetDirty();
}

void ObjPlainText::ForwardDelete() {
  if (!selection.Empty()) {
    DeleteSelection();
  } else if (selection.Start() < buffer.Length()) {
    if (undo.ActionKind() != kUndoDeletion) BeginEdit();
    DeleteRange(selection.Start(), selection.Start() + 1);
  }
  if (autoScroll) AutoScrollToSelection();
  PlaceCaret();
  AdjustScrollAfterChange();
  SendSetDirty();
}

static void AfterMove(ObjPlainText* text) {
  // Follows the moving end instead of the selection start, so extending a selection downwards
  // scrolls with the end the user is moving.
  if (text->autoScroll) text->AutoScrollToSelection(true);
  SendAdjustScrollFromView(text);
  ProcessEvents(kUpdateEvents, 0);
}

void ObjPlainText::MoveLine(bool down, bool extend) {
  if (!extend && !IsEditable()) {
    // With no caret to move in a view that cannot be edited, the key scrolls by one line height.
    // Extending a selection still works there.
    int16_t h = AnswerAsShort(SendFromView(this, boundInstance, plainTextSymbols.lineHeight));
    SendScrollWindow(this, 0, down ? h : -h);
    return;
  }
  uint32_t line, column;
  LineColumnOfOffset(MovingEnd(), &line, &column);
  uint32_t target;
  if (!down && line == 0) {
    target = 0;
  } else if (down && line + 1 >= lines.Count()) {
    target = lines[line].start + LineLength(line);
  } else {
    // The target column is found by horizontal position rather than by count, as characters differ
    // in width. The position is measured afresh from the current column on each move.
    int32_t x = ColumnX(line, column);
    uint32_t next = down ? line + 1 : line - 1;
    target = OffsetOfLineColumn(next, ColumnAtX(x, next));
  }
  if (extend) SelectRange(Anchor(), target);
  else SetCaret(target);
  AfterMove(this);
}

void ObjPlainText::MoveChar(bool right, bool extend) {
  if (!extend && !IsEditable()) return;
  uint32_t end = MovingEnd();
  if (right ? end >= buffer.Length() : end == 0) return;
  // Offsets are contiguous across line ends: one step left or right wraps lines by itself.
  uint32_t target = right ? end + 1 : end - 1;
  if (extend) SelectRange(Anchor(), target);
  else SetCaret(target);
  AfterMove(this);
}

// --- mouse ---

void ObjPlainText::MouseDownC(int32_t x, int32_t y) {
  if (IsDoubleClickOn(this)) return SelectWord();
  uint32_t p = OffsetAtPoint(x, y);
  if (GetKeyState(VK_SHIFT) < 0) {
    SelectRange(Anchor(), p);
  } else {
    SetCaret(p);
    // SetCaret may just have made a caret; it is removed for the length of the drag, and MouseUpC
    // brings it back if nothing was selected.
    DestroyTextCaret();
  }
  selection.BeginDrag();
}

void ObjPlainText::MouseDragC(int32_t x, int32_t y) {
  if (!selection.Dragging()) return;
  uint32_t q = OffsetAtPoint(x, y);
  uint32_t moving = MovingEnd();
  if (q != moving) {
    if (selection.Empty()) LeaveEditAtCaret();
    uint32_t anchor = Anchor();
    if (caret.Focused() && IsUserVisible()) {
      PortSaver port(this);
      ClipRect(SectRect(rects.ViewRect(), rect));
      // Only the stretch between the old and new moving ends changes. With the anchor at 10,
      // moving from 20 to 15 flips 15 to 20; moving from 20 to 5 flips 5 to 20, which clears 10 to
      // 20 and highlights 5 to 10.
      HiliteOffsets(moving, q, false);
    }
    selection.Select(anchor, q);
    OnSelectionChanged();
  }
  if (autoScroll && !PointInRect(x, y, rects.ViewRect())) {
    if (selection.DragScrollDue(TickCount())) {
      int32_t w = 0, h = 0;
      if (x < rects.ViewRect().left || x >= rects.ViewRect().right)
        w = AnswerAsShort(SendFromView(this, boundInstance, plainTextSymbols.lineWidth));
      if (y < rects.ViewRect().top || y >= rects.ViewRect().bottom)
        h = AnswerAsShort(SendFromView(this, boundInstance, plainTextSymbols.lineHeight));
      int32_t dx = x < rects.ViewRect().left ? -w : x >= rects.ViewRect().right ? w : 0;
      int32_t dy = y < rects.ViewRect().top ? -h : y >= rects.ViewRect().bottom ? h : 0;
      if (dx || dy) ThenCheck(this, [&] { SendScrollWindow(this, dx, dy); });
    }
    // Asked for even when no scroll was due yet, so a pointer held still outside the view keeps
    // the scrolling going.
    if (links.TopWindow()) RecheckMouseSoon(links.TopWindow()->nativeWindow.Hwnd());
  }
}

void ObjPlainText::MouseUpC(int32_t x, int32_t y) {
  if (!selection.Dragging()) return;
  MouseDragC(x, y);
  selection.EndDrag();
  if (selection.Empty()) ShowCaretIfFocused();
  Send(boundInstance, plainTextSymbols.select, NIL, END);
}

// --- automatic scrolling ---

void ObjPlainText::AutoScrollToSelection(bool followMovingEnd) {
  int32_t viewHeight = rects.ViewRect().bottom - rects.ViewRect().top;
  int32_t viewWidth = rects.ViewRect().right - rects.ViewRect().left;
  int64_t v = scroll.V(), h = scroll.H();
  const uint32_t followed = followMovingEnd ? MovingEnd() : selection.Start();
  uint32_t line = FindLineOfOffset(followed);
  int64_t above = SumLineHeights(0, static_cast<int64_t>(line) - 1);
  int64_t below = above + lines[line].height;
  // The bottom edge is fitted first and the top second, so a line taller than the view shows its
  // top. With a view height of 100 and v at 0, a line from 95 to 110 gives v = 10.
  if (below >= viewHeight + v) v = below - viewHeight;
  if (above < v) v = above;
  // The first value is the end not followed: for 5 to 9 following 9, it is 5 + 9 - 9 = 5. The
  // followed end comes last, so it wins when both do not fit across the view.
  for (uint32_t offset : {selection.Start() + selection.End() - followed, followed}) {
    uint32_t l, c;
    LineColumnOfOffset(offset, &l, &c);
    int64_t x = GetLinePositions(l)[std::min(c, LineLength(l))];
    if (x < h) h = x;
    if (x > h + viewWidth) h = x - viewWidth + 2;
  }
  h = std::min<int64_t>(std::max<int64_t>(h, 0), 65535);
  if (lineUpdate) v = std::min<int64_t>(v, ScrollLimitV());
  if (v < 0) v = 0;
  if (v == scroll.V() && h == scroll.H()) return;
  PortSaver port(this);
  ThenCheck(this, [&] { Scroll(static_cast<int32_t>(h - scroll.H()), static_cast<int32_t>(v - scroll.V()), true); });
}

uint32_t ObjPlainText::ScrollLimitV() {
  const int64_t total = SumLineHeights(0, static_cast<int64_t>(lines.Count()) - 1);
  const int64_t page = rects.ViewRect().bottom - rects.ViewRect().top;
  // For a total of 250 and a page of 100 this gives 200, the top of the last page, while the plain
  // limit below is 150. Subtracting 1 keeps a total of exactly 200 at 100 instead of allowing an
  // empty page.
  if (appearance.ClickZone() != NIL && page > 0) return static_cast<uint32_t>(total > 0 ? (total - 1) / page * page : 0);
  return static_cast<uint32_t>(std::max<int64_t>(total - page, 0));
}

// A view scrolled past the end of its text shows nothing, or less of the text than it could: undo,
// Cut and Clear, which otherwise never scroll, bring it back when they leave it so.
void ObjPlainText::KeepScrollWithinText() {
  if (!lineUpdate) return;
  const uint32_t limit = ScrollLimitV();
  if (scroll.V() > limit) {
    PortSaver port(this);
    ThenCheck(this, [&] { Scroll(0, static_cast<int32_t>(limit) - static_cast<int32_t>(scroll.V()), true); });
  }
  KeepClonesWithinText(this);
}

void ObjPlainText::PortResized() {
  if (!buffer.IsOpen()) return;  // not open yet
  const uint32_t before = scroll.V();
  KeepScrollWithinText();
  if (scroll.V() != before) SendAdjustScrollFromView(this);
}

void ObjPlainText::AdjustScrollAfterChange() {
  KeepScrollWithinText();
  SendAdjustScrollFromView(this);
}

// --- focus ---

static void InvalSelectionArea(ObjPlainText* text) {
  uint32_t fromLine, fromColumn, toLine, toColumn;
  text->LineColumnOfOffset(text->selection.Start(), &fromLine, &fromColumn);
  text->LineColumnOfOffset(text->selection.End(), &toLine, &toColumn);
  if (fromLine == toLine) {
    Point a = text->LinePoint(fromLine, fromColumn, kAnchorTop);
    Point b = text->LinePoint(toLine, toColumn, kAnchorBottom);
    text->InvalTextRect(MakeRect(a.h, a.v, b.h, b.v));
  } else {
    text->InvalTextRect(MakeRect(-32000, text->LineAnchorY(fromLine, kAnchorTop), 32000,
                                 text->LineAnchorY(toLine, kAnchorBottom)));
  }
}

void ObjPlainText::ActivateTextFocus() {
  // The highlight is painted only in a focused view, so gaining or losing focus with a selection
  // has to repaint its area.
  if (IsUserVisible() && !caret.Focused() && !selection.Empty()) InvalSelectionArea(this);
  caret.Focus();
  ShowCaretIfFocused();
}

void ObjPlainText::DeactivateTextFocus() {
  if (caret.Focused() && !selection.Empty()) InvalSelectionArea(this);
  caret.Unfocus();
  DestroyTextCaret();
}

// --- output stream ---

void ObjPlainText::WriteChar(uint8_t byte) {
  StreamBuffer& b = TextStreamBuffer;
  // Bytes pending for another view go into that view first. A flush sends refresh-stream, whose
  // handler may write anywhere, or destroy this view: the buffer is looked at again after each.
  for (;;) {
    if (b.count && b.owner != this) ThenCheck(this, [&b] { b.owner->FlushStream(); });
    else if (b.count == kStreamBufferSize) FlushStream();
    else break;
  }
  b.owner = this;
  b.bytes[b.count++] = byte;
}

void ObjPlainText::FlushStream() {
  StreamBuffer& b = TextStreamBuffer;
  if (!b.count || b.owner != this) return;
  uint8_t bytes[kStreamBufferSize];
  uint32_t n = b.count;
  memcpy(bytes, b.bytes, n);
  // The buffer is emptied before the insertion, so a handler that writes to a stream meanwhile
  // starts a fresh buffer and these bytes cannot be flushed twice.
  b.count = 0;
  b.owner = nullptr;
  DeleteSelection();
  InsertText(bytes, n, true);
  if (lineUpdate) {
    if (autoScroll) AutoScrollToSelection();
    AdjustScrollAfterChange();
    SendSetDirty();
  }
  SendFromView(this, boundInstance, plainTextSymbols.refreshStream);
}

void ObjPlainText::DropPendingOutput() {
  if (TextStreamBuffer.owner != this) return;
  TextStreamBuffer.count = 0;
  TextStreamBuffer.owner = nullptr;
}
