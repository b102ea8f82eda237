// The cursor: the standard cursors by number, cursors made from the application's 'CURS'
// resources, the watch, and showing and hiding the pointer.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// The pointer is shown; the display counter of ShowCursor moves by at most one step from here.
extern uint8_t CursorVisible;

// A classic cursor resource: 16 rows of image, 16 rows of mask (16-bit words, big-endian, the
// leftmost pixel in the top bit), then the hot spot's v and h.
constexpr size_t kCursorResourceBytes = 68;
constexpr int kCursorResourceSide = 16;

// The AND and XOR planes of a square cursor `side` pixels wide (a multiple of 8, at least 16),
// rows of side / 8 bytes: the resource's 16 × 16 pixels in the upper left, the rest transparent.
// False, and nothing written, when the resource is shorter than a cursor.
bool CursorPlanes(const uint8_t* data, size_t size, int side, uint8_t* andPlane, uint8_t* xorPlane, POINT* hotSpot);

// Shows cursor n: a standard cursor (true), else the 'CURS' resource n, the arrow when there is
// no such resource or it cannot be made.
bool SetCursorNumber(int32_t n);
// The wait cursor, and a new look at what lies under the pointer.
void ShowWatch();
void ShowMouseCursor();
void HideMouseCursor();
// The arrow (the last resource cursor destroyed), and the pointer shown again: the display counter
// raised to 0 when it is below.
void ResetCursor();
