// Helpers of the picture tests: picture data built opcode by opcode, a table of procedures that
// records every call as text, and mutants of picture data (copies that end right before an
// unreadable page are the mutation harness's GuardedBytes).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/pict.h"
#include "tests/support/bytes.h"
#include "tests/support/mutation.h"

// Picture data, big-endian, after a version 1 or 2 opening: the opcodes and rectangles of pictures
// over a ByteWriter.
class PictBuilder {
 public:
  PictBuilder(int version, RECT frame);

  PictBuilder& Op(uint16_t opcode);  // one byte in version 1, two in version 2
  PictBuilder& Byte(int value);
  PictBuilder& Word(int value);
  PictBuilder& Long(uint32_t value);
  PictBuilder& Rect(RECT r);         // stored as top, left, bottom, right
  PictBuilder& Bytes(const std::vector<uint8_t>& bytes);
  PictBuilder& AlignEven();
  PictBuilder& End();                // the end opcode

  std::vector<uint8_t> Data() const { return bytes_.Vector(); }
  int32_t Size() const { return static_cast<int32_t>(bytes_.Size()); }

 private:
  int version_;
  ByteWriter bytes_;
};

// The header of a pixel image, written with default values that a test changes.
struct PixelImageSpec {
  uint16_t opcode = 0x98;
  bool pixMap = true;
  int rowBytes = 8;
  RECT bounds{0, 0, 8, 1};
  int packType = 0;
  int pixelSize = 8;
  int componentCount = 1;
  std::vector<RGBColor> colors;  // written for pixel sizes up to 8
  RECT dest{0, 0, 8, 1};
  int mode = 0;
  std::vector<uint8_t> region;   // PackBitsRgn's mask region, whole; a 10-byte one when empty
};
// Appends the opcode, the header and `rows` (stored rows, with their counts when packed).
void AppendPixelImage(PictBuilder& pict, const PixelImageSpec& spec, const std::vector<uint8_t>& rows);

// A stored packed row: its byte count (one byte up to 250 row bytes, else two), then the data.
std::vector<uint8_t> CountedRow(int rowBytes, const std::vector<uint8_t>& packed);
// PackBits data of only literal runs.
std::vector<uint8_t> PackLiteral(const std::vector<uint8_t>& bytes, int unit = 1);

// What the recording table saw of the last pixel image.
struct RecordedBits {
  PictBits bits{};
  std::vector<uint8_t> rows;
  std::vector<RGBColor> colors;
};

// A table whose every procedure appends a line to the log (see the .cpp for the forms).
PictProcs RecordingProcs();
std::vector<std::string>& PictLog();
RecordedBits& LastBits();
void ClearPictLog();

// A mutant of picture data: one to three bit flips, telling bytes or words, cuts, deletions or
// repeated ranges.
std::vector<uint8_t> MutatePicture(const std::vector<uint8_t>& seed, Mutator& mutator);
// Walks the data (copied before a guard page) with a table that checks what it receives and with
// every table of the system, and with the drawing table when a port is current; fails the test
// when procedures are called out of order or a pixel image is inconsistent.
void WalkWithEveryTable(const std::vector<uint8_t>& data);
