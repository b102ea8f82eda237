// The cursor: standard cursors by number, cursors made from 'CURS' resources (read within the
// resource's size), the watch, and the one-step showing and hiding of the pointer.
#include "windows/cursors.h"

#include <algorithm>
#include <vector>

#include "graphics/resource_data.h"
#include "kernel/byte_order.h"
#include "kernel/heap.h"
#include "kernel/program.h"
#include "windows/input_hooks.h"

// SetCursorNumber looks a number up in the standard table, then in the one custom cursor it keeps,
// and last builds a cursor through MakeResourceCursor and CursorPlanes. The kept cursor is owned
// here and destroyed once another has taken its place. CursorVisible is separate state: it makes
// repeated shows or hides count once in the system's display counter.
uint8_t CursorVisible = 1;

namespace {

constexpr OSType kCursorResource = FourCharCode("CURS");
// Sixteen rows of two bytes put the mask at 32 and the hot spot at 64; its two words end at 68.
constexpr size_t kMaskOffset = 32;
constexpr size_t kHotSpotOffset = 64;
constexpr int32_t kWatchCursor = 4;
constexpr int kLargestCursor = 256;

HCURSOR CustomCursor = nullptr;
int16_t CustomCursorNumber = 0;

const struct {
  int32_t number;
  LPCSTR cursor;
} kStandardCursors[] = {
    {0, IDC_ARROW},         {1, IDC_IBEAM},         {2, IDC_CROSS},         {4, IDC_WAIT},
    {1060, IDC_SIZENS},     {1061, IDC_SIZEWE},     {1062, IDC_SIZENESW},   {1063, IDC_SIZENWSE},
};


// The cursor of the resource in the size the system uses; null when there is none.
HCURSOR MakeResourceCursor(int16_t n) {
  Handle resource = FetchResource(kCursorResource, n);
  if (!resource) return nullptr;
  int side = GetSystemMetrics(SM_CXCURSOR);
  // Rows must be whole bytes, and the upper bound keeps a plane at 8192 bytes or less. A side of
  // 32 needs 128.
  if (side < kCursorResourceSide || side > kLargestCursor || side % 8) return nullptr;
  size_t planeBytes = static_cast<size_t>(side) * side / 8;
  std::vector<uint8_t> andPlane(planeBytes), xorPlane(planeBytes);
  POINT hotSpot;
  if (static_cast<size_t>(GetHandleSize(resource)) < kCursorResourceBytes) return nullptr;
  {
    HandleLock lock(resource);
    auto* data = static_cast<const uint8_t*>(lock.Address());
    if (!CursorPlanes(data, static_cast<size_t>(GetHandleSize(resource)), side, andPlane.data(), xorPlane.data(), &hotSpot))
      return nullptr;
  }
  // A hot spot outside the cursor is brought to its nearest edge.
  int x = std::clamp<int>(hotSpot.x, 0, side - 1), y = std::clamp<int>(hotSpot.y, 0, side - 1);
  return CreateCursor(ProgramInstance, x, y, side, side, andPlane.data(), xorPlane.data());
}

}  // namespace

bool CursorPlanes(const uint8_t* data, size_t size, int side, uint8_t* andPlane, uint8_t* xorPlane, POINT* hotSpot) {
  if (size < kCursorResourceBytes) return false;
  size_t rowBytes = static_cast<size_t>(side) / 8;
  // AND 1 with XOR 0 leaves the screen pixel as it is, so what the 16 rows do not overwrite stays
  // transparent.
  for (size_t i = 0; i < rowBytes * side; i++) {
    andPlane[i] = 0xFF;
    xorPlane[i] = 0;
  }
  for (int row = 0; row < kCursorResourceSide; row++) {
    uint16_t image = ReadBig16(data + 2 * row);
    uint16_t mask = ReadBig16(data + kMaskOffset + 2 * row);
    // A masked pixel gets AND 0 and the inverse of its image bit: image 1 turns black, image 0
    // white. Outside the mask, image 1 gives AND 1 and XOR 1, which inverts the screen.
    uint16_t andBits = static_cast<uint16_t>(~mask), xorBits = static_cast<uint16_t>(image ^ mask);
    andPlane[row * rowBytes] = static_cast<uint8_t>(andBits >> 8);
    andPlane[row * rowBytes + 1] = static_cast<uint8_t>(andBits);
    xorPlane[row * rowBytes] = static_cast<uint8_t>(xorBits >> 8);
    xorPlane[row * rowBytes + 1] = static_cast<uint8_t>(xorBits);
  }
  // The vertical word comes first. Both are read as signed, so a negative hot spot reaches the
  // caller's clamp as such.
  hotSpot->y = static_cast<int16_t>(ReadBig16(data + kHotSpotOffset));
  hotSpot->x = static_cast<int16_t>(ReadBig16(data + kHotSpotOffset + 2));
  return true;
}

bool SetCursorNumber(int32_t n) {
  HCURSOR cursor = nullptr;
  bool standard = false;
  for (const auto& entry : kStandardCursors)
    if (entry.number == n) {
      cursor = LoadCursorA(nullptr, entry.cursor);
      standard = true;
    }
  if (!standard) {
    if (CustomCursor && CustomCursorNumber == n)
      cursor = CustomCursor;
    else
      cursor = MakeResourceCursor(static_cast<int16_t>(n));
    if (!cursor) {
      // The arrow counts as standard, so nothing is kept for n and its resource is tried again
      // next time.
      cursor = LoadCursorA(nullptr, IDC_ARROW);
      standard = true;
    }
  }
  // The new cursor is set before the old one is destroyed, so the cursor on show is never the
  // destroyed one.
  SetCursor(cursor);
  if (CustomCursor && CustomCursor != cursor) DestroyCursor(CustomCursor);
  CustomCursor = standard ? nullptr : cursor;
  if (!standard) CustomCursorNumber = static_cast<int16_t>(n);
  return standard;
}

void ShowWatch() {
  SetCursorNumber(kWatchCursor);
  RequestMouseRecheck(nullptr);
}

void ShowMouseCursor() {
  if (CursorVisible) return;
  CursorVisible = 1;
  ShowCursor(TRUE);
}

void HideMouseCursor() {
  if (!CursorVisible) return;
  CursorVisible = 0;
  ShowCursor(FALSE);
}

void ResetCursor() {
  SetCursorNumber(0);
  // ShowCursor answers the new count: from -2 the calls give -1 and 0. From 0 the first gives 1,
  // which the next line takes back.
  int count = ShowCursor(TRUE);
  while (count < 0) count = ShowCursor(TRUE);
  if (count > 0) ShowCursor(FALSE);
  CursorVisible = 1;
}
