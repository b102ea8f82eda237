// The bounds of the main thread's native stack, read from the virtual memory regions it occupies.
#include "kernel/native_stack.h"

#include <windows.h>

// The reserved stack is one allocation: its regions share an allocation base, and their sizes add
// up from that base to the stack's top.
static NativeStackBounds ReadBounds() {
  MEMORY_BASIC_INFORMATION info = {};
  volatile char here = 0;
  VirtualQuery(const_cast<char*>(&here), &info, sizeof info);
  uintptr_t base = reinterpret_cast<uintptr_t>(info.AllocationBase);
  uintptr_t end = base;
  while (VirtualQuery(reinterpret_cast<void*>(end), &info, sizeof info) &&
         reinterpret_cast<uintptr_t>(info.AllocationBase) == base)
    end += info.RegionSize;
  return NativeStackBounds{base, end};
}

const NativeStackBounds& StackBounds() {
  static const NativeStackBounds bounds = ReadBounds();
  return bounds;
}
