// Pens and 8 × 8 fill patterns: the pattern brushes, the built-in patterns and the 'PAT#' lists.
#pragma once

#include <windows.h>

#include <cstdint>

#include "graphics/resource_data.h"
#include "kernel/value.h"

// A pattern's 1 bits paint in the DC's text colour (the fore colour), its 0 bits in the DC's
// background colour.
struct PatternBrush {
  uint8_t pattern[kPatternBytes];  // one byte per row from the top
  HBITMAP bitmap;                  // 8 × 8 monochrome, rows inverted
  HBRUSH brush;
};

// Built-in patterns 20 (all 0), 1 (all 1) and 4 (a checkerboard), made by the module's init hook.
extern PatternBrush* WhitePattern;
extern PatternBrush* BlackPattern;
extern PatternBrush* GrayPattern;

// Copies pattern `index` of resource id into the buffer: id 0 names the built-ins 1, 4 and 20,
// any other id a 'PAT#' resource. A missing resource, list entry or built-in leaves the buffer.
void GetIndPattern(uint8_t* buffer, int16_t resourceId, int16_t index);
// Kernel error 9 when the block cannot be had.
PatternBrush* NewPatternBrush(const uint8_t* pattern);
void DisposePatternBrush(PatternBrush* brush);
// The brush paint operations use: the port's pattern, else black.
HBRUSH PaintBrushOf(const PatternBrush* portPattern);

// Registers the pen methods (pen-size, pen-mode, with-pattern) on the window class.
void DefinePenMethods(Value windowClass);
