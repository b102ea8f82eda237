// The printer table: one printer object per kind of value, chosen by the tag of the value.
#pragma once

#include "kernel/value.h"

// Prints one kind of value in the three modes: Print (plain), Display (readable where the kind has
// a readable form, else plain) and Write (readable, or kernel error 2 with the value).
class TypePrinter {
 public:
  TypePrinter() = default;
  virtual ~TypePrinter() = default;
  TypePrinter(const TypePrinter&) = delete;
  TypePrinter& operator=(const TypePrinter&) = delete;

  // "#<keyword>".
  virtual void Print(Value v);
  virtual void Display(Value v) { Print(v); }
  virtual void Write(Value v);
};

constexpr int kTypePrinterCount = 64;  // one entry per tag

// The printer table is indexed by tag (bits 24 to 29); the module that owns a kind installs its
// printer when it is inited.
void SetTypePrinter(Value tag, TypePrinter* printer);
// The printer of a value's tag; the base printer while the table is not filled.
TypePrinter& PrinterOf(Value v);
