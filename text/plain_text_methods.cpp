// The module KPlainText: the class obj-plain-text with its methods, and the class Text-Undo.
#include <string>

#include "graphics/point.h"
#include "graphics/rect.h"
#include "kernel/buffer_bytes.h"
#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/frame.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/peer_of_kind.h"
#include "kernel/persist.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "text/plain_text.h"

// Makes plain-text objects scriptable: each primitive fetches the native peer of the receiving
// object, converts and checks its arguments, calls the peer and turns the result back into a
// kernel value. Counts, offsets and line numbers go through shared checkers that raise
// kErrBadArgument with the offending value as culprit. Primitives that only run an operation, move
// the caret or touch a plain flag are stamped out from templates. The module's Init creates both
// classes, interns the shared symbols and binds the primitives, so the class values and symbols
// declared here are usable only after it has run.
PlainTextSymbols plainTextSymbols;
// Stays NIL until Init defines the class, and is kept alive by MarkRoots.
Value TextUndoClass = NIL;

// Converts a number from the program and refuses one above the gap buffer's maximum length, so
// callers can hold the result in 32 bits. This bound says nothing about the current text, which
// Offset and Line check separately.
uint32_t TextCountArgument(Value v) {
  const uint32_t n = ValueToULong(v);
  if (n > GapBuffer::kMaxLength) RaiseError(kErrBadArgument, v);
  return n;
}

namespace {

Value plainTextClass = NIL;

// Looks the peer up anew on each call and passes kErrNoNativePeer as the error for an object
// without a peer of this kind. Primitives that need it more than once keep the pointer in a local.
ObjPlainText* Self() { return SelfOfKind<ObjPlainText>(&CppObject::IsObjPlainText, kErrNoNativePeer); }

uint32_t Count(Value v) { return TextCountArgument(v); }
Value Int(int64_t n) { return Int64ToValue(n); }

// An offset within the text, its end included.
uint32_t Offset(ObjPlainText* text, Value v) {
  uint32_t n = Count(v);
  // The end counts as an offset because it is a place between characters: a text of 5 bytes
  // accepts 0 to 5.
  if (n > text->buffer.Length()) RaiseError(kErrBadArgument, v);
  return n;
}
uint32_t Line(ObjPlainText* text, Value v) {
  uint32_t n = Count(v);
  if (n >= text->lines.Count()) RaiseError(kErrBadArgument, v);
  return n;
}

// The field is a template argument, so each instantiation is an ordinary function that takes no
// extra data and can be registered directly as a primitive.
template <bool ObjPlainText::*flag>
Value GetFlag() {
  return Bool(Self()->*flag);
}
// Only stores the flag, with no redraw or message. A flag whose change must show at once needs its
// own setter, as MethodSetFullLineOnly has.
template <bool ObjPlainText::*flag>
Value SetFlag(Value v) {
  Self()->*flag = IsTrue(v);
  return NO_VALUE;
}

// Recording is state of the undo object, not a field of the text, so the flag templates cannot
// serve here.
Value MethodSetSaveUndo(Value v) {
  Self()->undo.Record(IsTrue(v));
  return NO_VALUE;
}
Value MethodGetSaveUndo() { return Bool(Self()->undo.Recording()); }

template <void (ObjPlainText::*operation)()>
Value Operation() {
  (Self()->*operation)();
  return NO_VALUE;
}

// The direction is fixed at compile time: false registers the up and left moves, true the down and
// right ones. The program supplies only the extend flag.
template <void (ObjPlainText::*operation)(bool, bool), bool first>
Value Move(Value extend) {
  (Self()->*operation)(first, IsTrue(extend));
  return NO_VALUE;
}

Value MethodGetLine(Value offset) { return Int(Self()->FindLineOfOffset(Count(offset))); }
Value MethodGetLineOffset(Value line) {
  ObjPlainText* t = Self();
  return Int(t->lines[Line(t, line)].start);
}
// Lines are counted from 1 here, unlike in get-ascent and get-line-offset, and 0 at either end
// gives height 0. From 2 to 4 becomes SumLineHeights(1, 3).
Value MethodGetHeight(Value from, Value to) {
  ObjPlainText* t = Self();
  uint32_t a = Count(from), b = Count(to);
  // Equality is allowed because the number is from 1: with 4 lines, 4 is the last one and becomes
  // index 3. The check comes before the zero case, so a too large end raises the error even when
  // the start is 0.
  if (b > t->lines.Count()) RaiseError(kErrBadArgument, to);
  if (a == 0 || b == 0) return Int(0);
  return Int(t->SumLineHeights(static_cast<int64_t>(a) - 1, static_cast<int64_t>(b) - 1));
}
Value MethodGetAscent(Value line) {
  ObjPlainText* t = Self();
  return Int(t->LineAscent(Line(t, line)));
}
Value MethodGetNbLines() { return Int(Self()->lines.Count()); }
Value MethodUpdateLines() {
  Self()->LayoutFrom(0);
  return NO_VALUE;
}
Value MethodGetOffset(Value a, Value b) {
  // Accepts a point as one value or as two numbers. The pair form is taken only when the second
  // argument is NIL.
  Point p = b == NIL && IsPair(a) ? ValueToPoint(a) : Point{ValueToLong(a), ValueToLong(b)};
  return Int(Self()->OffsetAtPoint(p.h, p.v));
}
Value MethodGetPoint(Value offset) {
  ObjPlainText* t = Self();
  uint32_t line, column;
  // The offset is first split into line and column, since LinePoint works on those; the anchor
  // asks for the bottom of the line.
  t->LineColumnOfOffset(Offset(t, offset), &line, &column);
  return PointToValue(t->LinePoint(line, column, kAnchorBottom));
}
Value MethodGetBoundsRect(Value from, Value to, Value part) {
  ObjPlainText* t = Self();
  Rect r = t->BoundsRect(Offset(t, from), Offset(t, to));
  return GetRectPart(r.left, r.top, r.right, r.bottom, part);
}
Value MethodGetWidth() { return Int(Self()->lines.Width()); }
Value MethodSetWidth(Value w) {
  Self()->SetWidth(static_cast<int16_t>(Count(w)));
  return NO_VALUE;
}
Value MethodGetNeededWidth() { return Int(Self()->GetNeededWidth()); }
Value MethodGetNeededHeight(Value flag) { return Int(Self()->GetNeededHeight(IsTrue(flag))); }
Value MethodGetStart() { return Int(Self()->selection.Start()); }
Value MethodGetEnd() { return Int(Self()->selection.End()); }
Value MethodInvertBounds(Value a, Value b) {
  ObjPlainText* t = Self();
  uint32_t from = Offset(t, a), to = Offset(t, b);
  // Both offsets are checked before the port is touched, and the saver stays in scope until the
  // highlighting is done.
  PortSaver port(t);
  t->HiliteOffsets(from, to, true);
  return NO_VALUE;
}
Value MethodSetSelection(Value a, Value b) {
  ObjPlainText* t = Self();
  // The pair form is a dotted pair such as (3 . 7): its cdr must itself be a number, so a
  // two-element list does not fit.
  if (b == NIL && IsPair(a)) t->SelectRange(Count(Car(a)), Count(Cdr(a)));
  else t->SelectRange(Count(a), Count(b));
  return NO_VALUE;
}
Value MethodAutoScroll() {
  ObjPlainText* t = Self();
  t->AutoScrollToSelection();
  // Sent after the scroll, so that whoever handles it sees the new position.
  SendAdjustScrollFromView(t);
  return NO_VALUE;
}
Value MethodGroupActions(Value function) { return Self()->GroupActions(function); }

// Checks that the program's value really has a TextUndo peer before the text uses it as a record.
TextUndo* UndoRecord(Value object) {
  return PeerOfKind<TextUndo>(object, &CppObject::IsTextUndo, kErrNoNativePeer);
}
Value MethodExecuteUndo(Value record) {
  Self()->ExecuteUndo(UndoRecord(record));
  return NO_VALUE;
}
Value MethodRedoUndo(Value record) {
  Self()->RedoUndo(UndoRecord(record));
  return NO_VALUE;
}
Value MethodCanUndo() { return Bool(Self()->CanUndo()); }
Value MethodWithoutUndo(Value function) { return Self()->WithoutUndo(function); }
Value MethodWithoutAutoScroll(Value function) {
  ObjPlainText* t = Self();
  // The suspender lives until the function's value has been obtained, so scrolling is suspended
  // for the whole call.
  AutoScrollSuspender suspender(t, t->autoScroll);
  return CallFunction(function, END);
}
Value MethodGetText() { return NewGenericPointer(Self()->GetTextPointer()); }
Value MethodGetLength() { return Int(Self()->buffer.Length()); }
Value MethodGetChar(Value offset) {
  ObjPlainText* t = Self();
  uint32_t n = Count(offset);
  // Stricter than Offset, since a character must exist there: in a text of 5 bytes, 4 is the last
  // valid position and an empty text has none.
  if (n >= t->buffer.Length()) RaiseError(kErrBadArgument, offset);
  return Int(t->CharAt(n));
}
// The count bytes of a string or pointer value, copied before the text changes.
std::string Bytes(Value buffer, Value count) {
  uint32_t n = Count(count);
  BufferBytes bytes(buffer);
  // The count is checked against the buffer before anything is read, with the count value as
  // culprit. The copy is made by length, so zero bytes are kept.
  bytes.Need(n, count);
  return std::string(reinterpret_cast<const char*>(bytes.Data()), n);
}
Value MethodSetText(Value buffer, Value count) {
  std::string bytes = Bytes(buffer, count);
  // The copy outlives the call, so SetText may rearrange the gap buffer even if the source pointer
  // came from get-text.
  return Bool(Self()->SetText(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())));
}
Value MethodInsertString(Value string) {
  // Copies by the stored length rather than up to a zero byte, and before the insertion, as Bytes
  // does for buffers.
  std::string bytes(StringText(string), StringLength(string));
  Self()->InsertBuffer(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  return NO_VALUE;
}
Value MethodInsertBuffer(Value buffer, Value count) {
  std::string bytes = Bytes(buffer, count);
  Self()->InsertBuffer(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  return NO_VALUE;
}
Value MethodReplaceChar(Value offset, Value character) {
  // Only the low eight bits of the character number are kept: 321 is stored as 65.
  Self()->ReplaceChar(Count(offset), static_cast<uint8_t>(ValueToLong(character)));
  return NO_VALUE;
}
// The drawing property is kept as the adjust-scroll mode, not as a flag of its own.
Value MethodGetDrawing() { return Bool(Self()->modes.AdjustScroll()); }
Value MethodSetDrawing(Value flag) {
  ObjPlainText* t = Self();
  t->modes.SetAdjustScroll(IsTrue(flag));
  // Sent whether the mode was turned on or off, and after it is stored.
  SendAdjustScrollFromView(t);
  return NO_VALUE;
}
Value MethodSetFullLineOnly(Value flag) {
  ObjPlainText* t = Self();
  t->fullLineOnly = IsTrue(flag);
  // The setting decides what happens to the line at the lower edge of the view, so that line is
  // invalidated to be drawn again under the new value.
  t->InvalLine(t->LineBelowView());
  return NO_VALUE;
}
Value MethodTextKeyDown(Value character) {
  Self()->TypeCharacter(static_cast<uint8_t>(ValueToLong(character)));
  return NO_VALUE;
}
Value MethodSetPasswordChar(Value character) {
  ObjPlainText* t = Self();
  t->passwordChar = static_cast<uint8_t>(ValueToLong(character));
  // Comes after the new character is stored, so that the styles are measured with it.
  t->MeasureAllStyles();
  return NO_VALUE;
}
Value MethodGetPasswordChar() { return Int(Self()->passwordChar); }
// Does nothing at this level, and does not even look up the peer.
Value MethodRefreshStream() { return NO_VALUE; }

// Must run before any code uses these symbols. Note that "save-undo?" and "save-undo" are two
// distinct symbols.
void InternSymbols() {
  PlainTextSymbols& s = plainTextSymbols;
  s.fullLineOnly = InternSymbol("full-line-only?");
  s.setDirty = InternSymbol("set-dirty");
  s.editorMode = InternSymbol("Editor-Mode");
  s.editContent = InternSymbol("edit-content");
  s.editable = InternSymbol("editable?");
  s.lineWidth = InternSymbol("line-width");
  s.lineHeight = InternSymbol("line-height");
  s.refreshStream = InternSymbol("refresh-stream");
  s.resetUndo = InternSymbol("reset-undo");
  s.saveUndoProperty = InternSymbol("save-undo?");
  s.saveUndo = InternSymbol("save-undo");
  s.select = InternSymbol("select");
  s.linkObject = InternSymbol("link-object");
}

class PlainTextModule : public Module {
 public:
  PlainTextModule() : Module("KPlainText") {}
  void Init() override {
    Module::Init();
    // The parent class is fetched by name at this moment, so obj-window must already be defined
    // when this Init runs.
    plainTextClass =
        DefineClass("obj-plain-text", CreatePeer<ObjPlainText>, GetSymbolValue(InternSymbol("obj-window")));
    InternSymbols();
    Value c = plainTextClass;
    // The digit in each DefineClassPrimitive call matches the number of parameters of the C++
    // function; the receiver is not counted, as the function gets it through Self.
    DefineClassPrimitive1(c, "get-line", MethodGetLine);
    DefineClassPrimitive1(c, "get-line-offset", MethodGetLineOffset);
    DefineClassPrimitive2(c, "get-height", MethodGetHeight);
    DefineClassPrimitive1(c, "get-ascent", MethodGetAscent);
    DefineClassPrimitive0(c, "get-nb-lines", MethodGetNbLines);
    DefineClassPrimitive0(c, "update-lines", MethodUpdateLines);
    DefineClassPrimitive2(c, "get-offset", MethodGetOffset);
    DefineClassPrimitive1(c, "get-point", MethodGetPoint);
    DefineClassPrimitive3(c, "get-bounds-rect", MethodGetBoundsRect);
    DefineClassPrimitive0(c, "get-width", MethodGetWidth);
    DefineClassPrimitive1(c, "set-width", MethodSetWidth);
    DefineClassPrimitive0(c, "get-needed-width", MethodGetNeededWidth);
    DefineClassPrimitive1(c, "get-needed-height", MethodGetNeededHeight);
    DefineClassPrimitive0(c, "hide-caret", Operation<&ObjPlainText::HideTextCaret>);
    DefineClassPrimitive0(c, "get-start", MethodGetStart);
    DefineClassPrimitive0(c, "get-end", MethodGetEnd);
    DefineClassPrimitive2(c, "invert-bounds", MethodInvertBounds);
    DefineClassPrimitive2(c, "set-selection", MethodSetSelection);
    DefineClassPrimitive0(c, "get-auto-scroll?", GetFlag<&ObjPlainText::autoScroll>);
    DefineClassPrimitive1(c, "set-auto-scroll?", SetFlag<&ObjPlainText::autoScroll>);
    DefineClassPrimitive0(c, "auto-scroll", MethodAutoScroll);
    DefineClassPrimitive1(c, "group-actions", MethodGroupActions);
    DefineClassPrimitive1(c, "execute-undo", MethodExecuteUndo);
    DefineClassPrimitive1(c, "redo-undo", MethodRedoUndo);
    DefineClassPrimitive0(c, "can-undo?", MethodCanUndo);
    DefineClassPrimitive0(c, "stop-current-undo", Operation<&ObjPlainText::EndEdit>);
    DefineClassPrimitive1(c, "set-save-undo?", MethodSetSaveUndo);
    DefineClassPrimitive0(c, "get-save-undo?", MethodGetSaveUndo);
    DefineClassPrimitive1(c, "without-undo", MethodWithoutUndo);
    DefineClassPrimitive1(c, "without-auto-scroll", MethodWithoutAutoScroll);
    DefineClassPrimitive0(c, "get-text", MethodGetText);
    DefineClassPrimitive0(c, "get-length", MethodGetLength);
    DefineClassPrimitive1(c, "get-char", MethodGetChar);
    DefineClassPrimitive2(c, "set-text", MethodSetText);
    DefineClassPrimitive1(c, "insert-string", MethodInsertString);
    DefineClassPrimitive2(c, "insert-buffer", MethodInsertBuffer);
    DefineClassPrimitive2(c, "ed-replace-char", MethodReplaceChar);
    DefineClassPrimitive0(c, "text-activate-focus", Operation<&ObjPlainText::ActivateTextFocus>);
    DefineClassPrimitive0(c, "text-deactivate-focus", Operation<&ObjPlainText::DeactivateTextFocus>);
    DefineClassPrimitive0(c, "get-drawing?", MethodGetDrawing);
    DefineClassPrimitive1(c, "set-drawing?", MethodSetDrawing);
    DefineClassPrimitive1(c, "set-full-line-only?", MethodSetFullLineOnly);
    DefineClassPrimitive0(c, "get-full-line-only?", GetFlag<&ObjPlainText::fullLineOnly>);
    DefineClassPrimitive1(c, "text-key-down", MethodTextKeyDown);
    DefineClassPrimitive0(c, "text-backspace", Operation<&ObjPlainText::Backspace>);
    DefineClassPrimitive0(c, "text-forward-delete", Operation<&ObjPlainText::ForwardDelete>);
    DefineClassPrimitive1(c, "move-line-up", Move<&ObjPlainText::MoveLine, false>);
    DefineClassPrimitive1(c, "move-line-down", Move<&ObjPlainText::MoveLine, true>);
    DefineClassPrimitive1(c, "move-char-left", Move<&ObjPlainText::MoveChar, false>);
    DefineClassPrimitive1(c, "move-char-right", Move<&ObjPlainText::MoveChar, true>);
    DefineClassPrimitive1(c, "set-password-char", MethodSetPasswordChar);
    DefineClassPrimitive0(c, "get-password-char", MethodGetPasswordChar);
    DefineClassPrimitive0(c, "refresh-stream", MethodRefreshStream);
    // No primitives are bound to this class here: its objects serve as records handed to
    // execute-undo and redo-undo.
    TextUndoClass = DefineClass("Text-Undo", CreatePeer<TextUndo>, GetSymbolValue(InternSymbol("obj-kernel-class")));
  }
  // The two classes are held in C++ globals, so they are reported to the collector here. A further
  // global holding a kernel object would need its own line.
  void MarkRoots() override {
    MarkValue(plainTextClass);
    MarkValue(TextUndoClass);
  }
};

PlainTextModule module;

}  // namespace

// The module object itself is local to this source, and this reference is how other code reaches
// it.
Module& KPlainTextModule = module;
