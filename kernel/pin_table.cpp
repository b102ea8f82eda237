// The pin table: Values held by native code outside the zones, marked as roots by the collector.
#include "kernel/pin_table.h"

#include "kernel/collector.h"
#include "kernel/index_table.h"

static IndexTable<Value> pins;

uint32_t PinValue(Value v) { return pins.Add(v); }

Value PinnedValue(uint32_t pin) { return pins.At(pin); }

void UnpinValue(uint32_t pin) {
  if (pin) pins.Release(pin);
}

void MarkPinnedValues() { pins.ForEachInUse(MarkValue); }

void ClearPins() { pins.Clear(); }

void ValuePin::Set(Value v) {
  UnpinValue(pin_);
  pin_ = v != NIL ? PinValue(v) : 0;
  value_ = v;
}
