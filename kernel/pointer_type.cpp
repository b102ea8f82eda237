// Foreign pointer kinds: the registry, the ten built-in kinds, and pointer values over the native table.
#include "kernel/pointer_type.h"

#include <windows.h>

#include <cinttypes>
#include <cstdio>

#include "kernel/memory.h"
#include "kernel/native_table.h"

namespace {

// Zero-initialised before any constructor runs, whatever the order of static initialisation.
PointerType* registrySlots[kMaxPointerTypes];
// Doubles as the next free index. Entries are never removed, so a registered kind must outlive the
// values that carry its index.
uint32_t registryCount;

constexpr UINT kRegistryFullExitCode = static_cast<UINT>(-1);

uintptr_t RawNumber(const void* raw) { return reinterpret_cast<uintptr_t>(raw); }

// 0 for a raw pointer that is no handle number.
Handle HandleOfRaw(const void* raw) { return RawNumber(raw) <= UINT16_MAX ? static_cast<Handle>(RawNumber(raw)) : 0; }

// These kinds differ only in their two flags. Printing and disposal stay with the base class, so
// even an owned kind such as "offscreen" releases nothing until a disposer is installed.
class FlaggedPointerType : public PointerType {
 public:
  FlaggedPointerType(const char* name, bool handleKind, bool owned)
      : PointerType(name, BuiltIn()), handleKind_(handleKind), owned_(owned) {}
  bool IsHandleKind() const override { return handleKind_; }
  bool IsOwned() const override { return owned_; }

 private:
  bool handleKind_;
  bool owned_;
};

// Printing and disposal are overridden outright, so a printer or disposer installed on this kind
// would never be called.
class MemoryPointerType : public PointerType {
 public:
  MemoryPointerType() : PointerType("memory pointer", BuiltIn()) {}
  void PrintPointer(char* buffer, size_t size, void* raw) const override {
    snprintf(buffer, size, "<%s %" PRIxPTR " of size %d>", Name(), RawNumber(raw),
             static_cast<int>(GetPtrSize(raw)));
  }
  void DisposePointer(Value pointer) const override { DisposePtrValue(pointer); }
  void DisposeRaw(void* raw) const override { DisposePtr(raw); }
  bool IsOwned() const override { return true; }
};

class HandlePointerType : public PointerType {
 public:
  HandlePointerType() : PointerType("handle", BuiltIn()) {}
  void PrintPointer(char* buffer, size_t size, void* raw) const override {
    snprintf(buffer, size, "<%s %" PRIxPTR " of size %d>", Name(), RawNumber(raw),
             static_cast<int>(GetHandleSize(static_cast<Handle>(RawNumber(raw)))));
  }
  void DisposePointer(Value pointer) const override { DisposeHandleValue(pointer); }
  void DisposeRaw(void* raw) const override { DisposeHandle(HandleOfRaw(raw)); }
  bool IsHandleKind() const override { return true; }
  bool IsPureHandle() const override { return true; }
  bool IsOwned() const override { return true; }
};

// The built-in kinds; members are constructed, and so registered, in index order.
struct BuiltInTypes {
  // A member's position must equal its constant in PointerTypeIndex: handle is the eighth member,
  // so it gets index 7, kHandleType. Reordering would make PointerTypeAt return the wrong kind.
  FlaggedPointerType cppObject{"cpp object", false, false};
  FlaggedPointerType record{"record", true, false};
  FlaggedPointerType database{"database", false, true};
  FlaggedPointerType resource{"resource", true, false};
  FlaggedPointerType offscreen{"offscreen", false, true};
  FlaggedPointerType generic{"pointer", false, false};
  MemoryPointerType memoryPointer;
  HandlePointerType handle;
  FlaggedPointerType process{"process", false, false};
  FlaggedPointerType region{"region", false, true};
};

BuiltInTypes& BuiltIns() {
  static BuiltInTypes types;
  return types;
}

// Registered at static initialisation; any other kind registers after them.
BuiltInTypes& builtInsAtStart = BuiltIns();

}  // namespace

PointerType::PointerType(const char* name) : name_(name) {
  // Builds the ten built-in kinds first, so a kind defined in another source file gets index 10 or
  // higher even when its static constructor runs before this file's.
  BuiltIns();
  Enter();
}

// Does not call BuiltIns(): it runs while that function's static object is still being
// constructed, and entering the function again then is undefined behaviour.
PointerType::PointerType(const char* name, BuiltIn) : name_(name) { Enter(); }

void PointerType::Enter() {
  // Tested before the store, since index 15 is the last slot of the array.
  if (registryCount == kMaxPointerTypes) ExitProcess(kRegistryFullExitCode);
  index_ = registryCount;
  registrySlots[registryCount++] = this;
}

void PointerType::PrintPointer(char* buffer, size_t size, void* raw) const {
  if (printer_)
    printer_(*this, buffer, size, raw);
  else
    snprintf(buffer, size, "<%s %" PRIxPTR ">", name_, RawNumber(raw));
}

// Without an installed disposer the value keeps its raw pointer and its table entry. With one, the
// raw pointer is passed on without a null test, so a disposer has to accept null.
void PointerType::DisposePointer(Value pointer) const {
  if (!disposer_) return;
  DisposeRaw(GetRawPointer(pointer));
  SetRawPointer(pointer, nullptr);
}

void PointerType::DisposeRaw(void* raw) const {
  if (disposer_) disposer_(raw);
}

Value PointerType::NewPointer(void* raw) const {
  // The second word starts as 0, so a null raw pointer takes up no native-table entry.
  Value pointer = NewNode(TAG_POINTER, NODE_POINTER | index_, 0);
  if (raw) SetRawPointer(pointer, raw);
  return pointer;
}

// Handle 42 is stored as the address 0x2A; handle 0 becomes a null raw pointer.
Value PointerType::NewHandlePointer(Handle h) const {
  return NewPointer(reinterpret_cast<void*>(static_cast<uintptr_t>(h)));
}

void* PointerType::GetRawPointer(Value pointer) { return NativeRef(GetNodeData(pointer)); }

// A null raw pointer gives its native-table entry back.
void PointerType::SetRawPointer(Value pointer, void* raw) {
  Node* node = NodeOf(pointer);
  if (!raw) {
    FreeNativeRef(node->second);
    // The freed entry may be handed out again, so a stale index here could reach another value's
    // pointer.
    node->second = 0;
  } else if (node->second) {
    SetNativeRef(node->second, raw);
  } else {
    node->second = NewNativeRef(raw);
  }
}

// Only the kind changes, and with it how the value ends: a generic pointer adopted by an owned
// kind is from then on disposed by the collector.
void PointerType::Adopt(Value pointer) const {
  Node* node = NodeOf(pointer);
  node->first = (node->first & kPermanentBit) | NODE_POINTER | index_;
}

uint32_t PointerTypeCount() {
  BuiltIns();
  return registryCount;
}

PointerType& PointerTypeAt(uint32_t index) {
  BuiltInTypes& builtIns = BuiltIns();
  // With ten kinds registered, index 12 yields the generic kind, so callers need no null test.
  return index < registryCount ? *registrySlots[index] : builtIns.generic;
}

const PointerType& PointerTypeOf(Value pointer) { return PointerTypeAt(NodeFirst(pointer) & kPayloadMask); }

Value NewGenericPointer(void* raw) { return PointerTypeAt(kGenericPointerType).NewPointer(raw); }

// The peer is stored as a CppObject*, which CppObjectOf relies on when it casts back from void*.
// Storing a derived pointer through NewPointer directly could give a different address.
Value NewCppObjectValue(CppObject* peer) { return PointerTypeAt(kCppObjectType).NewPointer(peer); }

CppObject* CppObjectOf(Value pointer) { return static_cast<CppObject*>(PointerType::GetRawPointer(pointer)); }

// A raw value of 65535 still counts as a handle number; 65536 gives 0.
Handle GetRawHandle(Value pointer) { return HandleOfRaw(PointerType::GetRawPointer(pointer)); }

void DisposePointerValue(Value pointer) { PointerTypeOf(pointer).DisposePointer(pointer); }

void DisposeHandleValue(Value pointer) {
  DisposeHandle(GetRawHandle(pointer));
  PointerType::SetRawPointer(pointer, nullptr);
}

void DisposePtrValue(Value pointer) {
  DisposePtr(PointerType::GetRawPointer(pointer));
  PointerType::SetRawPointer(pointer, nullptr);
}

void FormatPointer(char* buffer, size_t size, Value pointer) {
  const PointerType& type = PointerTypeOf(pointer);
  // Null is handled here because the kinds' printers expect a live pointer; two of them ask for
  // the size of its block.
  if (void* raw = PointerType::GetRawPointer(pointer))
    type.PrintPointer(buffer, size, raw);
  else
    snprintf(buffer, size, "<null %s>", type.Name());
}

DetachedPointer DetachForeignPointer(Value pointer) {
  // Kind and raw pointer are both copied out before the value is cleared, so the second step works
  // from this record alone and never touches the node.
  DetachedPointer detached{PointerTypeOf(pointer).Index(), PointerType::GetRawPointer(pointer)};
  PointerType::SetRawPointer(pointer, nullptr);
  return detached;
}

// A peer's language object and name died with its pointer value, so the peer forgets them before
// it is destroyed.
void FinalizeDetachedPointer(const DetachedPointer& detached) {
  // Also covers values closed earlier by an explicit disposal that nulled them, so nothing is
  // released twice.
  if (!detached.raw) return;
  const PointerType& type = PointerTypeAt(detached.type);
  // Needs its own branch, as "cpp object" is registered as not owned and would be skipped by the
  // test below.
  if (detached.type == kCppObjectType) {
    CppObject* peer = static_cast<CppObject*>(detached.raw);
    peer->boundInstance = NIL;
    peer->name = NIL;
    peer->Destroy();
  } else if (type.IsOwned()) {
    // DisposeRaw rather than DisposePointer, because the value has already given up its pointer.
    type.DisposeRaw(detached.raw);
  }
}

void FinalizeForeignPointer(Value pointer) { FinalizeDetachedPointer(DetachForeignPointer(pointer)); }
