// Bitmaps into packed DIBs: a rect of a DC copied into a bitmap, a bitmap turned into a packed DIB
// (optionally a quarter turn), and the system palette used for the colour tables.
#pragma once

#include <windows.h>

#include "graphics/rect.h"

// A palette of explicit indexes into the system palette: one entry per device palette entry, or
// 256 when the device has no palette.
HPALETTE GetSystemPalette();
// A screen-compatible bitmap of the rect, clipped to the DC's device area; null for an empty rect.
HBITMAP CopyDCRectToBitmap(HDC dc, const Rect& r);
// A bottom-up packed DIB in movable global memory, turned a quarter turn counter-clockwise when
// asked (not below 8 bits per pixel); null on failure.
HGLOBAL BitmapToPackedDib(HBITMAP bitmap, bool rotate);
