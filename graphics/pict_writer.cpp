// Packed DIBs as version 2 PICT data: the picture header, one pixel opcode whose rows are packed
// with PackBits (top row first), and the end.
#include "graphics/pict_writer.h"

#include <cstring>
#include <memory>

#include "graphics/color.h"
#include "graphics/image_convert.h"
#include "kernel/byte_order.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"

namespace {
constexpr int32_t kMaxPictCoordinate = 32767;
constexpr int32_t kMaxRowBytes = 0x7FFF;  // the row-bytes word keeps its top bit for the pixel-map flag
constexpr uint16_t kPixMapFlag = 0x8000;
constexpr uint32_t kResolution72 = 0x00480000;  // 72.0 in 16.16 fixed point
constexpr int32_t kMinRun = 3;
constexpr int32_t kMaxRun = 129;
constexpr int32_t kMaxLiteral = 128;
constexpr int32_t kMinPackedRowBytes = 8;      // narrower rows are stored unpacked
constexpr int32_t kOneByteCountLimit = 250;   // longer packed rows carry a two-byte count
constexpr int32_t kIndexedFixedBytes = 2178;  // everything but the rows, 8-bit pictures
constexpr int32_t kDirectFixedBytes = 126;    // the same for 16-bit pixels
constexpr int kTableEntries = 256;

enum : uint16_t {
  kOpClip = 0x0001,
  kOpVersion = 0x0011,
  kVersion2 = 0x02FF,
  kOpDefHilite = 0x001E,
  kOpPackBitsRect = 0x0098,
  kOpDirectBitsRect = 0x009A,
  kOpEnd = 0x00FF,
  kOpHeader = 0x0C00,
};

constexpr uint16_t kExtendedHeader = 0xFFFE;     // with resolutions and a source rect
constexpr uint32_t kFixedHeader = 0xFFFFFFFF;     // with a fixed-point bounding rect
constexpr uint32_t kIndexedTableHandle = 0x00024768;
constexpr uint32_t kDirectTableHandle = 0x02DF76F8;
constexpr uint32_t kDirectBaseAddress = 0x000000FF;
constexpr uint32_t kTableSeed = 0x00000804;
constexpr uint16_t kDeviceTable = 0x8000;
constexpr uint16_t kPackDirect = 3;  // 16-bit pixels, PackBits by pixel
constexpr uint16_t kRgbDirect = 16;
constexpr uint16_t kRegionSize = 10;

// Big-endian writes into a block of known capacity.
class PictOut {
 public:
  PictOut(uint8_t* data, size_t capacity) : data_(data), capacity_(capacity) {}
  void Byte(uint8_t b) { data_[Take(1)] = b; }
  void Word(uint16_t w) {
    WriteBig16(data_ + Take(2), w);
  }
  void Long(uint32_t l) {
    Word(static_cast<uint16_t>(l >> 16));
    Word(static_cast<uint16_t>(l));
  }
  // Top, left, bottom, right.
  void Rect(int32_t width, int32_t height) {
    Word(0);
    Word(0);
    Word(static_cast<uint16_t>(height));
    Word(static_cast<uint16_t>(width));
  }
  uint8_t* Reserve(size_t n) { return data_ + Take(n); }
  // Gives back what was reserved and not written.
  void Unreserve(size_t n) { length_ -= n; }
  size_t Length() const { return length_; }
  uint8_t* Data() const { return data_; }

 private:
  size_t Take(size_t n) {
    if (length_ + n > capacity_) RaiseError(kErrMemory, NIL);  // the capacity is an upper bound: never
    size_t at = length_;
    length_ += n;
    return at;
  }
  uint8_t* data_;
  size_t capacity_;
  size_t length_ = 0;
};

bool Equal(const uint8_t* a, const uint8_t* b, int unitBytes) { return memcmp(a, b, static_cast<size_t>(unitBytes)) == 0; }

// A run starts at unit i: at least three units remain and the next three are equal.
bool RunAt(const uint8_t* row, int32_t i, int32_t units, int unitBytes) {
  if (units - i < kMinRun) return false;
  const uint8_t* u = row + static_cast<size_t>(i) * unitBytes;
  return Equal(u, u + unitBytes, unitBytes) && Equal(u, u + 2 * unitBytes, unitBytes);
}

// One row, packed when row bytes reach 8: its count (one byte up to 250 row bytes, else two), then
// the data; narrower rows unpacked.
void WriteRow(PictOut& out, const uint8_t* row, int32_t units, int unitBytes, int32_t rowBytes) {
  if (rowBytes < kMinPackedRowBytes) {
    memcpy(out.Reserve(static_cast<size_t>(rowBytes)), row, static_cast<size_t>(rowBytes));
    return;
  }
  const bool twoByteCount = rowBytes > kOneByteCountLimit;
  const size_t start = out.Length();
  if (twoByteCount)
    out.Word(0);
  else
    out.Byte(0);
  const size_t most = static_cast<size_t>(units) * unitBytes + (units + kMaxLiteral - 1) / kMaxLiteral;
  uint8_t* packed = out.Reserve(most);
  const size_t length = PackRow(row, units, unitBytes, packed);
  out.Unreserve(most - length);
  uint8_t* count = out.Data() + start;
  if (twoByteCount) {
    WriteBig16(count, static_cast<uint16_t>(length));
  } else {
    count[0] = static_cast<uint8_t>(length);
  }
}

// The DIB row that is y rows from the top.
const uint8_t* TopDownRow(const uint8_t* bits, const PackedDibLayout& layout, int32_t y) {
  return bits + (layout.bottomUp ? layout.height - 1 - y : y) * layout.stride;
}

// What tells the two pixel maps apart.
struct PixMapKind {
  uint16_t packType;
  uint16_t pixelType;
  uint16_t pixelSize;
  uint16_t components;
  uint16_t componentSize;
  uint32_t tableHandle;
};
constexpr PixMapKind kIndexedPixMap = {0, 0, 8, 1, 8, kIndexedTableHandle};
constexpr PixMapKind kDirectPixMap = {kPackDirect, kRgbDirect, 16, 3, 5, kDirectTableHandle};

// Row bytes, bounds, and the pixel map's fields up to its reserved word.
void WritePixMap(PictOut& out, const PixMapKind& kind, int32_t rowBytes, const PackedDibLayout& layout) {
  out.Word(static_cast<uint16_t>(rowBytes | kPixMapFlag));
  out.Rect(layout.width, layout.height);
  out.Word(0);  // version
  out.Word(kind.packType);
  out.Long(0);  // pack size
  out.Long(kResolution72);
  out.Long(kResolution72);
  out.Word(kind.pixelType);
  out.Word(kind.pixelSize);
  out.Word(kind.components);
  out.Word(kind.componentSize);
  out.Long(0);  // plane bytes
  out.Long(kind.tableHandle);
  out.Long(0);
}

// The source and destination rects, the whole image, and the source-copy mode.
void WriteRectsAndMode(PictOut& out, const PackedDibLayout& layout) {
  out.Rect(layout.width, layout.height);
  out.Rect(layout.width, layout.height);
  out.Word(0);
}

void WriteIndexedImage(PictOut& out, const uint8_t* dib, const PackedDibLayout& layout, int32_t rowBytes) {
  out.Word(kOpPackBitsRect);
  WritePixMap(out, kIndexedPixMap, rowBytes, layout);
  out.Long(kTableSeed);
  out.Word(kDeviceTable);
  out.Word(kTableEntries - 1);
  const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(dib + kDibHeaderSize);
  for (int i = 0; i < kTableEntries; i++) {
    const RGBQUAD c = static_cast<uint32_t>(i) < layout.colours ? table[i] : RGBQUAD{0, 0, 0, 0};
    out.Word(static_cast<uint16_t>(i));
    out.Word(static_cast<uint16_t>(c.rgbRed * 257));
    out.Word(static_cast<uint16_t>(c.rgbGreen * 257));
    out.Word(static_cast<uint16_t>(c.rgbBlue * 257));
  }
  WriteRectsAndMode(out, layout);
  for (int32_t y = 0; y < layout.height; y++)
    WriteRow(out, TopDownRow(dib + layout.bitsOffset, layout, y), rowBytes, 1, rowBytes);
}

// 24-bit pixels (blue, green, red) become 5-5-5 words with the top bit clear; 16-bit pixels keep
// their value. Both are written big-endian.
void DirectRow(const uint8_t* row, int32_t width, int32_t bitCount, uint8_t* out) {
  for (int32_t x = 0; x < width; x++) {
    uint16_t pixel;
    if (bitCount == 24) {
      const uint8_t* p = row + 3 * x;
      pixel = static_cast<uint16_t>((p[2] >> 3) << 10 | (p[1] >> 3) << 5 | p[0] >> 3);
    } else {
      pixel = static_cast<uint16_t>(row[2 * x] | row[2 * x + 1] << 8);
    }
    out[2 * x] = static_cast<uint8_t>(pixel >> 8);
    out[2 * x + 1] = static_cast<uint8_t>(pixel);
  }
}

void WriteDirectImage(PictOut& out, const uint8_t* dib, const PackedDibLayout& layout, int32_t rowBytes) {
  out.Word(kOpDirectBitsRect);
  out.Long(kDirectBaseAddress);
  WritePixMap(out, kDirectPixMap, rowBytes, layout);
  WriteRectsAndMode(out, layout);
  std::unique_ptr<uint8_t, PtrDisposer> pixels(static_cast<uint8_t*>(NewPtrOrError(rowBytes)));
  for (int32_t y = 0; y < layout.height; y++) {
    DirectRow(TopDownRow(dib + layout.bitsOffset, layout, y), layout.width, layout.bitCount, pixels.get());
    WriteRow(out, pixels.get(), layout.width, 2, rowBytes);
  }
}

// What a row can take at most: its bytes, a flag per 127 of them, and its count.
int64_t RowCapacity(int32_t rowBytes) {
  return rowBytes + (rowBytes + 126) / 127 + 1 + (rowBytes > kOneByteCountLimit ? 1 : 0);
}
}  // namespace

size_t PackRow(const uint8_t* row, int32_t units, int unitBytes, uint8_t* out) {
  uint8_t* o = out;
  int32_t i = 0;
  while (i < units) {
    if (RunAt(row, i, units, unitBytes)) {
      const uint8_t* unit = row + static_cast<size_t>(i) * unitBytes;
      int32_t n = kMinRun;
      while (i + n < units && n < kMaxRun && Equal(unit, row + static_cast<size_t>(i + n) * unitBytes, unitBytes)) n++;
      *o++ = static_cast<uint8_t>(1 - n);
      memcpy(o, unit, static_cast<size_t>(unitBytes));
      o += unitBytes;
      i += n;
      continue;
    }
    const int32_t start = i;
    while (i < units && i - start < kMaxLiteral && !RunAt(row, i, units, unitBytes)) i++;
    *o++ = static_cast<uint8_t>(i - start - 1);
    const size_t bytes = static_cast<size_t>(i - start) * unitBytes;
    memcpy(o, row + static_cast<size_t>(start) * unitBytes, bytes);
    o += bytes;
  }
  return static_cast<size_t>(o - out);
}

Handle BuildPictFromDib(const uint8_t* dib, const PackedDibLayout& layout) {
  const bool indexed = layout.bitCount == 8;
  if (!indexed && layout.bitCount != 16 && layout.bitCount != 24) return 0;
  const int32_t rowBytes = indexed ? (layout.width + 1) & ~1 : 2 * layout.width;
  if (layout.width > kMaxPictCoordinate || layout.height > kMaxPictCoordinate || layout.width > kMaxRowBytes ||
      rowBytes > kMaxRowBytes)
    return 0;
  const int64_t capacity = (indexed ? kIndexedFixedBytes : kDirectFixedBytes) + RowCapacity(rowBytes) * layout.height + 1;
  Handle pict = NewHandleOrError(static_cast<int32_t>(capacity));
  size_t length;
  {
    HandleLock lock(pict);
    PictOut out(static_cast<uint8_t*>(lock.Address()), static_cast<size_t>(capacity));
    out.Word(0);  // the size, written last
    out.Rect(layout.width, layout.height);
    out.Word(kOpVersion);
    out.Word(kVersion2);
    out.Word(kOpHeader);
    if (indexed) {
      out.Word(kExtendedHeader);
      out.Word(0);
      out.Long(kResolution72);
      out.Long(kResolution72);
      out.Rect(layout.width, layout.height);
    } else {
      out.Long(kFixedHeader);
      out.Long(0);  // left, top, right, bottom in 16.16 fixed point
      out.Long(0);
      out.Long(static_cast<uint32_t>(layout.width) << 16);
      out.Long(static_cast<uint32_t>(layout.height) << 16);
    }
    out.Long(0);
    out.Word(kOpDefHilite);
    out.Word(kOpClip);
    out.Word(kRegionSize);
    out.Rect(layout.width, layout.height);
    if (indexed)
      WriteIndexedImage(out, dib, layout, rowBytes);
    else
      WriteDirectImage(out, dib, layout, rowBytes);
    if (out.Length() % 2) out.Byte(0);
    out.Word(kOpEnd);
    length = out.Length();
    uint8_t* data = out.Data();
    WriteBig16(data, static_cast<uint16_t>(length));
  }
  SetHandleSize(pict, static_cast<int32_t>(length));
  return pict;
}

Handle DibToPict(Handle dib) {
  PackedDibLayout layout;
  {
    HandleLock lock(dib);
    const uint8_t* data = static_cast<const uint8_t*>(lock.Address());
    if (!ReadPackedDibLayout(data, static_cast<size_t>(GetHandleSize(dib)), &layout)) return 0;
    if (layout.bitCount == 8 || layout.bitCount == 16 || layout.bitCount == 24) return BuildPictFromDib(data, layout);
  }
  return ImageToPict(dib, GetScreenDepth());
}
