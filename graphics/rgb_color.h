// The colour value of the graphics layer: three 16-bit channels, as pictures and ports store them.
#pragma once

#include <cstdint>

struct RGBColor {
  uint16_t red;
  uint16_t green;
  uint16_t blue;
};
