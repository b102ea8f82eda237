// Drawing pictures over GDI: the table of procedures that draws a walk, and its drawing state for one walk.
#include "graphics/pict_draw.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "graphics/color.h"
#include "graphics/composite.h"
#include "graphics/dc_state.h"
#include "graphics/dib.h"
#include "graphics/drawing.h"
#include "graphics/grafport.h"
#include "graphics/offscreen.h"
#include "graphics/pen.h"
#include "graphics/transparent_draw.h"
#include "kernel/heap.h"

namespace {

// Draws a picture by handing PlayPicture a table of callbacks, each turning one step of the walk
// into GDI calls on the current port's DC. A DrawWalk carries the pattern, pen, pattern background
// and clip from callback to callback. Begin must fill it before the others run, and End puts back
// the DC's raster operation and clip and frees the pattern. Most shapes pass through FillOf and
// DrawFilled, which borrow a pen, brush and raster operation for a single call. Pixel images are
// either composited into an offscreen port or copied, recoloured and stretched onto the DC.
constexpr int kModeBits = 0x3F;      // the mode without its dither bit
constexpr int16_t kSourceBic = 3;
constexpr int16_t kPatternOr = 9;
constexpr int16_t kPatternXor = 10;
constexpr int32_t kPixelsPerMeter = 2834;  // 72 dpi
constexpr int kMaxColors = 256;
constexpr uint8_t kNoWhiteIndex = 255;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// The state of one drawing walk: the fore colour its pixel images' black takes, the picture's
// pattern, pen and pattern background colour, and what the DC had at the start.
struct DrawWalk : PictWalkState {
  RGBColor imageForeColor;
  // BlackPattern itself is shared and never disposed; any other pattern here belongs to the walk
  // and goes through FreePattern.
  PatternBrush* pattern;
  LOGPEN pen;
  // Becomes the pen colour when the pen takes an all-white pattern.
  COLORREF patternBackground;
  // False until a clip other than the whole destination arrives; End leaves the DC's clip alone
  // while it is false.
  bool clipSet;
  RECT clipBox;    // logical coordinates
  HRGN entryClip;  // device coordinates; null when the DC had no clip region
  int entryRop;
};

// The drawing table is only ever given a DrawWalk.
DrawWalk& Drawing(PictWalkState& walk) { return static_cast<DrawWalk&>(walk); }

HDC DC() { return CurrentDC(); }
HGDIOBJ Stock(int object) { return GetStockObject(object); }

// Compares the pattern bytes, not the pointers, so a brush newly made from a picture's data still
// counts as black or white when its bits match.
bool PatternIs(const PatternBrush* pattern, const PatternBrush* builtIn) {
  return memcmp(pattern->pattern, builtIn->pattern, kPatternBytes) == 0;
}

// Callers select BlackPattern's brush into the DC first, so the brush being disposed is not the
// selected one. The reset to BlackPattern makes a second call harmless.
void FreePattern(DrawWalk& state) {
  if (state.pattern != BlackPattern) DisposePatternBrush(state.pattern);
  state.pattern = BlackPattern;
}

// A pen of width 0 draws nothing whatever its pattern.
bool PenHidden(const LOGPEN& pen) { return pen.lopnWidth.x == 0 || pen.lopnWidth.y == 0; }

// The pen, the brush (null for the DC's own) and the raster operation (0 for the DC's own) a verb
// fills a shape with.
struct Fill {
  HGDIOBJ pen;
  HGDIOBJ brush;
  int rop;
};

// A null pen keeps the DC's own pen, so frame and paint draw an outline with it while the other
// verbs have none. Paint also keeps the DC's brush, which SetPattern has selected. For invert,
// R2_NOT flips the destination whatever the brush's colour; the black brush only makes the
// interior count as painted.
Fill FillOf(const DrawWalk& state, int verb) {
  switch (verb) {
    case kPictFrame: return Fill{nullptr, Stock(NULL_BRUSH), 0};
    case kPictPaint: return Fill{nullptr, nullptr, 0};
    case kPictErase: return Fill{Stock(NULL_PEN), WhitePattern->brush, 0};
    case kPictInvert: return Fill{Stock(NULL_PEN), Stock(BLACK_BRUSH), R2_NOT};
    default: return Fill{Stock(NULL_PEN), state.pattern->brush, 0};
  }
}

// Changes only what the fill names and puts the previous objects back afterwards, so the walk's
// pen, brush and PenMode setting survive an erase or invert.
template <typename Draw>
void DrawFilled(const Fill& fill, Draw draw) {
  HDC dc = DC();
  HGDIOBJ pen = fill.pen ? SelectObject(dc, fill.pen) : nullptr;
  HGDIOBJ brush = fill.brush ? SelectObject(dc, fill.brush) : nullptr;
  int rop = fill.rop ? SetROP2(dc, fill.rop) : 0;
  draw(dc);
  if (rop) SetROP2(dc, rop);
  if (brush) SelectObject(dc, brush);
  if (pen) SelectObject(dc, pen);
}

// --- the procedures ---

void Begin(PictWalkState& walk) {
  DrawWalk& state = Drawing(walk);
  HDC dc = DC();
  state.pattern = BlackPattern;
  state.pen = LOGPEN{PS_INSIDEFRAME, {1, 1}, kBlack};
  state.patternBackground = kWhite;
  state.clipSet = false;
  // Kept in logical coordinates because Clip intersects it with rectangles in those coordinates
  // before converting to device ones.
  GetClipBox(dc, &state.clipBox);
  // GetClipRgn copies into a region that must already exist. It answers 1 only when the DC has a
  // clip region; on 0 or -1 the region is dropped, and null then stands for no clip.
  state.entryClip = CreateRectRgn(0, 0, 0, 0);
  if (state.entryClip && GetClipRgn(dc, state.entryClip) != 1) {
    DeleteObject(state.entryClip);
    state.entryClip = nullptr;
  }
  state.entryRop = SetROP2(dc, R2_COPYPEN);
  // Matches the DC's brush to state.pattern, since paint uses whatever brush is selected.
  SelectObject(dc, BlackPattern->brush);
}

void End(PictWalkState& walk) {
  DrawWalk& state = Drawing(walk);
  HDC dc = DC();
  SetROP2(dc, state.entryRop);
  // A null entryClip removes the clip, which is right for a DC that had none. SelectClipRgn works
  // on a copy, so the region can be deleted straight after.
  if (state.clipSet) SelectClipRgn(dc, state.entryClip);
  if (state.entryClip) DeleteObject(state.entryClip);
  state.entryClip = nullptr;
  // Must come before FreePattern, which may dispose the pattern whose brush is still selected.
  SelectObject(dc, BlackPattern->brush);
  FreePattern(state);
}

void MoveTo(PictWalkState&, int32_t x, int32_t y) { MoveToEx(DC(), x, y, nullptr); }
void Line(PictWalkState&, int32_t x, int32_t y) { LineTo(DC(), x, y); }

// Paint and fill both reach the default case and use the walk's pattern without a pen edge.
// FillRect leaves out the right and bottom edges: a rectangle from 0 to 10 covers pixels 0 to 9.
void RectShape(PictWalkState& walk, int verb, const RECT& r) {
  HDC dc = DC();
  switch (verb) {
    case kPictFrame: {
      SelectedObject brush(dc, Stock(NULL_BRUSH));
      Rectangle(dc, r.left, r.top, r.right, r.bottom);
      return;
    }
    case kPictErase: {
      RasterMode mode(dc, R2_COPYPEN);
      FillRect(dc, &r, WhitePattern->brush);
      return;
    }
    case kPictInvert: InvertRect(dc, &r); return;
    default: FillRect(dc, &r, Drawing(walk).pattern->brush);
  }
}

void RoundRectShape(PictWalkState& walk, int verb, const RECT& r, int16_t ovalWidth, int16_t ovalHeight) {
  if (verb == kPictInvert || verb == kPictFill) return;
  // Erase differs from FillOf's here: the DC's pen still draws the edge, and R2_COPYPEN makes the
  // white replace what is there even while PenMode has set a combining operation.
  Fill fill = verb == kPictErase ? Fill{nullptr, WhitePattern->brush, R2_COPYPEN} : FillOf(Drawing(walk), verb);
  DrawFilled(fill, [&](HDC dc) { RoundRect(dc, r.left, r.top, r.right, r.bottom, ovalWidth, ovalHeight); });
}

void OvalShape(PictWalkState& walk, int verb, const RECT& r) {
  DrawFilled(FillOf(Drawing(walk), verb), [&](HDC dc) { Ellipse(dc, r.left, r.top, r.right, r.bottom); });
}

void ArcShape(PictWalkState& walk, int verb, const RECT& r, int16_t start, int16_t arc) {
  // GDI draws a whole ellipse when both rays coincide, so an empty arc has to stop here.
  if (arc == 0) return;
  const ArcRays rays = ArcGeometry(r, start, arc);
  // A frame is the open curve alone, drawn by the DC's pen; the other verbs need Pie, which closes
  // the shape through the centre.
  if (verb == kPictFrame) {
    Arc(DC(), r.left, r.top, r.right, r.bottom, rays.from.x, rays.from.y, rays.to.x, rays.to.y);
    return;
  }
  DrawFilled(FillOf(Drawing(walk), verb), [&](HDC dc) {
    Pie(dc, r.left, r.top, r.right, r.bottom, rays.from.x, rays.from.y, rays.to.x, rays.to.y);
  });
}

void PolyShape(PictWalkState&, int verb, int16_t count, const POINT* points) {
  if (verb != kPictFrame && verb != kPictPaint) return;
  // Polygon joins the last point to the first itself. Frame draws only the outline with the DC's
  // pen, paint only the interior with the DC's brush.
  Fill fill = verb == kPictFrame ? Fill{nullptr, Stock(NULL_BRUSH), 0} : Fill{Stock(NULL_PEN), nullptr, 0};
  DrawFilled(fill, [&](HDC dc) { Polygon(dc, points, count); });
}

// The first clip that equals the destination changes nothing. Any clip stays within the DC's clip
// at the start of the walk, its region included.
void Clip(PictWalkState& walk, RECT clip, RECT destination) {
  DrawWalk& state = Drawing(walk);
  // The shortcut holds only before the first real clip. After a clip to a smaller area, one equal
  // to the destination has to be applied to widen the drawing again.
  if (!state.clipSet && EqualRect(&clip, &destination)) return;
  state.clipSet = true;
  RECT r;
  // Rectangles that do not meet give an empty region, so nothing is drawn until the next clip.
  if (!IntersectRect(&r, &state.clipBox, &clip) || !IntersectRect(&r, &r, &destination)) SetRectEmpty(&r);
  HDC dc = DC();
  POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  // Clip regions are in device coordinates, while the rectangle is still in logical ones.
  LPtoDP(dc, corners, 2);
  HRGN region = CreateRectRgn(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
  // Starts from the entry clip, not from the previous clip, so successive clips replace each other
  // instead of shrinking the area each time.
  if (state.entryClip) CombineRgn(region, region, state.entryClip, RGN_AND);
  SelectClipRgn(dc, region);
  // The DC holds its own copy of the region, so this one is still ours to delete.
  DeleteObject(region);
}

void PenSize(PictWalkState& walk, int16_t width, int16_t height) {
  DrawWalk& state = Drawing(walk);
  state.pen.lopnWidth = POINT{width, height};
  // A zero width or height hides the pen, so {0, 1} gives PS_NULL whatever the pattern. Otherwise
  // black and white patterns draw a solid line kept inside the shape, and any other pattern is
  // approximated by a dotted one.
  state.pen.lopnStyle = PenHidden(state.pen)                                                      ? PS_NULL
                        : PatternIs(state.pattern, BlackPattern) || PatternIs(state.pattern, WhitePattern) ? PS_INSIDEFRAME
                                                                                                           : PS_DOT;
  SelectNewPen(DC(), state.pen);
}

void PenMode(PictWalkState&, int16_t mode) {
  // R2_MASKPEN ands the pen with the destination, so a white pen changes nothing and a black one
  // gives black. With R2_NOTXORPEN a black pen inverts the destination and a white one leaves it.
  SetROP2(DC(), mode == kPatternOr ? R2_MASKPEN : mode == kPatternXor ? R2_NOTXORPEN : R2_COPYPEN);
}

// A new pattern becomes current; the pen follows it when asked.
void SetPattern(DrawWalk& state, const uint8_t* bytes, bool penFollows) {
  HDC dc = DC();
  // Takes the old pattern's brush out of the DC before FreePattern disposes it.
  SelectObject(dc, BlackPattern->brush);
  FreePattern(state);
  state.pattern = NewPatternBrush(bytes);
  if (penFollows) {
    LOGPEN& pen = state.pen;
    const bool white = PatternIs(state.pattern, WhitePattern);
    pen.lopnStyle = white || PatternIs(state.pattern, BlackPattern) ? PS_INSIDEFRAME : PS_DOT;
    // A white pattern draws in the background colour. With the default white background the pen
    // becomes white, and the next pattern that is not white turns it back to black; a pen of
    // another colour is kept.
    if (white)
      pen.lopnColor = GetNearestColor(dc, state.patternBackground);
    else if (pen.lopnColor == kWhite)
      pen.lopnColor = kBlack;
    // Comes after the style choice above so that a new pattern cannot make a zero-size pen
    // visible.
    if (PenHidden(pen)) pen.lopnStyle = PS_NULL;
    SelectNewPen(dc, pen);
  }
  SelectObject(dc, state.pattern->brush);
}

void PenPat(PictWalkState& walk, const uint8_t* pattern) { SetPattern(Drawing(walk), pattern, true); }
// Replaces the same single pattern that PenPat sets, so the later of the two serves paint and fill
// alike; only the pen keeps its earlier look.
void FillPat(PictWalkState& walk, const uint8_t* pattern) { SetPattern(Drawing(walk), pattern, false); }

void ForeColor(PictWalkState& walk, const RGBColor& colour) {
  LOGPEN& pen = Drawing(walk).pen;
  // Stored in the walk's pen so that later PenSize and PenPat calls, which rebuild the pen from
  // it, keep the colour.
  pen.lopnColor = RGBColorToColorRef(colour);
  SelectNewPen(DC(), pen);
  SetTextColor(DC(), pen.lopnColor);
}

void BackColor(PictWalkState& walk, const RGBColor& colour) {
  DrawWalk& state = Drawing(walk);
  // The current pen does not change; the colour reaches it at the next PenPat with a white
  // pattern. Bits also reads the DC's background colour as the key for transparent images.
  state.patternBackground = RGBColorToColorRef(colour);
  SetBkColor(DC(), state.patternBackground);
}

// --- pixel images ---

struct ImageInfo {
  // The colours must follow the header directly, because Get reads both as one BITMAPINFO, whose
  // own declaration has room for a single entry.
  BITMAPINFOHEADER header;
  RGBQUAD colors[kMaxColors];
  const BITMAPINFO* Get() const { return reinterpret_cast<const BITMAPINFO*>(this); }
};

// Gives the depth of the converted rows, not of the stored image: 2-bit pixels arrive widened to
// 4, 16-bit ones as three bytes (24), and 32-bit ones as 24 or 32 by component count.
int32_t BitCountOf(const PictBits& bits) {
  if (bits.pixelSize > 8) return bits.componentCount == 4 ? 32 : 24;
  return bits.pixelSize == 2 ? 4 : bits.pixelSize;
}

// Composites into the offscreen's DIB bits, or into a copy of the DC's area drawn back after.
void CompositeIntoOffscreen(const PictBits& bits, const ImageInfo& info, const RECT& destination, int mode) {
  // Any mode that is not a compositing one falls back to alpha blending.
  if (mode != kModeAlphaBlend && mode != kModePremultipliedAlpha && mode != kModeColourise &&
      (mode < kModeRedChannel || mode > kModeAlphaChannel))
    mode = kModeAlphaBlend;
  const DibBits source{&info.header, bits.rows};
  const Rect sourceRect{0, 0, bits.width, bits.height};
  // The cast relies on Bits having checked IsOffscreen before calling.
  const OffscreenPort* offscreen = static_cast<const OffscreenPort*>(CurrentPortState.dcOwner);
  // GDI batches its calls, so earlier drawing must be finished before the bits are touched
  // directly.
  GdiFlush();
  if (offscreen->bits && offscreen->bitmapInfo) {
    Rect at = destination;
    // Shifts the destination by the port's origin, since the direct write does not go through the
    // DC's mapping.
    OffsetRect(&at, CurrentPortState.originH, CurrentPortState.originV);
    CompositeBits(source, DibBits{&offscreen->bitmapInfo->bmiHeader, static_cast<uint8_t*>(offscreen->bits)},
                  sourceRect, at, mode);
    return;
  }
  const int32_t width = destination.right - destination.left, height = destination.bottom - destination.top;
  if (width <= 0 || height <= 0) return;
  BITMAPINFOHEADER header;
  // The negative height makes the copy top-down, so its row 0 is the top row of the destination.
  // At 32 bits no colour table is needed, and the bare header can serve as a BITMAPINFO.
  FillBitmapInfoHeader(&header, width, -height, 32, kPixelsPerMeter, kPixelsPerMeter, 0);
  void* area = nullptr;
  HBITMAP copy = CreateDIBSection(DC(), reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &area, nullptr, 0);
  HDC memory = CreateCompatibleDC(DC());
  if (copy && memory) {
    SelectedObject selected(memory, copy);
    BitBlt(memory, 0, 0, width, height, DC(), destination.left, destination.top, SRCCOPY);
    // The BitBlt above may still be queued, and CompositeBits reads the area's memory directly.
    GdiFlush();
    CompositeBits(source, DibBits{&header, static_cast<uint8_t*>(area)}, sourceRect, Rect{0, 0, width, height}, mode);
    BitBlt(DC(), destination.left, destination.top, width, height, memory, 0, 0, SRCCOPY);
  }
  if (memory) DeleteDC(memory);
  if (copy) DeleteObject(copy);
}

int64_t FirstEntry(const ImageInfo& info, uint32_t count, COLORREF colour) {
  return FindColorEntry(info.colors, count, colour);
}

// The black pixels of 8-bit and deeper images take the walk's fore colour: in indexed images the
// first black entry's pixels take the nearest entry to it.
void SubstituteForeColor(const RGBColor& c, uint8_t* block, const PictBits& bits, const ImageInfo& info,
                         int32_t bitCount) {
  // Black onto black would change nothing, and shallower images keep their own colours.
  if (bitCount < 8 || (c.red == 0 && c.green == 0 && c.blue == 0)) return;
  const uint8_t red = c.red >> 8, green = c.green >> 8, blue = c.blue >> 8;
  if (bitCount == 8) {
    const int64_t key = FirstEntry(info, bits.colorCount, kBlack);
    if (key == kNoTransparentKey) return;
    // The distance is the sum of the channel differences, and the first entry wins a tie. For full
    // red and a table of white and black, white is 510 away and black 255, so black stays the
    // nearest and the pixels keep their index.
    int nearest = 0, nearestDistance = INT32_MAX;
    for (int i = 0; i < bits.colorCount; i++) {
      const RGBQUAD& e = info.colors[i];
      const int distance = std::abs(e.rgbRed - red) + std::abs(e.rgbGreen - green) + std::abs(e.rgbBlue - blue);
      if (distance < nearestDistance) nearest = i, nearestDistance = distance;
    }
    for (int32_t y = 0; y < bits.height; y++) {
      uint8_t* row = block + static_cast<size_t>(y) * bits.stride;
      for (int32_t x = 0; x < bits.width; x++)
        if (row[x] == key) row[x] = static_cast<uint8_t>(nearest);
    }
    return;
  }
  // Pixels are stored blue, green, red; the fourth byte of a 32-bit pixel is neither tested nor
  // changed.
  const int32_t pixelBytes = bitCount / 8;
  for (int32_t y = 0; y < bits.height; y++) {
    uint8_t* pixel = block + static_cast<size_t>(y) * bits.stride;
    for (int32_t x = 0; x < bits.width; x++, pixel += pixelBytes)
      if (pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0) pixel[0] = blue, pixel[1] = green, pixel[2] = red;
  }
}

// Pixel images are drawn at their bounds size (times the picture's scale) from the destination's
// top-left corner. The DIB's width follows the stride so that its rows are the buffer's; the
// source is the bounds' width, so that no padding column is drawn.
void Bits(PictWalkState& walk, const PictBits& bits) {
  const DrawWalk& state = Drawing(walk);
  const PictFrameMapping& mapping = state.mapping;
  const int mode = bits.mode & kModeBits;
  const int32_t bitCount = BitCountOf(bits);
  ImageInfo info;
  // Five 24-bit pixels take 15 bytes in a stride of 16, and 16 * 8 / 24 gives a width of 5. An
  // 8-bit image 5 wide in a stride of 8 gives 8, and the source width of 5 then leaves out the
  // padding.
  FillBitmapInfoHeader(&info.header, static_cast<int32_t>(int64_t{bits.stride} * 8 / bitCount), -bits.height, bitCount,
                       kPixelsPerMeter, kPixelsPerMeter, static_cast<uint32_t>(bits.colorCount));
  for (int i = 0; i < bits.colorCount; i++)
    info.colors[i] = RGBQUAD{static_cast<BYTE>(bits.colors[i].blue >> 8), static_cast<BYTE>(bits.colors[i].green >> 8),
                             static_cast<BYTE>(bits.colors[i].red >> 8), 0};
  const RECT& d = bits.destRect;
  const RECT destination{mapping.H(d.left), mapping.V(d.top), mapping.H(d.right), mapping.V(d.bottom)};
  const GrafPort* owner = CurrentPortState.dcOwner;
  // Compositing needs unscaled 32-bit pixels, or 8-bit ones in colourise mode, on an offscreen
  // port. Everything else goes on to the stretch below.
  if (!mapping.scaled && owner && owner->IsOffscreen() &&
      (bitCount == 32 || (bitCount == 8 && mode == kModeColourise))) {
    CompositeIntoOffscreen(bits, info, destination, mode);
    return;
  }

  // A private copy, because the colour changes below must not reach bits.rows, which
  // DrawTransparentMask still reads.
  std::unique_ptr<uint8_t, PtrDisposer> block(static_cast<uint8_t*>(NewPtrOrError(bits.byteCount)));
  // Reverses the rows: with a height of 3, row 0 goes to row 2. The height set below turns
  // positive to match, as a bottom-up DIB; changing only one of the two would draw the image
  // upside down.
  for (int32_t y = 0; y < bits.height; y++)
    memcpy(block.get() + static_cast<size_t>(bits.height - 1 - y) * bits.stride,
           bits.rows + static_cast<size_t>(y) * bits.stride, static_cast<size_t>(bits.stride));
  info.header.biHeight = bits.height;
  SubstituteForeColor(state.imageForeColor, block.get(), bits, info, bitCount);

  HDC dc = DC();
  const bool scaled = mapping.scaled;
  // The 64-bit product cannot overflow before the division. An image 100 wide in a picture 50 wide
  // drawn 150 wide becomes 300.
  const int32_t width = scaled ? static_cast<int32_t>(int64_t{bits.width} * mapping.destWidth / mapping.pictWidth)
                               : bits.width;
  const int32_t height = scaled ? static_cast<int32_t>(int64_t{bits.height} * mapping.destHeight / mapping.pictHeight)
                                : bits.height;
  DWORD rop = mode == kSourceBic ? NOTSRCERASE : mode == kModeTransparent ? SRCAND : SRCCOPY;
  if (mode == kModeTransparent) {
    const COLORREF background = GetBkColor(dc);
    // Indexed images are keyed by the first table entry matching the background, deeper ones by
    // the colour itself.
    const int64_t key = bitCount <= 8 ? FirstEntry(info, bits.colorCount, background) : background;
    DrawTransparentMask(DibRows{bits.rows, bits.width, bits.height, bits.stride, bitCount, false}, key,
                        Rect{destination.left, destination.top, destination.left + width, destination.top + height});
    // SRCAND leaves the destination unchanged under white, so the key's pixels become white in the
    // copy. The loop also passes over padding bytes, which are not drawn.
    if (bitCount == 8 && key != kNoTransparentKey) {
      int64_t white = FirstEntry(info, bits.colorCount, kWhite);
      if (white == kNoTransparentKey) white = kNoWhiteIndex;
      for (int32_t i = 0; i < bits.byteCount; i++)
        if (block.get()[i] == key) block.get()[i] = static_cast<uint8_t>(white);
    }
  }
  StretchMode stretch(dc, scaled ? HALFTONE : COLORONCOLOR);
  // GDI requires the brush origin to be set again after choosing HALFTONE, or the halftone brush
  // may be misaligned.
  if (scaled) SetBrushOrgEx(dc, 0, 0, nullptr);
  StretchDIBitsRetry(dc, destination.left, destination.top, width, height, 0, 0, bits.width, bits.height, block.get(),
                     info.Get(), DIB_RGB_COLORS, rop);
}

PictProcs DrawingTable() {
  PictProcs p;
  p.LineProc = Line;
  p.RectProc = RectShape;
  p.RRectProc = RoundRectShape;
  p.OvalProc = OvalShape;
  p.ArcProc = ArcShape;
  p.PolyProc = PolyShape;
  p.BitsProc = Bits;
  p.BeginProc = Begin;
  p.EndProc = End;
  p.MoveToProc = MoveTo;
  p.ClipProc = Clip;
  p.PenSizeProc = PenSize;
  p.PenModeProc = PenMode;
  p.PenPatProc = PenPat;
  p.FillPatProc = FillPat;
  p.ForeColorProc = ForeColor;
  p.BackColorProc = BackColor;
  return p;
}

// Built during start-up and shared by all walks, so a static initializer in another file should
// not draw pictures: it might run first.
const PictProcs kDrawProcs = DrawingTable();

}  // namespace

void DrawPicture(uint8_t* data, int32_t length, const RECT& destination, int16_t mode, const RGBColor& foreColor) {
  // Each call has its own state, zeroed here; the pattern stays null until Begin sets it.
  DrawWalk state{};
  state.pictureMode = mode;
  state.imageForeColor = foreColor;
  PlayPicture(data, length, destination, kDrawProcs, state);
}
