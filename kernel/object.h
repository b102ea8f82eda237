// Classes, selectors and instances: class records, method tables, method propagation and native peers.
#pragma once

#include <cstdint>
#include <cstring>

#include "kernel/value.h"

class CppObject;

// Makes the native peer of a new object and answers its "cpp object" pointer value.
typedef Value (*ClassCreator)();

// Fields shared by class records and instance records.
constexpr uint32_t kObjectClass = 0;      // the class; a class names itself
constexpr uint32_t kObjectPeer = 4;       // NIL, t, or a "cpp object" pointer value
constexpr uint32_t kObjectOverrides = 8;  // association list of (symbol . value)

// Class record fields after the shared ones.
constexpr uint32_t kClassName = 12;
constexpr uint32_t kClassTable = 16;         // raw block of table-size entries
constexpr uint32_t kClassCreator = 20;       // index of the creator, 0 for none
constexpr uint32_t kClassSuperclasses = 24;
constexpr uint32_t kClassSubclasses = 28;
constexpr uint32_t kClassGenealogy = 32;
constexpr uint32_t kClassTableSize = 36;     // int16
constexpr uint32_t kClassInstanceSize = 38;  // int16, bytes
constexpr uint32_t kClassLaidOut = 40;       // byte
constexpr uint32_t kClassUnited = 41;        // byte
constexpr uint32_t kClassRecordSize = 42;

// An instance record also keeps its own byte size, so that records made before a class is laid
// out again keep their size for the collector and bound every slot access.
constexpr uint32_t kInstanceSize = 12;
constexpr int32_t kInstanceHeaderWords = 4;
constexpr int32_t kInstanceSizeLimit = INT16_MAX;  // the class record keeps the instance size in 16 bits

// Words of heap blocks, which start on even addresses only.
inline Value BlockWord(Value boxed, uint32_t offset) {
  Value w;
  memcpy(&w, DataOf(boxed) + offset, 4);
  return w;
}
inline void SetBlockWord(Value boxed, uint32_t offset, Value w) { memcpy(DataOf(boxed) + offset, &w, 4); }
inline int16_t BlockInt16(Value boxed, uint32_t offset) {
  int16_t n;
  memcpy(&n, DataOf(boxed) + offset, 2);
  return n;
}
inline void SetBlockInt16(Value boxed, uint32_t offset, int32_t n) {
  int16_t narrow = static_cast<int16_t>(n);
  memcpy(DataOf(boxed) + offset, &narrow, 2);
}

inline bool IsClassValue(Value v) { return GetTag(v) == TAG_CLASS; }
// A class with a record: any class but the root.
inline bool IsClassRecord(Value v) { return GetTag(v) == TAG_CLASS && v != ROOT_CLASS; }
inline bool IsInstanceValue(Value v) { return GetTag(v) == TAG_INSTANCE; }
inline bool IsObjectValue(Value v) { return IsClassValue(v) || IsInstanceValue(v); }
// A class or an instance with a record.
inline bool HasObjectRecord(Value v) { return IsInstanceValue(v) || IsClassRecord(v); }
inline bool IsSlotEntry(Value v) { return GetTag(v) == TAG_METHOD_SLOT; }

// Kernel error 2 with the value unless it is a class with a record.
void CheckClassRecord(Value v);
// The class of an instance; a class is its own class, the root included.
Value ClassOf(Value object);

// --- class records and method tables ---
Value NewClassRecord();
int32_t MethodTableSize(Value cls);
Value MethodTableEntry(Value cls, int32_t index);
// END when the symbol has no selector index or the index lies beyond the table.
Value GetClassEntry(Value cls, Value symbol);
void StoreClassEntry(Value cls, Value symbol, Value value);
Value FindMethodEntry(Value cls, Value symbol);
Value FindSlotEntry(Value cls, Value symbol);
Value GetClassName(Value object);
Value GetSuperclass(Value object);
bool ClassIsA(Value cls, Value name);
bool ObjectIsA(Value object, Value name);
bool IsMixinClass(Value v);
int32_t SelectorCount();
// The class obj-root made by the init hook; new-class links it under every class that lacks it.
Value ObjRootClass();

// --- defining classes ---
// Binds the class to the name's global value and enters it in Loaded-Classes; superclasses is
// one class or a list of them.
Value DefineClass(const char* name, ClassCreator creator, Value superclasses);
void AddSuperclass(Value cls, Value name, Value superclass);
void RemoveSubclassNamed(Value cls, Value name);
void InheritEntries(Value cls, Value superclass);
void PushLoadedClass(Value cls);
ClassCreator GetClassCreator(Value cls);

// --- selectors and methods ---
void AssignSelectorIndex(Value symbol);
void DeclareSelector(Value context, Value symbol, bool isMethod);
void DefineMethod(Value cls, Value symbol, Value value);
// Modes: 0 define, 1 fill where empty, 3 replace what was inherited, 4 a slot's class value on the
// defining class, 5 class value where none, 7 class value where still the old one.
void SetClassEntry(Value cls, Value symbol, Value value, Value old, int mode);

// --- instances and peers ---
Value AllocateInstanceRecord(uint32_t size);
Value MakeInstance(Value cls);
Value NewInitializedInstance(Value cls);
Value GetObjectPeer(Value object);
bool IsObjectOpened(Value object);
// Nulls the raw pointer of a replaced "cpp object" peer, so no stale copy reaches the native object.
void SetObjectPeer(Value object, Value word);
// Kernel error 69 with the object when it has no native peer.
Value GetCppPeer(Value object);

// Symbols the object system sends or reads, interned by its init hook.
extern Value NameSymbol, InitializeSymbol, FindLinkSymbol, InvalidateSymbol, CloseSymbol;
