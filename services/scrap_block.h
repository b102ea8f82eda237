// The private clipboard block of typed entries: a count, (type, size) pairs, then the data of
// every entry in order, all words 32-bit little-endian. Blocks may come from any process, so every
// count and size is checked against the block's length before anything is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "kernel/four_char_code.h"

struct ScrapEntry {
  OSType type;
  uint32_t offset;  // of the entry's data from the block's start
  uint32_t size;
};

// The entries of a block of `length` bytes in order; none when the pairs or the data of any entry
// lie past the length (a malformed block holds no entries).
std::vector<ScrapEntry> ReadScrapEntries(const uint8_t* block, size_t length);
// The first entry of the type.
std::optional<ScrapEntry> FindScrapEntry(const std::vector<ScrapEntry>& entries, OSType type);
// The length of a block of the entries and then a new entry of `size` bytes; none past 32 bits.
std::optional<uint32_t> AppendedScrapLength(const std::vector<ScrapEntry>& entries, uint32_t size);
// Writes that block into `out`: the count, the entries' pairs, the new pair, the entries' data
// (read from `block`, which they were read from) and then the new data.
void WriteAppendedScrap(uint8_t* out, const uint8_t* block, const std::vector<ScrapEntry>& entries, OSType type,
                        const uint8_t* data, uint32_t size);
