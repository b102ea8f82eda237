// The pixel images of a picture (BitsRect, PackBitsRect, PackBitsRgn, DirectBitsRect): their
// headers, PackBits rows and the conversion of their pixels into DIB-ready rows.
#pragma once

#include <cstdint>

#include "graphics/pict.h"
#include "graphics/pict_reader.h"

// Reads one pixel image that starts at the reader's position (just after the opcode); `kind` is the
// opcode's low four bits (0, 8, 9 or 10). Calls the table's BitsProc with the walk and the converted
// rows and leaves the reader after the image. Raises ByteDataEnd for data that ends early,
// KEr_Picture with code 5 or 8.
void ReadBitsOpcode(PictReader& in, int kind, const PictProcs& procs, PictWalkState& walk);

// Expands one PackBits row of `byteCount` bytes into at most `rowBytes` bytes; a unit is two bytes
// for 16-bit pixels, else one. Answers the bytes produced.
int32_t UnpackRow(const uint8_t* source, uint8_t* destination, int32_t byteCount, int16_t pixelSize,
                  int32_t rowBytes);
