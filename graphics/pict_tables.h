// The walks that inspect a picture's pixel images or rewrite their modes, and their tables.
#pragma once

#include <cstdint>

#include "graphics/pict.h"

// The greatest pixel depth of the picture's images (32 with fewer than 4 components counts as 24);
// 0 when it has none.
int16_t GetPictDepth(uint8_t* data, int32_t length);
// The destination rect of the picture's last pixel image; false when it has none.
bool GetPictBitsRect(uint8_t* data, int32_t length, RECT* rect);
// The transfer mode of the picture's last pixel image without bit 0x40; -1 when it has none.
int32_t GetPictBitsMode(uint8_t* data, int32_t length);
// Makes the mode word of every pixel map in the data (old & 0x40) | mode.
void SetPictBitsMode(uint8_t* data, int32_t length, int16_t mode);
