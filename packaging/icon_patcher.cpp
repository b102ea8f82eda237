// Writing an application's Mac icon, 32 x 32 in sixteen colours with its mask, over the first
// icon image of a loaded resource section.
#include "packaging/icon_patcher.h"

#include <cstring>

#include "packaging/image_fields.h"

namespace {

constexpr uint32_t kInfoHeaderSize = 40;  // the image's BITMAPINFOHEADER
constexpr uint32_t kWidthField = 4;
constexpr uint32_t kHeightField = 8;      // twice the icon's height: pixels and mask
constexpr uint32_t kPlanesField = 12;
constexpr uint32_t kBitCountField = 14;
constexpr uint32_t kIconSide = 32;
constexpr uint32_t kColourRowBytes = 16;  // 32 four-bit pixels
constexpr uint32_t kMaskRowBytes = 4;     // 32 bits, already a multiple of 4 bytes
constexpr uint32_t kMaskAt = 128;         // in 'ICN#', after the 1-bit icon
constexpr uint32_t kBlack = 15;
constexpr uint32_t kColourTableSize = 64;
constexpr uint32_t kImageSize = kInfoHeaderSize + kColourTableSize + kColourRowBytes * kIconSide + kMaskRowBytes * kIconSide;

// The Mac's sixteen colours as a Windows colour table: blue, green, red, reserved.
constexpr uint8_t kColourTable[kColourTableSize] = {
    255, 255, 255, 0, 5,   243, 252, 0, 2,   100, 255, 0, 6,   8,   221, 0,  // white, yellow, orange, red
    132, 8,   242, 0, 165, 0,   70,  0, 212, 0,   0,   0, 234, 171, 2,   0,  // magenta, purple, blue, cyan
    20,  183, 31,  0, 17,  100, 0,   0, 5,   44,  86,  0, 58,  113, 144, 0,  // green, dark green, brown, tan
    192, 192, 192, 0, 128, 128, 128, 0, 64,  64,  64,  0, 0,   0,   0,   0,  // three greys, black
};

bool IsSixteenColourIcon(const uint8_t* image, uint32_t size) {
  return size == kImageSize && ReadLittle32(image) == kInfoHeaderSize && ReadLittle32(image + kWidthField) == kIconSide &&
         ReadLittle32(image + kHeightField) == 2 * kIconSide && ReadLittle16(image + kPlanesField) == 1 &&
         ReadLittle16(image + kBitCountField) == 4;
}

}  // namespace

PatchResult IconPatcher::Patch(const std::string& colourIcon, const std::string& iconList) {
  if (colourIcon.size() != kColourIconSize || iconList.size() != kIconListSize) return PatchResult::kOtherShape;
  if (!Find("ICON")) return PatchResult::kNotFound;
  if (!IsSixteenColourIcon(FoundData(), FoundSize())) return PatchResult::kOtherShape;
  const uint8_t* pixels = reinterpret_cast<const uint8_t*>(colourIcon.data());
  const uint8_t* mask = reinterpret_cast<const uint8_t*>(iconList.data()) + kMaskAt;
  uint8_t* out = FoundData() + kInfoHeaderSize;
  memcpy(out, kColourTable, kColourTableSize);
  uint8_t* image = out + kColourTableSize;
  uint8_t* andMask = image + kColourRowBytes * kIconSide;
  for (uint32_t row = 0; row < kIconSide; row++) {
    uint32_t macRow = kIconSide - 1 - row;
    for (uint32_t i = 0; i < kMaskRowBytes; i++) andMask[row * kMaskRowBytes + i] = ~mask[macRow * kMaskRowBytes + i];
    for (uint32_t x = 0; x < kIconSide; x++) {
      uint8_t byte = pixels[macRow * kColourRowBytes + x / 2];
      uint32_t colour = x % 2 ? byte & 0x0F : byte >> 4;
      if (andMask[row * kMaskRowBytes + x / 8] & (0x80 >> (x % 8))) colour = kBlack;
      uint8_t& target = image[row * kColourRowBytes + x / 2];
      target = static_cast<uint8_t>(x % 2 ? (target & 0xF0) | colour : (target & 0x0F) | colour << 4);
    }
  }
  return PatchResult::kPatched;
}
