// Data compression (module Interfac/KCompress): the contents of a handle as a compressed block, its
// 32-bit length in host order followed by a zlib stream, and back.
#pragma once

#include <cstdint>

#include "kernel/heap.h"

constexpr uint32_t kCompressedLengthSize = 4;  // the data length in front of the zlib stream

// A new handle holding the block, or 0 when zlib fails. Kernel error 60 when the output handle
// cannot be had.
Handle CompressHandle(Handle data);
// A new handle holding the data of a block, or 0 when the block is shorter than its length field,
// its stream is damaged or cut, or the stream does not expand to exactly the length it gives.
// Kernel error 60 when the output handle cannot grow to the data.
Handle UncompressHandle(Handle block);
