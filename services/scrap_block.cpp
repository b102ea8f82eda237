// The private clipboard block of typed entries, read and extended within the block's bounds.
#include "kernel/byte_order.h"
#include "services/scrap_block.h"

#include <cstring>

namespace {
constexpr uint64_t kCountSize = 4;  // the entry count opens the block
constexpr uint64_t kPairSize = 8;   // type and size of one entry

// Writes a word and answers the place after it.
uint8_t* WriteWord(uint8_t* out, uint32_t word) {
  WriteLittle32(out, word);
  return out + 4;
}

// Writes a type, its characters in order, and answers the place after it.
uint8_t* WriteCode(uint8_t* out, OSType code) {
  WriteFourCharCode(out, code);
  return out + 4;
}
}  // namespace

std::vector<ScrapEntry> ReadScrapEntries(const uint8_t* block, size_t length) {
  if (!block || length < kCountSize) return {};
  const uint64_t count = ReadLittle32(block);
  // 64-bit arithmetic: a count times 8 never wraps, so a huge count is simply too long.
  const uint64_t dataStart = kCountSize + kPairSize * count;
  if (dataStart > length) return {};
  std::vector<ScrapEntry> entries;
  entries.reserve(static_cast<size_t>(count));
  uint64_t offset = dataStart;
  for (uint64_t i = 0; i < count; i++) {
    const uint8_t* pair = block + kCountSize + kPairSize * i;
    const uint32_t size = ReadLittle32(pair + 4);
    if (offset + size > length) return {};
    entries.push_back(ScrapEntry{ReadFourCharCode(pair), static_cast<uint32_t>(offset), size});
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
  for (const ScrapEntry& entry : entries) out = WriteWord(WriteCode(out, entry.type), entry.size);
  out = WriteWord(WriteCode(out, type), size);
  for (const ScrapEntry& entry : entries) {
    memcpy(out, block + entry.offset, entry.size);
    out += entry.size;
  }
  if (size) memcpy(out, data, size);
}
