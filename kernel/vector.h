// Vectors: fixed-size runs of values in a block of the IndirectHeap (an int32 count, then the values).
#pragma once

#include <cstdint>

#include "kernel/value.h"

// A new vector of count elements, each fill; may collect. A count no heap can hold ends in the
// out-of-memory alert, as any request for more memory than remains.
Value NewVector(uint32_t count, Value fill);
// A new vector of the list's elements in order.
Value ListToVector(Value list);
bool IsVector(Value v);
// The element count of a vector; the index below it is not checked by VectorRef and VectorSet.
int32_t VectorLength(Value vector);
Value VectorRef(Value vector, int32_t index);
void VectorSet(Value vector, int32_t index, Value value);
