// The record-database file: its header, the validity and layout tests, and the bytes of a new file.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/four_char_code.h"
#include "kernel/heap.h"

// A file is a 256-byte header, the data area, then the map; header numbers are big-endian.
constexpr uint32_t kDatabaseHeaderSize = 256;
constexpr uint32_t kHeaderCopySize = 16;           // dataOffset, mapOffset, dataLength, mapLength
constexpr uint32_t kHeaderCreatorOffset = 16;
constexpr uint32_t kHeaderTypeOffset = 20;
constexpr uint32_t kHeaderTailOffset = 128;        // kept from the open and written back by updates
constexpr uint32_t kHeaderTailSize = 128;
constexpr uint32_t kReservedPairsOffset = 136;     // 15 pairs (-1, 0), written once at creation
constexpr int kReservedPairs = 15;
constexpr uint8_t kFormatMark = 2;                 // first byte of the tail
constexpr uint32_t kNewDatabaseSize = 294;         // the header and an empty 38-byte map

// The signed numbers of the header and the map, big-endian in the file.
inline int32_t ReadSigned32(const uint8_t* p) {
  int32_t n;
  memcpy(&n, p, sizeof n);
  return SwapLong(n);
}
inline void WriteSigned32(uint8_t* p, int32_t n) {
  n = SwapLong(n);
  memcpy(p, &n, sizeof n);
}

// The four numbers at the start of the header and of the map.
struct HeaderCopy {
  int32_t dataOffset;
  int32_t mapOffset;
  int32_t dataLength;
  int32_t mapLength;
};
HeaderCopy ReadHeaderCopy(const uint8_t* p);
void WriteHeaderCopy(uint8_t* p, const HeaderCopy& h);

// The header describes a database file; fileLength 0 leaves the file's length out of the test.
bool IsValidDatabaseHeader(const HeaderCopy& h, uint8_t formatMark, int64_t fileLength);

// Where a record's data lie in the data area.
struct DataExtent {
  uint32_t offset;
  uint32_t size;
};
// Packing the records, by offset (empty ones first at one offset), towards the start of the data
// area moves none of them to a higher offset. Sorts the extents.
bool PassesLayoutTest(std::vector<DataExtent>& extents);

// The 294 bytes of a new, empty database with its creator and type.
std::vector<uint8_t> NewDatabaseBytes(OSType creator, OSType type);
