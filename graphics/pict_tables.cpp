// The walks that inspect a picture's pixel images or rewrite their modes, and their tables.
#include "graphics/pict_tables.h"

#include "graphics/pict_reader.h"

namespace {

constexpr RECT kDepthRect = {0, 0, 100, 100};  // any rect will do: depth does not depend on it
constexpr int16_t kModeKeepBit = 0x40;

// What one inspecting walk has found so far.
struct Findings : PictWalkState {
  int16_t depth = 0;
  bool found = false;
  RECT rect{};
  int32_t mode = -1;
};

Findings& Found(PictWalkState& walk) { return static_cast<Findings&>(walk); }

constexpr PictProcs TableWithBits(void (*bits)(PictWalkState&, const PictBits&)) {
  PictProcs procs;
  procs.BitsProc = bits;
  return procs;
}

void KeepDepth(PictWalkState& walk, const PictBits& bits) {
  int16_t depth = bits.pixelSize == 32 && bits.componentCount < 4 ? 24 : bits.pixelSize;
  if (depth > Found(walk).depth) Found(walk).depth = depth;
}

void KeepRect(PictWalkState& walk, const PictBits& bits) {
  Found(walk).found = true;
  Found(walk).rect = bits.destRect;
}

void KeepMode(PictWalkState& walk, const PictBits& bits) { Found(walk).mode = bits.mode & ~kModeKeepBit; }

// The picture's own frame, so that the walk maps nothing.
RECT OwnFrame(uint8_t* data, int32_t length) {
  if (!data || length < kPictFrameOffset + kPictRectSize) return RECT{0, 0, 0, 0};
  return PictReader(data, length, kPictFrameOffset).Rect();
}

const PictProcs kDepthProcs = TableWithBits(KeepDepth);   // the greatest pixel depth
const PictProcs kBoundsProcs = TableWithBits(KeepRect);  // the destination rect of the last pixel image
const PictProcs kModeProcs = TableWithBits(KeepMode);    // the transfer mode of the last pixel image

}  // namespace

int16_t GetPictDepth(uint8_t* data, int32_t length) {
  Findings findings;
  PlayPicture(data, length, kDepthRect, kDepthProcs, findings);
  return findings.depth;
}

bool GetPictBitsRect(uint8_t* data, int32_t length, RECT* rect) {
  Findings findings;
  PlayPicture(data, length, OwnFrame(data, length), kBoundsProcs, findings);
  if (findings.found) *rect = findings.rect;
  return findings.found;
}

int32_t GetPictBitsMode(uint8_t* data, int32_t length) {
  Findings findings;
  PlayPicture(data, length, OwnFrame(data, length), kModeProcs, findings);
  return findings.mode;
}

void SetPictBitsMode(uint8_t* data, int32_t length, int16_t mode) {
  PictProcs setMode;  // no procedures: the override is written into every pixel map
  setMode.modeOverride = mode;
  PlayPicture(data, length, OwnFrame(data, length), setMode);
}
