// Colours of the graphics layer: the language form of RGBColor, its conversions for GDI, and the
// screen's depth.
#pragma once

#include <windows.h>

#include <cstdint>

#include "graphics/rgb_color.h"
#include "kernel/value.h"

inline bool operator==(RGBColor a, RGBColor b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

// A list of three integers, each giving its low 16 bits; a symbol is first handed to the function
// that symbolic-color names. Kernel error 2 for any other value.
RGBColor ValueToRGBColor(Value colour);
Value RGBColorToValue(RGBColor colour);
// Each 8-bit channel times 257.
RGBColor ColorRefToRGBColor(COLORREF colour);
// The colour of each channel's high byte; on an 8-bit screen, the nearest entry of the screen
// palette to that colour snapped to the palette's levels.
COLORREF RGBColorToColorRef(RGBColor colour);
COLORREF SnapToPaletteColor(COLORREF colour);
int GetScreenDepth();

// Registers the colour methods (with-fore-color) on the window class.
void DefineColorMethods(Value windowClass);
