// Pixels into image handles: a rect of a DC copied into a bitmap, a bitmap turned into a packed DIB
// (optionally a quarter turn), the system palette used for the colour tables, and the capture of a
// rect of an offscreen or of the current DC as a packed DIB or a PICT.
#pragma once

#include <windows.h>

#include <cstdint>

#include "graphics/rect.h"
#include "kernel/heap.h"

class OffscreenPort;

// A palette of explicit indexes into the system palette: one entry per device palette entry, or
// 256 when the device has no palette.
HPALETTE GetSystemPalette();
// A screen-compatible bitmap of the rect, clipped to the DC's device area; null for an empty rect.
HBITMAP CopyDCRectToBitmap(HDC dc, const Rect& r);
// A bottom-up packed DIB in movable global memory, turned a quarter turn counter-clockwise when
// asked (not below 8 bits per pixel); null on failure.
HGLOBAL BitmapToPackedDib(HBITMAP bitmap, bool rotate);
// A bottom-up packed DIB of the rect in movable global memory, from a bitmap copied out of the DC;
// null when the rect is empty or a step fails.
HGLOBAL CaptureDCRectToDib(HDC dc, const Rect& r, bool rotate);
// A bottom-up packed DIB of the rect of an offscreen with DIB bits of 8 bits or more, the rect first
// clipped to the offscreen; 0 when nothing of it lies within. Kernel error 60 when its handle
// cannot be had.
Handle CaptureOffscreenRect(const OffscreenPort* offscreen, const Rect& r, bool rotate);

enum CaptureFormat : int16_t { kCapturePict = 1, kCaptureDib = 2 };
// The rect of the offscreen, or of the current DC when there is none, as a PICT for kCapturePict
// and as a packed DIB for any other format; 0 when nothing could be captured.
Handle CaptureImage(const OffscreenPort* offscreen, const Rect& r, int16_t format, bool rotate);
