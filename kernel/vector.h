// Vectors: fixed-size runs of values in a block of the IndirectHeap (an int32 count, then the values).
#pragma once

#include <cstdint>
#include <cstring>

#include "kernel/value.h"

constexpr uint32_t kVectorCountBytes = 4;  // the int32 element count before the elements

// A new vector of count elements, each fill; may collect. A count no heap can hold ends in the
// out-of-memory alert, as any request for more memory than remains.
Value NewVector(uint32_t count, Value fill);
// A new vector of the list's elements in order.
Value ListToVector(Value list);
inline bool IsVector(Value v) { return GetTag(v) == TAG_VECTOR; }
// The element count of a vector; the index below it is not checked by VectorRef and VectorSet.
// Inline, as compiled bodies read elements in place. Blocks are only 2-aligned: memcpy.
inline int32_t VectorLength(Value vector) {
  int32_t n;
  memcpy(&n, DataOf(vector), kVectorCountBytes);
  return n;
}
inline uint8_t* ElementAddress(Value vector, int32_t index) { return DataOf(vector) + kVectorCountBytes + 4 * index; }
inline Value VectorRef(Value vector, int32_t index) {
  Value v;
  memcpy(&v, ElementAddress(vector, index), 4);
  return v;
}
inline void VectorSet(Value vector, int32_t index, Value value) { memcpy(ElementAddress(vector, index), &value, 4); }
