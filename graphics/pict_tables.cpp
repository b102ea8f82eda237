// The walks that inspect a picture's pixel images or rewrite their modes, and their tables.
#include "graphics/pict_tables.h"

#include "graphics/pict_reader.h"

namespace {

constexpr RECT kDepthRect = {0, 0, 100, 100};  // any rect will do: depth does not depend on it
constexpr int16_t kModeKeepBit = 0x40;

struct {
  int16_t depth;
  bool found;
  RECT rect;
  int32_t mode;
} Found;

constexpr PictProcs TableWithBits(void (*bits)(const PictBits&)) {
  PictProcs procs;
  procs.BitsProc = bits;
  return procs;
}

void KeepDepth(const PictBits& bits) {
  int16_t depth = bits.pixelSize == 32 && bits.componentCount < 4 ? 24 : bits.pixelSize;
  if (depth > Found.depth) Found.depth = depth;
}

void KeepRect(const PictBits& bits) {
  Found.found = true;
  Found.rect = bits.destRect;
}

void KeepMode(const PictBits& bits) { Found.mode = bits.mode & ~kModeKeepBit; }

// The picture's own frame, so that the walk maps nothing.
RECT OwnFrame(uint8_t* data, int32_t length) {
  if (!data || length < kPictFrameOffset + kPictRectSize) return RECT{0, 0, 0, 0};
  return PictReader(data, length, kPictFrameOffset).Rect();
}

const PictProcs kBoundsProcs = TableWithBits(KeepRect);  // the destination rect of the last pixel image
const PictProcs kModeProcs = TableWithBits(KeepMode);    // the transfer mode of the last pixel image

}  // namespace

const PictProcs PictDepthProcs = TableWithBits(KeepDepth);

int16_t GetPictDepth(uint8_t* data, int32_t length) {
  Found.depth = 0;
  PlayPicture(data, length, kDepthRect, PictDepthProcs);
  return Found.depth;
}

bool GetPictBitsRect(uint8_t* data, int32_t length, RECT* rect) {
  Found.found = false;
  PlayPicture(data, length, OwnFrame(data, length), kBoundsProcs);
  if (Found.found) *rect = Found.rect;
  return Found.found;
}

int32_t GetPictBitsMode(uint8_t* data, int32_t length) {
  Found.mode = -1;
  PlayPicture(data, length, OwnFrame(data, length), kModeProcs);
  return Found.mode;
}

void SetPictBitsMode(uint8_t* data, int32_t length, int16_t mode) {
  PictProcs setMode;  // no procedures: the override is written into every pixel map
  setMode.modeOverride = mode;
  PlayPicture(data, length, OwnFrame(data, length), setMode);
}
