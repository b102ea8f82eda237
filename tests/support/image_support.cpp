// Helpers of the image tests: handles of bytes, packed DIBs and PNGs built from pixels, DIB pixels.
#include "tests/support/image_support.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "graphics/dib.h"
#include "graphics/pict_writer.h"
#include "graphics/screen_palette.h"
#include "tests/support/bytes.h"

namespace {
// Builds packed DIBs, PNGs and a colour table as plain bytes, and reads pixels back out of DIBs.
// ToHandle and HandleBytes copy between those bytes and kernel handles, which is how PictOfDib
// feeds the writer and collects its result. MakePng wraps each part with PngChunk, and FixPngCrcs
// walks the same chunk layout to recompute the checksums in place.
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// PNG stores its numbers most significant byte first: 0x01020304 becomes 01 02 03 04.
void PutBig(Bytes& out, uint32_t n) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(n >> shift));
}

// The first byte is widened to unsigned before the shift, as 0x80 or more shifted by 24 would not
// fit an int.
uint32_t GetBig(const uint8_t* p) { return uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
}  // namespace

Bytes ReadFileAsBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& name, const Bytes& bytes) {
  std::ofstream out(name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Handle ToHandle(const Bytes& bytes) {
  Handle h = NewHandleOrError(static_cast<int32_t>(bytes.size()));
  if (!bytes.empty()) memcpy(HandleLock(h).Address(), bytes.data(), bytes.size());
  return h;
}

Bytes HandleBytes(Handle h) {
  if (GetHandleSize(h) == 0) return Bytes();
  HandleLock lock(h);
  const uint8_t* data = static_cast<const uint8_t*>(lock.Address());
  return Bytes(data, data + GetHandleSize(h));
}

Bytes MakeDib(int32_t width, int32_t height, int bitCount, const std::vector<RGBQUAD>& table,
              const std::vector<Bytes>& rows) {
  const int32_t count = height < 0 ? -height : height;
  const size_t stride = static_cast<size_t>(DibRowBytes(width, bitCount));
  // The vector starts zeroed, so row padding and rows that the caller leaves out read as zero.
  Bytes dib(kDibHeaderSize + table.size() * sizeof(RGBQUAD) + stride * count);
  BITMAPINFOHEADER header;
  FillBitmapInfoHeader(&header, width, height, bitCount, 0, 0, static_cast<uint32_t>(table.size()));
  memcpy(dib.data(), &header, sizeof header);
  if (!table.empty()) memcpy(dib.data() + kDibHeaderSize, table.data(), table.size() * sizeof(RGBQUAD));
  uint8_t* bits = dib.data() + kDibHeaderSize + table.size() * sizeof(RGBQUAD);
  // With height 3, the top row goes to stored row 2; with height -3, it goes to stored row 0. A
  // row longer than the stride is cut there, so it cannot run into its neighbour.
  for (int32_t y = 0; y < count && y < static_cast<int32_t>(rows.size()); y++)
    memcpy(bits + (height > 0 ? count - 1 - y : y) * stride, rows[y].data(), std::min(rows[y].size(), stride));
  return dib;
}

Bytes PngChunk(const std::string& type, const Bytes& data) {
  Bytes chunk;
  PutBig(chunk, static_cast<uint32_t>(data.size()));
  chunk.insert(chunk.end(), type.begin(), type.end());
  chunk.insert(chunk.end(), data.begin(), data.end());
  // The CRC covers the type and the data but not the length: the 4 skips the length field, and the
  // other 4 counts the type's bytes.
  PutBig(chunk, static_cast<uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(data.size() + 4))));
  return chunk;
}

Bytes MakePng(uint32_t width, uint32_t height, int colourType, const std::vector<Bytes>& rows,
              const std::vector<std::pair<std::string, Bytes>>& chunks) {
  Bytes png(kPngSignature, kPngSignature + sizeof kPngSignature);
  Bytes header;
  PutBig(header, width);
  PutBig(header, height);
  header.insert(header.end(), {8, static_cast<uint8_t>(colourType), 0, 0, 0});
  Bytes chunk = PngChunk("IHDR", header);
  png.insert(png.end(), chunk.begin(), chunk.end());
  for (const auto& extra : chunks) {
    chunk = PngChunk(extra.first, extra.second);
    png.insert(png.end(), chunk.begin(), chunk.end());
  }
  Bytes filtered;
  for (const Bytes& row : rows) {
    filtered.push_back(0);  // no filter
    filtered.insert(filtered.end(), row.begin(), row.end());
  }
  // The buffer takes the worst case; compress then sets size to the bytes really written, and the
  // resize drops the rest.
  uLongf size = compressBound(static_cast<uLong>(filtered.size()));
  Bytes compressed(size);
  compress(compressed.data(), &size, filtered.data(), static_cast<uLong>(filtered.size()));
  compressed.resize(size);
  for (const Bytes& c : {PngChunk("IDAT", compressed), PngChunk("IEND", {})}) png.insert(png.end(), c.begin(), c.end());
  return png;
}

void FixPngCrcs(Bytes& png) {
  size_t at = sizeof kPngSignature;
  while (at + 12 <= png.size()) {
    const uint32_t length = GetBig(png.data() + at);
    // Subtracting cannot wrap, since the loop has checked that 12 bytes remain, whereas adding a
    // huge length to the position could.
    if (length > png.size() - at - 12) return;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + at + 4, length + 4));
    // The CRC follows the 8 bytes of length and type and the data. For a first chunk at 8 with 13
    // bytes of data it sits at 29, and the next chunk starts at 33.
    for (int i = 0; i < 4; i++) png[at + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    at += 12 + length;
  }
}

Bytes PictOfDib(const Bytes& dib) {
  Handle d = ToHandle(dib);
  Handle pict = DibToPict(d);
  DisposeHandle(d);
  Bytes bytes = HandleBytes(pict);
  DisposeHandle(pict);
  return bytes;
}

std::string ScreenPaletteClut() {
  ByteWriter clut;
  clut.Fill(4).Big16(0).Big16(kScreenPaletteSize - 1);
  // Multiplying by 257 repeats the byte in both halves of a 16-bit component, so 255 becomes 65535
  // and 128 becomes 0x8080.
  for (int i = 0; i < kScreenPaletteSize; i++)
    clut.Big16(i).Big16(ScreenPaletteEntries[i].peRed * 257).Big16(ScreenPaletteEntries[i].peGreen * 257).Big16(ScreenPaletteEntries[i].peBlue * 257);
  return clut.Data();
}

COLORREF DibPixel(const uint8_t* dib, size_t size, int32_t x, int32_t y) {
  PackedDibLayout layout;
  if (!ReadPackedDibLayout(dib, size, &layout)) return CLR_INVALID;
  // x and y must lie inside the image, as only the layout is checked. Bottom-up storage puts the
  // top row last.
  const uint8_t* row = dib + layout.bitsOffset + (layout.bottomUp ? layout.height - 1 - y : y) * layout.stride;
  const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(dib + kDibHeaderSize);
  auto entry = [table](int i) { return RGB(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue); };
  switch (layout.bitCount) {
    // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
    case 1: return entry(row[x / 8] >> (7 - x % 8) & 1);
    // An even x takes the high half of the byte, an odd one the low half.
    case 4: return entry(row[x / 2] >> (x % 2 ? 0 : 4) & 0x0F);
    case 8: return entry(row[x]);
    case 16: {
      const int p = row[2 * x] | row[2 * x + 1] << 8;
      // Repeating the top bits in the low ones stretches 5 bits over the full range: 31 gives 255,
      // 16 gives 132.
      auto widen = [](int c) { return static_cast<BYTE>(c << 3 | c >> 2); };
      return RGB(widen(p >> 10 & 31), widen(p >> 5 & 31), widen(p & 31));
    }
    default: {
      // Colour bytes are stored blue, green, red; a fourth byte, at 32 bits, is ignored.
      const uint8_t* p = row + x * (layout.bitCount / 8);
      return RGB(p[2], p[1], p[0]);
    }
  }
}

COLORREF DibPixel(Handle dib, int32_t x, int32_t y) {
  HandleLock lock(dib);
  return DibPixel(static_cast<const uint8_t*>(lock.Address()), static_cast<size_t>(GetHandleSize(dib)), x, y);
}
