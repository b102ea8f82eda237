// Styled text views: ObjText, the native peer of obj-text, a plain text view whose characters
// carry styles through a list of style runs over the text's style table, and whose text may hold
// linked-object records (pictures, blank spaces, language objects) that layout and drawing place.
//
// Runs. `runs` holds the runs sorted by start, run 0 at 0, each lasting until the next one's start,
// then one sentinel entry at the text length whose style is NIL. Every run's style is a
// `StyleTableEntry` of the text's own style table (`styleTable`); an entry's `useCount` is the
// number of runs holding it, plus one while it is the pending style. An entry whose count falls to 0
// leaves the table. Entries are shared, never edited while another run holds them: a changed style
// is looked up in the table and reused when an equal one exists.
//
// Reading runs: `RunCount()`, `RunStart(i)`, `RunEnd(i)`, `RunStyle(i)` (a `StyleTableEntry`), and
// `RunOfOffset(offset)`. Applying styles: `ApplyStyleRuns(from, to, runs)` gives [from, to) a
// sequence of (start, TextStyle) pairs, each style replacing the whole style of the characters
// from its start to the next pair's start (or `to`), with the table shared and the lines laid out
// again; `SetTextStyle(styles, from, to)` merges a style or a list of styles into a range the way
// set-text-style does.
//
// ObjText's members are defined in the file of their concern; each section of the class names it:
//   styled_text.cpp            the runs and the style table kept in step with every edit (the
//                              plain-text hooks), style changes over ranges and at the caret, the
//                              linked-object records' bookkeeping; the life cycle
//   styled_text_layout.cpp     measuring and breaking lines, their heights, where linked objects go
//   styled_text_drawing.cpp    the line walk's stretches and runs drawn
//   styled_text_pictures.cpp   pictures and blank spaces: their records, insertion and drawing
//   styled_text_clipboard.cpp  copy and paste with styles
//   styled_text_resources.cpp  style resources and old edit resources
//   styled_text_printing.cpp   printing in columns
//   styled_text_methods.cpp    the module KText: the methods of obj-text, the symbols, the init hook
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "kernel/heap.h"
#include "text/linked_records.h"
#include "text/plain_text.h"

struct StyleRun {
  int32_t start;
  Value style;  // a StyleTableEntry's "cpp object" value; NIL for the sentinel
};

class ObjText : public ObjPlainText {
 public:
  bool IsObjText() const override { return true; }

  // --- life cycle (styled_text.cpp) ---
  void Mark() override;
  void Open() override;
  void DestroyC() override;
  void PositionUpdate(int32_t h, int32_t v) override;

  // --- printing in columns (styled_text_printing.cpp) ---
  int32_t GetNbPages(const Rect& page) override;
  Value PrintWindow(const Rect& page, bool bitmap, Value range) override;

  // --- the clipboard (styled_text_clipboard.cpp) ---
  void Copy() override;
  void Paste() override;
  // Replaces the selection with the characters, then applies the style resource to them when the
  // handle is not empty, and lays them out; the pending style goes, so that text typed next takes
  // the style of the characters before the caret.
  void InsertStyledBytes(const std::vector<uint8_t>& bytes, Handle styles);
  // After text inserted unlaid at `from` got its styles: lays out from its line, redraws, scrolls to
  // the selection when auto-scroll is on and places the caret (styled_text.cpp).
  void LayOutInsertedStretch(uint32_t from);

  // --- plain-text hooks (styled_text.cpp) ---
  void OnEdit(TextEdit& edit) override;
  void OnTextReset() override;
  void OnLinesUpdated(uint32_t offset) override;
  void OnSelectionChanged() override;
  void OnUndoActionClosed(TextUndo* record) override;
  // The bytes are laid out once each stretch has its own runs, pictures, blank spaces and linked
  // objects back, so that the view scrolls to them as they are.
  void RestoreUndoBytes(uint32_t offset, const std::vector<uint8_t>& bytes,
                        const std::vector<UndoStyles>& styles) override;
  // --- layout (styled_text_layout.cpp) ---
  uint32_t MeasureLine(uint32_t line, uint16_t* x, uint32_t capacity) override;
  void SetLineMetrics(uint32_t line, uint32_t end, bool endsWith13) override;
  int32_t GetLineWidth(uint32_t line) override;
  int32_t GetNeededHeight(bool dropLastDescent) override;
  // --- drawing (styled_text_drawing.cpp) ---
  void DrawLines(uint32_t line, uint32_t column, uint32_t lastLine, int32_t dx, int32_t dy) override;
  LineStretch NextStretch(uint32_t offset, uint32_t lineEnd, int32_t dx, int32_t dy, uint32_t& place) override;
  void DrawTextRun(const uint8_t* bytes, uint32_t count, uint32_t line, uint32_t column, int32_t dx, int32_t dy,
                   Point& pen, bool& positionNeeded) override;

  // --- runs (styled_text.cpp) ---
  uint32_t RunCount() const { return static_cast<uint32_t>(runs.size() - 1); }
  uint32_t RunStart(uint32_t i) const { return static_cast<uint32_t>(runs[i].start); }
  uint32_t RunEnd(uint32_t i) const { return static_cast<uint32_t>(runs[i + 1].start); }
  StyleTableEntry* RunStyle(uint32_t i) const { return Entry(runs[i].style); }
  // The run holding an offset: run 0 for 0, the last run at or past the length.
  uint32_t RunOfOffset(uint32_t offset) const;
  // The run holding the character before the caret; 0 with the caret at 0.
  uint32_t CurrentRun() const { return selection.Start() == 0 ? 0 : RunOfOffset(selection.Start() - 1); }
  // Makes a run start at the offset (splitting the run holding it); answers its index.
  uint32_t SplitRunAt(uint32_t offset);
  // Removes empty runs and every run whose style is its predecessor's.
  void MergeEqualRuns();
  void SetRunStyle(uint32_t i, Value entry);

  // --- the style table and style changes (styled_text.cpp) ---
  static StyleTableEntry* Entry(Value v) { return static_cast<StyleTableEntry*>(CppObjectOf(v)); }
  // A new entry holding a copy of the style, measured, at the head of the table, use count 1.
  Value AddStyleEntry(const TextStyle& style);
  void RetainStyle(Value entry);
  // Lowers the use count; at 0 the entry leaves the table.
  void ReleaseStyle(Value entry);
  // The entry in use that equals the style; NIL when there is none.
  Value FindEqualStyle(const TextStyle& style) const;
  // The entry for `entry` with `changes` merged (`which`: kMergeParagraph, kMergeCharacter or
  // both): an equal one of the table when there is one, the entry itself edited when nothing else
  // holds it, else a new one. The caller's use moves from `entry` to the answer.
  Value FindOrMakeStyle(Value entry, const TextStyle& changes, int which);
  void ApplyStyleToRange(const TextStyle& changes, uint32_t from, uint32_t to, int which);
  // A style, a symbol naming one, or a list of them; both bounds NIL for the selection.
  void SetTextStyle(Value styles, Value from, Value to);
  // See the file comment.
  void ApplyStyleRuns(uint32_t from, uint32_t to, const std::vector<std::pair<uint32_t, const TextStyle*>>& styled);
  // The pending style, else the style of the run holding the caret.
  Value CaretStyle() const;
  Value PendingStyle() const { return pendingStyle_; }
  void SetPendingStyle(Value entry);
  // The pending style becomes `entry`, whose use the caller hands over.
  void AdoptPendingStyle(Value entry);
  // The paragraph range around [from, to): whole lines, soft breaks followed both ways.
  void ParagraphRange(uint32_t from, uint32_t to, uint32_t* start, uint32_t* end) const;
  // Lays out the lines of [from, to) again after a style change and redraws what moved.
  void RelayoutStyled(uint32_t from, uint32_t to);
  // Lays the whole text out again and redraws it.
  void RelayoutAll();

  // --- linked-object records (pictures: styled_text_pictures.cpp; removal: styled_text.cpp;
  // positions: styled_text_layout.cpp) ---
  uint16_t LinkedCount() const { return linked.Count(); }
  LinkedObjectRecord LinkedRecord(uint32_t i) const { return linked.At(i); }
  void SetLinkedRecord(uint32_t i, const LinkedObjectRecord& record) { linked.Set(i, record); }
  // Inserts a record in start order, before the first record ending after its start; answers its index.
  uint32_t InsertLinkedRecord(const LinkedObjectRecord& record) { return linked.Insert(record); }
  // A picture record over [start, end), its picture stored in the picture file (an equal picture of
  // this text shared); a null handle makes a blank space record of no size.
  LinkedObjectRecord PictureRecord(Handle picture, uint32_t start, uint32_t end, uint8_t kind);
  uint32_t AddPictureRecord(Handle picture, uint32_t start, uint32_t end, uint8_t kind);
  // Inserts a tab at the caret and links the record to it (inside the caller's edit).
  void InsertTabHolding(LinkedObjectRecord record);
  // Replaces the selection with one TAB covered by a picture, or (null handle) a blank space of
  // spaceWidth; the paragraph is laid out again.
  void InsertPicture(Handle picture, int16_t spaceWidth);
  // Draws a picture record's stored picture inside its border.
  void DrawPicture(const LinkedObjectRecord& record, int32_t dx, int32_t dy);
  // Removes a record: a picture no other record of this text shows leaves the picture file, a
  // language object is sent close-linked-object. The text is not laid out again.
  void RemoveLinkedRecord(uint32_t i);
  void RemoveAllLinkedRecords();
  // Where a record is drawn or placed: its first character's x, its line's top past spaceAbove,
  // by its vertical alignment; with margins, inside its border or link margins.
  Point LinkedObjectPosition(const LinkedObjectRecord& record, bool withMargins);
  // A linked object's base line or centre from its top, its link margins added.
  int32_t LinkedObjectBase(const LinkedObjectRecord& record);
  int32_t LinkedObjectCentre(const LinkedObjectRecord& record);

  // --- style resources (styled_text_resources.cpp) ---
  // A new handle holding the version-16 resource of [start, end); null when it cannot be had.
  Handle WriteStyleResourceOf(uint32_t start, uint32_t end, bool withColour);
  // Applies a resource to [start, end): the runs, then the pictures as records. Kernel error 13,
  // the text unchanged, for a resource refused. The caller lays the text out again.
  void ApplyStyleResource(Handle resource, uint32_t start, uint32_t end);
  // Inserts the pictures of an old edit resource, then lays the whole text out again.
  void ApplyOldEditResource(Handle resource);

  // --- fields ---
  std::vector<StyleRun> runs;
  LinkedRecords linked;
  // The styles of what the open deletion action removed so far, for its undo record.
  std::vector<UndoStyles> deletedStyles;

 protected:
  ~ObjText() override = default;

 private:
  // What an undo record keeps of [from, to) besides its bytes.
  UndoStyles KeptStyles(uint32_t from, uint32_t to);
  // Puts back a record kept of [from, to): one that began there comes back unless its object
  // already has one; a linked object's that began before takes back the end it had.
  void RestoreKeptRecord(const LinkedObjectRecord& kept, const UndoStyles& stretch);
  // The steps of OnEdit.
  void MoveRunsAndRecords(uint32_t offset, uint32_t removed, uint32_t inserted);
  void StyleInsertedText(uint32_t start);
  void BeforeDeletion(TextEdit& edit);
  void AfterDeletion(TextEdit& edit);
  void InsertRuns(uint32_t index, uint32_t n);
  void RemoveRuns(uint32_t index, uint32_t n);
  // The x after each character of the line being measured.
  std::vector<int32_t> lineX_;
  // The style the next typed characters take; NIL to take the caret's run's.
  Value pendingStyle_ = NIL;
};

// Symbols the styled text sends, interned by its module's init hook.
struct StyledTextSymbols {
  Value setLinkedObjectPosition, getLinkedObjectCenter, getLinkedObjectBaseLine, linkMargins, closeLinkedObject;
  Value getSizeX, getSizeY, printWindow;
};
extern StyledTextSymbols styledTextSymbols;

// The link margins of a linked object: its slot link-margins, a rect (left top right bottom).
Rect LinkMargins(Value object);
