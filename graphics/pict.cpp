// The walk over PICT data: opening, frame mapping and the opcode table.
#include "graphics/pict.h"

#include <vector>

#include "graphics/pict_pixels.h"
#include "graphics/pict_reader.h"
#include "kernel/value.h"

namespace {

// Plays picture data by checking its opening, mapping its frame onto the destination and then
// reading one opcode after another until the end opcode or an error. Each opcode's operands are
// consumed whether or not the table has a procedure for it, because the next opcode is found only
// by position. Coordinates pass through the mapping in the caller's walk state, which origin and
// header opcodes change on the way. Damage is thrown from deep inside the walk and turned into one
// ErrorProc call, with EndProc still following.
constexpr int32_t kMinPictureSize = 13;  // size word, frame, version-1 opening, one opcode
constexpr int32_t kOpeningOffset = 10;
constexpr uint8_t kVersion1Opening[2] = {0x11, 0x01};
constexpr uint8_t kVersion2Opening[4] = {0x00, 0x11, 0x02, 0xFF};
constexpr uint16_t kEndOpcode = 0x00FF;
constexpr uint16_t kHeaderOpcode = 0x0C00;
constexpr uint16_t kHeaderExtended = 0xFFFE;  // header version with resolutions and a source rect
constexpr uint16_t kHeaderPlain = 0xFFFF;
constexpr int16_t kScreenResolution = 72;
constexpr int16_t kHeaderVersionError = 1;     // reported to ErrorProc, the walk goes on
constexpr int16_t kHeaderResolutionError = 2;
constexpr int32_t kHeaderReservedSize = 4;
constexpr int32_t kPatternSize = 8;
constexpr int32_t kPolyPointSize = 4;

// Coordinates that damaged data pushes out of range wrap around instead of overflowing.
int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

bool Opens(const uint8_t* data, int32_t length, const uint8_t* opening, int32_t size) {
  // The length test comes first so that no byte past the data is compared; a picture of 13 bytes
  // can therefore only open as version 1, since version 2 needs 14.
  if (length < kOpeningOffset + size) return false;
  for (int32_t i = 0; i < size; i++)
    if (data[kOpeningOffset + i] != opening[i]) return false;
  return true;
}

// Sets the scaling of the mapping from a picture size onto the destination rect.
void ScalePictMapping(PictFrameMapping& m, int32_t pictWidth, int32_t pictHeight, const RECT& destination) {
  const int32_t destWidth = destination.right - destination.left;
  const int32_t destHeight = destination.bottom - destination.top;
  m.scaled = pictWidth != destWidth || pictHeight != destHeight;
  const bool sameWidth = pictWidth == destWidth, sameHeight = pictHeight == destHeight;
  // An axis of equal size gets the ratio 1/1, so it only shifts even when the other one scales:
  // 100 × 50 onto 200 × 50 gives 200/100 across and 1/1 down. Callers pass picture sizes above 0,
  // which keeps the divisors in H and V from being 0.
  m.destWidth = sameWidth ? 1 : destWidth;
  m.pictWidth = sameWidth ? 1 : pictWidth;
  m.destHeight = sameHeight ? 1 : destHeight;
  m.pictHeight = sameHeight ? 1 : pictHeight;
}

// Must follow every change to the four origins, because an unscaled mapping returns coordinates
// untouched while the flag is false.
void UpdateOffsetFlag(PictFrameMapping& m) {
  m.offset = m.pictLeft != m.destLeft || m.pictTop != m.destTop;
}

// One pass over the opcodes. The procedure table and the state are held by reference, so both must
// outlive the walk.
class PictWalk {
 public:
  PictWalk(uint8_t* data, int32_t length, int32_t start, bool version2, const RECT& destination,
           const PictProcs& procs, PictWalkState& state)
      : in_(data, length, start), version2_(version2), destination_(destination), procs_(procs), state_(state) {}

  void Run() {
    for (;;) {
      // Opcodes are words in version 2 and single bytes in version 1; the end opcode has the value
      // 0xFF in both.
      uint16_t opcode = version2_ ? in_.U16() : in_.U8();
      if (opcode == kEndOpcode) return;
      Step(opcode);
    }
  }

 private:
  POINT ReadPoint() {
    // Points are stored vertical first, so v is read on its own before x: the words 10, 20 give x
    // 20 and y 10.
    int32_t v = in_.S16();
    return POINT{in_.S16(), v};
  }
  POINT Mapped(POINT p) const { return POINT{state_.mapping.H(p.x), state_.mapping.V(p.y)}; }
  RECT ReadPictRect() {
    const RECT r = in_.Rect();
    const PictFrameMapping& m = state_.mapping;
    return RECT{m.H(r.left), m.V(r.top), m.H(r.right), m.V(r.bottom)};
  }
  bool CanDrawLines() const { return procs_.MoveToProc && procs_.LineProc; }
  void LineTo() {
    POINT p = Mapped(pen_);
    procs_.LineProc(state_, p.x, p.y);
  }
  void MoveTo(POINT p) {
    p = Mapped(p);
    procs_.MoveToProc(state_, p.x, p.y);
  }
  // A length word and that many bytes; version 2 keeps them even.
  void SkipCounted() {
    int32_t length = in_.Length();
    in_.Skip(version2_ ? length + (length & 1) : length);
  }

  void Clip() {
    int16_t size = in_.ShapeSize();
    lastRect_ = ReadPictRect();
    if (procs_.ClipProc) procs_.ClipProc(state_, lastRect_, destination_);
    // Only the bounding box of the region is used; whatever describes its outline is stepped over.
    in_.Skip(size - kShapeHeaderSize);
  }

  void Origin() {
    int32_t dh = in_.S16();
    int32_t dv = in_.S16();
    PictFrameMapping& m = state_.mapping;
    // Moving the picture's origin shifts everything read later the other way: unscaled, with both
    // left edges at 0, a dh of 10 turns x 30 into 20. Rects already mapped stay as they are.
    m.pictLeft = Wrap(int64_t{m.pictLeft} + dh);
    m.pictTop = Wrap(int64_t{m.pictTop} + dv);
    UpdateOffsetFlag(m);
  }

  void Poly(int verb) {
    int16_t size = in_.ShapeSize();
    if (!procs_.PolyProc) {
      // The size counts its own word, which has been read already.
      in_.Skip(size - int32_t{sizeof size});
      return;
    }
    in_.Skip(kPictRectSize);  // the bounding box
    const int16_t count = static_cast<int16_t>((size - kShapeHeaderSize) / kPolyPointSize);
    // Checking that the points are really there before allocating lets damaged data end the walk
    // first. A size of 26 leaves 16 bytes after the header, so 4 points.
    in_.Need(int32_t{count} * kPolyPointSize);
    std::vector<POINT> points(count);
    for (POINT& p : points) p = Mapped(ReadPoint());
    procs_.PolyProc(state_, verb, count, points.data());
  }

  void Header() {
    // All header fields are read before any is judged, so the walk stands at the next opcode
    // whatever they hold.
    const uint16_t version = in_.U16();
    in_.Skip(sizeof(int16_t));
    const int32_t hRes = in_.S32(), vRes = in_.S32();
    const RECT source = in_.Rect();
    in_.Skip(kHeaderReservedSize);
    if (procs_.ErrorProc) {
      if (version != kHeaderExtended && version != kHeaderPlain)
        procs_.ErrorProc(state_, kHeaderVersionError, static_cast<int32_t>(NIL));
      // Resolutions are 16.16 fixed-point numbers, and the shift keeps the whole part: 0x00480000
      // gives 72.
      if (version == kHeaderExtended && !(procs_.flags & kPictAnyResolution) &&
          (hRes >> 16 != kScreenResolution || vRes >> 16 != kScreenResolution))
        procs_.ErrorProc(state_, kHeaderResolutionError, static_cast<int32_t>(NIL));
    }
    // A source rect of no size cannot scale anything: the frame's size stays.
    const int32_t width = source.right - source.left, height = source.bottom - source.top;
    // Only the size is replaced; the origin stays the frame's. With a 400-wide source on a
    // 100-wide destination and both left edges at 0, x 200 maps to 200 * 100 / 400 = 50.
    if (version == kHeaderExtended && width > 0 && height > 0)
      ScalePictMapping(state_.mapping, width, height, destination_);
  }

  // Line, LineFrom, ShortLine, ShortLineFrom: a line from a point or the pen to a point or by an offset.
  void Line(uint16_t opcode) {
    POINT from = opcode == 0x20 || opcode == 0x22 ? ReadPoint() : pen_;
    POINT to = from;
    if (opcode == 0x20 || opcode == 0x21) {
      to = ReadPoint();
    } else {
      // The short forms hold two signed bytes, horizontal first, so they reach from -128 to 127
      // each way.
      to.x = Wrap(int64_t{to.x} + in_.S8());
      to.y = Wrap(int64_t{to.y} + in_.S8());
    }
    if (!CanDrawLines()) return;
    MoveTo(from);
    // LineTo draws to the pen, so the pen moves after MoveTo has used the starting point. It stays
    // in picture coordinates because a later line may start from it under a changed mapping.
    pen_ = to;
    LineTo();
  }

  void Step(uint16_t opcode);

  PictReader in_;
  const bool version2_;
  const RECT destination_;
  const PictProcs& procs_;
  PictWalkState& state_;
  POINT pen_{0, 0};           // picture coordinates
  // Set by opcode 0x0B and kept for every round rect until the next one.
  int16_t ovalWidth_ = 0;
  int16_t ovalHeight_ = 0;
  // Shared by all shape kinds and by Clip: the opcodes that carry no rect of their own reuse
  // whichever was stored last.
  RECT lastRect_{0, 0, 0, 0};  // destination coordinates
};

void PictWalk::Step(uint16_t opcode) {
  // The low three bits agree for both forms of a shape: 0x31 and 0x39 both give 1, paint.
  const int verb = opcode & 7;
  switch (opcode) {
    case 0x00: case 0x1E: return;
    case 0x01: Clip(); return;
    case 0x02: case 0x10: in_.Skip(8); return;
    case 0x03: case 0x05: case 0x0D: case 0xA0: in_.Skip(2); return;
    // The operand is one byte, padded to a word in version 2 to keep opcodes on even offsets.
    case 0x04: in_.Skip(version2_ ? 2 : 1); return;
    case 0x06: case 0x0E: case 0x0F: in_.Skip(4); return;
    case 0x1F: in_.Skip(6); return;
    case 0x07: {
      POINT size = ReadPoint();
      if (procs_.PenSizeProc) procs_.PenSizeProc(state_, static_cast<int16_t>(size.x), static_cast<int16_t>(size.y));
      return;
    }
    case 0x08: {
      int16_t mode = in_.S16();
      if (procs_.PenModeProc) procs_.PenModeProc(state_, mode);
      return;
    }
    case 0x09: case 0x0A: {
      // Taken before the table is looked at, so the eight bytes are consumed even without a
      // procedure.
      const uint8_t* pattern = in_.Take(kPatternSize);
      auto proc = opcode == 0x09 ? procs_.PenPatProc : procs_.FillPatProc;
      if (proc) proc(state_, pattern);
      return;
    }
    case 0x0B: {
      POINT size = ReadPoint();
      ovalWidth_ = static_cast<int16_t>(size.x);
      ovalHeight_ = static_cast<int16_t>(size.y);
      return;
    }
    case 0x0C: Origin(); return;
    case 0x1A: case 0x1B: {
      RGBColor color = in_.Color();
      auto proc = opcode == 0x1A ? procs_.ForeColorProc : procs_.BackColorProc;
      if (proc) proc(state_, color);
      return;
    }
    case 0x20: case 0x21: case 0x22: case 0x23: Line(opcode); return;
    case 0x2C: case 0x2D: case 0x2E: case 0x2F: SkipCounted(); return;
    // The first group stores a new rect and falls through; the second starts below and draws with
    // the stored one.
    case 0x30: case 0x31: case 0x32: case 0x33: case 0x34: lastRect_ = ReadPictRect(); [[fallthrough]];
    case 0x38: case 0x39: case 0x3A: case 0x3B: case 0x3C:
      if (procs_.RectProc) procs_.RectProc(state_, verb, lastRect_);
      return;
    case 0x40: case 0x41: case 0x42: lastRect_ = ReadPictRect(); [[fallthrough]];
    case 0x48: case 0x49: case 0x4A:
      if (procs_.RRectProc) procs_.RRectProc(state_, verb, lastRect_, ovalWidth_, ovalHeight_);
      return;
    case 0x50: case 0x51: case 0x52: case 0x53: case 0x54: lastRect_ = ReadPictRect(); [[fallthrough]];
    case 0x58: case 0x59: case 0x5A: case 0x5B: case 0x5C:
      if (procs_.OvalProc) procs_.OvalProc(state_, verb, lastRect_);
      return;
    case 0x60: case 0x61: case 0x62: case 0x63: case 0x64: lastRect_ = ReadPictRect(); [[fallthrough]];
    case 0x68: case 0x69: case 0x6A: case 0x6B: case 0x6C: {
      // The angles follow in both forms, also when the rect is reused, and are read in this order.
      int16_t start = in_.S16(), arc = in_.S16();
      if (procs_.ArcProc) procs_.ArcProc(state_, verb, lastRect_, start, arc);
      return;
    }
    case 0x70: case 0x71: Poly(verb); return;
    case 0x80: case 0x81: case 0x82: case 0x83: case 0x84: in_.SkipRegion(); return;
    case 0x90: case 0x98: case 0x99: case 0x9A:
      ReadBitsOpcode(in_, opcode & 0x0F, procs_, state_);
      // Pixel data can end on an odd byte, while version 2 opcodes start on even ones.
      if (version2_) in_.AlignEven();
      return;
    case 0xA1:
      in_.Skip(2);  // the comment's kind
      SkipCounted();
      return;
    case kHeaderOpcode: Header(); return;
    // The length of an unknown opcode's operands is not known here, so the walk cannot step over
    // it and has to end.
    default: throw KEr_Picture{kPictBadOpcode, opcode};
  }
}

}  // namespace

int32_t PictFrameMapping::H(int32_t x) const {
  // Multiplying in 64 bits before dividing keeps precision and room: with pictLeft 10, destLeft 5
  // and a width of 100 onto 200, x 30 becomes 20 * 200 / 100 + 5 = 45. The division drops
  // fractions toward zero.
  if (scaled) return Wrap((int64_t{x} - pictLeft) * destWidth / pictWidth + destLeft);
  return offset ? Wrap(int64_t{x} + destLeft - pictLeft) : x;
}

int32_t PictFrameMapping::V(int32_t y) const {
  if (scaled) return Wrap((int64_t{y} - pictTop) * destHeight / pictHeight + destTop);
  return offset ? Wrap(int64_t{y} + destTop - pictTop) : y;
}

void PlayPicture(uint8_t* data, int32_t length, const RECT& destination, const PictProcs& procs) {
  PictWalkState walk;
  PlayPicture(data, length, destination, procs, walk);
}

void PlayPicture(uint8_t* data, int32_t length, const RECT& destination, const PictProcs& procs,
                 PictWalkState& walk) {
  auto failOpening = [&procs, &walk] {
    if (procs.ErrorProc) procs.ErrorProc(walk, kPictDataEnd, 0);
  };
  // The minimum length also covers the frame that is read next.
  if (!data || length < kMinPictureSize) return failOpening();
  PictReader header(data, length, kPictFrameOffset);
  const RECT frame = header.Rect();
  const int32_t frameWidth = frame.right - frame.left, frameHeight = frame.bottom - frame.top;
  if (frameWidth <= 0 || frameHeight <= 0) return failOpening();

  PictFrameMapping& m = walk.mapping;
  m.pictLeft = frame.left;
  m.pictTop = frame.top;
  m.destLeft = destination.left;
  m.destTop = destination.top;
  ScalePictMapping(m, frameWidth, frameHeight, destination);
  UpdateOffsetFlag(m);

  // Version 2 opcodes start at offset 14 and version 1 opcodes at 12, right after the opening
  // bytes.
  const bool version2 = Opens(data, length, kVersion2Opening, sizeof kVersion2Opening);
  if (!version2 && !Opens(data, length, kVersion1Opening, sizeof kVersion1Opening)) return failOpening();
  const int32_t start = kOpeningOffset + (version2 ? sizeof kVersion2Opening : sizeof kVersion1Opening);

  PictWalk opcodes(data, length, start, version2, destination, procs, walk);
  // Called outside the try block, so an error thrown by BeginProc leaves without EndProc.
  if (procs.BeginProc) procs.BeginProc(walk);
  try {
    opcodes.Run();
  } catch (const KEr_Picture& e) {
    if (procs.ErrorProc) procs.ErrorProc(walk, e.code, e.value);
  } catch (const ByteDataEnd&) {
    if (procs.ErrorProc) procs.ErrorProc(walk, kPictDataEnd, 0);
  } catch (...) {
    // A language error from a procedure travels on, after the walk has been closed.
    if (procs.EndProc) procs.EndProc(walk);
    throw;
  }
  // Reached after the end opcode and after reported damage alike, so a table can release here what
  // BeginProc set up.
  if (procs.EndProc) procs.EndProc(walk);
}
