// Pointer values as primitive arguments: the kind checked, the handle named, and checked access to
// the bytes a value points at.
#pragma once

#include <cstdint>
#include <optional>

#include "kernel/heap.h"
#include "kernel/value.h"

// The value itself; kernel error 2 for anything but a pointer value.
Value PointerArgument(Value v);
// The handle of a handle value: 0 for a null raw pointer, kernel error 2 when it names no live handle.
Handle HandleArgument(Value v);
// As HandleArgument, and kernel error 2 for a null raw pointer too.
Handle LiveHandleArgument(Value v);
// A new value of the kind "handle", which the collector disposes when it dies; the handle is
// disposed when the value cannot be made.
Value NewHandleValue(Handle h);

// The bytes at a pointer value plus an offset. Blocks of known size (NewPtr blocks, and the data
// of handle kinds, locked meanwhile) must hold them; any other address must be memory that may be
// read (or written); else kernel error 2.
class RawAccess {
 public:
  RawAccess(Value pointer, int64_t offset, uint32_t length, bool writing);
  uint8_t* Address() const { return address_; }

 private:
  std::optional<HandleLock> lock_;
  uint8_t* address_ = nullptr;
};
