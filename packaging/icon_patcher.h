// Writing an application's Mac icon, 32 x 32 in sixteen colours with its mask, over the first
// icon image of a loaded resource section.
#pragma once

#include <cstdint>
#include <string>

#include "packaging/resource_tree_finder.h"

constexpr uint32_t kColourIconSize = 512;  // 'icl4': 32 rows of 32 four-bit pixels, top row first
constexpr uint32_t kIconListSize = 256;    // 'ICN#': a 1-bit icon, then its mask, 128 bytes each

class IconPatcher : public ResourceTreeFinder {
 public:
  using ResourceTreeFinder::ResourceTreeFinder;
  // Finds the "ICON" resource, which must be a 32 x 32 four-bit image with its mask (744 bytes),
  // and writes the Mac colour table, the pixels bottom row first, and the mask inverted (set where
  // the icon is transparent, where the pixels are made colour 15). Icons of other sizes are
  // kOtherShape, and nothing is written.
  PatchResult Patch(const std::string& colourIcon, const std::string& iconList);
};
