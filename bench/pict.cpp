// Times drawing pictures into a 24-bit offscreen, at their own size and at twice it: an 8-bit
// 640 × 480 PackBitsRect, 16-bit and 32-bit DirectBitsRects of that size and a picture of 10,000
// vector opcodes; then the walk alone over each, finding its depth. Prints milliseconds per
// picture and megabytes per second (of destination pixels drawn, or of picture data walked).
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench_runtime.h"
#include "graphics/grafport.h"
#include "graphics/offscreen.h"
#include "graphics/pict_draw.h"
#include "graphics/pict_tables.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kVectorOpcodes = 10000;
constexpr int kRepeats = 20;
constexpr double kMegabyte = 1024.0 * 1024.0;

// Version 2 picture data, big-endian.
class Writer {
 public:
  explicit Writer(int width, int height) {
    Word(0).Rect(0, 0, width, height).Word(0x0011).Word(0x02FF);
  }
  Writer& Byte(int b) {
    data.push_back(static_cast<uint8_t>(b));
    return *this;
  }
  Writer& Word(int w) { return Byte(w >> 8).Byte(w); }
  Writer& Long(uint32_t l) { return Word(static_cast<int>(l >> 16)).Word(static_cast<int>(l & 0xFFFF)); }
  Writer& Rect(int left, int top, int right, int bottom) { return Word(top).Word(left).Word(bottom).Word(right); }
  Writer& Append(const Bytes& bytes) {
    data.insert(data.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Bytes End() {
    if (data.size() % 2) Byte(0);
    Word(0x00FF);
    return data;
  }
  Bytes data;
};

// PackBits of one row in units of one or two bytes: runs of three or more units repeat.
Bytes PackRow(const Bytes& row, size_t unit) {
  Bytes packed;
  const size_t units = row.size() / unit;
  auto same = [&](size_t a, size_t b) { return memcmp(&row[a * unit], &row[b * unit], unit) == 0; };
  size_t i = 0;
  while (i < units) {
    size_t run = 1;
    while (i + run < units && run < 128 && same(i, i + run)) run++;
    if (run >= 3) {
      packed.push_back(static_cast<uint8_t>(257 - run));
      packed.insert(packed.end(), row.begin() + i * unit, row.begin() + (i + 1) * unit);
      i += run;
      continue;
    }
    size_t literal = 0;
    while (i + literal < units && literal < 128 &&
           !(i + literal + 2 < units && same(i + literal, i + literal + 1) && same(i + literal, i + literal + 2)))
      literal++;
    packed.push_back(static_cast<uint8_t>(literal - 1));
    packed.insert(packed.end(), row.begin() + i * unit, row.begin() + (i + literal) * unit);
    i += literal;
  }
  Bytes counted;
  if (row.size() > 250) counted.push_back(static_cast<uint8_t>(packed.size() >> 8));
  counted.push_back(static_cast<uint8_t>(packed.size()));
  counted.insert(counted.end(), packed.begin(), packed.end());
  return counted;
}

// A pixel map header after the opcode: row bytes, bounds, pixel map fields, table, rects, mode.
void PixMapHeader(Writer& w, int rowBytes, int pixelSize, int packType, int components) {
  w.Word(0x8000 | rowBytes).Rect(0, 0, kWidth, kHeight);
  w.Word(0).Word(packType).Long(0).Long(0x00480000).Long(0x00480000);
  w.Word(pixelSize > 8 ? 16 : 0).Word(pixelSize).Word(components).Word(pixelSize > 8 ? 8 : pixelSize);
  w.Long(0).Long(0).Long(0);
  if (pixelSize <= 8) {
    w.Long(0).Word(0).Word(255);
    for (int i = 0; i < 256; i++) w.Word(i).Word(i * 257).Word((255 - i) * 257).Word((i * 7 % 256) * 257);
  }
  w.Rect(0, 0, kWidth, kHeight).Rect(0, 0, kWidth, kHeight).Word(0);
}

// Bands of colour 16 pixels wide with a diagonal stripe: runs and literals both.
int Shade(int x, int y) { return (x / 16 + y / 8) % 256 ^ ((x + y) % 37 == 0 ? 0x55 : 0); }

Bytes IndexedPicture() {
  Writer w(kWidth, kHeight);
  w.Word(0x98);
  PixMapHeader(w, kWidth, 8, 0, 1);
  for (int y = 0; y < kHeight; y++) {
    Bytes row(kWidth);
    for (int x = 0; x < kWidth; x++) row[x] = static_cast<uint8_t>(Shade(x, y));
    w.Append(PackRow(row, 1));
  }
  return w.End();
}

Bytes Direct16Picture() {
  Writer w(kWidth, kHeight);
  w.Word(0x9A).Long(0xFF);
  PixMapHeader(w, kWidth * 2, 16, 0, 3);
  for (int y = 0; y < kHeight; y++) {
    Bytes row;
    for (int x = 0; x < kWidth; x++) {
      const int s = Shade(x, y) >> 3;
      const int pixel = s << 10 | (31 - s) << 5 | (s * 3 % 32);
      row.push_back(static_cast<uint8_t>(pixel >> 8));
      row.push_back(static_cast<uint8_t>(pixel));
    }
    w.Append(PackRow(row, 2));
  }
  return w.End();
}

// Planes of alpha (when four components), red, green and blue, packed per row.
Bytes Direct32Picture(int components) {
  Writer w(kWidth, kHeight);
  w.Word(0x9A).Long(0xFF);
  PixMapHeader(w, kWidth * 4, 32, 4, components);
  for (int y = 0; y < kHeight; y++) {
    Bytes row;
    if (components == 4) row.insert(row.end(), kWidth, 0xFF);
    for (int plane = 0; plane < 3; plane++)
      for (int x = 0; x < kWidth; x++) row.push_back(static_cast<uint8_t>(Shade(x, y) * (plane + 1)));
    w.Append(PackRow(row, 1));
  }
  return w.End();
}

Bytes VectorPicture() {
  Writer w(kWidth, kHeight);
  for (int i = 0; i < kVectorOpcodes / 5; i++) {
    const int x = i * 37 % (kWidth - 60), y = i * 53 % (kHeight - 40);
    w.Word(0x1A).Word(i * 97 % 65536).Word(i * 31 % 65536).Word(i * 13 % 65536);
    w.Word(0x31).Rect(x, y, x + 40, y + 30);
    w.Word(0x50).Rect(x + 5, y + 5, x + 55, y + 35);
    w.Word(0x20).Word(y).Word(x).Word(y + 30).Word(x + 50);
    w.Word(0x71).Word(22).Rect(x, y, x + 40, y + 40).Word(y).Word(x).Word(y + 40).Word(x + 20).Word(y + 10).Word(x + 40);
  }
  return w.End();
}

double Now() {
  LARGE_INTEGER frequency, count;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&count);
  return 1000.0 * static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Milliseconds per walk of the picture: drawn into the destination, or, with no destination, walked
// alone for its depth.
double Time(Bytes& data, const RECT* destination) {
  const int32_t size = static_cast<int32_t>(data.size());
  const double start = Now();
  for (int i = 0; i < kRepeats; i++) {
    if (destination)
      DrawPicture(data.data(), size, *destination, -1, RGBColor{0, 0, 0});
    else
      GetPictDepth(data.data(), size);
  }
  GdiFlush();
  return (Now() - start) / kRepeats;
}

}  // namespace

int main() {
  BenchRuntime runtime;
  struct Picture {
    const char* name;
    Bytes data;
  } pictures[] = {
      {"8-bit PackBitsRect", IndexedPicture()},
      {"16-bit DirectBitsRect", Direct16Picture()},
      {"32-bit DirectBitsRect", Direct32Picture(3)},
      {"32-bit with alpha", Direct32Picture(4)},
      {"10,000 vector opcodes", VectorPicture()},
  };
  OffscreenPort* offscreen = NewOffscreen(Rect{0, 0, 2 * kWidth, 2 * kHeight}, 24, nullptr, 1, NIL);
  printf("%-24s %9s %12s %9s %12s %9s %12s\n", "picture (640 x 480)", "ms", "pixel MB/s", "ms at 2x", "pixel MB/s",
         "walk ms", "data MB/s");
  {
    PortSaver saver(offscreen);
    for (Picture& p : pictures) {
      const double pixels = 3.0 * kWidth * kHeight / kMegabyte;
      const RECT own{0, 0, kWidth, kHeight}, twice{0, 0, 2 * kWidth, 2 * kHeight};
      const double unscaled = Time(p.data, &own);
      const double doubled = Time(p.data, &twice);
      const double walk = Time(p.data, nullptr);
      printf("%-24s %9.2f %12.1f %9.2f %12.1f %9.3f %12.1f\n", p.name, unscaled, pixels * 1000 / unscaled, doubled,
             4 * pixels * 1000 / doubled, walk, p.data.size() / kMegabyte * 1000 / walk);
    }
  }
  DeleteOffscreen(offscreen);
  return 0;
}
