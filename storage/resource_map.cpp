// The resource fork layout: the header tests, the map's fields in stored order, its checks, and
// its compaction.
#include "storage/resource_map.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kernel/byte_cursor.h"

// Reads, checks, edits and rebuilds the big-endian map of a resource fork, working directly on the
// bytes of a memory handle. ResourceMap keeps that handle locked while it lives and reads or
// writes fields by offset; a resize renews the byte pointer. Check is the gate: CompactMap copies
// reference lists without testing their bounds, so it needs a map whose lists have passed it.
// StoredMapImage makes the copy meant for the file, leaving the map in memory as it was.
ForkHeader ReadForkHeader(const uint8_t* bytes) {
  ByteCursor in(bytes, kForkHeaderFields);
  ForkHeader header;
  header.dataOffset = in.S32();
  header.mapOffset = in.S32();
  header.dataLength = in.S32();
  header.mapLength = in.S32();
  return header;
}

// Writes 16 bytes only; whatever follows the four fields in the header is left as it was.
void WriteForkHeader(uint8_t* bytes, const ForkHeader& header) {
  WriteBig32(bytes, static_cast<uint32_t>(header.dataOffset));
  WriteBig32(bytes + 4, static_cast<uint32_t>(header.mapOffset));
  WriteBig32(bytes + 8, static_cast<uint32_t>(header.dataLength));
  WriteBig32(bytes + 12, static_cast<uint32_t>(header.mapLength));
}

// The map must end exactly at the fork's end, while a gap between data and map is allowed. The
// sums are made in 64 bits because two large 32-bit fields could overflow and pass.
bool IsValidForkHeader(const uint8_t* header, uint32_t forkLength) {
  ForkHeader h = ReadForkHeader(header);
  return header[kForkFormatMark] == 0 && h.dataOffset == static_cast<int32_t>(kForkDataOffset) &&
         h.mapOffset >= static_cast<int32_t>(kForkHeaderSize) && h.dataLength >= 0 && h.mapLength >= 0 &&
         static_cast<int64_t>(h.dataOffset) + h.dataLength <= h.mapOffset &&
         static_cast<int64_t>(h.mapOffset) + h.mapLength == forkLength;
}

// --- ResourceMap ---

ResourceMap::ResourceMap(Handle map)
    : map_(map), bytes_(static_cast<uint8_t*>(HLock(map))), size_(static_cast<uint32_t>(GetHandleSize(map))) {}

// Ends the lock taken by the constructor; the handle itself is not freed.
ResourceMap::~ResourceMap() { HUnlock(map_); }

// A write that would pass the map's end is dropped without notice.
void ResourceMap::Set16(uint32_t at, uint16_t n) {
  if (at + 2 <= size_) WriteBig16(bytes_ + at, n);
}

void ResourceMap::Set32(uint32_t at, uint32_t n) {
  if (at + 4 <= size_) WriteBig32(bytes_ + at, n);
}

OSType ResourceMap::TypeAt(int32_t t) const {
  uint32_t at = TypeEntryAt(t);
  return at + 4 <= size_ ? ReadFourCharCode(bytes_ + at) : 0;
}

// Counts are stored less one: 0 means one reference and 0xFFFF, read as -1, means none.
int32_t ResourceMap::RefCount(int32_t t) const { return static_cast<int16_t>(Get16(TypeEntryAt(t) + kTypeCountField)) + 1; }

// The index is not checked; callers keep it below RefCount(t).
ResourceRef ResourceMap::RefAt(int32_t t, int32_t i) const {
  return ResourceRef{kTypeListStart + RefListOffset(t) + kRefEntrySize * static_cast<uint32_t>(i)};
}

int32_t ResourceMap::FindType(OSType type) const {
  for (int32_t t = 0; t < TypeCount(); t++)
    if (TypeAt(t) == type) return t;
  return -1;
}

// Differs from FindType only when a type has several entries: this gives the last, FindType the
// first.
int32_t ResourceMap::FindLastType(OSType type) const {
  for (int32_t t = TypeCount() - 1; t >= 0; t--)
    if (TypeAt(t) == type) return t;
  return -1;
}

void ResourceMap::SetAttributes(ResourceRef r, uint8_t attributes) {
  if (r.at + kRefDataField < size_) bytes_[r.at + kRefDataField] = attributes;
}

// The offset shares its 32 bits with the attributes, which stay in the top byte: attributes 0x20
// with offset 0x1234 give 0x20001234. Higher bits of the offset are cut off.
void ResourceMap::SetDataOffset(ResourceRef r, uint32_t offset) {
  Set32(r.at + kRefDataField, (Get32(r.at + kRefDataField) & ~kNoData) | (offset & kNoData));
}

// The result points at the length byte inside the map, so a later Resize makes it stale. Null
// means no name, or one that would run past the map's end.
const uint8_t* ResourceMap::Name(ResourceRef r) const {
  uint16_t offset = NameOffset(r);
  if (offset == kNoName) return nullptr;
  uint32_t at = NameListOffset() + offset;
  if (at >= size_ || at + 1 + bytes_[at] > size_) return nullptr;
  return bytes_ + at;
}

bool ResourceMap::Resize(uint32_t size) {
  // Resizing may move the block, so the lock is lifted first. It is taken again even after a
  // failure, since the old block is still in use and the destructor will unlock it.
  HUnlock(map_);
  bool failed = SetHandleSize(map_, static_cast<int32_t>(size));
  bytes_ = static_cast<uint8_t*>(HLock(map_));
  if (failed) return false;
  size_ = size;
  return true;
}

// With size 100, a gap of 12 at 40 moves bytes 40-99 to 52-111. The gap keeps its old bytes and no
// stored offset is adjusted; both are left to the caller.
bool ResourceMap::OpenGap(uint32_t at, uint32_t count) {
  uint32_t old = size_;
  if (at > old || !Resize(old + count)) return false;
  memmove(bytes_ + at + count, bytes_ + at, old - at);
  return true;
}

// Reference lists must lie between the type list and the name list without overlapping, so that
// adding a resource to one list never moves another list's references; an emptied type's list
// may start where another ends but not inside it.
int16_t ResourceMap::Check(const uint8_t* forkHeader) const {
  constexpr int16_t kBadHeaderCopy = -36, kBadMap = -37;
  // Comes first so that the fixed fields read below lie inside the map.
  if (size_ < kEmptyMapSize) return kBadMap;
  if (memcmp(bytes_, forkHeader, kForkHeaderFields) != 0 || Get16(kMapTypeListOffset) != kTypeListStart)
    return kBadHeaderCopy;
  ForkHeader header = Header();
  uint32_t nameList = NameListOffset();
  int32_t types = TypeCount();
  if (types < 0) return kBadMap;
  uint32_t typeListEnd = TypeEntryAt(types);
  if (typeListEnd > nameList || nameList > size_) return kBadMap;
  struct Span {
    uint32_t start, end;
  };
  std::vector<Span> lists;
  lists.reserve(static_cast<size_t>(types));
  for (int32_t t = 0; t < types; t++) {
    int32_t count = RefCount(t);
    uint32_t start = kTypeListStart + RefListOffset(t);
    uint32_t end = start + kRefEntrySize * static_cast<uint32_t>(count < 0 ? 0 : count);
    if (count < 0 || start < typeListEnd || end > nameList) return kBadMap;
    lists.push_back(Span{start, end});
  }
  const bool badRef = VisitRefs([&](int32_t, ResourceRef r) {
    uint16_t name = NameOffset(r);
    uint32_t data = DataOffset(r);
    // Only the length field before the data is tested against the map's start, not the data it
    // announces.
    return (name != kNoName && (nameList + name >= size_ || nameList + name + 1 + bytes_[nameList + name] > size_)) ||
           (data != kNoData && static_cast<int64_t>(header.dataOffset) + data + kDataLengthSize > header.mapOffset);
  });
  if (badRef) return kBadMap;
  // Ties on start put the shorter list first: an empty list 50-50 before 50-74 passes, whereas the
  // reverse order would look like an overlap.
  std::sort(lists.begin(), lists.end(),
            [](const Span& a, const Span& b) { return a.start != b.start ? a.start < b.start : a.end < b.end; });
  uint32_t reached = 0;
  for (const Span& list : lists) {
    if (list.start < reached) return kBadMap;
    reached = std::max(reached, list.end);
  }
  return 0;
}

// The buffer must hold map.Size() bytes. Fields between the header copy and the attributes, the
// two state bits and the handles matter only in memory, so they are cleared; the header copy stays
// because Check compares it.
void StoredMapImage(const ResourceMap& map, uint8_t* out) {
  memcpy(out, map.Bytes(), map.Size());
  memset(out + kForkHeaderFields, 0, kMapAttributes - kForkHeaderFields);
  WriteBig16(out + kMapAttributes, map.Attributes() & ~(kMapCompact | kMapChanged));
  map.VisitRefs([out](int32_t, ResourceRef r) { WriteBig32(out + r.at + kRefHandleField, 0); });
}

bool CompactMap(ResourceMap& map) {
  struct Entry {
    OSType type;
    int32_t count;
    uint16_t offset;
  };
  std::vector<Entry> entries;
  for (int32_t t = 0; t < map.TypeCount(); t++) entries.push_back(Entry{map.TypeAt(t), map.RefCount(t), map.RefListOffset(t)});
  // Empty types go last, where they can be popped off; the others follow their list offsets, so
  // the reference lists keep their order.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if ((a.count == 0) != (b.count == 0)) return b.count == 0;
    return a.count != 0 && a.offset < b.offset;
  });
  while (!entries.empty() && entries.back().count == 0) entries.pop_back();

  const uint32_t k = static_cast<uint32_t>(entries.size());
  const uint8_t* old = map.Bytes();
  std::vector<uint8_t> lists, names;
  for (const Entry& e : entries) {
    uint32_t from = kTypeListStart + e.offset;
    lists.insert(lists.end(), old + from, old + from + kRefEntrySize * static_cast<uint32_t>(e.count));
  }
  const uint32_t refs = static_cast<uint32_t>(lists.size() / kRefEntrySize);
  const uint32_t nameList = kTypeListStart + kTypeCountSize + kTypeEntrySize * k + kRefEntrySize * refs;
  const uint32_t oldNameList = map.NameListOffset();
  // A name that would run past the map is dropped. The names are gathered anew unless the list
  // is empty or a new offset would not fit in 16 bits; then the list moves as one block and the
  // offsets stay.
  const uint32_t size = map.Size();
  // Must precede the gathering, which reads each name's length byte without a bounds test.
  for (uint32_t i = 0; i < refs; i++) {
    uint8_t* offset = &lists[kRefEntrySize * i + kRefNameField];
    uint32_t at = oldNameList + ReadBig16(offset);
    if (ReadBig16(offset) != kNoName && (at >= size || at + 1 + old[at] > size)) WriteBig16(offset, kNoName);
  }
  bool gather = oldNameList < size;
  uint32_t gathered = 0;
  for (uint32_t i = 0; i < refs && gather; i++) {
    uint16_t offset = ReadBig16(&lists[kRefEntrySize * i + kRefNameField]);
    if (offset == kNoName) continue;
    // Tested before adding, because the sum so far is this name's new offset; it must stay below
    // the value that marks a missing name.
    if (gathered >= kNoName) gather = false;
    gathered += 1u + old[oldNameList + offset];
  }
  if (gather) {
    for (uint32_t i = 0; i < refs; i++) {
      uint16_t offset = ReadBig16(&lists[kRefEntrySize * i + kRefNameField]);
      if (offset == kNoName) continue;
      const uint8_t* name = old + oldNameList + offset;
      WriteBig16(&lists[kRefEntrySize * i + kRefNameField], static_cast<uint16_t>(names.size()));
      names.insert(names.end(), name, name + 1 + name[0]);
    }
  } else {
    names.assign(old + oldNameList, old + size);
  }

  std::vector<uint8_t> compact(nameList + names.size());
  memcpy(compact.data(), old, kTypeListStart);
  // With no types left this stores 0xFFFF, the less-one form of zero.
  WriteBig16(&compact[kTypeListStart], static_cast<uint16_t>(k - 1));
  // List offsets count from the start of the type list, so the first list begins just past the
  // type entries.
  uint32_t place = kTypeCountSize + kTypeEntrySize * k;
  for (uint32_t t = 0; t < k; t++) {
    uint8_t* entry = &compact[kTypeListStart + kTypeCountSize + kTypeEntrySize * t];
    WriteFourCharCode(entry, entries[t].type);
    WriteBig16(entry + kTypeCountField, static_cast<uint16_t>(entries[t].count - 1));
    WriteBig16(entry + kTypeRefListField, static_cast<uint16_t>(place));
    place += kRefEntrySize * static_cast<uint32_t>(entries[t].count);
  }
  if (!lists.empty()) memcpy(&compact[kTypeListStart + kTypeCountSize + kTypeEntrySize * k], lists.data(), lists.size());
  if (!names.empty()) memcpy(&compact[nameList], names.data(), names.size());
  WriteBig16(&compact[kMapNameListOffset], static_cast<uint16_t>(nameList));
  WriteBig32(&compact[kForkMapLengthField], static_cast<uint32_t>(compact.size()));
  // The new map is complete before the resize, so a failure leaves the old one intact. After this
  // call the pointer into the old bytes may be stale.
  if (!map.Resize(static_cast<uint32_t>(compact.size()))) return false;
  memcpy(map.Bytes(), compact.data(), compact.size());
  return true;
}
