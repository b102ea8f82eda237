// The bounds of the main thread's native stack, for the collector's scan and the recursion guard.
#pragma once

#include <cstdint>

struct NativeStackBounds {
  uintptr_t bottom;  // lowest address of the reserved stack
  uintptr_t top;     // one past the highest address
};

// Computed once, from the thread that first asks: the main thread.
const NativeStackBounds& StackBounds();
