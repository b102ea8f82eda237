// Values that only native code holds: posted message parameters, timer data, window properties,
// C++ containers. The holder keeps a pin's index instead of the Value; every pinned Value is a root
// of the collector.
#pragma once

#include <cstdint>

#include "kernel/value.h"

// Never 0.
uint32_t PinValue(Value v);
// The Value of a pin; kernel error 2 with the index when it is not pinned.
Value PinnedValue(uint32_t pin);
// Unpinning 0 does nothing; unpinning an index that is not pinned is kernel error 2.
void UnpinValue(uint32_t pin);
// Marks every pinned Value (the collector's roots).
void MarkPinnedValues();
// Every pin is dropped with the memory that its Value lived in.
void ClearPins();
