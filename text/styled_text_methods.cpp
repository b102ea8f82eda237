// The module KText: the class obj-text with its methods over style runs, style changes and the
// style queries.
#include <algorithm>
#include <cstring>

#include "graphics/color.h"
#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/frame.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/logical.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/peer_of_kind.h"
#include "kernel/persist.h"
#include "kernel/pointer_arguments.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "text/picture_file.h"
#include "text/styled_text.h"

namespace {

// Set once in Init and marked in MarkRoots, so the collector keeps the class as long as the module
// refers to it.
Value textClass = NIL;

ObjText* Self() { return SelfOfKind<ObjText>(&CppObject::IsObjText, kErrNoNativePeer); }

uint32_t Count(Value v) { return TextCountArgument(v); }

// Accepts 0 to RunCount() - 1: with three runs, 2 passes and 3 raises the error. Methods that take
// a run index go through here before they touch a run.
uint32_t RunIndex(ObjText* t, Value v) {
  uint32_t n = Count(v);
  if (n >= t->RunCount()) RaiseError(kErrBadArgument, v);
  return n;
}

Value MethodGetRun(Value offset) { return ULongToValue(Self()->RunOfOffset(Count(offset))); }

// Answers a proper list (start end), not a dotted pair as get-linked-object-position does.
Value MethodGetRunInterval(Value index) {
  ObjText* t = Self();
  uint32_t i = RunIndex(t, index);
  return Cons(ULongToValue(t->RunStart(i)), Cons(ULongToValue(t->RunEnd(i)), NIL));
}

Value MethodGetNbRun() { return ULongToValue(Self()->RunCount()); }

Value MethodGetRunColor(Value index) {
  ObjText* t = Self();
  return RGBColorToValue(t->RunStyle(RunIndex(t, index))->color);
}

// The guards are locals, so they end in reverse order once the function's value is computed, and
// also when an exception leaves the call.
Value MethodWithoutLineUpdate(Value function) {
  ObjText* t = Self();
  // Sent before the guards exist, so its handler still runs with the view's flags as they were and
  // with undo recording not yet paused by this call.
  SendFromView(t, t->boundInstance, plainTextSymbols.resetUndo);
  FlagSuspender lines(t, t->lineUpdate), redraw(t, t->redrawEnabled);
  UndoRecordingPause undo(t);
  FlagSuspender scroll(t, t->autoScroll);
  t->positions.DropMeasured();
  return CallFunction(function, END);
}

Value MethodSetTextStyle(Value styles, Value from, Value to) {
  Self()->SetTextStyle(styles, from, to);
  return NO_VALUE;
}

// Fills the caller's TextStyle instead of making a new one. A NIL offset reads the style at the
// caret, any other offset the style of the run that holds it.
Value MethodGetTextStyle(Value target, Value offset) {
  ObjText* t = Self();
  TextStyle* out = ValueToTextStyle(target);
  Value entry = offset == NIL ? t->CaretStyle() : t->runs[t->RunOfOffset(Count(offset))].style;
  const StyleTableEntry* s = ObjText::Entry(entry);
  int16_t bits = 0, mask = 0;
  s->GetStyle(&bits, &mask);
  out->SetFont(s->fontName);
  out->SetSize(s->size);
  out->SetStyle(bits);
  out->SetStyleMask(mask);
  out->SetForceLineAscent(s->forceLineAscent);
  out->SetForceLineDescent(s->forceLineDescent);
  out->SetColor(s->color);
  out->SetBackgroundColor(s->backgroundColor);
  out->SetProperties(s->properties);
  // The qualified name reads the lineHeight of the TextStyle base, whatever member of that name
  // StyleTableEntry may have itself.
  out->SetLineHeight(s->TextStyle::lineHeight);
  out->SetAlineaMargin(s->alineaMargin);
  out->SetLeftMargin(s->leftMargin);
  out->SetRightMargin(s->rightMargin);
  out->SetTopMargin(s->topMargin);
  out->SetBottomMargin(s->bottomMargin);
  out->SetJustification(s->justification);
  out->SetInterline(s->interline);
  // The tab arrays are copied as raw bytes, with the size taken from the destination, so both
  // structures must keep the same array layout.
  memcpy(out->tabPositions, s->tabPositions, sizeof out->tabPositions);
  memcpy(out->tabKinds, s->tabKinds, sizeof out->tabKinds);
  // No setter is called for the two arrays, so the bit that marks tabulation as set has to be
  // added by hand.
  out->setBits |= kSetTabulation;
  out->SetDefaultTab(s->defaultTab);
  return NO_VALUE;
}

// The old pending style comes back however the function ends, unless it destroyed the view.
Value MethodWithTextStyle(Value styles, Value function) {
  ObjText* t = Self();
  // Without a pending style the current run's style becomes the pending one, so there is a
  // definite style to go back to.
  if (t->PendingStyle() == NIL) t->SetPendingStyle(t->runs[t->CurrentRun()].style);
  Value saved = t->PendingStyle();
  // Retained before SetTextStyle can put another style in its place, so the entry is still there
  // when restore hands it to AdoptPendingStyle.
  t->RetainStyle(saved);
  // Must exist before the first call that can run handlers or the caller's function, since either
  // may destroy the view.
  const ViewAlive alive(t);
  auto restore = [t, saved, &alive]() {
    if (alive.Gone()) return;
    // The selection change is handled first and the saved style adopted after it, so the saved one
    // is what remains pending.
    t->OnSelectionChanged();
    t->AdoptPendingStyle(saved);
    t->MergeEqualRuns();
  };
  Value result;
  try {
    t->SetTextStyle(styles, NIL, NIL);
    result = CallFunction(function, END);
    // Ends the edit while the temporary style is still in force, before restore brings back the
    // old one. The check comes first because the function may have destroyed the view.
    if (!alive.Gone()) t->EndEdit();
  } catch (...) {
    restore();
    throw;
  }
  // Stands outside the try block, so an error raised by this call does not run restore a second
  // time.
  restore();
  return result;
}

// --- queries over the runs of a range ---

Value Unsigned(int16_t n) { return MakeFixnum(static_cast<uint16_t>(n)); }

// This and the next functions share one signature so that each can be a template argument of
// Query. They read a single style entry and know nothing of runs or ranges.
Value StyleBits(const StyleTableEntry* s) { return MakeFixnum(s->StyleBits()); }
Value Size(const StyleTableEntry* s) { return MakeFixnum(s->size); }
Value Font(const StyleTableEntry* s) { return NewStringCopy(s->fontName); }
Value Colour(const StyleTableEntry* s) { return RGBColorToValue(s->color); }
Value Background(const StyleTableEntry* s) { return RGBColorToValue(s->backgroundColor); }
Value Justification(const StyleTableEntry* s) { return MakeFixnum(s->justification); }
// Unsigned rereads the 16 bits as uint16_t before widening them, so a stored -1 is answered as
// 65535 and not as a negative number.
Value Interline(const StyleTableEntry* s) { return Unsigned(s->interline); }
// Cons adds at the front, so the margins are walked backwards and the list reads alinea, left,
// right, top, bottom.
Value Margins(const StyleTableEntry* s) {
  Value list = NIL;
  for (int16_t m : {s->bottomMargin, s->topMargin, s->rightMargin, s->leftMargin, s->alineaMargin})
    list = Cons(Unsigned(m), list);
  return list;
}
Value Tabs(const StyleTableEntry* s) { return s->TabList(); }
Value DefaultTab(const StyleTableEntry* s) { return Unsigned(s->defaultTab); }

// The runs [first, last] of a range; both bounds NIL for the selection.
void RunsOfRange(ObjText* t, Value from, Value to, uint32_t* first, uint32_t* last) {
  uint32_t a = t->selection.Start(), b = t->selection.End();
  // One given bound is enough to leave the selection: both values then go through Count, and a
  // single NIL is not replaced by a selection edge.
  if (from != NIL || to != NIL) a = Count(from), b = Count(to);
  // Bounds may come in either order. The end is exclusive, so the last run is looked up at b - 1:
  // with runs starting at 0 and 5, the range 2 to 5 stays in run 0. An empty range takes just the
  // run at a.
  if (a > b) std::swap(a, b);
  *first = t->RunOfOffset(a);
  *last = b > a ? t->RunOfOffset(b - 1) : *first;
}

// Two equal bounds given explicitly do not count as the caret; they go through RunsOfRange as an
// empty range.
bool AtCaret(ObjText* t, Value from, Value to) { return from == NIL && to == NIL && t->selection.Empty(); }

// Collects the distinct values of one property, the latest found first: runs of size 12, 14, 12
// give (12), then (14 12), and the third adds nothing. The property is a template argument, so
// each instance is an ordinary two-argument function that can be registered as a primitive.
template <Value (*property)(const StyleTableEntry*), bool paragraph>
Value Query(Value from, Value to) {
  ObjText* t = Self();
  if (AtCaret(t, from, to)) {
    // A paragraph property is taken from the current run and bypasses CaretStyle; a character
    // property uses CaretStyle. Either way the answer is a list of one element.
    Value entry = paragraph ? t->runs[t->CurrentRun()].style : t->CaretStyle();
    return Cons(property(ObjText::Entry(entry)), NIL);
  }
  uint32_t first, last;
  RunsOfRange(t, from, to, &first, &last);
  Value list = NIL;
  // last is inclusive, so a range within one run still makes one pass.
  for (uint32_t i = first; i <= last; i++) {
    Value v = property(t->RunStyle(i));
    if (FindMember(v, list, NIL, NIL) == NIL) list = Cons(v, list);
  }
  return list;
}

// Answers the properties only if the runs of the range agree by EqualValue, and NIL at the first
// that differs. NIL also comes back when the shared value is itself NIL, so a caller cannot tell
// the two apart.
Value MethodGetOneProperties(Value from, Value to) {
  ObjText* t = Self();
  if (AtCaret(t, from, to)) return ObjText::Entry(t->CaretStyle())->properties;
  uint32_t first, last;
  RunsOfRange(t, from, to, &first, &last);
  Value properties = t->RunStyle(first)->properties;
  for (uint32_t i = first + 1; i <= last; i++)
    if (!EqualValue(t->RunStyle(i)->properties, properties)) return NIL;
  return properties;
}

// Carriage return, line feed and vertical tab each end a line for the ed-line methods.
bool IsLineEndByte(uint8_t c) { return c == 13 || c == 10 || c == 11; }

// Walks back until the byte before the offset ends a line, so the result lies just after that
// byte. In "ab", return, "cd", offset 4 steps to 3 and stops there, as byte 2 is the return.
// Offsets past the end start from the end.
Value MethodEdLineStart(Value offset) {
  ObjText* t = Self();
  uint32_t o = std::min(Count(offset), t->buffer.Length());
  while (o > 0 && !IsLineEndByte(t->CharAt(o - 1))) o--;
  return ULongToValue(o);
}

// With byLines NIL the bytes are searched and the answer is the offset of the line end byte
// itself, or the text length if none follows. Otherwise the laid out lines decide, so the answer
// depends on the current layout.
Value MethodEdLineEnd(Value offset, Value byLines) {
  ObjText* t = Self();
  uint32_t o = std::min(Count(offset), t->buffer.Length());
  if (byLines == NIL) {
    while (o < t->buffer.Length() && !IsLineEndByte(t->CharAt(o))) o++;
    return ULongToValue(o);
  }
  uint32_t line = t->FindLineOfOffset(o);
  // One less than the next line's start: if the next line starts at 3, the answer is 2. The last
  // line has no successor and ends at the text length.
  return ULongToValue(line + 1 < t->lines.Count() ? t->lines[line + 1].start - 1 : t->buffer.Length());
}

// --- style resources and pictures ---

Value MethodGetStyleRes() {
  ObjText* t = Self();
  return NewHandleValue(t->WriteStyleResourceOf(0, t->buffer.Length(), true));
}

Value MethodSetStyleRes(Value resource) {
  ObjText* t = Self();
  // The resource is applied from offset 0 over the whole text, which is why the full layout
  // follows and not that of a single paragraph.
  t->ApplyStyleResource(HandleArgument(resource), 0, t->buffer.Length());
  t->RelayoutAll();
  return NO_VALUE;
}

Value MethodSetOldEditRes(Value resource) {
  Self()->ApplyOldEditResource(HandleArgument(resource));
  return NO_VALUE;
}

// Leaves a <= b <= text length whatever the order of the arguments: in a text of 10 bytes, 15 and
// 4 become 10 and 4, then 4 and 10. NIL has no special meaning here; JustificationRange handles it
// for its callers.
void RangeArguments(ObjText* t, Value from, Value to, uint32_t* a, uint32_t* b) {
  *a = std::min(Count(from), t->buffer.Length());
  *b = std::min(Count(to), t->buffer.Length());
  if (*a > *b) std::swap(*a, *b);
}

Value MethodGetStyledText(Value from, Value to) {
  ObjText* t = Self();
  // The edit is ended before the range is clamped, so the length, the bytes and the styles are all
  // read from the same state of the text.
  t->EndEdit();
  uint32_t a, b;
  RangeArguments(t, from, to, &a, &b);
  Handle characters = NewHandleOrError(static_cast<int32_t>(b - a));
  // An empty range still yields a handle of size zero and a style handle, so the list has the same
  // shape as for any other range.
  if (b > a) {
    HandleLock lock(characters);
    uint8_t* out = static_cast<uint8_t*>(lock.Address());
    for (uint32_t i = a; i < b; i++) out[i - a] = t->CharAt(i);
  }
  Value text = NewHandleValue(characters);
  Value styles = NewHandleValue(t->WriteStyleResourceOf(a, b, true));
  return Cons(text, Cons(styles, NIL));
}

// The two handles of a styled text list (characters styles).
void StyledTextHandles(Value list, Handle* characters, Handle* styles) {
  // Only the first two elements are required and read; further ones are ignored.
  if (!IsPair(list) || !IsPair(Cdr(list))) RaiseError(kErrBadArgument, list);
  *characters = HandleArgument(Car(list));
  *styles = HandleArgument(Car(Cdr(list)));
}

Value MethodInsertStyledText(Value list) {
  ObjText* t = Self();
  Handle characters, styles;
  StyledTextHandles(list, &characters, &styles);
  const int32_t size = GetHandleSize(characters);
  // With no characters the text stays as it is, and the style handle is not applied either.
  if (size <= 0) return NO_VALUE;
  // The bytes are copied out so that the lock on the handle can end before the insertion starts.
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  {
    HandleLock lock(characters);
    memcpy(bytes.data(), lock.Address(), bytes.size());
  }
  t->InsertStyledBytes(bytes, styles);
  return NO_VALUE;
}

Value MethodDisposeStyledText(Value list) {
  Handle characters, styles;
  // Both elements are checked before either is disposed of, so a bad second element raises its
  // error while the first handle is still intact.
  StyledTextHandles(list, &characters, &styles);
  DisposeHandleValue(Car(list));
  DisposeHandleValue(Car(Cdr(list)));
  return NO_VALUE;
}

Value MethodInsertPicture(Value picture) {
  Self()->InsertPicture(LiveHandleArgument(picture), 0);
  return NO_VALUE;
}

Value MethodInsertVariableSpace(Value width) {
  // The same call as for a picture, with a zero handle and the width instead.
  Self()->InsertPicture(0, static_cast<int16_t>(ValueToLong(width)));
  return NO_VALUE;
}

// --- linked objects ---

// The record of a linked object; -1 when it has none.
int32_t RecordOf(ObjText* t, Value object) {
  // Compares by identity and stops at the first match, so for an object linked twice the methods
  // that use this act on its earliest record.
  for (uint32_t i = 0; i < t->LinkedCount(); i++)
    if (t->LinkedRecord(i).object == object) return static_cast<int32_t>(i);
  return -1;
}

// A linked object's size from its answers, its margins added to the sizes they are given to.
void LinkedObjectSize(ObjText* t, Value object, bool onlyPositive, int16_t* width, int16_t* height) {
  // These sends run the object's own handlers, which may change the text or the records. Callers
  // must read or recheck ranges and record indexes afterwards.
  int32_t w = ValueToLong(SendFromView(t, object, styledTextSymbols.getSizeX));
  int32_t h = ValueToLong(SendFromView(t, object, styledTextSymbols.getSizeY));
  const Rect m = LinkMargins(object);
  // A size of 0 never gets margins. A negative one gets them only when onlyPositive is false: -20
  // with margins of 3 and 3 becomes -14 when an object is added, but stays -20 on an update.
  if (onlyPositive ? w > 0 : w != 0) w += m.left + m.right;
  if (onlyPositive ? h > 0 : h != 0) h += m.top + m.bottom;
  *width = static_cast<int16_t>(w);
  *height = static_cast<int16_t>(h);
}

// Lays out from the line holding the offset (one more above after a soft break) and redraws.
void RelayoutFromOffset(ObjText* t, uint32_t offset) {
  // Nothing is laid out while line updates are off, as within without-line-update.
  if (!t->lineUpdate) return;
  uint32_t line = t->FindLineOfOffset(std::min(offset, t->buffer.Length()));
  // After a soft break the changed line may now fit partly on the one above, so layout has to
  // start there.
  if (line > 0 && t->lines[line - 1].kind == kLineContinues) line--;
  // The caret is hidden before the lines move and placed again only after scrolling is settled,
  // and only for an empty selection.
  t->HideTextCaret();
  t->LayoutFrom(line);
  t->InvalFromLine(line);
  t->AdjustScrollAfterChange();
  if (t->selection.Empty()) t->PlaceCaret();
}

Value MethodAddLinkedObject(Value object, Value from, Value to) {
  ObjText* t = Self();
  // The range is read once the object answered its size: its handlers may change the text.
  int16_t width, height;
  LinkedObjectSize(t, object, false, &width, &height);
  uint32_t a, b;
  RangeArguments(t, from, to, &a, &b);
  // The fields are filled by position and height comes before width, the reverse of the order in
  // LinkedObjectSize. The final flag is the one get-all-linked-objects filters on.
  LinkedObjectRecord r = {static_cast<int32_t>(a), static_cast<int32_t>(b), object, 0, height, width, 0, kLinkedNoPicture};
  t->InsertLinkedRecord(r);
  RelayoutFromOffset(t, a);
  return NO_VALUE;
}

Value MethodRemoveLinkedObject(Value object) {
  ObjText* t = Self();
  const int32_t i = RecordOf(t, object);
  if (i >= 0) t->RemoveLinkedRecord(static_cast<uint32_t>(i));
  return NO_VALUE;
}

void UpdateLinkedObject(ObjText* t, uint32_t i) {
  // A copy, so changes to it count only once SetLinkedRecord stores them. It also keeps the object
  // for the check after the sends.
  LinkedObjectRecord r = t->LinkedRecord(i);
  int16_t width, height;
  LinkedObjectSize(t, r.object, true, &width, &height);
  // The answers' handlers may have removed records.
  if (i >= t->LinkedCount() || t->LinkedRecord(i).object != r.object) return;
  // An unchanged size ends here and spares the layout.
  if (width == r.width && height == r.height) return;
  r.width = width;
  r.height = height;
  t->SetLinkedRecord(i, r);
  // The new size is already stored at this point, so it is kept even when layout is suspended.
  if (!t->lineUpdate) return;
  t->HideTextCaret();
  t->RelayoutParagraph(t->FindLineOfOffset(r.start));
  t->AdjustScrollAfterChange();
  if (t->selection.Empty()) t->PlaceCaret();
}

Value MethodUpdateLinkedObject(Value object) {
  ObjText* t = Self();
  const int32_t i = RecordOf(t, object);
  if (i >= 0) UpdateLinkedObject(t, static_cast<uint32_t>(i));
  return NO_VALUE;
}

Value MethodUpdateLinkedObjects(Value from, Value to) {
  ObjText* t = Self();
  const int32_t a = ValueToLong(from), b = ValueToLong(to);
  // The count is read again on each pass, because the handlers run by an update may remove
  // records.
  for (uint32_t i = 0; i < t->LinkedCount(); i++) {
    const LinkedObjectRecord r = t->LinkedRecord(i);
    // Both bounds are inclusive and only the record's start is tested. Records without an object
    // are passed over, as there is nothing to ask for a size.
    if (r.object != NIL && r.start >= a && r.start <= b) UpdateLinkedObject(t, i);
  }
  return NO_VALUE;
}

Value MethodSetLinkedObjectTextVisible(Value object, Value flag) {
  ObjText* t = Self();
  const int32_t i = RecordOf(t, object);
  if (i < 0) return NO_VALUE;
  LinkedObjectRecord r = t->LinkedRecord(static_cast<uint32_t>(i));
  // Changes this one bit and keeps the record's other flags.
  r.flags = flag != NIL ? r.flags | kLinkedTextVisible : r.flags & ~kLinkedTextVisible;
  t->SetLinkedRecord(static_cast<uint32_t>(i), r);
  RelayoutFromOffset(t, static_cast<uint32_t>(r.start));
  return NO_VALUE;
}

// Answers the dotted pair (start . end), or NIL for an object that is not linked.
Value MethodGetLinkedObjectPosition(Value object) {
  ObjText* t = Self();
  const int32_t i = RecordOf(t, object);
  if (i < 0) return NIL;
  const LinkedObjectRecord r = t->LinkedRecord(static_cast<uint32_t>(i));
  return Cons(LongToValue(r.start), LongToValue(r.end));
}

Value MethodClearAllLinkedObjects() {
  // Removal goes from the last record down, so the loop relies on nothing but the count falling by
  // each removal.
  ObjText* t = Self();
  while (t->LinkedCount()) t->RemoveLinkedRecord(t->LinkedCount() - 1u);
  return NO_VALUE;
}

Value MethodGetAllLinkedObjects() {
  ObjText* t = Self();
  Value list = NIL;
  for (uint32_t i = 0; i < t->LinkedCount(); i++) {
    const LinkedObjectRecord r = t->LinkedRecord(i);
    // Records that stand for pictures lack this flag and are left out. The list comes in reverse
    // record order, since each object is added at the front.
    if ((r.flags & kLinkedNoPicture) && r.object != NIL) list = Cons(r.object, list);
  }
  return list;
}

// The bounds of a justification range: both NIL for the selection.
void JustificationRange(ObjText* t, Value from, Value to, uint32_t* a, uint32_t* b) {
  // Only two NILs mean the selection; with one bound given, both go through RangeArguments.
  if (from == NIL && to == NIL) {
    *a = t->selection.Start();
    *b = t->selection.End();
    return;
  }
  RangeArguments(t, from, to, a, b);
}

Value MethodSetPictureJustification(Value kind, Value from, Value to) {
  ObjText* t = Self();
  const uint8_t k = static_cast<uint8_t>(ValueToLong(kind));
  uint32_t a, b;
  JustificationRange(t, from, to, &a, &b);
  bool changed = false;
  for (uint32_t i = 0; i < t->LinkedCount(); i++) {
    LinkedObjectRecord r = t->LinkedRecord(i);
    const uint32_t start = static_cast<uint32_t>(r.start);
    // The end is inclusive, so an empty range at 5 still reaches a record that starts at 5.
    // Records that already have the alignment do not count as a change.
    if (start < a || start > b || r.alignment == k) continue;
    r.alignment = k;
    t->SetLinkedRecord(i, r);
    changed = true;
  }
  // One layout for the whole range after the loop, and none if no record changed.
  if (changed) t->RelayoutStyled(a, b);
  return NO_VALUE;
}

Value MethodGetPictureJustification(Value from, Value to) {
  ObjText* t = Self();
  uint32_t a, b;
  JustificationRange(t, from, to, &a, &b);
  Value list = NIL;
  for (uint32_t i = 0; i < t->LinkedCount(); i++) {
    const LinkedObjectRecord r = t->LinkedRecord(i);
    const uint32_t start = static_cast<uint32_t>(r.start);
    // Here the end is exclusive: for the range 3 to 7 a record starting at 7 is not reported, and
    // an empty range gives NIL.
    if (start < a || start >= b) continue;
    Value kind = MakeFixnum(r.alignment);
    if (FindMember(kind, list, NIL, NIL) == NIL) list = Cons(kind, list);
  }
  return list;
}

// LinkedObjectSize sends with these symbols, so they must be filled before a linked object can be
// asked for its size. Init does this before it defines the methods.
void InternSymbols() {
  StyledTextSymbols& s = styledTextSymbols;
  s.setLinkedObjectPosition = InternSymbol("set-linked-object-position");
  s.getLinkedObjectCenter = InternSymbol("get-linked-object-center");
  s.getLinkedObjectBaseLine = InternSymbol("get-linked-object-base-line");
  s.linkMargins = InternSymbol("link-margins");
  s.closeLinkedObject = InternSymbol("close-linked-object");
  s.getSizeX = InternSymbol("get-size-x");
  s.getSizeY = InternSymbol("get-size-y");
  s.printWindow = InternSymbol("print-window");
}

class TextModule : public Module {
 public:
  TextModule() : Module("KText") {}
  void Init() override {
    Module::Init();
    // The superclass is found through the value of its symbol at this moment, so obj-plain-text
    // must already be defined when this Init runs.
    textClass = DefineClass("obj-text", CreatePeer<ObjText>, GetSymbolValue(InternSymbol("obj-plain-text")));
    InternSymbols();
    Value c = textClass;
    // The digit in each call must match the number of Value parameters of the function. The
    // receiver is not among them; the methods fetch it through Self.
    DefineClassPrimitive1(c, "get-run", MethodGetRun);
    DefineClassPrimitive1(c, "get-run-interval", MethodGetRunInterval);
    DefineClassPrimitive0(c, "get-nb-run", MethodGetNbRun);
    DefineClassPrimitive1(c, "get-run-color", MethodGetRunColor);
    DefineClassPrimitive1(c, "without-line-update", MethodWithoutLineUpdate);
    DefineClassPrimitive3(c, "set-text-style", MethodSetTextStyle);
    DefineClassPrimitive2(c, "get-text-style", MethodGetTextStyle);
    DefineClassPrimitive2(c, "with-text-style", MethodWithTextStyle);
    DefineClassPrimitive2(c, "get-font-style", Query<StyleBits, false>);
    DefineClassPrimitive2(c, "get-font-size", Query<Size, false>);
    DefineClassPrimitive2(c, "get-text-font", Query<Font, false>);
    DefineClassPrimitive2(c, "get-font-color", Query<Colour, false>);
    DefineClassPrimitive2(c, "get-font-background-color", Query<Background, false>);
    // From here to get-font-default-tab the second template argument is true, so these queries
    // read the current run at the caret.
    DefineClassPrimitive2(c, "get-font-justification", Query<Justification, true>);
    DefineClassPrimitive2(c, "get-font-interline", Query<Interline, true>);
    DefineClassPrimitive2(c, "get-font-margin", Query<Margins, true>);
    DefineClassPrimitive2(c, "get-font-tabs", Query<Tabs, true>);
    DefineClassPrimitive2(c, "get-font-default-tab", Query<DefaultTab, true>);
    DefineClassPrimitive2(c, "get-one-properties", MethodGetOneProperties);
    DefineClassPrimitive1(c, "ed-line-start", MethodEdLineStart);
    DefineClassPrimitive2(c, "ed-line-end", MethodEdLineEnd);
    DefineClassPrimitive0(c, "get-style-res", MethodGetStyleRes);
    DefineClassPrimitive1(c, "set-style-res", MethodSetStyleRes);
    DefineClassPrimitive1(c, "set-old-edit-res", MethodSetOldEditRes);
    DefineClassPrimitive2(c, "get-styled-text", MethodGetStyledText);
    DefineClassPrimitive1(c, "insert-styled-text", MethodInsertStyledText);
    DefineClassPrimitive1(c, "dispose-styled-text", MethodDisposeStyledText);
    DefineClassPrimitive1(c, "insert-picture", MethodInsertPicture);
    DefineClassPrimitive1(c, "insert-variable-space", MethodInsertVariableSpace);
    DefineClassPrimitive3(c, "add-linked-object", MethodAddLinkedObject);
    DefineClassPrimitive1(c, "remove-linked-object", MethodRemoveLinkedObject);
    DefineClassPrimitive1(c, "update-linked-object", MethodUpdateLinkedObject);
    DefineClassPrimitive2(c, "update-linked-objects", MethodUpdateLinkedObjects);
    DefineClassPrimitive2(c, "set-linked-object-text-visible?", MethodSetLinkedObjectTextVisible);
    DefineClassPrimitive1(c, "get-linked-object-position", MethodGetLinkedObjectPosition);
    DefineClassPrimitive0(c, "clear-all-linked-objects", MethodClearAllLinkedObjects);
    DefineClassPrimitive0(c, "get-all-linked-objects", MethodGetAllLinkedObjects);
    DefineClassPrimitive3(c, "set-picture-justification", MethodSetPictureJustification);
    DefineClassPrimitive2(c, "get-picture-justification", MethodGetPictureJustification);
  }
  // The pictures of every text go with the process.
  void Exit() override {
    // Done before the base class's Exit, while this module is still in its running state.
    DeletePictureFile();
    Module::Exit();
  }
  void MarkRoots() override { MarkValue(textClass); }
};

TextModule module;

}  // namespace

// The module object sits in an unnamed namespace, so this reference is the name by which other
// code can reach it.
Module& KTextModule = module;
