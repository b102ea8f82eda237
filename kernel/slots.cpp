// Slots: slot descriptors and their fifteen options, propagation to subclasses, layout, reads and writes.
#include "kernel/slots.h"

#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/frame.h"
#include "kernel/list.h"
#include "kernel/memory.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/send.h"
#include "kernel/shared_symbols.h"
#include "kernel/symbol.h"

Value LoadedFileSymbol = NIL;

namespace {

struct SlotOption {
  const char* keyword;
  uint32_t field;  // the descriptor field of a word option
  uint8_t flag;    // the bit of a flag option; 0 for a word option
  bool evaluated;  // defslot and set-slot-field evaluate the value before storing it
  Value symbol;
};

SlotOption slotOptions[] = {
    {":default", kSlotDefault, 0, true, NIL},         {":initform", kSlotInitform, 0, false, NIL},
    {":initialize?", kSlotInitialize, 0, true, NIL},  {":allocate?", 0, kSlotAllocate, true, NIL},
    {":link?", 0, kSlotLink, true, NIL},              {":linker", kSlotLinker, 0, false, NIL},
    {":list?", 0, kSlotList, true, NIL},              {":type", kSlotType, 0, false, NIL},
    {":reader", kSlotReader, 0, false, NIL},          {":writer", kSlotWriter, 0, false, NIL},
    {":chooser", kSlotChooser, 0, false, NIL},        {":editable?", 0, kSlotEditable, true, NIL},
    {":invalidate?", 0, kSlotInvalidate, true, NIL},  {":required?", 0, kSlotRequired, true, NIL},
    {":info", kSlotInfo, 0, false, NIL},
};

Value defaultOption = NIL, allocateOption = NIL, typeOption = NIL;
Value configPathnameSymbol = NIL;
Value autoInitializeSymbol = NIL;

const SlotOption* FindOption(Value keyword) {
  for (const SlotOption& o : slotOptions)
    if (o.symbol == keyword) return &o;
  return nullptr;
}

const SlotOption& OptionOf(Value keyword) {
  const SlotOption* o = FindOption(keyword);
  if (!o) RaiseError(kErrBadArgument, keyword);
  return *o;
}

// A flag reads back as t or NIL, so a value is compared with a flag's setting in that form.
Value AsStored(const SlotOption& o, Value value) { return o.flag ? Bool(IsTrue(value)) : value; }

uint8_t DescriptorFlags(Value descriptor) { return DataOf(descriptor)[kSlotFlags]; }

bool IsLaidOut(Value cls) { return DataOf(cls)[kClassLaidOut] != 0; }

// The byte offset of an instance's slot word, checked against the instance's own record.
uint32_t SlotOffset(Value instance, Value entry) {
  Value position = Car(entry);
  int32_t word = IsFixnum(position) ? GetFixnum(position) : -1;
  uint32_t size = BlockWord(instance, kInstanceSize);
  if (word < kInstanceHeaderWords || 4 * static_cast<uint32_t>(word) + 4 > size)
    RaiseError(kErrBadArgument, SlotField(entry, kSlotName));
  return 4 * static_cast<uint32_t>(word);
}

uint32_t DescriptorBlockSize(Value) { return kSlotDescriptorSize; }

void DescriptorBlockWords(Value node, BlockWordVisitor visit) {
  for (uint32_t i = 0; i < kSlotValueFields; i++) visit(DataOf(node) + 4 * i);
}

}  // namespace

void InitSlots() {
  RegisterBoxedKind(NODE_SLOT_DESCRIPTOR, DescriptorBlockSize, DescriptorBlockWords);
  for (SlotOption& o : slotOptions) o.symbol = InternKeyword(o.keyword);
  defaultOption = InternKeyword(":default");
  allocateOption = InternKeyword(":allocate?");
  typeOption = InternKeyword(":type");
  configPathnameSymbol = InternSymbol("config-pathname");
  LoadedFileSymbol = InternSymbol("Loaded-File");
  autoInitializeSymbol = InternSymbol("auto-initialize?");
}

bool IsSlotOption(Value keyword) { return FindOption(keyword) != nullptr; }

bool IsEvaluatedSlotOption(Value keyword) { return OptionOf(keyword).evaluated; }

Value SlotDescriptorOf(Value entry) { return Cdr(entry); }

Value SlotField(Value entry, uint32_t field) { return BlockWord(Cdr(entry), field); }

bool SlotHasFlag(Value entry, uint8_t flag) { return (DescriptorFlags(Cdr(entry)) & flag) != 0; }

Value NewSlotDescriptor(Value name, Value owner) {
  ReserveIndirect(kSlotDescriptorSize);
  Value d = NewIndirect(kSlotDescriptorSize, TAG_SLOT_DESCRIPTOR, NODE_SLOT_DESCRIPTOR);
  const Value fields[kSlotValueFields] = {name, END, NO_VALUE, NO_VALUE, NIL, NIL, T, NIL, NIL, NIL, owner, NIL};
  memset(DataOf(d), 0, kSlotDescriptorSize);
  for (uint32_t i = 0; i < kSlotValueFields; i++) SetBlockWord(d, 4 * i, fields[i]);
  DataOf(d)[kSlotFlags] = kSlotAllocate;
  return d;
}

Value CopySlotDescriptor(Value entry, Value owner) {
  ReserveIndirect(kSlotDescriptorSize);
  Value d = NewIndirect(kSlotDescriptorSize, TAG_SLOT_DESCRIPTOR, NODE_SLOT_DESCRIPTOR);
  memcpy(DataOf(d), DataOf(Cdr(entry)), kSlotDescriptorSize);
  SetBlockWord(d, kSlotOwner, owner);
  return d;
}

void OwnSlotDescriptor(Value cls, Value entry) {
  if (SlotField(entry, kSlotOwner) == cls) return;
  SetCdr(entry, CopySlotDescriptor(entry, cls));
  StoreClassEntry(cls, SlotField(entry, kSlotName), entry);
}

Value GetSlotOption(Value option, Value entry) {
  const SlotOption& o = OptionOf(option);
  return o.flag ? Bool(SlotHasFlag(entry, o.flag)) : SlotField(entry, o.field);
}

void StoreSlotOption(Value option, Value entry, Value value) {
  const SlotOption& o = OptionOf(option);
  Value d = Cdr(entry);
  if (!o.flag)
    SetBlockWord(d, o.field, value);
  else if (IsTrue(value))
    DataOf(d)[kSlotFlags] |= o.flag;
  else
    DataOf(d)[kSlotFlags] &= static_cast<uint8_t>(~o.flag);
}

// A subclass whose option already holds the new value (through a descriptor shared with the
// class above) is left as it is and its subclasses are still visited.
void SetSlotOption(Value cls, Value name, Value option, Value value, Value old, Value parentEntry,
                   int mode) {
  CheckClassRecord(cls);
  if (GetTag(name) != TAG_SYMBOL) RaiseError(kErrBadArgument, name);
  const SlotOption& o = OptionOf(option);
  Value e = FindSlotEntry(cls, name);
  Value cur = NIL;
  bool alreadySet = false;
  if (e != END) {
    cur = GetSlotOption(option, e);
    alreadySet = mode == 7 && cur == AsStored(o, value);
    if (mode == 7 && cur != old && !alreadySet) return;
  }
  if (e == END) {
    if (IsLaidOut(cls)) RaiseError(kErrSlotAfterLayout, name);
    Value d = parentEntry == NIL ? NewSlotDescriptor(name, cls) : Cdr(parentEntry);
    e = NewNode(TAG_METHOD_SLOT, NIL, d);
    cur = GetSlotOption(option, e);
    StoreClassEntry(cls, name, e);
  } else if (!alreadySet) {
    bool fixedByLayout = option == allocateOption || option == typeOption;
    if (IsLaidOut(cls) && fixedByLayout && AsStored(o, value) != cur) RaiseError(kErrSlotOptionAfterLayout, option);
    OwnSlotDescriptor(cls, e);
  }
  if (!alreadySet) StoreSlotOption(option, e, value);
  if (mode == 4) old = cur;
  for (Value l = BlockWord(cls, kClassSubclasses); IsPair(l); l = Cdr(l))
    SetSlotOption(Car(l), name, option, value, old, e, 7);
}

// The allocated slots take one word each after the header, the highest selector index first.
void LayOutSlots(Value cls) {
  CheckClassRecord(cls);
  if (IsLaidOut(cls)) return;
  int32_t position = kInstanceHeaderWords;
  for (int32_t i = MethodTableSize(cls) - 1; i >= 0; i--) {
    Value entry = MethodTableEntry(cls, i);
    if (!IsSlotEntry(entry)) continue;
    if (SlotHasFlag(entry, kSlotAllocate))
      SetCar(entry, MakeFixnum(position++));
    else
      SetCar(entry, NIL);
  }
  if (4 * position > kInstanceSizeLimit) RaiseError(kErrBadArgument, cls);
  SetBlockInt16(cls, kClassInstanceSize, 4 * position);
  DataOf(cls)[kClassLaidOut] = 1;
}

Value ReadSlot(Value object, Value entry) {
  if (IsClassValue(object)) {
    CheckClassRecord(object);
    Value cv = SlotField(entry, kSlotClassValue);
    return cv == END ? NO_VALUE : cv;
  }
  return BlockWord(object, SlotOffset(object, entry));
}

void WriteSlot(Value object, Value entry, Value value) {
  if (IsClassValue(object)) {
    CheckClassRecord(object);
    OwnSlotDescriptor(object, entry);
    SetBlockWord(Cdr(entry), kSlotClassValue, value);
  } else {
    SetBlockWord(object, SlotOffset(object, entry), value);
  }
}

Value DefineSlot(Value cls, Value name, Value options) {
  CheckClassRecord(cls);
  DeclareSelector(cls, name, false);
  SetEntryOwner(SymbolEntryOf(name), END);
  for (Value l = options; IsPair(l); l = RestOf(Cdr(l))) {
    Value option = Car(l);
    Value form = FirstOf(Cdr(l));
    Value value = OptionOf(option).evaluated ? Eval(form) : form;
    SetSlotOption(cls, name, option, value, NIL, NIL, 4);
  }
  if (FindSlotEntry(cls, name) == END) SetSlotOption(cls, name, defaultOption, NO_VALUE, NIL, NIL, 4);
  Value entry = FindSlotEntry(cls, name);
  if (SlotHasFlag(entry, kSlotAllocate)) SetClassEntry(cls, name, SlotField(entry, kSlotDefault), NIL, 4);
  if (name == ConfigurationSymbol) {
    SelfFrame frame;
    frame.MakeCurrent();
    SetSelf(cls);
    SetSymbolValue(configPathnameSymbol, GetSymbolValue(LoadedFileSymbol));
    if (GetSymbolValue(autoInitializeSymbol) != NIL) {
      if (IsObjectOpened(cls)) CallFunction(CloseSymbol, END);
      CallFunction(InitializeSymbol, END);
    }
  }
  return name;
}

Value SelfSlotEntry(Value name) {
  Value entry = FindSlotEntry(ClassOf(CurrentSelf), name);
  if (entry == END) RaiseError(kErrBadArgument, name);
  return entry;
}

Value GetSlotInitialValue(Value name) {
  Value entry = FindSlotEntry(ClassOf(CurrentSelf), name);
  if (entry == END) return NO_VALUE;
  Value initform = SlotField(entry, kSlotInitform);
  return initform == NO_VALUE ? SlotField(entry, kSlotDefault) : Eval(initform);
}

Value WriteSelfSlot(Value entry, Value value) {
  Value writer = Eval(SlotField(entry, kSlotWriter));
  if (writer != NIL)
    CallFunction(writer, value, END);
  else if (SlotHasFlag(entry, kSlotLink))
    WriteSlot(CurrentSelf, entry, value);
  else
    SetSymbolValue(SlotField(entry, kSlotName), value);
  if (SlotHasFlag(entry, kSlotInvalidate)) CallFunction(InvalidateSymbol, END);
  return value;
}

Value ReadSlotWorker(Value entry) {
  Value reader = Eval(SlotField(entry, kSlotReader));
  if (reader != NIL) return CallFunction(reader, END);
  return GetSymbolValue(SlotField(entry, kSlotName));
}

Value ReadSlotRefWorker(Value entry) {
  Value reader = Eval(SlotField(entry, kSlotReader));
  if (reader != NIL) return CallFunction(reader, END);
  if (SlotHasFlag(entry, kSlotLink)) return GetSlotReference(SlotField(entry, kSlotName));
  return GetSymbolValue(SlotField(entry, kSlotName));
}

Value ObjectReference(Value v) { return IsObjectValue(v) ? GetSymbolValueIn(v, NameSymbol) : v; }

Value GetSlotReference(Value name) {
  Value entry = SelfSlotEntry(name);
  Value v = ReadSlot(CurrentSelf, entry);
  if (SlotField(entry, kSlotLinker) != NIL) return GetTag(v) == TAG_LINK ? Car(v) : v;
  if (!SlotHasFlag(entry, kSlotList)) return ObjectReference(v);
  Value head = NIL, tail = NIL;
  for (; IsPair(v); v = Cdr(v)) {
    Value pair = Cons(ObjectReference(Car(v)), NIL);
    if (tail == NIL) head = pair; else SetCdr(tail, pair);
    tail = pair;
  }
  return head;
}

Value SetSelfSlot(Value name, Value value) {
  WriteSlot(CurrentSelf, SelfSlotEntry(name), value);
  return value;
}

bool IsLinkedSlot(Value name) {
  Value entry = SelfSlotEntry(name);
  Value v = ReadSlot(CurrentSelf, entry);
  if (SlotField(entry, kSlotLinker) != NIL) return GetTag(v) == TAG_LINK;
  if (!SlotHasFlag(entry, kSlotList)) return IsObjectValue(v);
  for (; IsPair(v); v = Cdr(v))
    if (!IsObjectValue(Car(v))) return false;
  return v == NIL;
}
