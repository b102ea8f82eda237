// The 256-colour palette of 8-bit screens: its built-in table and the palette handle made from it.
#pragma once

#include <windows.h>

constexpr int kScreenPaletteSize = 256;
constexpr int kStaticColorsPerEnd = 10;  // the Windows static colours: entries 0-9 and 246-255

// The palette's colours, also those of 8-bit offscreens made without a colour table: the 20 static
// colours at both ends, the 6-level colour cube and grey, red, green and blue ramps between; on an
// 8-bit screen the static colours become the system palette's once the palette is made.
extern PALETTEENTRY ScreenPaletteEntries[kScreenPaletteSize];
// The palette selected into every port and offscreen; null on screens deeper than 8 bits.
extern HPALETTE ScreenPalette;

// Makes the palette from the built-in table, then takes the system palette's static colours.
void CreateScreenPalette(HDC screen);
void DeleteScreenPalette();
