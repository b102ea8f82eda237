// Arrays: blocks of values with several dimensions, the first index varying fastest.
#pragma once

#include <cstdint>

#include "kernel/value.h"

// Block layout: int32 element count n, int16 number of dimensions d, d 16-bit dimension sizes
// (read unsigned), then the n values.

bool IsArray(Value v);
int32_t ArrayCount(Value array);
int32_t ArrayRank(Value array);
uint32_t ArrayDimension(Value array, int32_t k);
// Elements by storage position; the position is not checked.
Value ArrayElement(Value array, int32_t position);
void SetArrayElement(Value array, int32_t position, Value value);
