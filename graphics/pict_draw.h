// Drawing pictures over GDI: a walk whose procedures draw on the current port's DC.
#pragma once

#include <cstdint>

#include "graphics/pict.h"
#include "graphics/rgb_color.h"

// Draws the picture data mapped onto the destination on the DC of the current PortState. A mode
// other than -1 replaces the mode of every pixel image; the black pixels of 8-, 16-, 24- and 32-bit
// images take the fore colour, which changes nothing when black.
void DrawPicture(uint8_t* data, int32_t length, const RECT& destination, int16_t mode, const RGBColor& foreColor);
