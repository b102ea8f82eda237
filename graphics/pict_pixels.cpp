// The pixel images of a picture: headers checked, rows unpacked and converted for BitsProc.
#include "graphics/pict_pixels.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <cstring>
#include <memory>

#include "kernel/byte_order.h"
#include "kernel/heap.h"

namespace {

// Turns the pixel image opcodes of a picture into DIB-ready rows and passes them to the table's
// BitsProc. ReadBitsOpcode runs the steps in a fixed order: the header is read, checked and given
// its final mode, then the row data is confirmed to be present before the pixel block is
// allocated. The rows are then unpacked and, where the depth needs it, converted one at a time.
// The size arithmetic and row loops rely on CheckHeader having accepted the header. Without a
// BitsProc the rows are skipped, so the reader still ends after the image.
enum BitsKind { kBitsRect = 0, kPackBitsRect = 8, kPackBitsRgn = 9, kDirectBitsRect = 10 };
enum PackType : int16_t { kPackDefault = 0, kPackNone = 1, kPackDropPad = 2, kPackRuns = 3, kPackPlanes = 4 };

constexpr uint16_t kPixMapFlag = 0x8000;     // in the row-bytes word: a pixel map, not a bitmap
constexpr int32_t kMinPackedRowBytes = 8;    // narrower rows are stored unpacked
constexpr int32_t kOneByteCountLimit = 250;  // rows up to this many bytes carry a one-byte count
constexpr int32_t kBaseAddressSize = 4;      // DirectBitsRect's base address, not used
constexpr int32_t kPixMapResolutionsSize = 8;
constexpr int32_t kPixMapTailSize = 12;      // plane bytes, table handle, reserved
constexpr int32_t kColorTableHeadSize = 6;   // seed and flags, before the size word
constexpr int32_t kColorEntrySize = 8;       // value, red, green, blue
constexpr int16_t kModeKeepBit = 0x40;       // survives a mode override
constexpr int32_t kPackBitsRgnValue = 0x99;
constexpr int32_t kMaxColors = 256;          // 2 to the greatest indexed pixel size

// In a plain bitmap a 0 bit is white and a 1 bit black.
const RGBColor kBitmapColors[2] = {{0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0}};

[[noreturn]] void BadPixMap() { throw KEr_Picture{kPictBadPixMap, 0}; }

// A NewPtr block for the length of one image.
class PixelBlock {
 public:
  // The size is cut to 32 bits, so callers must pass one that fits; CheckHeader ensures this for
  // whole images. When the constructor throws, the destructor does not run and there is nothing to
  // free.
  explicit PixelBlock(int64_t bytes) : address_(static_cast<uint8_t*>(NewPtr(static_cast<int32_t>(bytes)))) {
    if (!address_) throw KEr_Picture{kPictNoMemory, 0};
  }
  ~PixelBlock() { DisposePtr(address_); }
  // A copy would dispose the same block twice.
  PixelBlock(const PixelBlock&) = delete;
  PixelBlock& operator=(const PixelBlock&) = delete;
  uint8_t* Bytes() const { return address_; }

 private:
  uint8_t* address_;
};

struct PixelHeader {
  bool pixMap = false;
  int32_t rowBytes = 0;
  int32_t width = 0;
  int32_t height = 0;
  RECT destRect{};
  int16_t mode = 0;
  int32_t modeOffset = 0;  // where a pixel map's mode word lies in the data
  int16_t packType = kPackNone;
  int16_t pixelSize = 1;
  int16_t componentCount = 1;
  int32_t colorCount = 0;
  // Only the first colorCount entries are set.
  RGBColor colors[kMaxColors];
};

bool ValidPixelSize(int16_t size) {
  return size == 1 || size == 2 || size == 4 || size == 8 || size == 16 || size == 32;
}

// The mask region is reported through ErrorProc and skipped, not applied, so the image is drawn
// unmasked.
void SkipMaskRegion(PictReader& in, int kind, const PictProcs& procs, PictWalkState& walk) {
  if (kind != kPackBitsRgn) return;
  if (procs.ErrorProc) procs.ErrorProc(walk, kPictBadOpcode, kPackBitsRgnValue);
  in.SkipRegion();
}

void ReadColorTable(PictReader& in, PixelHeader& h) {
  in.Skip(kColorTableHeadSize);
  // The data stores the count less one: 255 means 256 entries, and -1 an empty table.
  h.colorCount = in.S16() + 1;
  // Runs only for sizes up to 8 bits, so the limit is at most 256 and the entries fit in h.colors.
  if (h.colorCount < 0 || h.colorCount > (1 << h.pixelSize)) BadPixMap();
  in.Need(int64_t{h.colorCount} * kColorEntrySize);
  for (int32_t i = 0; i < h.colorCount; i++) {
    in.Skip(sizeof(int16_t));  // the entry's value
    h.colors[i] = in.Color();
  }
}

void ReadPixMapFields(PictReader& in, PixelHeader& h) {
  in.Skip(sizeof(int16_t));  // version
  h.packType = in.S16();
  in.Skip(sizeof(int32_t) + kPixMapResolutionsSize + sizeof(int16_t));  // pack size, resolutions, pixel type
  h.pixelSize = in.S16();
  h.componentCount = in.S16();
  in.Skip(sizeof(int16_t) + kPixMapTailSize);  // component size, then the tail
  // Has to precede the colour table, which shifts by the pixel size.
  if (!ValidPixelSize(h.pixelSize)) BadPixMap();
  if (h.pixelSize <= 8) ReadColorTable(in, h);
}

PixelHeader ReadHeader(PictReader& in, int kind, const PictProcs& procs, PictWalkState& walk) {
  PixelHeader h;
  if (kind == kDirectBitsRect) in.Skip(kBaseAddressSize);
  uint16_t rowWord = in.U16();
  h.pixMap = rowWord & kPixMapFlag;
  // The top bit is a flag and the rest the size: 0x8020 is a pixel map with 32 bytes a row.
  h.rowBytes = rowWord & ~kPixMapFlag;
  if ((h.pixMap && h.rowBytes % 2) || (kind == kBitsRect && h.rowBytes >= kMinPackedRowBytes)) BadPixMap();
  RECT bounds = in.Rect();
  h.width = bounds.right - bounds.left;
  h.height = bounds.bottom - bounds.top;
  if (h.pixMap) {
    ReadPixMapFields(in, h);
  } else {
    h.packType = kind == kBitsRect ? kPackNone : kPackDefault;
    h.colorCount = 2;
    std::copy(std::begin(kBitmapColors), std::end(kBitmapColors), h.colors);
  }
  in.Skip(kPictRectSize);  // source rect
  h.destRect = in.Rect();
  // Taken before the mode is read, so that ApplyModes can write a new mode back to the same place.
  h.modeOffset = static_cast<int32_t>(in.Position());
  h.mode = in.S16();
  // The region lies between the mode and the rows, so it must be passed before any row is read.
  SkipMaskRegion(in, kind, procs, walk);
  return h;
}

// Bytes of one converted row, before rounding to the DIB's multiple of 4.
int64_t ConvertedRowBytes(const PixelHeader& h) {
  // Ten stored bytes become 20 for 2-bit pixels and 15 for 16-bit ones. The 32-bit case counts
  // pixels of the width instead, so the stored row's padding is dropped.
  if (!h.pixMap) return h.rowBytes;
  switch (h.pixelSize) {
    case 2: return 2 * int64_t{h.rowBytes};
    case 16: return 3 * int64_t{h.rowBytes / 2};
    case 32: return int64_t{h.componentCount} * h.width;
    default: return h.rowBytes;
  }
}

// Rounds up to a multiple of 4, so 15 becomes 16 and 20 stays 20.
int64_t Stride(const PixelHeader& h) { return (ConvertedRowBytes(h) + 3) & ~int64_t{3}; }

// Settles the pack type and refuses what would make the rows read or write outside their buffers.
void CheckHeader(PixelHeader& h) {
  if (h.width <= 0 || h.height <= 0) BadPixMap();
  // Each row must hold the full width: 10 one-bit pixels need 2 bytes, since 16 bits cover 10 but
  // 8 do not.
  if (int64_t{h.rowBytes} * 8 < int64_t{h.width} * h.pixelSize) BadPixMap();
  if (h.pixelSize == 32 && h.componentCount != 3 && h.componentCount != 4) BadPixMap();
  if (h.pixMap) {
    // Comes before the defaults are resolved, so a narrow 16-bit row with the default type is read
    // unpacked, not as runs. Indexed maps left at kPackDefault count as packed.
    if (h.rowBytes < kMinPackedRowBytes) h.packType = kPackNone;
    if (h.packType == kPackDefault && h.pixelSize == 16) h.packType = kPackRuns;
    if (h.packType == kPackDefault && h.pixelSize == 32) h.packType = kPackPlanes;
    if (h.packType < kPackDefault || h.packType > kPackPlanes || h.packType == kPackDropPad) BadPixMap();
    if (h.packType == kPackPlanes && h.pixelSize != 32) BadPixMap();
  }
  // Keeps the stride and the byte count within int32_t, to which ReadBitsOpcode narrows them.
  if (Stride(h) * h.height > INT32_MAX) BadPixMap();
}

void ApplyModes(PictReader& in, PixelHeader& h, const PictProcs& procs, const PictWalkState& walk) {
  if (h.pixMap && procs.modeOverride != -1) {
    // Keeps one bit of the stored mode: 0x40 with an override of 0x24 becomes 0x64. The result is
    // written into the picture's data, while the walk's pictureMode below affects only this
    // drawing.
    h.mode = static_cast<int16_t>((h.mode & kModeKeepBit) | procs.modeOverride);
    WriteBig16(in.WritableAt(h.modeOffset), static_cast<uint16_t>(h.mode));
  }
  if (walk.pictureMode != -1) h.mode = walk.pictureMode;
}

bool Packed(const PixelHeader& h) { return h.packType != kPackNone; }

// A row size of 250 takes a one-byte count, 251 a two-byte one.
int32_t ReadRowCount(PictReader& in, int32_t rowBytes) { return rowBytes > kOneByteCountLimit ? in.U16() : in.U8(); }

// Checks that all rows are present before any buffer is made; the reader does not move.
void NeedRows(const PictReader& in, const PixelHeader& h) {
  if (!Packed(h)) {
    in.Need(int64_t{h.rowBytes} * h.height);
    return;
  }
  // Works on a copy of the reader, so a row that runs past the data is found while the real
  // position stays at the first row.
  PictReader scan = in;
  for (int32_t y = 0; y < h.height; y++) scan.Skip(ReadRowCount(scan, h.rowBytes));
}

void SkipRows(PictReader& in, const PixelHeader& h) {
  for (int32_t y = 0; y < h.height; y++) in.Skip(Packed(h) ? ReadRowCount(in, h.rowBytes) : h.rowBytes);
}

// Rows of 1, 4 and 8 bits, and bitmaps, are kept as they are stored.
bool KeptAsStored(const PixelHeader& h) { return !h.pixMap || h.pixelSize == 1 || h.pixelSize == 4 || h.pixelSize == 8; }

// Repeats the top three bits at the bottom so the full range is reached: 31 becomes 255, and 16
// becomes 132.
uint8_t Widen5(int c) { return static_cast<uint8_t>(c << 3 | c >> 2); }

void ConvertRow(const PixelHeader& h, const uint8_t* in, uint8_t* out) {
  if (h.pixelSize == 2) {
    for (int32_t i = 0; i < h.rowBytes; i++) {
      // One byte of four pixels becomes two bytes of two: 0x1B, the pixels 0, 1, 2, 3, gives 0x01
      // and 0x23.
      uint8_t b = in[i];
      *out++ = static_cast<uint8_t>((b >> 6 & 3) << 4 | (b >> 4 & 3));
      *out++ = static_cast<uint8_t>((b >> 2 & 3) << 4 | (b & 3));
    }
  } else if (h.pixelSize == 16) {
    for (int32_t i = 0; i < h.rowBytes / 2; i++) {
      // Stored high byte first, with five bits each of red, green and blue below an unused top
      // bit. Output is blue first, so 0x7C00 gives 0, 0, 255.
      int pixel = in[2 * i] << 8 | in[2 * i + 1];
      *out++ = Widen5(pixel & 0x1F);
      *out++ = Widen5(pixel >> 5 & 0x1F);
      *out++ = Widen5(pixel >> 10 & 0x1F);
    }
  } else if (h.packType == kPackPlanes) {
    // Planes of rowBytes / 4 bytes: alpha, red, green, blue, or red, green, blue.
    const int32_t plane = h.rowBytes / 4;
    const bool alpha = h.componentCount == 4;
    // With four components the alpha plane comes first, so red starts one plane later; green and
    // blue follow red in both layouts.
    const uint8_t* red = in + (alpha ? plane : 0);
    for (int32_t x = 0; x < h.width; x++) {
      *out++ = red[2 * plane + x];
      *out++ = red[plane + x];
      *out++ = red[x];
      if (alpha) *out++ = in[x];
    }
  } else {
    // Pad or alpha, red, green, blue.
    for (int32_t x = 0; x < h.width; x++, in += 4) {
      *out++ = in[3];
      *out++ = in[2];
      *out++ = in[1];
      if (h.componentCount == 4) *out++ = in[0];
    }
  }
}

void ReadRows(PictReader& in, const PixelHeader& h, uint8_t* pixels, int32_t stride) {
  const bool kept = KeptAsStored(h);
  // A scratch row is needed only when conversion changes the layout; other rows are unpacked
  // straight into the result.
  std::unique_ptr<PixelBlock> row(kept ? nullptr : new PixelBlock(h.rowBytes));
  for (int32_t y = 0; y < h.height; y++) {
    uint8_t* out = pixels + static_cast<size_t>(y) * stride;
    uint8_t* target = kept ? out : row->Bytes();
    if (Packed(h)) {
      int32_t count = ReadRowCount(in, h.rowBytes);
      // A packed row may produce fewer than rowBytes bytes, and without this the rest would show
      // the previous row.
      if (!kept) memset(target, 0, h.rowBytes);
      // Take moves the reader by the whole count, so the next row starts correctly even if
      // unpacking stops early.
      UnpackRow(in.Take(count), target, count, h.pixelSize, h.rowBytes);
    } else {
      memcpy(target, in.Take(h.rowBytes), h.rowBytes);
    }
    if (!kept) ConvertRow(h, target, out);
  }
}

}  // namespace

int32_t UnpackRow(const uint8_t* source, uint8_t* destination, int32_t byteCount, int16_t pixelSize,
                  int32_t rowBytes) {
  const int32_t unit = pixelSize == 16 ? 2 : 1;
  int32_t consumed = 0;
  int32_t produced = 0;
  while (produced < rowBytes && consumed < byteCount) {
    // A flag below 128 is followed by flag + 1 literal units; a higher one repeats the next unit
    // 257 - flag times. So 0x02 copies three units, and 0xFE 0xAA gives three bytes of 0xAA.
    int flag = source[consumed++];
    if (flag < 128) {
      int32_t present = std::min((flag + 1) * unit, byteCount - consumed);
      int32_t kept = std::min(present, rowBytes - produced);
      memcpy(destination + produced, source + consumed, kept);
      // Passes over all the literal bytes present, even those that did not fit in the destination.
      consumed += present;
      produced += kept;
    } else {
      // A unit cut off by the end of the data ends the row.
      if (byteCount - consumed < unit) break;
      const uint8_t* repeated = source + consumed;
      consumed += unit;
      // n counts bytes and k cycles through the unit: for 16-bit pixels a flag of 255 writes four
      // bytes, the high and low byte twice.
      for (int32_t n = (257 - flag) * unit, k = 0; n > 0 && produced < rowBytes; n--, k = (k + 1) % unit)
        destination[produced++] = repeated[k];
    }
  }
  return produced;
}

void ReadBitsOpcode(PictReader& in, int kind, const PictProcs& procs, PictWalkState& walk) {
  PixelHeader h = ReadHeader(in, kind, procs, walk);
  CheckHeader(h);
  ApplyModes(in, h, procs, walk);
  NeedRows(in, h);
  if (!procs.BitsProc) {
    SkipRows(in, h);
    return;
  }
  const int32_t stride = static_cast<int32_t>(Stride(h));
  const int32_t byteCount = stride * h.height;
  PixelBlock pixels(byteCount);
  // Padding bytes, and the ends of rows that unpack short, stay zero.
  memset(pixels.Bytes(), 0, byteCount);
  ReadRows(in, h, pixels.Bytes(), stride);
  // 16-bit pixels have been converted to three bytes each, so they are passed on as three
  // components.
  const int16_t components = h.pixelSize == 32 ? h.componentCount : h.pixelSize == 16 ? 3 : 1;
  // The pixel block is released when this function returns, so BitsProc must finish with the rows
  // before it returns.
  procs.BitsProc(walk, PictBits{h.mode, h.destRect, stride, byteCount, h.pixelSize, pixels.Bytes(), h.width,
                          h.height, h.colorCount, h.colors, components});
}
