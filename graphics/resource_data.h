// The resources graphics reads ('clut' colour tables and 'PAT#' pattern lists): the one place they
// are fetched, and their readers over bytes, bounded by the bytes present.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "kernel/heap.h"
#include "kernel/resource_hooks.h"  // FetchResource: every resource graphics reads comes through it
constexpr OSType kColorTableResource = FourCharCode("clut");
constexpr OSType kPatternListResource = FourCharCode("PAT#");

constexpr int kPatternBytes = 8;
constexpr uint32_t kMaxColorTableEntries = 256;

// A 'clut': its size word (big-endian, at offset 6) plus 1 entries of 8 bytes from offset 8, each
// a value word then red, green and blue words. Fills the entries that lie wholly in the data with
// each channel's high byte and leaves the others; answers the entries the table declares, 0 to 256.
uint32_t ReadColorTable(const uint8_t* data, size_t size, RGBQUAD* entries);
// A 'PAT#': a big-endian count, then 8-byte patterns. Copies pattern `index` (from 1) when the
// count and the data hold it; false, and the buffer left, otherwise.
bool ReadIndPattern(const uint8_t* data, size_t size, int32_t index, uint8_t* pattern);
