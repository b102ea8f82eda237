// Drawing pictures over GDI: the table of procedures that draws a PICT walk on the current port's
// DC, and the fore colour that replaces the black of pixel images.
#pragma once

#include "graphics/pict.h"
#include "graphics/rgb_color.h"

// Draws on the DC of the current PortState; shapes and pixel images arrive mapped by the walk.
extern const PictProcs PictDrawProcs;

// The colour that the black pixels of 8-, 16-, 24- and 32-bit images take; black changes nothing.
extern RGBColor PictureForeColor;
