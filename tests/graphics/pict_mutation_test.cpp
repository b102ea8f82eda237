// Thousands of damaged pictures, made by mutating pictures of every opcode family, walked with
// every table and drawn into an offscreen: each walk ends, reads nothing past the data and hands
// only sound images on.
#include <gtest/gtest.h>

#include "graphics/grafport.h"
#include "tests/support/graphics_support.h"
#include "tests/support/pict_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Fixed, so that a run can be repeated with the same mutants after a failure.
constexpr unsigned kSeed = 20240623;
// With the 12 seeds below this allows up to 24000 mutants; the mutation budget may end a loop
// sooner.
constexpr int kMutantsPerPicture = 2000;

const RECT kFrame{0, 0, 40, 30};

// Strings vector, state, text and comment opcodes together in one picture, in either version. Its
// sizes must be right, or the walk would stop early and later opcodes would go untested even
// before mutation.
Bytes VectorPicture(int version) {
  PictBuilder p(version, kFrame);
  if (version == 2)
    p.Op(0x0C00).Word(0xFFFE).Word(0).Long(0x00480000).Long(0x00480000).Rect(RECT{0, 0, 80, 60}).Long(0);
  p.Op(0x01).Word(10).Rect(kFrame).Op(0x07).Word(2).Word(2).Op(0x08).Word(9);
  p.Op(0x09).Bytes(Bytes(8, 0xAA)).Op(0x0A).Bytes(Bytes(8, 0x55)).Op(0x1A).Word(0xFFFF).Word(0).Word(0);
  p.Op(0x1B).Word(0).Word(0).Word(0xFFFF).Op(0x0B).Word(4).Word(4).Op(0x0C).Word(2).Word(-3);
  p.Op(0x30).Rect(RECT{1, 2, 30, 20}).Op(0x3C).Op(0x41).Rect(RECT{3, 3, 9, 9}).Op(0x48);
  p.Op(0x52).Rect(RECT{5, 5, 25, 15}).Op(0x59).Op(0x60).Rect(RECT{0, 0, 20, 20}).Word(0).Word(90);
  p.Op(0x6C).Word(180).Word(-90).Op(0x70).Word(22).Rect(kFrame).Word(1).Word(1).Word(9).Word(1).Word(5).Word(9);
  p.Op(0x20).Word(0).Word(0).Word(10).Word(10).Op(0x21).Word(20).Word(5).Op(0x22).Word(1).Word(1).Byte(3).Byte(-4);
  // The 14 counts itself: 2 + 8 for the rect + 4 for the long. In 0xA1 below, the 5 counts the
  // data bytes alone.
  p.Op(0x23).Byte(-1).Byte(2).Op(0x81).Word(14).Rect(kFrame).Long(0x12345678);
  p.Op(0xA0).Word(5).Op(0xA1).Word(150).Word(5).Bytes({1, 2, 3, 4, 5});
  // Five data bytes end on an odd offset, and version 2 opcodes start on even ones. Version 1 has
  // no such padding.
  if (version == 2) p.AlignEven();
  p.Op(0x2C).Word(3).Bytes({'a', 'b', 'c'});
  if (version == 2) p.AlignEven();
  p.Op(0x03).Word(1).Op(0x04).Byte(1);
  if (version == 2) p.Byte(0);
  p.Op(0x0D).Word(12).Op(0x1E).Op(0x00).End();
  return p.Data();
}

// The rect after the image shows up a miscounted row: the walk would then look for the next opcode
// in the wrong place.
Bytes PixelPicture(PixelImageSpec spec, const Bytes& rows, int version = 2) {
  PictBuilder p(version, kFrame);
  AppendPixelImage(p, spec, rows);
  if (version == 2) p.AlignEven();
  p.Op(0x31).Rect(RECT{1, 1, 5, 5}).End();
  return p.Data();
}

PixelImageSpec PixMap(int pixelSize, int rowBytes, int width, int height, int packType) {
  PixelImageSpec spec;
  spec.opcode = pixelSize > 8 ? 0x9A : 0x98;
  spec.pixelSize = pixelSize;
  spec.rowBytes = rowBytes;
  spec.packType = packType;
  spec.bounds = spec.dest = RECT{0, 0, width, height};
  spec.componentCount = pixelSize == 32 ? 4 : pixelSize == 16 ? 3 : 1;
  // A full table, 256 entries at 8 bits, keeps any index found in the rows within range.
  if (pixelSize <= 8) spec.colors.assign(1 << pixelSize, RGBColor{0x8000, 0x4000, 0x2000});
  return spec;
}

// Rows packed as literals, with their counts.
Bytes PackedRows(int rowBytes, int height, int unit = 1) {
  Bytes rows;
  for (int y = 0; y < height; y++) {
    Bytes row(rowBytes);
    // Varies along the row and from row to row, wrapping at 256.
    for (int i = 0; i < rowBytes; i++) row[i] = static_cast<uint8_t>(i * 7 + y);
    Bytes counted = CountedRow(rowBytes, PackLiteral(row, unit));
    rows.insert(rows.end(), counted.begin(), counted.end());
  }
  return rows;
}

std::vector<Bytes> Seeds() {
  PixelImageSpec bitmap;
  bitmap.opcode = 0x90;
  bitmap.pixMap = false;
  bitmap.rowBytes = 2;
  bitmap.bounds = bitmap.dest = RECT{0, 0, 16, 3};
  PixelImageSpec region = PixMap(8, 10, 10, 3, 0);
  region.opcode = 0x99;
  // Three planes of four pixels fill 12 bytes a row although rowBytes stays 16, which is why its
  // rows are packed from 12 bytes below.
  PixelImageSpec planes3 = PixMap(32, 16, 4, 3, 4);
  planes3.componentCount = 3;
  return {
      VectorPicture(1),
      VectorPicture(2),
      PixelPicture(bitmap, Bytes(6, 0x5A), 1),
      PixelPicture(PixMap(8, 10, 10, 3, 0), PackedRows(10, 3)),
      PixelPicture(region, PackedRows(10, 3)),
      PixelPicture(PixMap(8, 252, 252, 2, 0), PackedRows(252, 2)),
      PixelPicture(PixMap(2, 8, 30, 2, 1), Bytes(16, 0x1B)),
      PixelPicture(PixMap(4, 8, 16, 2, 0), PackedRows(8, 2)),
      PixelPicture(PixMap(16, 12, 6, 3, 0), PackedRows(12, 3, 2)),
      PixelPicture(PixMap(32, 16, 4, 3, 0), PackedRows(16, 3)),
      PixelPicture(planes3, PackedRows(12, 3)),
      PixelPicture(PixMap(32, 16, 4, 2, 1), Bytes(32, 0x42)),
  };
}

class PictMutation : public GraphicsTest {};

TEST_F(PictMutation, DamagedPicturesEndCleanly) {
  TestOffscreen offscreen(kFrame.right, kFrame.bottom, 24);
  PortSaver drawing(offscreen.Get());
  Mutator mutator(kSeed);
  for (const Bytes& seed : Seeds()) {
    // The undamaged seed goes first, so a failure here does not come from a mutation.
    WalkWithEveryTable(seed);
    // Stops at the first failure, which also skips the mutants of later seeds; those are still
    // walked once undamaged.
    for (int i = 0; i < kMutantsPerPicture && !HasFailure() && !MutationBudgetSpent("the picture loop", i, kMutantsPerPicture);
         i++)
      WalkWithEveryTable(MutatePicture(seed, mutator));
  }
}

}  // namespace
