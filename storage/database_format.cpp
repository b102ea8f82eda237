// The record-database file: its header, the validity and layout tests, and the bytes of a new file.
#include "storage/database_format.h"

#include <algorithm>
#include <cstring>

#include "storage/database_map.h"

HeaderCopy ReadHeaderCopy(const uint8_t* p) {
  return HeaderCopy{ReadSigned32(p), ReadSigned32(p + 4), ReadSigned32(p + 8), ReadSigned32(p + 12)};
}

void WriteHeaderCopy(uint8_t* p, const HeaderCopy& h) {
  WriteSigned32(p, h.dataOffset);
  WriteSigned32(p + 4, h.mapOffset);
  WriteSigned32(p + 8, h.dataLength);
  WriteSigned32(p + 12, h.mapLength);
}

// The sums are taken in 64 bits, so large header numbers cannot wrap round into a match. A new
// database passes with 256, 256, 0 and 38: 256 + 0 gives the map's offset and 256 + 38 the file's
// length, 294.
bool IsValidDatabaseHeader(const HeaderCopy& h, uint8_t formatMark, int64_t fileLength) {
  if (h.dataOffset != static_cast<int32_t>(kDatabaseHeaderSize)) return false;
  if (h.mapOffset < static_cast<int32_t>(kDatabaseHeaderSize)) return false;
  if (h.dataLength < 0 || h.mapLength < 0) return false;
  if (static_cast<int64_t>(h.dataOffset) + h.dataLength != h.mapOffset) return false;
  if (fileLength != 0 && static_cast<int64_t>(h.mapOffset) + h.mapLength != fileLength) return false;
  return formatMark == kFormatMark;
}

bool PassesLayoutTest(std::vector<DataExtent>& extents) {
  std::sort(extents.begin(), extents.end(), [](const DataExtent& a, const DataExtent& b) {
    if (a.offset != b.offset) return a.offset < b.offset;
    // With the empty extent second, (0, 5) then (0, 0) would fail although the empty one need not
    // move.
    return a.size == 0 && b.size != 0;
  });
  // The sum is where the next extent would land once packed. Extents (0, 10) and (20, 5) pass, the
  // second landing at 10; (0, 10) and (5, 10) fail, since 5 is below 10.
  uint64_t sum = 0;
  for (const DataExtent& e : extents) {
    if (e.offset < sum) return false;
    sum += e.size;
  }
  return true;
}

std::vector<uint8_t> NewDatabaseBytes(OSType creator, OSType type) {
  std::vector<uint8_t> bytes(kNewDatabaseSize, 0);
  HeaderCopy h{static_cast<int32_t>(kDatabaseHeaderSize), static_cast<int32_t>(kDatabaseHeaderSize), 0,
               static_cast<int32_t>(kEmptyMapSize)};
  WriteHeaderCopy(bytes.data(), h);
  WriteFourCharCode(&bytes[kHeaderCreatorOffset], creator);
  WriteFourCharCode(&bytes[kHeaderTypeOffset], type);
  bytes[kHeaderTailOffset] = kFormatMark;
  // The fill already holds the zeros of the pairs; 15 pairs of 8 bytes from 136 end at 256, where
  // the map begins.
  for (int i = 0; i < kReservedPairs; i++) WriteSigned32(&bytes[kReservedPairsOffset + 8 * i], -1);
  std::vector<uint8_t> map = EmptyMapBytes();
  WriteHeaderCopy(map.data(), h);
  memcpy(&bytes[kDatabaseHeaderSize], map.data(), map.size());
  return bytes;
}
