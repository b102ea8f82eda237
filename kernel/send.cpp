// Symbols read and written as seen from the current object, and message sending from native code.
#include "kernel/send.h"

#include <cstdarg>

#include "kernel/callback_guard.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/frame.h"
#include "kernel/list.h"
#include "kernel/main_thread.h"
#include "kernel/memory.h"
#include "kernel/native_send.h"
#include "kernel/object.h"
#include "kernel/slots.h"
#include "kernel/symbol.h"


namespace {


// Anything but a symbol would name a symbol entry outside the table.
SymbolEntry* CheckedEntry(Value symbol) {
  if (GetTag(symbol) != TAG_SYMBOL) RaiseError(kErrBadArgument, symbol);
  return SymbolEntryOf(symbol);
}

bool IsClassOwned(const SymbolEntry* e) { return IsClassRecord(e->owner); }

Value OverridePair(Value object, Value symbol) { return Assq(symbol, BlockWord(object, kObjectOverrides)); }

// A linked slot holds a reference until its first read resolves it: without a linker the object
// found replaces the reference, with one a link cell keeps both.
Value ResolveLink(Value object, Value entry, Value symbol, Value v) {
  Value linker = SlotField(entry, kSlotLinker);
  if (linker == NIL) {
    if (IsObjectValue(v)) return v;
    Value found = CallFunction(FindLinkSymbol, v, symbol, END);
    WriteSlot(object, entry, found);
    return found;
  }
  if (GetTag(v) == TAG_LINK) return Cdr(v);
  Value function = GetTag(linker) == TAG_SYMBOL ? SymbolEntryOf(linker)->value : NIL;
  Value found = GetTag(function) == TAG_FUNCTION ? CallFunction(function, v, END)
                                                 : CallFunction(FindLinkSymbol, v, symbol, END);
  WriteSlot(object, entry, NewNode(TAG_LINK, v, found));
  return found;
}

// Restores the current object however the lookup is left.
class SelfRestorer {
 public:
  SelfRestorer() : saved_(CurrentSelf) {}
  ~SelfRestorer() { SetCurrentSelf(saved_); }
  SelfRestorer(const SelfRestorer&) = delete;
  SelfRestorer& operator=(const SelfRestorer&) = delete;

 private:
  Value saved_;
};

}  // namespace

Value GetClassLevelValue(Value object, Value symbol) {
  const SymbolEntry* s = CheckedEntry(symbol);
  if (IsClassOwned(s) || !HasObjectRecord(object)) return s->value;
  Value entry = GetClassEntry(ClassOf(object), symbol);
  if (entry == END) return SymbolEntryOf(symbol)->value;
  if (!IsSlotEntry(entry)) return entry;
  if (!SlotHasFlag(entry, kSlotAllocate)) return SymbolEntryOf(symbol)->value;
  Value v = ReadSlot(object, entry);
  if (!SlotHasFlag(entry, kSlotLink)) return v;
  return ResolveLink(object, entry, symbol, v);
}

// An object without a record (the root class) is the global context.
Value GetSymbolValue(Value symbol) {
  Value self = CurrentSelf;
  if (!HasObjectRecord(self)) return CheckedEntry(symbol)->value;
  Value pair = OverridePair(self, symbol);
  if (pair != NIL) return Cdr(pair);
  return GetClassLevelValue(self, symbol);
}

bool IsSymbolBound(Value symbol) {
  const SymbolEntry* s = CheckedEntry(symbol);
  Value self = CurrentSelf;
  if (!HasObjectRecord(self)) return (s->owner == 0 || s->owner == END) && s->value != NO_VALUE;
  Value pair = OverridePair(self, symbol);
  if (pair != NIL) return Cdr(pair) != NO_VALUE;
  if (IsClassOwned(s))
    return s->value != NO_VALUE && MemberEq(s->owner, BlockWord(ClassOf(self), kClassGenealogy)) != NIL;
  Value entry = GetClassEntry(ClassOf(self), symbol);
  if (entry == END) return s->value != NO_VALUE;
  if (!IsSlotEntry(entry)) return entry != NO_VALUE;
  if (!SlotHasFlag(entry, kSlotAllocate)) return s->value != NO_VALUE;
  if (SlotHasFlag(entry, kSlotLink)) return true;
  return ReadSlot(self, entry) != NO_VALUE;
}

Value GetBoundValue(Value symbol) {
  if (!IsSymbolBound(symbol)) RaiseError(kErrUnbound, symbol);
  return GetSymbolValue(symbol);
}

// Overrides are not consulted: an assignment reaches the slot, method or global value behind them.
void SetSymbolValue(Value symbol, Value value) {
  SymbolEntry* s = CheckedEntry(symbol);
  Value self = CurrentSelf;
  if (!HasObjectRecord(self) || IsClassOwned(s)) {
    SetEntryValue(s, value);
    return;
  }
  Value entry = GetClassEntry(ClassOf(self), symbol);
  if (entry == END || (IsSlotEntry(entry) && !SlotHasFlag(entry, kSlotAllocate))) {
    SetEntryValue(s, value);
  } else if (!IsSlotEntry(entry)) {
    StoreClassEntry(ClassOf(self), symbol, value);
  } else if (!SlotHasFlag(entry, kSlotLink) || SlotField(entry, kSlotLinker) == NIL) {
    WriteSlot(self, entry, value);
  } else {
    Value cell = ReadSlot(self, entry);
    if (GetTag(cell) == TAG_LINK)
      SetCdr(cell, value);
    else
      WriteSlot(self, entry, NewNode(TAG_LINK, NO_VALUE, value));
  }
}

void SetSelf(Value object) {
  if (!IsObjectValue(object)) RaiseError(kErrBadArgument, object);
  SetCurrentSelf(object);
}

Value GetSymbolValueIn(Value object, Value symbol) {
  SelfRestorer restorer;
  SetSelf(object);
  return GetSymbolValue(symbol);
}

bool LanguageCallbacksAllowed() { return !LanguageCallbacksBlocked::Active() && !ThrowPending(); }

NativeSend::NativeSend(va_list arguments) {
  CheckMainThread();
  allowed_ = LanguageCallbacksAllowed();
  if (allowed_) CollectArguments(arguments, arguments_);
}

void NativeSend::EnterReceiver(SelfFrame& frame, Value receiver) {
  frame.MakeCurrent();
  if (GetTag(receiver) == TAG_SYMBOL) receiver = GetBoundValue(receiver);
  SetSelf(receiver);
}

Value Send(Value receiver, Value selector, ...) {
  va_list list;
  va_start(list, selector);
  NativeSend send(list);
  va_end(list);
  if (!send.Allowed()) return NO_VALUE;
  SelfFrame frame;
  NativeSend::EnterReceiver(frame, receiver);
  return send.Apply(selector);
}
