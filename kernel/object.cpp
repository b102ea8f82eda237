// Classes, selectors and instances: class records, method tables, method propagation and native peers.
#include "kernel/object.h"

#include <algorithm>
#include <vector>

#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/frame.h"
#include "kernel/list.h"
#include "kernel/memory.h"
#include "kernel/module.h"
#include "kernel/object_primitives.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "kernel/slots.h"
#include "kernel/symbol.h"

// Keeps classes and instances as collector-managed blocks and finds a class's methods and slots
// through one table indexed by selector number. DefineClass builds a record, links it under its
// superclasses and copies down the entries it lacks, so a lookup reads a single table and never
// climbs. The price is paid on change: SetClassEntry walks the subclass lists to update the
// copies. A symbol's first method may stay on the symbol itself, with its owner class, until
// DeclareSelector moves it into tables. Init must register both block kinds and intern the symbols
// before the first class is made.
Value NameSymbol = NIL, InitializeSymbol = NIL, FindLinkSymbol = NIL, InvalidateSymbol = NIL;
Value CloseSymbol = NIL;

namespace {

constexpr int32_t kInitialTableEntries = 200;  // a new table has at least this many entries
constexpr int32_t kTableGrowth = 25;           // entries added beyond an index that overflows a table
constexpr int32_t kMaxTableEntries = 16383;    // a table's byte size is a 16-bit count
// Leaves room for the growth step: the highest index is 16357, and a table resized for it gets
// 16357 + 25 = 16382 entries, still within the limit.
constexpr int32_t kMaxSelectors = kMaxTableEntries - kTableGrowth;

// The next free selector index. Indexes are shared by all classes, so a given symbol sits at the
// same position in every table that reaches that far.
int32_t selectorCount = 0;
Value kavrelSymbol = NIL, loadedClassesSymbol = NIL, objRootSymbol = NIL;
Value objRootClass = NIL;

// Creators are native functions; class records hold their index here, 0 for none.
std::vector<ClassCreator>& Creators() {
  // Element 0 is a null creator, so index 0 in a zeroed class record reads back as "no creator".
  // Elements are appended and never removed, which keeps the indexes held in records valid.
  static std::vector<ClassCreator> creators(1, nullptr);
  return creators;
}

uint32_t CreatorIndex(ClassCreator creator) {
  if (!creator) return 0;
  std::vector<ClassCreator>& creators = Creators();
  auto found = std::find(creators.begin(), creators.end(), creator);
  if (found != creators.end()) return static_cast<uint32_t>(found - creators.begin());
  creators.push_back(creator);
  return static_cast<uint32_t>(creators.size() - 1);
}

// Skips the 4-byte size word at the start of the block: entry 0 is at offset 4, entry 10 at 44.
uint32_t TableEntryOffset(int32_t index) { return 4 + 4 * static_cast<uint32_t>(index); }

Value NewMethodTable(int32_t entries) {
  Value table = NewRawBlock(4 * static_cast<uint32_t>(entries));
  // END marks an empty entry. The fill matters because lookups, inheritance and the collector's
  // visitor all read entries that were never stored.
  for (int32_t i = 0; i < entries; i++) SetBlockWord(table, TableEntryOffset(i), END);
  return table;
}

void SetMethodTableEntry(Value cls, int32_t index, Value value) {
  SetBlockWord(BlockWord(cls, kClassTable), TableEntryOffset(index), value);
}

// Replaces the table by one of the given size, keeping the entries it had.
void ResizeMethodTable(Value cls, int32_t entries) {
  // Checked before anything is allocated or changed, so on this error the class keeps its old
  // table.
  if (entries > kMaxTableEntries) RaiseError(kErrMemory, NIL);
  Value table = NewMethodTable(entries);
  int32_t kept = std::min(MethodTableSize(cls), entries);
  memcpy(DataOf(table) + TableEntryOffset(0), DataOf(BlockWord(cls, kClassTable)) + TableEntryOffset(0),
         4 * static_cast<uint32_t>(kept));
  SetBlockWord(cls, kClassTable, table);
  SetBlockInt16(cls, kClassTableSize, entries);
}

// The result of NConc is stored back because an empty field is NIL and has no last cell to which
// the tail could be attached.
void AppendToField(Value cls, uint32_t field, Value tail) {
  SetBlockWord(cls, field, NConc(BlockWord(cls, field), tail));
}

// The linking step shared by DefineClass and AddSuperclass.
void LinkSuperclass(Value cls, Value name, Value superclass) {
  CheckClassRecord(superclass);
  RemoveSubclassNamed(superclass, name);
  AppendToField(superclass, kClassSubclasses, Cons(cls, NIL));
  AppendToField(cls, kClassSuperclasses, Cons(superclass, NIL));
  AppendToField(cls, kClassGenealogy, CopyList(BlockWord(superclass, kClassGenealogy)));
  InheritEntries(cls, superclass);
}

void PassOn(Value cls, Value symbol, Value value, Value old, int mode) {
  for (Value l = BlockWord(cls, kClassSubclasses); IsPair(l); l = Cdr(l))
    SetClassEntry(Car(l), symbol, value, old, mode);
}

// --- collector support ---

constexpr uint32_t kClassValueFields[] = {kObjectClass, kObjectPeer,        kObjectOverrides, kClassName,
                                          kClassTable,  kClassSuperclasses, kClassSubclasses, kClassGenealogy};

uint32_t ClassBlockSize(Value) { return kClassRecordSize; }

// The method table is read from the record once its field has been visited.
void ClassBlockWords(Value node, BlockWordVisitor visit) {
  // These fields are the ones holding Values; the creator index and the sizes are plain numbers
  // and must not be handed to the visitor. A new Value field in the record has to be added to
  // kClassValueFields, which also gives it its NIL start.
  for (uint32_t field : kClassValueFields) visit(DataOf(node) + field);
  Value table = BlockWord(node, kClassTable);
  // A record whose table field is still NIL has no entries to visit.
  if (GetTag(table) != TAG_RAW_BLOCK) return;
  int32_t total;
  memcpy(&total, DataOf(table), 4);
  for (int32_t i = 0; TableEntryOffset(i) + 4 <= static_cast<uint32_t>(total); i++)
    visit(DataOf(table) + TableEntryOffset(i));
}

// Every word of the record is a Value: the header, then the slots as they were laid out when
// the record was made, whatever the class's present layout.
uint32_t InstanceBlockSize(Value node) { return BlockWord(node, kInstanceSize); }

void InstanceBlockWords(Value node, BlockWordVisitor visit) {
  uint32_t size = BlockWord(node, kInstanceSize);
  // The size word is a byte count, not a Value, so it is passed over.
  for (uint32_t offset = 0; offset + 4 <= size; offset += 4)
    if (offset != kInstanceSize) visit(DataOf(node) + offset);
}

}  // namespace

void CheckClassRecord(Value v) {
  if (!IsClassRecord(v)) RaiseError(kErrBadArgument, v);
}

Value ClassOf(Value object) { return IsInstanceValue(object) ? BlockWord(object, kObjectClass) : object; }

// --- class records and method tables ---

Value NewClassRecord() {
  Value table = NewMethodTable(std::max(kInitialTableEntries, selectorCount));
  ReserveIndirect(kClassRecordSize);
  Value cls = NewIndirect(kClassRecordSize, TAG_CLASS, NODE_CLASS);
  // Zeroing gives the number fields their start, including creator index 0; the Value fields are
  // then set to NIL, since the collector visits them.
  memset(DataOf(cls), 0, kClassRecordSize);
  for (uint32_t field : kClassValueFields) SetBlockWord(cls, field, NIL);
  SetBlockWord(cls, kObjectClass, cls);
  SetBlockWord(cls, kClassTable, table);
  SetBlockInt16(cls, kClassTableSize, std::max(kInitialTableEntries, selectorCount));
  return cls;
}

int32_t MethodTableSize(Value cls) { return BlockInt16(cls, kClassTableSize); }

Value MethodTableEntry(Value cls, int32_t index) {
  return BlockWord(BlockWord(cls, kClassTable), TableEntryOffset(index));
}

Value GetClassEntry(Value cls, Value symbol) {
  if (!IsClassRecord(cls) || GetTag(symbol) != TAG_SYMBOL) return END;
  int32_t index = SymbolEntryOf(symbol)->selector;
  // A class made before the symbol got its index may have a shorter table, so an index past the
  // end means "no entry" and must not be read. A negative selector means no index was ever
  // assigned.
  if (index < 0 || index >= MethodTableSize(cls)) return END;
  return MethodTableEntry(cls, index);
}

// A symbol without a selector index gets one first.
void StoreClassEntry(Value cls, Value symbol, Value value) {
  AssignSelectorIndex(symbol);
  int32_t index = SymbolEntryOf(symbol)->selector;
  // An index of 200 in a table of 200 entries makes it 225 long, so the next few new selectors
  // need no further copy.
  if (index >= MethodTableSize(cls)) ResizeMethodTable(cls, index + kTableGrowth);
  SetMethodTableEntry(cls, index, value);
}

// Methods and slots share one table, so a symbol names one or the other in a class, not both. END
// here means either no entry or a slot.
Value FindMethodEntry(Value cls, Value symbol) {
  Value e = GetClassEntry(cls, symbol);
  return IsSlotEntry(e) ? END : e;
}

Value FindSlotEntry(Value cls, Value symbol) {
  Value e = GetClassEntry(cls, symbol);
  return IsSlotEntry(e) ? e : END;
}

Value GetClassName(Value object) {
  Value cls = ClassOf(object);
  if (cls == ROOT_CLASS) return kavrelSymbol;
  return IsClassRecord(cls) ? BlockWord(cls, kClassName) : NIL;
}

Value GetSuperclass(Value object) {
  Value cls = ClassOf(object);
  return IsClassRecord(cls) ? Last(BlockWord(cls, kClassSuperclasses)) : NIL;
}

// Compares names, not records, and searches the superclasses depth first; two class records with
// the same name are therefore not told apart.
bool ClassIsA(Value cls, Value name) {
  if (!IsClassRecord(cls)) return false;
  if (BlockWord(cls, kClassName) == name) return true;
  for (Value l = BlockWord(cls, kClassSuperclasses); IsPair(l); l = Cdr(l))
    if (ClassIsA(Car(l), name)) return true;
  return false;
}

bool ObjectIsA(Value object, Value name) {
  return HasObjectRecord(object) && ClassIsA(ClassOf(object), name);
}

// Also true for a value that is not a class record at all, since ClassIsA answers false for it;
// callers that need a class must check that separately.
bool IsMixinClass(Value v) { return v != ROOT_CLASS && !ClassIsA(v, objRootSymbol); }

int32_t SelectorCount() { return selectorCount; }

Value ObjRootClass() { return objRootClass; }

// --- defining classes ---

Value DefineClass(const char* name, ClassCreator creator, Value superclasses) {
  Value nameSymbol = InternSymbol(name);
  Value cls = NewClassRecord();
  SetBlockWord(cls, kClassName, nameSymbol);
  SetBlockWord(cls, kClassCreator, CreatorIndex(creator));
  SetBlockWord(cls, kClassGenealogy, Cons(cls, NIL));
  // A single class is accepted in place of a list. With NIL the loop does nothing and the class
  // has no superclass.
  if (IsClassValue(superclasses)) superclasses = Cons(superclasses, NIL);
  for (Value l = superclasses; IsPair(l); l = Cdr(l)) LinkSuperclass(cls, nameSymbol, Car(l));
  SetSymbolValue(nameSymbol, cls);
  PushLoadedClass(cls);
  return cls;
}

// Besides linking, this replaces the class's creator by that of the new superclass, even when the
// latter has none.
void AddSuperclass(Value cls, Value name, Value superclass) {
  LinkSuperclass(cls, name, superclass);
  SetBlockWord(cls, kClassCreator, BlockWord(superclass, kClassCreator));
}

void RemoveSubclassNamed(Value cls, Value name) {
  Value subclasses = BlockWord(cls, kClassSubclasses);
  for (Value l = subclasses; IsPair(l); l = Cdr(l)) {
    if (GetClassName(Car(l)) == name) {
      SetBlockWord(cls, kClassSubclasses, DeleteEq(Car(l), subclasses));
      // Stops at the first match, as the list being walked has just been changed.
      return;
    }
  }
}

// From the highest index down; entries the class has already stay, so the first superclass wins.
void InheritEntries(Value cls, Value superclass) {
  int32_t size = MethodTableSize(superclass);
  if (MethodTableSize(cls) < size) ResizeMethodTable(cls, size);
  for (int32_t i = size - 1; i >= 0; i--) {
    Value entry = MethodTableEntry(superclass, i);
    if (entry == END || MethodTableEntry(cls, i) != END) continue;
    // A slot entry gets a node of its own with an empty first part, while the rest, the
    // descriptor, stays shared with the superclass. Methods are copied as they are.
    if (IsSlotEntry(entry)) entry = NewNode(TAG_METHOD_SLOT, NIL, Cdr(entry));
    SetMethodTableEntry(cls, i, entry);
  }
}

void PushLoadedClass(Value cls) {
  SetSymbolValue(loadedClassesSymbol, Cons(cls, GetSymbolValue(loadedClassesSymbol)));
}

ClassCreator GetClassCreator(Value cls) {
  uint32_t index = IsClassRecord(cls) ? BlockWord(cls, kClassCreator) : 0;
  return index < Creators().size() ? Creators()[index] : nullptr;
}

// --- selectors and methods ---

void AssignSelectorIndex(Value symbol) {
  if (GetTag(symbol) != TAG_SYMBOL) RaiseError(kErrBadArgument, symbol);
  // An index once given is kept, because tables already filled rely on it.
  if (SymbolEntryOf(symbol)->selector >= 0) return;
  if (selectorCount >= kMaxSelectors) RaiseError(kErrMemory, NIL);
  SymbolEntryOf(symbol)->selector = static_cast<int16_t>(selectorCount++);
}

void DeclareSelector(Value context, Value symbol, bool isMethod) {
  if (GetTag(symbol) != TAG_SYMBOL) RaiseError(kErrBadArgument, symbol);
  SymbolEntry* e = SymbolEntryOf(symbol);
  if (HasObjectRecord(context) && (!isMethod || e->owner != 0 || e->value != NO_VALUE))
    AssignSelectorIndex(symbol);
  Value owner = SymbolEntryOf(symbol)->owner;
  if (IsClassRecord(owner) && (!isMethod || context != owner)) {
    AssignSelectorIndex(symbol);
    Value method = SymbolEntryOf(symbol)->value;
    // The method moves from the symbol into the owner's table. The owner is set to END first, or
    // DefineMethod would find s->owner == cls and merely store the value on the symbol again. The
    // value is cleared last, after the table holds the method.
    SetEntryOwner(SymbolEntryOf(symbol), END);
    DefineMethod(owner, symbol, method);
    SetEntryValue(SymbolEntryOf(symbol), NO_VALUE);
  }
}

void DefineMethod(Value cls, Value symbol, Value value) { SetClassEntry(cls, symbol, value, NIL, 0); }

// A class value already identical to the new one (a descriptor shared with the class above) is
// left as it is, but the subclasses are still visited, so that those with a copy of their own
// that still holds the old value get the new one too.
void SetClassEntry(Value cls, Value symbol, Value value, Value old, int mode) {
  CheckClassRecord(cls);
  if (GetTag(symbol) != TAG_SYMBOL) RaiseError(kErrBadArgument, symbol);
  Value m = FindMethodEntry(cls, symbol);
  Value e = FindSlotEntry(cls, symbol);
  Value cv = e == END ? END : SlotField(e, kSlotClassValue);
  switch (mode) {
    case 0: {
      SymbolEntry* s = SymbolEntryOf(symbol);
      if (s->owner == cls) {
        SetEntryValue(s, value);
      } else if (s->owner == 0 && s->value == NO_VALUE) {
        SetEntryValue(s, value);
        SetEntryOwner(s, cls);
      } else if (m == END) {
        SetClassEntry(cls, symbol, value, old, 1);
      } else {
        StoreClassEntry(cls, symbol, value);
        // m was read before the store, so it is still the replaced method, by which subclasses
        // recognise their inherited copies.
        PassOn(cls, symbol, value, m, 3);
      }
      return;
    }
    case 1:
      // A slot that has no class value does not block the method: its entry is overwritten.
      if ((e != END && cv != END) || m != END) return;
      StoreClassEntry(cls, symbol, value);
      PassOn(cls, symbol, value, old, 1);
      return;
    case 3:
      if ((e != END && cv != END) || m == END || m != old) return;
      StoreClassEntry(cls, symbol, value);
      PassOn(cls, symbol, value, old, 3);
      return;
    case 4:
      if (e == END) return;
      if (cv == END) {
        SetClassEntry(cls, symbol, value, old, 5);
        return;
      }
      WriteSlot(cls, e, value);
      PassOn(cls, symbol, value, cv, 7);
      return;
    case 5:
      if (e == END || cv != END) return;
      WriteSlot(cls, e, value);
      PassOn(cls, symbol, value, old, 5);
      return;
    case 7:
      if (e == END || cv == END || (cv != old && cv != value)) return;
      if (cv != value) WriteSlot(cls, e, value);
      PassOn(cls, symbol, value, old, 7);
      return;
    default:
      PassOn(cls, symbol, value, old, mode);
  }
}

// --- instances and peers ---

Value AllocateInstanceRecord(uint32_t size) {
  ReserveIndirect(size);
  Value object = NewIndirect(size, TAG_INSTANCE, NODE_INSTANCE);
  // Every word except the size is visited as a Value, so none may be left unset. NO_VALUE also
  // remains in slots that receive no default.
  for (uint32_t offset = 0; offset + 4 <= size; offset += 4) SetBlockWord(object, offset, NO_VALUE);
  SetBlockWord(object, kObjectClass, NIL);
  SetBlockWord(object, kObjectPeer, NIL);
  SetBlockWord(object, kObjectOverrides, NIL);
  SetBlockWord(object, kInstanceSize, size);
  return object;
}

Value MakeInstance(Value cls) {
  CheckClassRecord(cls);
  // The layout comes first because the instance size is read from the class right after it.
  LayOutSlots(cls);
  // The size is kept in 16 bits and read back signed; the cast restores sizes above 32767, so
  // 40000, read as -25536, becomes 40000 again.
  Value object = AllocateInstanceRecord(static_cast<uint16_t>(BlockInt16(cls, kClassInstanceSize)));
  SetBlockWord(object, kObjectClass, cls);
  int32_t size = MethodTableSize(cls);
  for (int32_t i = 0; i < size; i++) {
    Value entry = MethodTableEntry(cls, i);
    if (IsSlotEntry(entry) && SlotHasFlag(entry, kSlotAllocate))
      WriteSlot(object, entry, SlotField(entry, kSlotDefault));
  }
  return object;
}

Value NewInitializedInstance(Value cls) {
  Value object = MakeInstance(cls);
  Send(object, InitializeSymbol, END);
  return object;
}

Value GetObjectPeer(Value object) { return HasObjectRecord(object) ? BlockWord(object, kObjectPeer) : NIL; }

bool IsObjectOpened(Value object) { return GetObjectPeer(object) != NIL; }

void SetObjectPeer(Value object, Value word) {
  if (!HasObjectRecord(object)) RaiseError(kErrBadArgument, object);
  Value old = BlockWord(object, kObjectPeer);
  // Without this return, storing the same peer again would null the very pointer that is being
  // kept.
  if (old == word) return;
  // The old pointer Value may still be held elsewhere, so its raw pointer is cleared and other
  // holders find null instead of the detached native object.
  if (GetTag(old) == TAG_POINTER && PointerTypeOf(old).Index() == kCppObjectType)
    PointerType::SetRawPointer(old, nullptr);
  SetBlockWord(object, kObjectPeer, word);
}

Value GetCppPeer(Value object) {
  Value peer = GetObjectPeer(object);
  // An object without a peer has NIL here and raises the same error as one whose peer is not a
  // pointer.
  if (GetTag(peer) != TAG_POINTER) RaiseError(kErrNoNativePeer, object);
  return peer;
}

// --- module ---

namespace {
class ObjectModule : public Module {
 public:
  ObjectModule() : Module("Kernel/Object") {}
  void Init() override {
    Module::Init();
    selectorCount = 0;
    RegisterBoxedKind(NODE_CLASS, ClassBlockSize, ClassBlockWords);
    RegisterBoxedKind(NODE_INSTANCE, InstanceBlockSize, InstanceBlockWords);
    kavrelSymbol = InternSymbolValue("KAVREL", ROOT_CLASS);
    InitSlots();
    InternSymbol("superclass");
    FindLinkSymbol = InternSymbol("find-link");
    InternSymbol("auto-initialize?");
    InternSymbol("configuration");
    InternSymbol("config-pathname");
    CloseSymbol = InternSymbol("close");
    InitializeSymbol = InternSymbol("initialize");
    InvalidateSymbol = InternSymbol("invalidate");
    InternSymbol("boolean");
    InternSymbol("byte");
    InternSymbol("word");
    objRootSymbol = InternSymbol("obj-root");
    NameSymbol = InternSymbol("name");
    // Must come before DefineClass, which pushes the new class onto this symbol's list.
    loadedClassesSymbol = InternSymbolValue("Loaded-Classes", NIL);
    objRootClass = DefineClass("obj-root", nullptr, NIL);
    RegisterObjectPrimitives(*this);
  }
  void MarkRoots() override {
    MarkValue(CurrentSelf);
    // This class is held in a C++ variable, which the collector cannot find by itself. Marking it
    // also reaches its descendants through the subclass lists.
    MarkValue(objRootClass);
  }
};
ObjectModule module;
}  // namespace
Module& KernelObjectModule = module;
