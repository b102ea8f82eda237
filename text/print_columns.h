// The arithmetic of printing a styled text in columns: c columns across the printable width, with
// 20-pixel gaps between them.
#pragma once

#include <cstdint>

#include "kernel/value.h"

constexpr int32_t kColumnGap = 20;

struct PrintColumns {
  int32_t count;
  int32_t width;  // (printable width - 20 × (count - 1)) / count
  // The left of a column (from 1) on the page.
  int32_t Left(int32_t printableLeft, int32_t column) const { return printableLeft + (column - 1) * (width + kColumnGap); }
};

// The columns that the value of print-column gives across a printable width, one while the program
// has never set it (no-value): kernel error 2 with that count unless it is an integer of at least 1
// that leaves each column at least 1 pixel wide.
PrintColumns PrintColumnsOf(Value printColumn, int32_t printableWidth);
