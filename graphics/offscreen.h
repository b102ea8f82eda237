// Offscreen ports: a memory DC and a bitmap one row taller than the port's rect, chains of them,
// their masks, bit copies with the transfer modes, rotation and row geometry.
#pragma once

#include <windows.h>

#include <cstdint>

#include "graphics/grafport.h"
#include "kernel/value.h"

class OffscreenPort : public GrafPort {
 public:
  // Frees the mask and the levels chained after this one, then its own DC and bitmap.
  ~OffscreenPort() override;
  bool IsOffscreen() const override { return true; }
  // Draws into the memory DC at origin (0, 0); through a drawing view other than the owner view,
  // the origin is the drawing view's position in the owner view.
  void SetPort(PortState* saveArea, GrafPort* drawingView) override;

  GrafPort* ownerView = nullptr;       // the view whose coordinates the offscreen's (0, 0) stands for
  OffscreenPort* nextLevel = nullptr;  // the next offscreen of a chain of levels
  OffscreenPort* mask = nullptr;       // 1-bit, white where the image is not white
  void* bits = nullptr;                // the DIB section's pixels; null for other bitmaps
  BITMAPINFO* bitmapInfo = nullptr;    // the DIB section's header and colour table
  HBITMAP bitmap = nullptr;

 private:
  friend OffscreenPort* NewOffscreen(const Rect&, int16_t, GrafPort*, int16_t, Value);
  friend OffscreenPort* NewOffscreenOrNull(const Rect&, int16_t, Value);
  OffscreenPort() = default;
  // Makes this level's DC and bitmap; false when either cannot be had.
  bool Build(const Rect& r, int16_t depth, Value colorTable);
};

// A chain of `levels` offscreens of the rect, each with its own bitmap: depth 0 or -1 the
// screen's, 1 monochrome, any other a DIB section of that depth (8-bit with the colours of the
// 'clut' resource named by colorTable, or the screen palette's for NIL). Kernel error 9, with the
// partial chain freed, when a DC or bitmap cannot be had; 60 when the 'clut' is missing.
OffscreenPort* NewOffscreen(const Rect& r, int16_t depth, GrafPort* ownerView, int16_t levels, Value colorTable);
// One offscreen of the rect with no owner view, as NewOffscreen makes it; null, instead of kernel
// error 9, when its DC or bitmap cannot be had.
OffscreenPort* NewOffscreenOrNull(const Rect& r, int16_t depth, Value colorTable);
void DeleteOffscreen(OffscreenPort* offscreen);

// A new value of the kind "offscreen".
Value NewOffscreenValue(OffscreenPort* offscreen);
// The offscreen of an "offscreen" value; kernel error 2 for any other value or a disposed one.
OffscreenPort* ValueToOffscreen(Value offscreen);

// Row geometry of a DIB-section offscreen; the height leaves out the extra row.
int32_t GetOffscreenWidth(const OffscreenPort* offscreen);
int32_t GetOffscreenHeight(const OffscreenPort* offscreen);
int32_t GetOffscreenRowBytes(const OffscreenPort* offscreen);

// Gives the offscreen a new mask and draws it from the image.
void MakeOffscreenMask(OffscreenPort* offscreen);
// The mask white wherever the image is not white, black where it is.
void UpdateOffscreenMask(OffscreenPort* offscreen);

// Copies or stretches the source rect onto the destination rect with a raster operation; mode 36
// with a mask leaves the destination where the source is white.
void CopyBits(HDC source, const OffscreenPort* sourceMask, HDC destination, const Rect& sourceRect,
              const Rect& destinationRect, int32_t mode);
// Mixes source and destination through an 8-bit-per-byte mask of the source's geometry; a plain
// copy when one of the three has no DIB bits.
void CopyBitsThroughMask(OffscreenPort* source, OffscreenPort* mask, OffscreenPort* destination,
                         const Rect& sourceRect, const Rect& destinationRect);
// Modes 39 and 41 composite in memory (a plain copy without DIB bits); others go through CopyBits
// with the source's mask.
void CopyOffscreenBits(OffscreenPort* source, OffscreenPort* destination, const Rect& sourceRect,
                       const Rect& destinationRect, int32_t mode);
// Turns a square image of 8 bits or more a quarter turn counter-clockwise in place; others stay.
void RotateOffscreen(OffscreenPort* offscreen);
