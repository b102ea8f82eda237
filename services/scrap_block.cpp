// The private clipboard block of typed entries, read and extended within the block's bounds.
#include "services/scrap_block.h"

#include <cstring>

namespace {
constexpr uint64_t kCountSize = 4;  // the entry count opens the block
constexpr uint64_t kPairSize = 8;   // type and size of one entry

uint32_t ReadWord(const uint8_t* p) {
  return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint8_t* WriteWord(uint8_t* out, uint32_t word) {
  for (int i = 0; i < 4; i++) *out++ = static_cast<uint8_t>(word >> (8 * i));
  return out;
}
}  // namespace

std::vector<ScrapEntry> ReadScrapEntries(const uint8_t* block, size_t length) {
  if (!block || length < kCountSize) return {};
  const uint64_t count = ReadWord(block);
  // 64-bit arithmetic: a count times 8 never wraps, so a huge count is simply too long.
  const uint64_t dataStart = kCountSize + kPairSize * count;
  if (dataStart > length) return {};
  std::vector<ScrapEntry> entries;
  entries.reserve(static_cast<size_t>(count));
  uint64_t offset = dataStart;
  for (uint64_t i = 0; i < count; i++) {
    const uint8_t* pair = block + kCountSize + kPairSize * i;
    const uint32_t size = ReadWord(pair + 4);
    if (offset + size > length) return {};
    entries.push_back(ScrapEntry{ReadWord(pair), static_cast<uint32_t>(offset), size});
    offset += size;
  }
  return entries;
}

std::optional<ScrapEntry> FindScrapEntry(const std::vector<ScrapEntry>& entries, OSType type) {
  for (const ScrapEntry& entry : entries)
    if (entry.type == type) return entry;
  return std::nullopt;
}

std::optional<uint32_t> AppendedScrapLength(const std::vector<ScrapEntry>& entries, uint32_t size) {
  uint64_t total = kCountSize + kPairSize * (entries.size() + 1) + size;
  for (const ScrapEntry& entry : entries) total += entry.size;
  if (total > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(total);
}

void WriteAppendedScrap(uint8_t* out, const uint8_t* block, const std::vector<ScrapEntry>& entries, OSType type,
                        const uint8_t* data, uint32_t size) {
  out = WriteWord(out, static_cast<uint32_t>(entries.size() + 1));
  for (const ScrapEntry& entry : entries) out = WriteWord(WriteWord(out, entry.type), entry.size);
  out = WriteWord(WriteWord(out, type), size);
  for (const ScrapEntry& entry : entries) {
    memcpy(out, block + entry.offset, entry.size);
    out += entry.size;
  }
  if (size) memcpy(out, data, size);
}
