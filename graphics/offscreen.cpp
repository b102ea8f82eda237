// Offscreen ports: construction of chains and their bitmaps, masks, bit copies, rotation and the
// row geometry of DIB sections.
#include "graphics/offscreen.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "graphics/capture.h"
#include "graphics/composite.h"
#include "graphics/dc_state.h"
#include "graphics/dib.h"
#include "graphics/resource_data.h"
#include "graphics/screen_palette.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/heap.h"
#include "kernel/number.h"
#include "kernel/pointer_type.h"

namespace {
constexpr int16_t kMonochromeDepth = 1;
constexpr int16_t kPaletteDepth = 8;
constexpr uint32_t kColorTableBytes = 256 * sizeof(RGBQUAD);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Both values make `Build` choose a screen-compatible bitmap, which has no `bitmapInfo` and no
// directly addressable bits.
bool IsScreenDepth(int16_t depth) { return depth == 0 || depth == -1; }

// The 'clut' of that id into the colour table; kernel error 60 when it is missing.
uint32_t ReadColorTableResource(int16_t id, RGBQUAD* table) {
  Handle clut = FetchResource(kColorTableResource, id);
  HandleLock lock(clut);
  return ReadColorTable(static_cast<const uint8_t*>(lock.Address()), static_cast<size_t>(GetHandleSize(clut)), table);
}

// The head of a chain being built, freed whole unless it is handed out.
class ChainUnderConstruction {
 public:
  // Deleting the head is enough, since its destructor frees the levels linked behind it.
  ~ChainUnderConstruction() { delete head_; }
  void Append(OffscreenPort* level) {
    if (tail_)
      tail_->nextLevel = level;
    else
      head_ = level;
    tail_ = level;
  }
  OffscreenPort* Release() {
    OffscreenPort* head = head_;
    head_ = nullptr;
    return head;
  }

 private:
  OffscreenPort* head_ = nullptr;
  OffscreenPort* tail_ = nullptr;
};

// A packed DIB in global memory, locked for the life of the scope and freed after.
class PackedCopy {
 public:
  // When no packed DIB can be made, the header stays null. Callers must test `Header()` before
  // using `Bits()` or `RowBytes()`, which both read through it.
  explicit PackedCopy(HBITMAP bitmap) : block_(BitmapToPackedDib(bitmap, false)) {
    if (block_) header_ = static_cast<BITMAPINFOHEADER*>(GlobalLock(block_));
  }
  ~PackedCopy() {
    if (!block_) return;
    GlobalUnlock(block_);
    GlobalFree(block_);
  }
  PackedCopy(const PackedCopy&) = delete;
  PackedCopy& operator=(const PackedCopy&) = delete;
  BITMAPINFOHEADER* Header() const { return header_; }
  uint8_t* Bits() const { return FindDibBits(header_); }
  int64_t RowBytes() const { return DibRowBytes(header_->biWidth, header_->biBitCount); }

 private:
  HGLOBAL block_;
  BITMAPINFOHEADER* header_ = nullptr;
};

// Only for offscreens that pass `HasDibBits`, as the header is reached through `bitmapInfo`.
DibBits BitsOf(const OffscreenPort* offscreen) {
  return DibBits{&offscreen->bitmapInfo->bmiHeader, static_cast<uint8_t*>(offscreen->bits)};
}

// True for offscreens that `Build` gave a DIB section; the monochrome and screen-depth ones fail
// it and must be drawn through GDI.
bool HasDibBits(const OffscreenPort* offscreen) { return offscreen->bits && offscreen->bitmapInfo; }

// The slow way: one pixel at a time through GDI.
void MaskPixelByPixel(OffscreenPort* offscreen) {
  int32_t width = offscreen->rect.right - offscreen->rect.left;
  int32_t height = offscreen->rect.bottom - offscreen->rect.top;
  // White pixels become black in the mask and all others white, the same polarity that
  // `UpdateOffscreenMask` gets from its inverted copy.
  for (int32_t x = width - 1; x >= 0; x--)
    for (int32_t y = height - 1; y >= 0; y--)
      SetPixel(offscreen->mask->hdc, x, y, GetPixel(offscreen->hdc, x, y) == kWhite ? RGB(0, 0, 0) : kWhite);
}

}  // namespace

// --- native operations ---

bool OffscreenPort::Build(const Rect& r, int16_t depth, Value colorTable) {
  rect = r;
  int32_t width = r.right - r.left;
  int32_t height = r.bottom - r.top;
  {
    ScreenDC screen(ScreenPalette);
    hdc = CreateCompatibleDC(screen.Get());
    if (!hdc) return false;
    if (IsScreenDepth(depth)) {
      // Each kind of bitmap has one row more than the rectangle; `GetOffscreenHeight` and
      // `RotateOffscreen` count on it.
      bitmap = CreateCompatibleBitmap(screen.Get(), width, height + 1);
    } else if (depth == kMonochromeDepth) {
      bitmap = CreateBitmap(width, height + 1, 1, 1, nullptr);
    } else {
      // Depths below 8 get room for their colour table too, so that GDI reads within the block.
      uint32_t size = kDibHeaderSize + (depth <= kPaletteDepth ? kColorTableBytes : 0);
      bitmapInfo = static_cast<BITMAPINFO*>(NewPtrOrError(static_cast<int32_t>(size)));
      memset(bitmapInfo, 0, size);
      // A negative height makes the section top-down, so image row 0 is first in memory. A
      // rectangle 100 high is stored as -101, which `GetOffscreenHeight` turns back into 100.
      FillBitmapInfoHeader(&bitmapInfo->bmiHeader, width, -(height + 1), depth, 0, 0, 0);
      if (depth == kPaletteDepth) {
        if (colorTable == NIL) {
          bitmapInfo->bmiHeader.biClrUsed = kScreenPaletteSize;
          for (int i = 0; i < kScreenPaletteSize; i++) {
            const PALETTEENTRY& e = ScreenPaletteEntries[i];
            // A PALETTEENTRY starts with red and an RGBQUAD with blue, so the components are
            // placed one by one.
            bitmapInfo->bmiColors[i] = RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0};
          }
        } else {
          bitmapInfo->bmiHeader.biClrUsed = ReadColorTableResource(ValueToShort(colorTable), bitmapInfo->bmiColors);
        }
      }
      // GDI allocates the pixel memory and stores its address in `bits`. That memory belongs to
      // the bitmap and goes with it, so `bits` is never freed separately.
      bitmap = CreateDIBSection(screen.Get(), bitmapInfo, DIB_RGB_COLORS, &bits, nullptr, 0);
    }
  }
  if (ScreenPalette) {
    SelectPalette(hdc, ScreenPalette, FALSE);
    RealizePalette(hdc);
  }
  // Failure leaves the DC and `bitmapInfo` in the object, whose destructor frees them.
  if (!bitmap) return false;
  SelectObject(hdc, bitmap);
  // White is the colour that `UpdateOffscreenMask` treats as uncovered, so a fresh offscreen has
  // nothing marked in its mask.
  FillRect(hdc, &rect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  return true;
}

// Makes at least one level, even for a count of 0 or less. Only the first gets the colour table;
// further 8-bit levels use the screen palette's colours.
OffscreenPort* NewOffscreen(const Rect& r, int16_t depth, GrafPort* ownerView, int16_t levels, Value colorTable) {
  ChainUnderConstruction chain;
  for (int16_t level = 0; level < levels || level == 0; level++) {
    OffscreenPort* offscreen = new (std::nothrow) OffscreenPort;
    if (!offscreen) RaiseError(kErrMemory, NIL);
    offscreen->ownerView = ownerView;
    // Linked before it is built, so that a failing `Build` leaves the level to the chain's
    // destructor.
    chain.Append(offscreen);
    if (!offscreen->Build(r, depth, level == 0 ? colorTable : NIL)) RaiseError(kErrMemory, NIL);
  }
  return chain.Release();
}

// The levels are freed in a loop, so that a long chain needs no deep recursion.
OffscreenPort::~OffscreenPort() {
  OffscreenPort* level = nextLevel;
  while (level) {
    OffscreenPort* next = level->nextLevel;
    // Detached before it is deleted, or its destructor would free the levels that this loop still
    // has to visit. For A, B, C, deleting A frees B alone and then C.
    level->nextLevel = nullptr;
    delete level;
    level = next;
  }
  delete mask;
  if (bitmapInfo) DisposePtr(bitmapInfo);
  // The DC goes first because GDI does not delete a bitmap that is still selected into one.
  if (hdc) DeleteDC(hdc);
  if (bitmap) DeleteObject(bitmap);
}

// Null covers a failed allocation of the port and a false answer from `Build`. Errors raised
// inside `Build`, such as a missing 'clut', still reach the caller.
OffscreenPort* NewOffscreenOrNull(const Rect& r, int16_t depth, Value colorTable) {
  std::unique_ptr<OffscreenPort> offscreen(new (std::nothrow) OffscreenPort);
  if (!offscreen || !offscreen->Build(r, depth, colorTable)) return nullptr;
  return offscreen.release();
}

void DeleteOffscreen(OffscreenPort* offscreen) { delete offscreen; }

// The old port is suspended into `saveArea` before any field of the current state is overwritten.
void OffscreenPort::SetPort(PortState* saveArea, GrafPort* drawingView) {
  SuspendCurrentPort(saveArea);
  CurrentPortState.port = drawingView;
  CurrentPortState.dcOwner = this;
  // The DC belongs to the offscreen and lasts as long as it does, so the port state must not
  // release it.
  CurrentPortState.releaseDC = 0;
  CurrentPortState.hdc = hdc;
  CurrentPortState.originH = 0;
  CurrentPortState.originV = 0;
  // A view other than the owner draws at its own place in the owner's coordinates, so its (0, 0)
  // is mapped there. Without both views, or when they are the same, the origin stays (0, 0).
  if (drawingView && ownerView && drawingView != ownerView) {
    Point origin = drawingView->MapPointTo(ownerView, SetPt(0, 0));
    CurrentPortState.originH = origin.h;
    CurrentPortState.originV = origin.v;
  }
  BeginDrawing();
}

Value NewOffscreenValue(OffscreenPort* offscreen) { return PointerTypeAt(kOffscreenType).NewPointer(offscreen); }

OffscreenPort* ValueToOffscreen(Value offscreen) {
  // The tag is tested first, since only a pointer value has a pointer type to compare. A null raw
  // pointer is refused below with the same error.
  if (GetTag(offscreen) != TAG_POINTER || PointerTypeOf(offscreen).Index() != kOffscreenType)
    RaiseError(kErrBadArgument, offscreen);
  void* raw = PointerType::GetRawPointer(offscreen);
  if (!raw) RaiseError(kErrBadArgument, offscreen);
  return static_cast<OffscreenPort*>(raw);
}

// This and the two functions below read `bitmapInfo`, so they need an offscreen built with a DIB
// section.
int32_t GetOffscreenWidth(const OffscreenPort* offscreen) { return offscreen->bitmapInfo->bmiHeader.biWidth; }

int32_t GetOffscreenHeight(const OffscreenPort* offscreen) {
  // The sign only gives the row order, and the extra row is taken off.
  return std::abs(offscreen->bitmapInfo->bmiHeader.biHeight) - 1;
}

int32_t GetOffscreenRowBytes(const OffscreenPort* offscreen) {
  return static_cast<int32_t>(DibRowBytes(GetOffscreenWidth(offscreen), offscreen->bitmapInfo->bmiHeader.biBitCount));
}

void MakeOffscreenMask(OffscreenPort* offscreen) {
  DeleteOffscreen(offscreen->mask);
  // Cleared before the new mask is made: `NewOffscreen` can raise an error, and a stale pointer
  // would then be deleted again by the destructor.
  offscreen->mask = nullptr;
  offscreen->mask = NewOffscreen(offscreen->rect, kMonochromeDepth, nullptr, 1, NIL);
  UpdateOffscreenMask(offscreen);
}

// One packed copy is turned black and white in memory and drawn inverted into the mask; GDI pixel
// by pixel only when no copy can be made or its depth is not 8, 24 or 32 bits.
void UpdateOffscreenMask(OffscreenPort* offscreen) {
  if (!offscreen->mask) return;
  // GDI may still hold batched drawing; it has to reach the bitmap before its pixels are copied.
  GdiFlush();
  PackedCopy copy(offscreen->bitmap);
  BITMAPINFOHEADER* header = copy.Header();
  int32_t depth = header ? header->biBitCount : 0;
  if (depth != 8 && depth != 24 && depth != 32) {
    MaskPixelByPixel(offscreen);
    return;
  }
  int32_t pixelBytes = depth / 8;
  for (int32_t y = 0; y < header->biHeight; y++) {
    uint8_t* row = copy.Bits() + y * copy.RowBytes();
    for (int32_t x = 0; x < header->biWidth; x++) {
      uint8_t* p = row + x * pixelBytes;
      if (depth == 8) {
        // At 8 bits the palette index is tested, not its colour: index 255 stays and every other
        // becomes 0.
        if (p[0] != 255) p[0] = 0;
      } else if (p[0] != 255 || p[1] != 255 || p[2] != 255) {
        // Only the three colour bytes count, so (255, 255, 254) turns black. The fourth byte of a
        // 32-bit pixel is neither tested nor changed.
        memset(p, 0, 3);
      }
    }
  }
  // The inversion makes white pixels 0 bits and all others 1 bits, which is what the transparent
  // mode of `CopyBits` expects.
  StretchDIBitsRetry(offscreen->mask->hdc, 0, 0, header->biWidth, header->biHeight, 0, 0, header->biWidth,
                     header->biHeight, copy.Bits(), reinterpret_cast<BITMAPINFO*>(header), DIB_RGB_COLORS,
                     NOTSRCCOPY);
}

void CopyBits(HDC source, const OffscreenPort* sourceMask, HDC destination, const Rect& sourceRect,
              const Rect& destinationRect, int32_t mode) {
  // With no mask to show which pixels are covered, the transparent mode becomes a plain copy.
  if (mode == kModeTransparent && !sourceMask) mode = SRCCOPY;
  SetStretchBltMode(destination, COLORONCOLOR);
  int32_t sourceWidth = sourceRect.right - sourceRect.left, sourceHeight = sourceRect.bottom - sourceRect.top;
  int32_t width = destinationRect.right - destinationRect.left, height = destinationRect.bottom - destinationRect.top;
  bool sameSize = sourceWidth == width && sourceHeight == height;
  auto blit = [&](HDC from, DWORD rop) {
    if (sameSize)
      BitBlt(destination, destinationRect.left, destinationRect.top, width, height, from, sourceRect.left,
             sourceRect.top, rop);
    else
      StretchBlt(destination, destinationRect.left, destinationRect.top, width, height, from, sourceRect.left,
                 sourceRect.top, sourceWidth, sourceHeight, rop);
  };
  // Transparent copying takes two passes. OR with the mask turns covered destination pixels white
  // and leaves the rest; AND with the source then puts its pixels there. For a destination of 0x40
  // and a covered source of 0x80, 0xFF AND 0x80 gives 0x80; where the source is white and
  // uncovered, 0x40 AND 0xFF keeps 0x40.
  if (mode == kModeTransparent) {
    {
      // The mask's 0 bits black and its 1 bits white on a colour DC, whatever its colours were.
      TextColour text(destination, RGB(0, 0, 0));
      BackgroundColour background(destination, kWhite);
      blit(sourceMask->hdc, SRCPAINT);
    }
    mode = SRCAND;
  }
  blit(source, static_cast<DWORD>(mode));
}

void CopyBitsThroughMask(OffscreenPort* source, OffscreenPort* mask, OffscreenPort* destination,
                         const Rect& sourceRect, const Rect& destinationRect) {
  // The mask is handed on as bare bits without a header of its own, so it must match the source in
  // width, height, row order and depth.
  bool sameGeometry = HasDibBits(mask) && HasDibBits(source) &&
                      mask->bitmapInfo->bmiHeader.biWidth == source->bitmapInfo->bmiHeader.biWidth &&
                      mask->bitmapInfo->bmiHeader.biHeight == source->bitmapInfo->bmiHeader.biHeight &&
                      mask->bitmapInfo->bmiHeader.biBitCount == source->bitmapInfo->bmiHeader.biBitCount;
  if (!sameGeometry || !HasDibBits(destination)) {
    // Without matching bits in memory the mask is left out and the source rectangle is copied
    // whole.
    CopyBits(source->hdc, nullptr, destination->hdc, sourceRect, destinationRect, SRCCOPY);
    return;
  }
  GdiFlush();
  BlendThroughMask(BitsOf(source), static_cast<uint8_t*>(mask->bits), BitsOf(destination), sourceRect,
                   destinationRect);
}

void CopyOffscreenBits(OffscreenPort* source, OffscreenPort* destination, const Rect& sourceRect,
                       const Rect& destinationRect, int32_t mode) {
  // These two modes are computed on pixels in memory. If either side has no DIB bits they become a
  // plain copy, in which the source's mask plays no part.
  if (mode == kModeMaximum || mode == kModeScreen) {
    if (HasDibBits(source) && HasDibBits(destination)) {
      GdiFlush();
      CompositeBits(BitsOf(source), BitsOf(destination), sourceRect, destinationRect, mode);
      return;
    }
    mode = SRCCOPY;
  }
  CopyBits(source->hdc, source->mask, destination->hdc, sourceRect, destinationRect, mode);
}

void RotateOffscreen(OffscreenPort* offscreen) {
  GdiFlush();
  PackedCopy copy(offscreen->bitmap);
  BITMAPINFOHEADER* header = copy.Header();
  if (!header) return;
  int32_t n = header->biWidth;
  int32_t cell = header->biBitCount / 8;
  // Only square images of at least 8 bits per pixel can be turned in place. An image 32 wide must
  // have 33 stored rows, counting the extra one; anything else is left as it was.
  if (cell == 0 || header->biHeight != n + 1) return;
  // Image row y is stored row n - y: the rows are bottom-up and the extra row comes first.
  auto at = [&](int32_t x, int32_t y) { return copy.Bits() + (n - y) * copy.RowBytes() + x * cell; };
  uint8_t held[4];
  // Turns the image a quarter counterclockwise, ring by ring from the outside, moving four pixels
  // at a time. With n = 3 the first step sends the top right corner to the top left, bottom right
  // to top right, bottom left to bottom right, and the held top left to the bottom left. The
  // centre of an odd size stays put.
  for (int32_t i = 0; i < n / 2; i++) {
    // Stops one short of the ring's far corner, which already moves as part of the cycle that
    // starts at j = i.
    for (int32_t j = i; j < n - i - 1; j++) {
      memcpy(held, at(j, i), cell);
      memcpy(at(j, i), at(n - 1 - i, j), cell);
      memcpy(at(n - 1 - i, j), at(n - 1 - j, n - 1 - i), cell);
      memcpy(at(n - 1 - j, n - 1 - i), at(i, n - 1 - j), cell);
      memcpy(at(i, n - 1 - j), held, cell);
    }
  }
  // All the moves above were made in the packed copy; this call is what writes them to the
  // offscreen's bitmap.
  SetDIBits(offscreen->hdc, offscreen->bitmap, 0, static_cast<UINT>(header->biHeight), copy.Bits(),
            reinterpret_cast<BITMAPINFO*>(header), DIB_RGB_COLORS);
}
