// Helpers of the image tests: handles made from bytes and back, packed DIBs and small PNGs built
// from pixels, and pixels read out of packed DIBs.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/heap.h"

using Bytes = std::vector<uint8_t>;

Bytes ReadFileAsBytes(const std::string& name);
void WriteFileBytes(const std::string& name, const Bytes& bytes);

// A new handle holding the bytes (an empty handle for none).
Handle ToHandle(const Bytes& bytes);
Bytes HandleBytes(Handle h);

// A packed DIB with a 40-byte header: `rows` top row first, each row's pixel bytes without padding;
// a positive height stores them bottom-up. 8 bits and less take the table.
Bytes MakeDib(int32_t width, int32_t height, int bitCount, const std::vector<RGBQUAD>& table,
              const std::vector<Bytes>& rows);
// An 8-bit PNG of colour type 2 (RGB) or 6 (RGBA) from rows of packed samples, top row first;
// extra chunks (type and data) go before the image data.
Bytes MakePng(uint32_t width, uint32_t height, int colourType, const std::vector<Bytes>& rows,
              const std::vector<std::pair<std::string, Bytes>>& chunks = {});
// A PNG chunk with its length and CRC.
Bytes PngChunk(const std::string& type, const Bytes& data);
// Sets the CRC of every chunk after the signature to that of its data, as far as the data holds
// whole chunks.
void FixPngCrcs(Bytes& png);

// The PICT that the writer makes of a packed DIB; empty when it makes none.
Bytes PictOfDib(const Bytes& dib);
// A 'clut' resource of the 256 colours of the screen palette, for conversions to 8 bits.
std::string ScreenPaletteClut();

// The red, green, blue of a pixel of a checked packed DIB, (x, y) from its top-left corner.
COLORREF DibPixel(const uint8_t* dib, size_t size, int32_t x, int32_t y);
COLORREF DibPixel(Handle dib, int32_t x, int32_t y);
