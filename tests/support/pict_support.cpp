// Helpers of the picture tests: picture data built opcode by opcode, a recording table of
// procedures, and guarded copies of picture data.
#include "tests/support/pict_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "graphics/grafport.h"
#include "graphics/pict_draw.h"
#include "graphics/pict_tables.h"

namespace {

// Builds picture data, damages it, and plays it through tables of procedures that record or check
// what they receive. PictBuilder and AppendPixelImage write the bytes; playing them with the
// recording table fills Log with a line a call and Last with a copy of the latest pixel image.
// WalkWithEveryTable plays one guarded copy through several tables in turn. The log and the
// counters are shared by the whole process, so a test clears the log before it plays a picture
// whose lines it compares.
std::vector<std::string> Log;
RecordedBits Last;

std::string RectText(const RECT& r) {
  return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
         std::to_string(r.bottom);
}

void Add(const std::string& line) { Log.push_back(line); }

std::string PatternText(const uint8_t* p) {
  char text[17];
  // Each call writes two digits and a zero, and the next call overwrites that zero; 8 bytes fill
  // 16 digits and the last zero, 17 in all.
  for (int i = 0; i < 8; i++) snprintf(text + 2 * i, 3, "%02x", p[i]);
  return text;
}

std::string ColorText(const RGBColor& c) {
  return std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue);
}

}  // namespace

// The opening is a zero word, the frame and the version opcode: 12 bytes in version 1, 14 in
// version 2. Any version other than 1 is written as version 2.
PictBuilder::PictBuilder(int version, RECT frame) : version_(version) {
  Word(0);
  Rect(frame);
  if (version == 1) {
    Byte(0x11).Byte(0x01);
  } else {
    Word(0x0011).Word(0x02FF);
  }
}

// Nothing is aligned here: in version 2, call AlignEven after data of odd length, since opcodes
// there start at even offsets.
PictBuilder& PictBuilder::Op(uint16_t opcode) { return version_ == 1 ? Byte(opcode) : Word(opcode); }

PictBuilder& PictBuilder::Byte(int value) {
  bytes_.U8(static_cast<uint32_t>(value));
  return *this;
}

PictBuilder& PictBuilder::Word(int value) {
  bytes_.Big16(static_cast<uint32_t>(value));
  return *this;
}

PictBuilder& PictBuilder::Long(uint32_t value) {
  bytes_.Big32(value);
  return *this;
}

PictBuilder& PictBuilder::Rect(RECT r) { return Word(r.top).Word(r.left).Word(r.bottom).Word(r.right); }

PictBuilder& PictBuilder::Bytes(const std::vector<uint8_t>& bytes) {
  bytes_.Append(bytes);
  return *this;
}

PictBuilder& PictBuilder::AlignEven() {
  bytes_.AlignTo(2);
  return *this;
}

PictBuilder& PictBuilder::End() { return Op(version_ == 1 ? 0xFF : 0x00FF); }

void AppendPixelImage(PictBuilder& pict, const PixelImageSpec& s, const std::vector<uint8_t>& rows) {
  pict.Op(s.opcode);
  if (s.opcode == 0x9A) pict.Long(0xFF);
  // The top bit of the row bytes marks a pixMap, so 8 is written as 0x8008, and rowBytes itself
  // must stay below 0x8000.
  pict.Word(s.rowBytes | (s.pixMap ? 0x8000 : 0)).Rect(s.bounds);
  if (s.pixMap) {
    pict.Word(0).Word(s.packType).Long(0).Long(0x00480000).Long(0x00480000);
    // A 32-bit image gets 16, 32, its component count and 8; an 8-bit one gets 0, 8, its component
    // count and 8.
    pict.Word(s.pixelSize > 8 ? 16 : 0).Word(s.pixelSize).Word(s.componentCount).Word(s.pixelSize > 8 ? 8 : s.pixelSize);
    pict.Long(0).Long(0).Long(0);
    if (s.pixelSize <= 8) {
      // The table stores its last index, not its size: 256 colours are written as 255.
      pict.Long(0).Word(0).Word(static_cast<int>(s.colors.size()) - 1);
      for (size_t i = 0; i < s.colors.size(); i++)
        pict.Word(static_cast<int>(i)).Word(s.colors[i].red).Word(s.colors[i].green).Word(s.colors[i].blue);
    }
  }
  // The bounds serve again as the source rectangle, so the whole image is drawn into dest.
  pict.Rect(s.bounds).Rect(s.dest).Word(s.mode);
  if (s.opcode == 0x99) {
    if (s.region.empty())
      pict.Word(10).Rect(s.bounds);
    else
      pict.Bytes(s.region);
  }
  pict.Bytes(rows);
}

std::vector<uint8_t> CountedRow(int rowBytes, const std::vector<uint8_t>& packed) {
  const uint32_t count = static_cast<uint32_t>(packed.size());
  ByteWriter row;
  // The width of the count follows the unpacked row, not the packed data. A row of 250 bytes
  // packed by PackLiteral takes 252, which still fits in one byte.
  if (rowBytes > 250)
    row.Big16(count);
  else
    row.U8(count);
  row.Append(packed);
  return row.Vector();
}

std::vector<uint8_t> PackLiteral(const std::vector<uint8_t>& bytes, int unit) {
  ByteWriter packed;
  const size_t chunk = 128 * static_cast<size_t>(unit);
  for (size_t i = 0; i < bytes.size(); i += chunk) {
    const size_t n = std::min(chunk, bytes.size() - i);
    // The count byte holds units less one: 130 bytes with a unit of 1 become 127 and 128 bytes,
    // then 1 and 2 bytes. The length must be a multiple of unit, as the division drops a
    // remainder.
    packed.U8(static_cast<uint32_t>(n / unit - 1)).Append(std::vector<uint8_t>(bytes.begin() + i, bytes.begin() + i + n));
  }
  return packed.Vector();
}

// Log lines: "begin", "end", "line x y", "moveto x y", "rect verb l t r b", "rrect verb l t r b w h",
// "oval verb l t r b", "arc verb l t r b start arc", "poly verb n x y ...", "bits mode size w h",
// "clip l t r b / l t r b", "pensize w h", "penmode m", "penpat hex", "fillpat hex", "fore r g b",
// "back r g b", "error code value".
PictProcs RecordingProcs() {
  // The procedures capture nothing and reach their results through Log and Last, so all tables
  // made here write to the same log.
  PictProcs p;
  p.LineProc = [](PictWalkState&, int32_t x, int32_t y) { Add("line " + std::to_string(x) + " " + std::to_string(y)); };
  p.RectProc = [](PictWalkState&, int verb, const RECT& r) { Add("rect " + std::to_string(verb) + " " + RectText(r)); };
  p.RRectProc = [](PictWalkState&, int verb, const RECT& r, int16_t w, int16_t h) {
    Add("rrect " + std::to_string(verb) + " " + RectText(r) + " " + std::to_string(w) + " " + std::to_string(h));
  };
  p.OvalProc = [](PictWalkState&, int verb, const RECT& r) { Add("oval " + std::to_string(verb) + " " + RectText(r)); };
  p.ArcProc = [](PictWalkState&, int verb, const RECT& r, int16_t start, int16_t arc) {
    Add("arc " + std::to_string(verb) + " " + RectText(r) + " " + std::to_string(start) + " " + std::to_string(arc));
  };
  p.PolyProc = [](PictWalkState&, int verb, int16_t count, const POINT* points) {
    std::string line = "poly " + std::to_string(verb) + " " + std::to_string(count);
    for (int i = 0; i < count; i++) line += " " + std::to_string(points[i].x) + " " + std::to_string(points[i].y);
    Add(line);
  };
  p.BitsProc = [](PictWalkState&, const PictBits& bits) {
    Add("bits " + std::to_string(bits.mode) + " " + std::to_string(bits.pixelSize) + " " +
        std::to_string(bits.width) + " " + std::to_string(bits.height));
    Last.bits = bits;
    Last.rows.assign(bits.rows, bits.rows + bits.byteCount);
    Last.colors.assign(bits.colors, bits.colors + bits.colorCount);
    // The rows and colours were copied above; the pointers are cleared so that no test follows
    // them after the picture's memory has gone.
    Last.bits.rows = nullptr;
    Last.bits.colors = nullptr;
  };
  p.BeginProc = [](PictWalkState&) { Add("begin"); };
  p.EndProc = [](PictWalkState&) { Add("end"); };
  p.MoveToProc = [](PictWalkState&, int32_t x, int32_t y) {
    Add("moveto " + std::to_string(x) + " " + std::to_string(y));
  };
  p.ClipProc = [](PictWalkState&, RECT clip, RECT dest) { Add("clip " + RectText(clip) + " / " + RectText(dest)); };
  p.PenSizeProc = [](PictWalkState&, int16_t w, int16_t h) {
    Add("pensize " + std::to_string(w) + " " + std::to_string(h));
  };
  p.PenModeProc = [](PictWalkState&, int16_t mode) { Add("penmode " + std::to_string(mode)); };
  p.PenPatProc = [](PictWalkState&, const uint8_t* pattern) { Add("penpat " + PatternText(pattern)); };
  p.FillPatProc = [](PictWalkState&, const uint8_t* pattern) { Add("fillpat " + PatternText(pattern)); };
  p.ForeColorProc = [](PictWalkState&, const RGBColor& c) { Add("fore " + ColorText(c)); };
  p.BackColorProc = [](PictWalkState&, const RGBColor& c) { Add("back " + ColorText(c)); };
  p.ErrorProc = [](PictWalkState&, int16_t code, int32_t value) {
    Add("error " + std::to_string(code) + " " + std::to_string(value));
  };
  return p;
}

std::vector<std::string>& PictLog() { return Log; }
RecordedBits& LastBits() { return Last; }

void ClearPictLog() {
  Log.clear();
  Last = RecordedBits{};
}

std::vector<uint8_t> MutatePicture(const std::vector<uint8_t>& seed, Mutator& mutator) {
  MutationPlan plan;
  // kValue is listed twice, so it is drawn two times in six; kSet is left out.
  plan.edits = {Edit::kFlip, Edit::kValue, Edit::kValue, Edit::kResize, Edit::kErase, Edit::kInsert};
  plan.mostEdits = 3;
  plan.longestRun = 32;
  plan.values.clear();
  for (uint32_t b : {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xFE, 0x0A, 0x09}) plan.values.push_back(std::string(1, static_cast<char>(b)));
  // Some pairs straddle a limit: 250 and 251 the switch to two-byte row counts, 9 and 10 the size
  // of a plain rectangular region.
  for (uint32_t w : {0u, 1u, 9u, 10u, 250u, 251u, 0x7FFFu, 0x8000u, 0xFFFFu, 0x8008u, 0x00FFu, 0x0C00u}) plan.values.push_back(Big16(w));
  return mutator.Mutate(seed, plan);
}

namespace {

int Begins, Ends;

void CheckBits(PictWalkState&, const PictBits& bits) {
  EXPECT_GT(bits.width, 0);
  EXPECT_GT(bits.height, 0);
  EXPECT_EQ(bits.stride % 4, 0);
  // Multiplied in 64 bits, so that a large stride and height cannot overflow before the
  // comparison.
  EXPECT_EQ(int64_t{bits.stride} * bits.height, bits.byteCount);
  // Stored bits can differ from pixelSize: 2 is held in 4 bits and 16 in 24. A 16-bit image 10
  // pixels wide needs 240 bits, so 30 bytes, and the multiple of 4 makes the stride at least 32.
  const int64_t bitsPerPixel = bits.pixelSize == 2 ? 4 : bits.pixelSize == 16 ? 24 : bits.pixelSize == 32 ? 8 * bits.componentCount : bits.pixelSize;
  EXPECT_GE(int64_t{bits.stride} * 8, bits.width * bitsPerPixel);
  EXPECT_LE(bits.colorCount, 256);
  // Every byte of the rows and the colour table can be read.
  unsigned sum = 0;
  for (int32_t i = 0; i < bits.byteCount; i++) sum += bits.rows[i];
  for (int32_t i = 0; i < bits.colorCount; i++) sum += bits.colors[i].red;
  (void)sum;
}

PictProcs CheckingProcs() {
  PictProcs p;
  p.BeginProc = [](PictWalkState&) {
    // Equal counts mean no picture is open, so a second begin before an end fails here, and an end
    // without a begin fails in EndProc.
    EXPECT_EQ(Begins, Ends);
    Begins++;
  };
  p.EndProc = [](PictWalkState&) {
    Ends++;
    EXPECT_EQ(Begins, Ends);
  };
  p.BitsProc = CheckBits;
  // Errors are accepted, since damaged data may well report them.
  p.ErrorProc = [](PictWalkState&, int16_t, int32_t) {};
  return p;
}

}  // namespace

void WalkWithEveryTable(const std::vector<uint8_t>& data) {
  const int32_t length = static_cast<int32_t>(data.size());
  // All the calls below get this copy, so the caller's data stays unchanged, and a read past its
  // end faults at once.
  GuardedBytes guarded(data);
  uint8_t* bytes = guarded.Data();
  const RECT scaled{-3, 7, 250, 90};
  Begins = Ends = 0;
  PlayPicture(bytes, length, scaled, CheckingProcs());
  // Catches a begin that never got its end.
  EXPECT_EQ(Begins, Ends);
  PlayPicture(bytes, length, scaled, RecordingProcs());
  PlayPicture(bytes, length, scaled, PictProcs{});
  RECT rect;
  GetPictBitsRect(bytes, length, &rect);
  GetPictBitsMode(bytes, length);
  GetPictDepth(bytes, length);
  SetPictBitsMode(bytes, length, 36);
  // Drops the lines recorded above, along with any the caller had in the log.
  ClearPictLog();
  if (!CurrentDC()) return;
  // Drawn at the frame's own size (offscreen bits composited, no scaling) and scaled with every
  // pixel image transparent and its black replaced.
  auto word = [bytes](int at) { return static_cast<int16_t>(bytes[at] << 8 | bytes[at + 1]); };
  // Top, left, bottom and right lie at offsets 2, 4, 6 and 8, so 10 bytes are needed. The words
  // are signed, and the subtraction moves the frame to the origin: left 10 and right 110 give a
  // width of 100.
  const RECT frame = length >= 10 ? RECT{0, 0, word(8) - word(4), word(6) - word(2)} : RECT{0, 0, 0, 0};
  DrawPicture(bytes, length, frame, -1, RGBColor{0, 0, 0});
  DrawPicture(bytes, length, scaled, 36, RGBColor{0xFFFF, 0, 0});
}
