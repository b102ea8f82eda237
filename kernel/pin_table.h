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

// One Value kept pinned while it is set. A native object that must still reach a Value when it ends
// (in a finaliser, where whatever died in the same collection is gone) holds it so: the Value
// cannot die before the object.
class ValuePin {
 public:
  ValuePin() = default;
  ~ValuePin() { Set(NIL); }
  ValuePin(const ValuePin&) = delete;
  ValuePin& operator=(const ValuePin&) = delete;

  // Lets the old Value go and pins the new one (nil is not pinned).
  void Set(Value v);
  Value Get() const { return value_; }

 private:
  Value value_ = NIL;
  uint32_t pin_ = 0;
};
