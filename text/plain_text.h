// Plain text views: ObjPlainText, the native peer of obj-plain-text, an editable single-style text
// kept in one buffer with a gap at the caret, its line table, x positions, drawing, caret, editing
// with undo records, and its use as an output stream; TextUndo, the peer of Text-Undo.
//
// Four files hold ObjPlainText; each section of the class names its file:
//   plain_text.cpp          the engine: the gap, the line table and its layout walks (LayoutFrom,
//                           ParagraphWalk, RelayoutRange), x positions, anchors, points and offsets,
//                           the measured styles; Open and Mark
//   plain_text_drawing.cpp  painting and the line walk (Paint, DrawRange, WalkLines), highlighting,
//                           invalidation (InvalLine, InvalFromLine), the Win32 caret, scrolling
//   plain_text_editing.cpp  the selection, edits (InsertText, DeleteRange) and their undo records,
//                           group-actions, keys, the mouse, auto-scroll, focus, the clipboard, the
//                           output stream, DestroyC; TextUndo, UndoSuspender
//   plain_text_methods.cpp  the module KPlainText: the methods of obj-plain-text and Text-Undo,
//                           the symbols, the init hook
//
// - `ObjPlainText` (text/plain_text.h, module `KPlainText`) keeps its text in one handle with a gap
//   at the caret, open only while an undo action is; the line table and the two x-position caches
//   are native vectors, the style entries "cpp object" values in a list the peer marks. Offsets and
//   line lengths are 32-bit; x positions are 16-bit and stop at 65535, and a cache serves a line
//   only while it holds as many characters as the line. Styled text overrides the hooks that decide
//   styles, line metrics and the drawing of runs, and keeps its runs and records in step through
//   the one edit notification, OnEdit; the gap-buffer steps themselves are not hooks.
// - What the layout sends (a styled text's questions to its linked objects) may edit the text: the
//   walks index the line table, holding no reference into it across a send, stop at the first
//   edit a handler made (the edit counter), and the outermost walk then lays the whole text out once
//   more, so no line is left stale, even when the handler threw.
// - A line is drawn with the widths that laid it out: each character advances by its entry of its
//   style's width table, not by the device's own advance (which a renderer that hints glyphs for
//   another target than the measure may make narrower), so that the ink, the caret, the highlight,
//   a click and the wrap agree, on the screen and in an image or a printout that reads the pen back.
// - Every entry point (primitives, `SetCaret` through set-stream-pos, undo replays) checks offsets
//   and lines against the text and raises kernel error 2; an undo chain is checked whole before any
//   step runs.
// - A styled text's undo record keeps, besides its bytes, their runs and pictures as a style
//   resource and their blank spaces and linked objects as records (their objects marked through the
//   record); undo and redo put them back before the bytes are laid out, so that the view scrolls to
//   the text as it will stand.
// - No change (of the text, of the width it is laid out to, or of the view's size) leaves the view
//   or one of its clones scrolled past the end of its text (`KeepScrollWithinText`); undo and redo,
//   which otherwise never scroll, show the caret's line as an insertion does when auto-scroll is on.
// - The gap stays at the caret: a move of the selection closes the open action first, also inside
//   group-actions, whose edit stays open and gathers the records of all its actions.
// - What an edit redraws is decided by the walk that lays its paragraph out again (`ParagraphWalk`):
//   the edited line alone when no line moved its start, none came or went and the line kept its
//   height; else from the edited line down to the view's bottom, or from the line above the first
//   line whose start moved when that is higher (a word left it or joined it). A line end inserted
//   lays out from its line (`LayoutFrom`) and redraws from it down; a style change over a range
//   (`RelayoutRange`) redraws from the highest line its paragraphs' walks answer; a new text or
//   width lays the whole text out and redraws it.
// - set-text drops the open edit instead of ending it: its records name bytes of the text replaced,
//   and handed to the application's undo after it cleared its history for the new text, an undo
//   would edit the new text with them.
// - The bytes written to text views wait in one buffer that remembers its view: another view's
//   write flushes them into theirs first, and a view that ends takes its pending bytes along.
// - Clone views (text/text_clone.h) hang from `firstClone`: what the text invalidates is
//   invalidated in each clone at the clone's scroll, and so is the whole range of every change of
//   the selection, whichever lines the text itself shows; a clone highlights the selection over
//   its own lines.
// - A drag resting outside a text view asks for the next mouse recheck from a one-tick thread
//   timer: a recheck posted from inside the dispatch would be found by the same pass of the pump,
//   which would then never return. There is one timer for all views: a thread timer's callback is
//   handed no view, and there is one drag at a time.
// - A view destroyed, closed or thrown out of by the handler of something it sends ends the
//   primitive at once with error 69, never half destroyed and never touched again
//   (text/view_checks.h).
// - The view's state sits in parts, each private and changed only through the steps of its own
//   .cpp: the bytes (`buffer`, text/gap_buffer.h), the lines (`lines`, text/line_table.h), the x
//   positions (`positions`, text/x_position_cache.h), the selection (`selection`,
//   text/text_selection.h), the caret and focus (`caret`, text/text_caret.h) and the undo records
//   (`undo`, text/undo_log.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "graphics/text_style.h"
#include "kernel/heap.h"
#include "kernel/pin_table.h"
#include "text/gap_buffer.h"
#include "text/line_table.h"
#include "text/linked_records.h"
#include "text/text_caret.h"
#include "text/text_selection.h"
#include "text/undo_log.h"
#include "text/view_checks.h"
#include "text/x_position_cache.h"
#include "windows/window.h"

constexpr int16_t kLineEndsParagraph = 5;  // ends with a line end, or at the end of the text
constexpr int16_t kLineContinues = 6;      // a soft break inside a paragraph

// Anchors: which height within a line LineAnchorY answers.
constexpr int kAnchorTop = 0;
constexpr int kAnchorMiddle = 3;
constexpr int kAnchorTextTop = 4;
constexpr int kAnchorBottom = 8;
constexpr int kAnchorBaseline = 24;

inline bool IsLineEnd(uint8_t c) { return c == 3 || c == 11 || c == 13; }

// A count or offset read by a method of a text view: any non-negative integer, big integers
// included, up to the longest text a view holds (GapBuffer::kMaxLength); kernel error 2 otherwise.
uint32_t TextCountArgument(Value v);

// A text style with what measuring needs: line height, ascent, vertical shift and the width of
// each of the 256 characters (16 bits: a glyph of a large size is wider than 255 pixels).
class StyleTableEntry : public TextStyle {
 public:
  bool IsStyleTableEntry() const override { return true; }
  int32_t useCount = 1;
  uint16_t lineHeight = 0;
  uint16_t ascent = 0;
  int16_t shift = 0;
  uint16_t widths[256] = {};
};

// What an undo record keeps of [from, to) of a styled text besides its bytes: the runs and pictures
// as a style resource, and the records of the blank spaces and linked objects, which a style
// resource does not carry (a linked object's that began before `from` with the end it had).
struct UndoStyles {
  int32_t from = 0;
  int32_t to = 0;
  Handle resource = 0;
  std::vector<LinkedObjectRecord> records;
};
void DisposeUndoStyles(std::vector<UndoStyles>& styles);
// Marks the linked objects of the records kept.
void MarkUndoStyles(const std::vector<UndoStyles>& styles);
// The linked objects of the records kept put before `list`, for a pin to hold while nothing else
// does.
Value LinkedObjectsOf(const UndoStyles& styles, Value list = NIL);

// One undo record: an insertion (kind 1) or a deletion (kind 2) of `length` bytes at `offset`,
// with the bytes saved, and for a styled text their styles; records of one edit are chained newest
// first.
class TextUndo : public CppObject {
 public:
  bool IsTextUndo() const override { return true; }
  // Marks the language object of every record of the chain.
  void Mark() override;
  void DestroyC() override;
  int16_t kind = 0;
  int32_t offset = 0;
  int32_t length = 0;
  Handle saved = 0;
  std::vector<UndoStyles> styles;
  TextUndo* next = nullptr;

 protected:
  ~TextUndo() override;
};

constexpr int16_t kUndoInsertion = 1;
constexpr int16_t kUndoDeletion = 2;

// The steps of an edit, announced in this order to what is kept in step with the text (a styled
// text's runs and linked-object records).
enum class EditStep : uint8_t {
  kActionOpens,  // an insertion or deletion action opens at the caret (`offset`)
  kDeleting,     // [offset, offset + removed) is about to go; nothing has changed yet
  kMoved,        // the bytes from offset + removed on now begin at offset + inserted
  kInserted,     // `inserted` bytes (maybe none) stand at offset, the caret after them
  kDeleted,      // the deletion is done and laid out, the caret at offset
};

// One announcement. A deletion's kDeleting and kDeleted share one record, which carries what the
// listener keeps between them: the styles of the deleted range for its undo record (its linked
// objects pinned meanwhile: the text no longer holds them), and the style the caret takes after.
struct TextEdit {
  TextEdit(EditStep step, uint32_t offset, uint32_t removed, uint32_t inserted)
      : step(step), offset(offset), removed(removed), inserted(inserted) {}
  ~TextEdit() { DisposeHandle(removedStyles.resource); }
  TextEdit(const TextEdit&) = delete;
  TextEdit& operator=(const TextEdit&) = delete;
  EditStep step;
  uint32_t offset;
  uint32_t removed;
  uint32_t inserted;
  UndoStyles removedStyles;  // its resource disposed with the announcement unless taken
  ValuePin removedObjects;
  Value caretStyle = NIL;
};

class CloneTextWindow;

class ObjPlainText : public ObjWindow {
 public:
  ObjPlainText();
  bool IsObjPlainText() const override { return true; }
  static void* operator new(std::size_t size) { return NewViewMemoryOrThrow(size); }
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return NewViewMemory(size); }
  static void operator delete(void* memory) noexcept { FreeViewMemory(memory); }
  static void operator delete(void* memory, const std::nothrow_t&) noexcept { FreeViewMemory(memory); }
  bool IsOutputStream() const override { return true; }

  // --- life cycle (Open, Mark: plain_text.cpp; DestroyC: plain_text_editing.cpp) ---
  void Mark() override;
  void Open() override;
  void DestroyC() override;
  // --- output stream (plain_text_editing.cpp) ---
  void SetStreamPos(uint32_t position) override { SetCaret(position); }
  uint32_t GetStreamPos() override { return selection.Start(); }
  bool EndOfStream() override { return true; }
  void WriteChar(uint8_t byte) override;
  void FlushStream() override;
  // --- window operations (painting, scrolling, the click zone: plain_text_drawing.cpp; input and
  // content: plain_text_editing.cpp) ---
  void Scroll(int32_t dx, int32_t dy, bool update) override;
  void StartScroll() override;
  void EndScroll() override;
  void BeginUpdate() override;
  void EndUpdate() override;
  void Paint() override;
  void MouseDownC(int32_t x, int32_t y) override;
  void MouseUpC(int32_t x, int32_t y) override;
  void MouseDragC(int32_t x, int32_t y) override;
  void TypeCharacter(uint8_t character) override;
  void Cut() override;
  void Copy() override;
  void Paste() override;
  void Clear() override;
  void SelectAll() override;
  void SetClickZone(Value zone) override;
  // A view made shorter comes back within its text, and its scroll bars follow.
  void PortResized() override;
  Value GetContent() override;
  Value GetSelection() override;

  // --- hooks a styled text replaces (measuring and the gap: plain_text.cpp; the line walk and
  // drawing: plain_text_drawing.cpp; the others: plain_text_editing.cpp) ---
  // An edit's step (see EditStep), made by the engine's insertions and deletions.
  virtual void OnEdit(TextEdit&) {}
  virtual void OnTextReset() {}
  virtual void OnLinesUpdated(uint32_t) {}
  virtual void OnSelectionChanged() {}
  // An undo action closed, with the record made of it, or null when none was.
  virtual void OnUndoActionClosed(TextUndo*) {}
  // Undo or redo puts a record's bytes back at `offset` (the caret goes there first), with copies
  // of its styles.
  virtual void RestoreUndoBytes(uint32_t offset, const std::vector<uint8_t>& bytes,
                                const std::vector<UndoStyles>& styles);
  // The end offset of the line laid out from its start; fills up to `capacity` x positions.
  virtual uint32_t MeasureLine(uint32_t line, uint16_t* x, uint32_t capacity);
  // Sets the heights of line `line` (ending at `end`); what it sends may edit the text, after which
  // it writes nothing (the edit counter tells).
  virtual void SetLineMetrics(uint32_t line, uint32_t end, bool endsWith13);
  virtual int32_t GetLineWidth(uint32_t line);
  virtual int32_t GetNeededHeight(bool trimDescent);
  virtual void SelectRange(uint32_t from, uint32_t to);
  virtual void SetCaret(uint32_t offset);
  virtual void SetCaretAtLineColumn(uint32_t line, uint32_t column);
  virtual void BeginDeleteAction();
  void OpenGapAtCaret(uint32_t n);
  virtual void EnsureGapRoom(uint32_t n);
  virtual void CloseGap();
  // The bytes from offset + removed on now begin at offset + inserted: the line starts after the
  // caret move, and OnEdit hears of it.
  void MoveTextAfter(uint32_t offset, uint32_t removed, uint32_t inserted);
  void DeleteRange(uint32_t from, uint32_t to);
  virtual void DeleteSelection();
  // Sets the port up for drawing the lines and walks them (WalkLines).
  virtual void DrawLines(uint32_t line, uint32_t column, uint32_t lastLine, int32_t dx, int32_t dy);
  // Where the line walk's next stretch from `offset` ends: drawn as text up to `end`, or with
  // `drawnApart` drawn by the hook itself (a styled text's picture) and passed over as text.
  struct LineStretch {
    uint32_t end;
    bool drawnApart;
  };
  // `place` is the hook's own, kept from one stretch to the next of one walk; it starts at 0.
  virtual LineStretch NextStretch(uint32_t offset, uint32_t lineEnd, int32_t dx, int32_t dy, uint32_t& place);
  // Draws `count` characters of a line from a column, at the pen or at their place when
  // `positionNeeded`.
  virtual void DrawTextRun(const uint8_t* bytes, uint32_t count, uint32_t line, uint32_t column, int32_t dx,
                           int32_t dy, Point& pen, bool& positionNeeded);
  // The one walk over the lines [line, lastLine] from a column, drawing stretch by stretch.
  void WalkLines(uint32_t line, uint32_t column, uint32_t lastLine, int32_t dx, int32_t dy);
  // Draws the bytes (or the password character for each) at the pen raised by `shift`, each
  // advancing by its entry of `widths` (the table of the style that laid the line out), and moves
  // the pen past them where the port can tell where the text ended.
  void DrawBytesAtPen(const uint8_t* bytes, uint32_t count, const uint16_t* widths, int32_t dx, int32_t dy,
                      int32_t shift, Point& pen, bool& positionNeeded);

  // --- engine queries (plain_text.cpp) ---
  uint32_t FindLineOfOffset(uint32_t offset) const;
  void LineColumnOfOffset(uint32_t offset, uint32_t* line, uint32_t* column) const;
  uint32_t OffsetOfLineColumn(uint32_t line, uint32_t column) const { return lines[line].start + column; }
  uint32_t LineLength(uint32_t line) const;
  uint8_t CharAt(uint32_t offset) const { return buffer.At(offset, selection.Start()); }
  int32_t SumLineHeights(int64_t first, int64_t last) const;
  int32_t LineAscent(uint32_t line) const;
  // The x positions of the line: LineLength + 1 entries.
  const uint16_t* GetLinePositions(uint32_t line);
  void LoadCaretLineCache(uint32_t line);
  void DropCaches();
  int32_t LineAnchorY(uint32_t line, int anchor) const;
  int32_t ClampedAnchorY(uint32_t line, int anchor) const;
  int32_t ColumnX(uint32_t line, uint32_t column);
  Point LinePoint(uint32_t line, uint32_t column, int anchor);
  uint32_t ColumnAtX(int32_t x, uint32_t line);
  void LineColumnAtPoint(int32_t x, int32_t y, uint32_t* line, uint32_t* column);
  uint32_t OffsetAtPoint(int32_t x, int32_t y);
  Rect BoundsRect(uint32_t from, uint32_t to);
  void LayoutFrom(uint32_t line);
  // The walks of LayoutFrom and RelayoutParagraph; each stops once the edit counter is no longer
  // `edits` (a handler edited the text, and the edit laid it out).
  void LayoutWalk(uint32_t line, bool measure, uint32_t edits);
  uint32_t ParagraphWalk(uint32_t line, uint32_t edits);
  // Runs a walk; the outermost one lays the whole text out once more after a handler's edit stopped
  // a walk, also when the handler threw after it.
  template <typename Walk>
  void RunLayoutWalk(Walk&& walk);
  void RelayoutWhole();
  // Whether the line [start, end) ends its paragraph: a line end ends it, or the text's end.
  bool EndsParagraph(uint32_t start, uint32_t end) const;
  // Lays the paragraph of the line out again and invalidates what changed; answers the first line
  // to redraw: the line, or the line before the first line whose start moved when that is higher
  // (the paragraph's last line when the paragraph now ends above the line).
  uint32_t RelayoutParagraph(uint32_t line);
  void RelayoutRange(uint32_t offset, uint32_t endOffset);
  int32_t GetNeededWidth();
  // Lays the text out to the width; the view stays within its text, its scroll bars follow.
  void SetWidth(int16_t value);
  // The text made contiguous (the open action closed, the edit ended); valid until the text grows.
  uint8_t* GetTextPointer();
  void ResetText();
  void InsertLineRecord(uint32_t i);
  void DeleteLineRecord(uint32_t i);
  // --- styles (plain_text.cpp) ---
  StyleTableEntry* DefaultStyle() const;
  void MeasureStyle(StyleTableEntry* entry);
  void ClearStyleTable() { styleTable = NIL; }
  void BuildDefaultStyle();
  void MeasureAllStyles();

  // --- drawing, invalidation, caret (plain_text_drawing.cpp) ---
  // Draws the lines in r, then the highlight and the caret; `shown` is the view rect of the window
  // that shows the lines: this text's, or a clone's while it lends the text its scroll position.
  void DrawRange(const Rect& r, int32_t bottomLimit, const Rect& shown);
  void InvalTextRect(const Rect& r);
  void InvalLine(uint32_t line);
  void InvalFromLine(uint32_t line);
  void InvalAllText();
  void ShowCaretIfFocused();
  void PlaceCaret();
  void HideTextCaret();
  void ShowTextCaret();
  void DestroyTextCaret();
  // Highlights the range over the lines that `shown` shows (as in DrawRange), inverting it in place
  // or invalidating it; a change of the selection (not forced) also invalidates it in every clone.
  void HiliteRange(uint32_t fromLine, uint32_t fromColumn, uint32_t toLine, uint32_t toColumn, bool force,
                   const Rect& shown);
  void HiliteOffsets(uint32_t from, uint32_t to, bool force, const Rect& shown);
  // The same over this text's own view rect.
  void HiliteOffsets(uint32_t from, uint32_t to, bool force);
  // The shape of the click zone (an oval, or a polygon) as a new region; null for a line.
  HRGN ClickZoneRegion() const;
  // The line at the view's left edge one pixel below its bottom: the one cut by the bottom.
  uint32_t LineBelowView();

  // --- editing (plain_text_editing.cpp) ---
  bool IsEditable();
  uint32_t Anchor() const { return selection.Anchor(); }
  uint32_t MovingEnd() const { return selection.MovingEnd(); }
  void UnhiliteSelection();
  void SelectWord();
  void BeginEdit();
  void EndEdit();
  // Before the selection moves: the open action closes at the caret it has (inside group-actions
  // its record joins the group's edit), then the edit ends.
  void LeaveEditAtCaret();
  // Before the whole text is replaced: the open action closes unrecorded and the records of the
  // edit reach no one, for they name bytes that go; inside group-actions the edit stays open.
  void DropOpenEdit();
  void BeginInsertAction(uint32_t n);
  void CloseUndoAction();
  void InsertText(const uint8_t* bytes, uint32_t count, bool redraw);
  void ReplaceChar(uint32_t offset, uint8_t byte);
  bool SetText(const uint8_t* bytes, uint32_t count);
  void InsertBuffer(const uint8_t* bytes, uint32_t count);
  void ExecuteUndo(TextUndo* record);
  void RedoUndo(TextUndo* record);
  void ApplyUndoChain(TextUndo* record, bool redo);
  bool CanUndo() const { return undo.Recording() && (undo.Chain() || undo.ActionKind() != 0); }
  Value GroupActions(Value function);
  Value WithoutUndo(Value function);
  void Backspace();
  void ForwardDelete();
  void MoveLine(bool down, bool extend);
  void MoveChar(bool right, bool extend);
  // Brings the selection's start into view, or with `followMovingEnd` the end that moves, and never
  // leaves the view scrolled past the end of its text.
  void AutoScrollToSelection(bool followMovingEnd = false);
  // The lowest the view may be scrolled and still show its text: its last line at the bottom, 0 when
  // the whole text fits (a view of whole pages: the top of the last page that holds text).
  uint32_t ScrollLimitV();
  // A change left the view, or a clone of it, scrolled past the end of its text: it comes back
  // within it. Nothing while the lines are not laid out.
  void KeepScrollWithinText();
  // After a change of the text: KeepScrollWithinText, then adjust-scroll.
  void AdjustScrollAfterChange();
  void ActivateTextFocus();
  void DeactivateTextFocus();
  void SendSetDirty();
  // Drops the bytes written to this view and not yet flushed.
  void DropPendingOutput();

  // --- fields ---
  UndoLog undo;
  bool autoScroll = true;
  TextCaret caret;
  bool fullLineOnly = false;
  bool lineUpdate = true;
  bool redrawEnabled = true;
  uint8_t passwordChar = 0;
  GapBuffer buffer;
  LineTable lines;
  XPositionCache positions;
  TextSelection selection;
  Value styleTable = NIL;
  CloneTextWindow* firstClone = nullptr;  // the newest clone showing this text

 protected:
  ~ObjPlainText() override;
};

// Saves a flag of a view, clears it, and puts it back when the scope ends unless the view is gone.
class FlagSuspender {
 public:
  FlagSuspender(ObjWindow* view, bool& flag) : view_(view), flag_(flag), saved_(flag) { flag = false; }
  ~FlagSuspender() {
    if (!view_.Gone()) flag_ = saved_;
  }
  FlagSuspender(const FlagSuspender&) = delete;
  FlagSuspender& operator=(const FlagSuspender&) = delete;

 private:
  ViewAlive view_;
  bool& flag_;
  bool saved_;
};

// Records are suspended. The action open when the suspension begins is closed (and recorded)
// first, and one opened inside is closed unrecorded when it ends, so that no record holds bytes
// changed while records were suspended. A view gone meanwhile is left alone.
class UndoSuspender {
 public:
  explicit UndoSuspender(ObjPlainText* text);
  ~UndoSuspender();
  UndoSuspender(const UndoSuspender&) = delete;
  UndoSuspender& operator=(const UndoSuspender&) = delete;

 private:
  ObjPlainText* text_;
  ViewAlive alive_;
  bool saved_;
};

// Records are off for the scope, the open action left as it is; put back unless the view is gone.
class UndoRecordingPause {
 public:
  explicit UndoRecordingPause(ObjPlainText* text) : text_(text), alive_(text), saved_(text->undo.Record(false)) {}
  ~UndoRecordingPause() {
    if (!alive_.Gone()) text_->undo.Record(saved_);
  }
  UndoRecordingPause(const UndoRecordingPause&) = delete;
  UndoRecordingPause& operator=(const UndoRecordingPause&) = delete;

 private:
  ObjPlainText* text_;
  ViewAlive alive_;
  bool saved_;
};

class LineUpdateSuspender {
 public:
  explicit LineUpdateSuspender(ObjPlainText* text) : flag_(text, text->lineUpdate) { text->positions.DropMeasured(); }
 private:
  FlagSuspender flag_;
};
using RedrawSuspender = FlagSuspender;
using AutoScrollSuspender = FlagSuspender;

// Symbols the text module reads and sends, interned by its init hook.
struct PlainTextSymbols {
  Value fullLineOnly, setDirty, editorMode, editContent, editable, lineWidth, lineHeight, refreshStream;
  Value resetUndo, saveUndoProperty, saveUndo, select, linkObject;
};
extern PlainTextSymbols plainTextSymbols;
// The class Text-Undo.
extern Value TextUndoClass;
