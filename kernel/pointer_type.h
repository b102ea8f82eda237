// Foreign pointer values and their registered kinds, with the ten kinds built into the runtime.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/cpp_object.h"  // the peer class behind values of the "cpp object" kind
#include "kernel/heap.h"
#include "kernel/value.h"

constexpr uint32_t kMaxPointerTypes = 16;

// Registry indices of the built-in kinds, fixed by their order of registration.
enum PointerTypeIndex : uint32_t {
  kCppObjectType = 0,
  kRecordType = 1,
  kDatabaseType = 2,
  kResourceType = 3,
  kOffscreenType = 4,
  kGenericPointerType = 5,
  kMemoryPointerType = 6,
  kHandleType = 7,
  kProcessType = 8,
  kRegionType = 9,
  kBuiltInPointerTypes = 10,
};

// A registered kind of foreign pointer. A pointer Value (tag pointer) names a node whose first
// word is NODE_POINTER | the kind's index and whose second word is a native-table index holding
// the raw pointer (0 for a null raw pointer). For handle kinds the raw pointer is the handle
// number, widened to a pointer-sized integer, on every build.
class PointerType {
 public:
  // Behaviour that the module owning a kind installs once it exists.
  typedef void (*Printer)(const PointerType& type, char* buffer, size_t size, void* raw);
  typedef void (*Disposer)(void* raw);

  // Takes the next free index; a 17th kind ends the process with exit code -1.
  explicit PointerType(const char* name);
  virtual ~PointerType() = default;
  PointerType(const PointerType&) = delete;
  PointerType& operator=(const PointerType&) = delete;

  // The printed form of a non-null raw pointer, always ended by a zero within size bytes.
  virtual void PrintPointer(char* buffer, size_t size, void* raw) const;
  // Releases what the value holds and nulls its raw pointer.
  virtual void DisposePointer(Value pointer) const;
  // Releases what a raw pointer of this kind holds; the collector's end of an owned value.
  virtual void DisposeRaw(void* raw) const;
  virtual bool IsHandleKind() const { return false; }
  virtual bool IsPureHandle() const { return false; }
  // True when the collector disposes a dead value of this kind.
  virtual bool IsOwned() const { return false; }

  const char* Name() const { return name_; }
  uint32_t Index() const { return index_; }
  Value NewPointer(void* raw) const;
  Value NewHandlePointer(Handle h) const;
  void InstallPrinter(Printer printer) { printer_ = printer; }
  void InstallDisposer(Disposer disposer) { disposer_ = disposer; }

  // The raw pointer of any pointer value; the value's kind is not compared.
  static void* GetRawPointer(Value pointer);
  static void SetRawPointer(Value pointer, void* raw);
  // Makes a value of this kind of any pointer value; its raw pointer stays.
  void Adopt(Value pointer) const;

 protected:
  struct BuiltIn {};
  // The built-in kinds register through this one, in their fixed order.
  PointerType(const char* name, BuiltIn);

 private:
  void Enter();
  const char* name_;
  uint32_t index_ = 0;
  Printer printer_ = nullptr;
  Disposer disposer_ = nullptr;
};

uint32_t PointerTypeCount();
// The kind at index; the generic "pointer" kind for an index not registered.
PointerType& PointerTypeAt(uint32_t index);
const PointerType& PointerTypeOf(Value pointer);

Value NewGenericPointer(void* raw);
Value NewCppObjectValue(CppObject* peer);
// The peer behind a "cpp object" value, null once detached; the kind is not compared.
CppObject* CppObjectOf(Value pointer);
// The handle number of a handle-kind value; 0 when the raw pointer is null or no handle number.
Handle GetRawHandle(Value pointer);
// Disposes what the value holds through its kind ("with" closes its pointer values so).
void DisposePointerValue(Value pointer);
void DisposeHandleValue(Value pointer);
void DisposePtrValue(Value pointer);
// The printed form of any pointer value, "<null kind>" for a null raw pointer.
void FormatPointer(char* buffer, size_t size, Value pointer);
// The collector's end of a dead value, in two steps: the raw pointer is first taken out of the
// value (its native-table entry released), so that nothing reaches it twice; then the peer of a
// "cpp object" is destroyed, or an owned kind disposes what the pointer holds.
struct DetachedPointer {
  uint32_t type;
  void* raw;  // null when there is nothing to finalise
};
DetachedPointer DetachForeignPointer(Value pointer);
void FinalizeDetachedPointer(const DetachedPointer& detached);
// Both steps at once; the raw pointer is null afterwards.
void FinalizeForeignPointer(Value pointer);
