// Packed DIBs written as version 2 PICT data: 8-bit DIBs as a PackBitsRect with their colour
// table, 16- and 24-bit DIBs as a DirectBitsRect of 16-bit pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/dib.h"
#include "kernel/heap.h"

// PackBits of one row of `units` units of 1 or 2 bytes: runs of 3 to 129 equal units, literals of
// up to 128 units. Answers the bytes written to out, which holds at least units × unitBytes +
// (units + 127) / 128 bytes.
size_t PackRow(const uint8_t* row, int32_t units, int unitBytes, uint8_t* out);

// The PICT of a checked DIB of 8, 16 or 24 bits over its whole area; 0 for another depth, or for
// an image wider or taller than 32767 pixels or with rows longer than 32767 bytes in the PICT
// (16-bit rows from 16384 pixels). Kernel error 9 when its handle cannot be had.
Handle BuildPictFromDib(const uint8_t* dib, const PackedDibLayout& layout);
// The PICT of a packed DIB; other depths are drawn into an offscreen of the screen's depth first.
// 0 for a DIB whose parts do not lie within its handle.
Handle DibToPict(Handle dib);
