// Writing style resources: a run's style as an element, and version 16 encoded from elements and
// pictures (text/style_resource.h describes the format and its use).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "kernel/heap.h"
#include "text/style_resource.h"

class TextStyle;

constexpr int16_t kWrittenStyleVersion = 16;
constexpr int32_t kWrittenHeaderSize = 8;      // version, element count, object count
constexpr int32_t kWrittenElementSize = 96;

// The element that writes a run's style; the colour is black unless withColour.
StyleElement StyleElementOf(const TextStyle& style, uint32_t start, bool withColour);

// A picture record written in a resource.
struct StyleResourcePicture {
  uint32_t offset;   // from the stretch's start
  uint8_t kind;
  int32_t storedId;  // the stored picture: records sharing it share one copy of its data
};

// The 'PICT' bytes of a stored picture.
using StoredPictureBytes = std::function<std::vector<uint8_t>(int32_t storedId)>;

// A version-16 resource: each stored picture's data once, at its first record, later records
// naming that object. At most 32767 pictures are written: a repeat names its object by an i16 index.
std::vector<uint8_t> EncodeStyleResource(const std::vector<StyleElement>& elements,
                                         const std::vector<StyleResourcePicture>& pictures,
                                         const StoredPictureBytes& pictureBytes);
// The same in a new handle; a null handle when it cannot be had.
Handle WriteStyleResource(const std::vector<StyleElement>& elements, const std::vector<StyleResourcePicture>& pictures,
                          const StoredPictureBytes& pictureBytes);
