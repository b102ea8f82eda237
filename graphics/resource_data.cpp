// The readers of the resources graphics reads: colour tables and pattern lists.
#include "graphics/resource_data.h"
#include "kernel/byte_order.h"

#include <cstring>

namespace {
constexpr size_t kColorTableSizeOffset = 6;    // after the seed (4 bytes) and the flags (2)
constexpr size_t kColorTableEntriesOffset = 8;
constexpr size_t kColorTableEntryBytes = 8;    // value, red, green, blue words
constexpr size_t kPatternCountBytes = 2;

}  // namespace

uint32_t ReadColorTable(const uint8_t* data, size_t size, RGBQUAD* entries) {
  if (size < kColorTableEntriesOffset) return 0;
  int32_t declared = static_cast<int16_t>(ReadBig16(data + kColorTableSizeOffset)) + 1;
  uint32_t count = declared < 0 ? 0 : declared > static_cast<int32_t>(kMaxColorTableEntries) ? kMaxColorTableEntries
                                                                                                 : declared;
  size_t present = (size - kColorTableEntriesOffset) / kColorTableEntryBytes;
  for (size_t i = 0; i < count && i < present; i++) {
    const uint8_t* entry = data + kColorTableEntriesOffset + i * kColorTableEntryBytes;
    entries[i] = RGBQUAD{entry[6], entry[4], entry[2], 0};  // blue, green, red: each word's high byte
  }
  return count;
}

bool ReadIndPattern(const uint8_t* data, size_t size, int32_t index, uint8_t* pattern) {
  if (index <= 0 || size < kPatternCountBytes || ReadBig16(data) < index) return false;
  size_t offset = kPatternCountBytes + static_cast<size_t>(index - 1) * kPatternBytes;
  if (offset + kPatternBytes > size) return false;
  memcpy(pattern, data + offset, kPatternBytes);
  return true;
}
