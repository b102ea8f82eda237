// The language's primitives for classes, instances, slots and overrides.
#include "kernel/object_primitives.h"

#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/frame.h"
#include "kernel/list.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/send.h"
#include "kernel/slots.h"
#include "kernel/symbol.h"

namespace {

// Gives language code its access to classes, instances, slots and overrides. Some primitives act
// on the class or object passed to them, while those for methods, slots and overrides act on
// CurrentSelf, so the receiver must be current before they run. Most check their argument, hand
// the work to the kernel's object and slot functions and wrap the answer as a language value.
// Class and instance data stay in the heap records; the flag below is the only state held here.
// RegisterObjectPrimitives resets it and binds the functions to their names.
bool uniteSeen = false;  // the first unite-class of a run does not compare superclasses

void CheckSymbol(Value v) {
  if (GetTag(v) != TAG_SYMBOL) RaiseError(kErrBadArgument, v);
}

void CheckObject(Value v) {
  if (!IsObjectValue(v)) RaiseError(kErrBadArgument, v);
}

// The current object, which must have a record for overrides.
Value SelfWithRecord() {
  if (!HasObjectRecord(CurrentSelf)) RaiseError(kErrBadArgument, CurrentSelf);
  return CurrentSelf;
}

// A list field of a class; the root class has none.
Value ClassListField(Value cls, uint32_t field) {
  // The root carries the class tag but has no record, so it must be answered before
  // CheckClassRecord, which would raise for it.
  if (cls == ROOT_CLASS) return NIL;
  CheckClassRecord(cls);
  return BlockWord(cls, field);
}

// Builds the record, links the superclasses in the order given, adds obj-root if wanted, and
// enters the class in the loaded list last. The superclasses array ends with END and may be empty.
Value NewUnitedClass(Value name, const Value* superclasses, bool underObjRoot) {
  // All superclasses are checked before anything is made, so a bad one raises without leaving a
  // half-linked class in another class's subclass list.
  for (const Value* s = superclasses; *s != END; s++) CheckClassRecord(*s);
  Value cls = NewClassRecord();
  SetBlockWord(cls, kClassName, name);
  SetBlockWord(cls, kClassGenealogy, Cons(cls, NIL));
  DataOf(cls)[kClassUnited] = 1;
  for (; *superclasses != END; superclasses++) AddSuperclass(cls, name, *superclasses);
  Value objRoot = ObjRootClass();
  // Runs after the given superclasses are linked, because one of them may already bring obj-root
  // in. If a descends from obj-root, a new class under a gets no second, direct link.
  if (underObjRoot && !ClassIsA(cls, GetClassName(objRoot))) AddSuperclass(cls, name, objRoot);
  PushLoadedClass(cls);
  return cls;
}

}  // namespace

// --- primitives ---

static Value PrimNewClass(Value name, Value* superclasses) {
  return NewUnitedClass(name, superclasses, true);
}

// Differs from new-class only in that obj-root is not added: a mixin descends from it only if a
// given superclass does.
static Value PrimNewMixin(Value name, Value* superclasses) {
  return NewUnitedClass(name, superclasses, false);
}

static Value PrimMakeInstance(Value cls) { return MakeInstance(cls); }
static Value PrimSelf() { return CurrentSelf; }
static Value PrimIsObject(Value v) { return Bool(IsObjectValue(v)); }
static Value PrimIsClass(Value v) { return Bool(IsClassValue(v)); }
static Value PrimIsInstance(Value v) { return Bool(IsInstanceValue(v)); }
// This and the next two primitives answer the list held in the class record itself, not a copy, so
// a destructive change to the result changes the class.
static Value PrimAscendants(Value cls) { return ClassListField(cls, kClassSuperclasses); }
static Value PrimDescendants(Value cls) { return ClassListField(cls, kClassSubclasses); }
static Value PrimGenealogy(Value cls) { return ClassListField(cls, kClassGenealogy); }

static Value PrimSuperclass(Value object) {
  CheckObject(object);
  return GetSuperclass(object);
}

static Value PrimClassName(Value cls) {
  if (!IsClassValue(cls)) RaiseError(kErrBadArgument, cls);
  return GetClassName(cls);
}

static Value PrimObjectClass(Value object) {
  CheckObject(object);
  return ClassOf(object);
}

// Collected from the highest index down, so the list runs from the lowest index up.
static Value PrimObjectSlots(Value object) {
  CheckObject(object);
  Value cls = ClassOf(object);
  // The root class has no method table to walk, so it answers an empty list.
  if (!IsClassRecord(cls)) return NIL;
  Value names = NIL;
  for (int32_t i = MethodTableSize(cls) - 1; i >= 0; i--) {
    Value entry = MethodTableEntry(cls, i);
    // Entries that are not slots are skipped. With slots at indices 2 and 5, the name at 5 is
    // consed first and the name at 2 then goes in front of it.
    if (IsSlotEntry(entry)) names = Cons(SlotField(entry, kSlotName), names);
  }
  return names;
}

static Value PrimIsObjectOpened() { return Bool(IsObjectOpened(CurrentSelf)); }

static Value PrimClassTableSize(Value cls) {
  CheckClassRecord(cls);
  return MakeFixnum(MethodTableSize(cls));
}

static Value PrimIsClassUnited(Value cls) {
  CheckClassRecord(cls);
  return Bool(DataOf(cls)[kClassUnited] != 0);
}

// Marks an existing class as united. When superclasses are given, and this is not the first call
// of the run, they must be the very classes in the record's list, in the same order and number.
static Value PrimUniteClass(Value name, Value* superclasses) {
  Value cls = GetSymbolValue(name);
  if (!IsClassRecord(cls)) RaiseError(kErrBadArgument, name);
  if (*superclasses != END && uniteSeen) {
    Value own = BlockWord(cls, kClassSuperclasses);
    // With (a b) in the record, the arguments a b pass; b a raises with b; a b c raises with c, as
    // the list has run out; a alone leaves (b), which the check after the loop raises with.
    for (; *superclasses != END; superclasses++, own = Cdr(own))
      if (!IsPair(own) || Car(own) != *superclasses) RaiseError(kErrBadArgument, *superclasses);
    if (own != NIL) RaiseError(kErrBadArgument, own);
  }
  // Set only once the checks have passed, so a first call that raises for its name leaves the next
  // call still exempt from the comparison.
  uniteSeen = true;
  DataOf(cls)[kClassUnited] = 1;
  return cls;
}

// Only the laid-out mark is cleared. Existing instances carry their own byte size, so they stay
// readable when the class gets a new layout.
static Value PrimResetInited(Value cls) {
  CheckClassRecord(cls);
  DataOf(cls)[kClassLaidOut] = 0;
  return NO_VALUE;
}

static Value PrimRemoveClass(Value name) {
  CheckSymbol(name);
  Value cls = SymbolEntryOf(name)->value;
  if (!IsClassRecord(cls)) RaiseError(kErrBadArgument, name);
  // The close message goes out while the class is still bound to its name and linked under its
  // superclasses, so the method finds it intact.
  if (IsObjectOpened(cls)) Send(cls, CloseSymbol, END);
  SetEntryValue(SymbolEntryOf(name), NO_VALUE);
  // Drops the class from the subclass list of each direct superclass; without this, those lists
  // would keep it reachable.
  for (Value l = BlockWord(cls, kClassSuperclasses); IsPair(l); l = Cdr(l))
    SetBlockWord(Car(l), kClassSubclasses, DeleteEq(cls, BlockWord(Car(l), kClassSubclasses)));
  Collector.fullWanted = true;
  return NO_VALUE;
}

static Value PrimNewMethod(Value selector, Value value) {
  Value cls = CurrentSelf;
  CheckClassRecord(cls);
  // Method tables are indexed by selector number, so the selector is declared before the method is
  // stored under it.
  DeclareSelector(cls, selector, true);
  DefineMethod(cls, selector, value);
  return value;
}

// Registered as a special form, so the forms arrive unevaluated: the slot name first, then its
// options.
static Value PrimDefslot(Value forms) {
  CheckClassRecord(CurrentSelf);
  return DefineSlot(CurrentSelf, Car(forms), Cdr(forms));
}

static Value PrimSetSlotField(Value name, Value option, Value value) {
  Value cls = CurrentSelf;
  CheckClassRecord(cls);
  // Evaluation depends on the option: an expression for any other option is passed on as it
  // stands.
  if (IsEvaluatedSlotOption(option)) value = Eval(value);
  SetSlotOption(cls, name, option, value, NIL, NIL, 4);
  return NO_VALUE;
}

static Value PrimSlotExists(Value name) { return Bool(FindSlotEntry(ClassOf(CurrentSelf), name) != END); }
static Value PrimSlotName(Value name) { return SlotField(SelfSlotEntry(name), kSlotName); }

// The field offset is a template argument, so one body serves many names, such as slot-default and
// slot-type, while each instantiation remains a plain one-argument function.
template <uint32_t field>
Value PrimSlotWord(Value name) {
  return SlotField(SelfSlotEntry(name), field);
}

template <uint8_t flag>
Value PrimSlotFlag(Value name) {
  return Bool(SlotHasFlag(SelfSlotEntry(name), flag));
}

static Value PrimSlotInitialValue(Value name) {
  SelfSlotEntry(name);
  return GetSlotInitialValue(name);
}

static Value PrimReadSlot(Value name) { return ReadSlotWorker(SelfSlotEntry(name)); }
static Value PrimReadSlotRef(Value name) { return ReadSlotRefWorker(SelfSlotEntry(name)); }
static Value PrimWriteSlot(Value name, Value value) { return WriteSelfSlot(SelfSlotEntry(name), value); }

// The new pair goes in front and older ones for the same symbol stay. Adding f and then g for s
// gives ((s . g) (s . f)), where a search meets g first. The answered pair can be given to
// remove-override to take out exactly this entry.
static Value PrimAddOverride(Value symbol, Value value) {
  CheckSymbol(symbol);
  Value self = SelfWithRecord();
  Value pair = Cons(symbol, value);
  SetBlockWord(self, kObjectOverrides, Cons(pair, BlockWord(self, kObjectOverrides)));
  return pair;
}

static Value PrimRemoveOverride(Value override) {
  Value self = SelfWithRecord();
  Value overrides = BlockWord(self, kObjectOverrides);
  // A symbol selects its newest override only; anything else is taken as the pair itself and
  // matched by identity, so a look-alike pair removes nothing.
  Value pair = GetTag(override) == TAG_SYMBOL ? Assq(override, overrides) : override;
  SetBlockWord(self, kObjectOverrides, DeleteEq(pair, overrides));
  return NO_VALUE;
}

// Finds the running override of the symbol by the function of the current lexical frame, and
// answers what it hides: the next older override, else the class-level value.
static Value PrimOverriden(Value forms) {
  Value symbol = Car(forms);
  CheckSymbol(symbol);
  Value self = CurrentSelf;
  Value running = CurrentFrame && CurrentFrame->lexical ? CurrentFrame->lexical->function : NIL;
  // With overrides ((s . g) (s . f)), a call made while g runs answers f, and one made while f
  // runs answers the class-level value. A function that is not in the list, or a missing frame,
  // also leads to the class-level value.
  Value l = HasObjectRecord(self) && running != NIL ? BlockWord(self, kObjectOverrides) : NIL;
  for (; IsPair(l); l = Cdr(l))
    if (Car(Car(l)) == symbol && Cdr(Car(l)) == running) break;
  if (IsPair(l)) {
    Value older = Assq(symbol, Cdr(l));
    if (older != NIL) return Cdr(older);
  }
  return GetClassLevelValue(self, symbol);
}

// The digit in each call must match the function's parameter count; the Rest forms pass further
// arguments as an array ended by END.
void RegisterObjectPrimitives(Module& module) {
  // Registering starts a new run, so the first unite-class after it skips the comparison again.
  uniteSeen = false;
  module.DefinePrimitive1Rest("new-class", PrimNewClass);
  module.DefinePrimitive1Rest("new-mixin", PrimNewMixin);
  module.DefinePrimitive1("make-instance", PrimMakeInstance);
  module.DefinePrimitive0("self", PrimSelf);
  module.DefinePrimitive1("object?", PrimIsObject);
  module.DefinePrimitive1("class?", PrimIsClass);
  module.DefinePrimitive1("instance?", PrimIsInstance);
  module.DefinePrimitive1("ascendants", PrimAscendants);
  module.DefinePrimitive1("descendants", PrimDescendants);
  module.DefinePrimitive1("genealogy", PrimGenealogy);
  module.DefinePrimitive1("superclass", PrimSuperclass);
  module.DefinePrimitive1("class-name", PrimClassName);
  module.DefinePrimitive1("object-class", PrimObjectClass);
  module.DefinePrimitive1("object-slots", PrimObjectSlots);
  module.DefinePrimitive0("object-opened?", PrimIsObjectOpened);
  module.DefinePrimitive1("class-table-size", PrimClassTableSize);
  module.DefinePrimitive1("class-united?", PrimIsClassUnited);
  module.DefinePrimitive1Rest("unite-class", PrimUniteClass);
  module.DefinePrimitive1("reset-inited", PrimResetInited);
  module.DefinePrimitive1("remove-class", PrimRemoveClass);
  module.DefinePrimitive2("new-method", PrimNewMethod);
  module.DefineSpecialForm("defslot", PrimDefslot);
  module.DefinePrimitive3("set-slot-field", PrimSetSlotField);
  module.DefinePrimitive1("slot-exists?", PrimSlotExists);
  module.DefinePrimitive1("slot-name", PrimSlotName);
  module.DefinePrimitive1("slot-default", PrimSlotWord<kSlotDefault>);
  module.DefinePrimitive1("slot-initform", PrimSlotWord<kSlotInitform>);
  module.DefinePrimitive1("slot-initialize?", PrimSlotWord<kSlotInitialize>);
  module.DefinePrimitive1("slot-linker", PrimSlotWord<kSlotLinker>);
  module.DefinePrimitive1("slot-type", PrimSlotWord<kSlotType>);
  module.DefinePrimitive1("slot-reader", PrimSlotWord<kSlotReader>);
  module.DefinePrimitive1("slot-writer", PrimSlotWord<kSlotWriter>);
  module.DefinePrimitive1("slot-chooser", PrimSlotWord<kSlotChooser>);
  module.DefinePrimitive1("slot-info", PrimSlotWord<kSlotInfo>);
  module.DefinePrimitive1("slot-allocate?", PrimSlotFlag<kSlotAllocate>);
  module.DefinePrimitive1("slot-link?", PrimSlotFlag<kSlotLink>);
  module.DefinePrimitive1("slot-list?", PrimSlotFlag<kSlotList>);
  module.DefinePrimitive1("slot-editable?", PrimSlotFlag<kSlotEditable>);
  module.DefinePrimitive1("slot-invalidate?", PrimSlotFlag<kSlotInvalidate>);
  module.DefinePrimitive1("slot-required?", PrimSlotFlag<kSlotRequired>);
  module.DefinePrimitive1("slot-initial-value", PrimSlotInitialValue);
  module.DefinePrimitive1("read-slot", PrimReadSlot);
  module.DefinePrimitive1("read-slot-ref", PrimReadSlotRef);
  module.DefinePrimitive2("write-slot", PrimWriteSlot);
  module.DefinePrimitive2("add-override", PrimAddOverride);
  module.DefinePrimitive1("remove-override", PrimRemoveOverride);
  module.DefineSpecialForm("overriden", PrimOverriden);
}
