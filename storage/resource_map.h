// The resource fork layout: its header, the tests a fork passes when it is opened, and its map held
// in a handle in stored (big-endian) order, with the checks and edits the resource manager makes.
//
// Every resource map is checked whole when opened (as every database map is, storage/database_map.h),
// and every walk over a map's references is `ResourceMap::VisitRefs`.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kernel/byte_order.h"
#include "kernel/four_char_code.h"
#include "kernel/heap.h"

constexpr uint32_t kForkHeaderSize = 256;     // the fork header; the data area starts right after it
constexpr uint32_t kForkDataOffset = 256;     // dataOffset of every fork
constexpr uint32_t kForkHeaderFields = 16;    // dataOffset, mapOffset, dataLength, mapLength
constexpr uint32_t kForkFormatMark = 128;     // 0 in a fork; a record database carries 2 there
constexpr uint32_t kForkNameLength = 48;      // the file's own name: a length byte, 33 characters
constexpr uint32_t kForkNameMax = 33;
constexpr uint32_t kForkFileType = 82;
constexpr uint32_t kForkCreator = 86;

constexpr uint32_t kMapHeaderSize = 28;       // header copy, next-map link, refnum, attributes, two offsets
constexpr uint32_t kMapAttributes = 22;
constexpr uint32_t kMapTypeListOffset = 24;
constexpr uint32_t kMapNameListOffset = 26;
constexpr uint32_t kTypeListStart = 28;       // the type list's place in every map
constexpr uint32_t kTypeCountSize = 2;        // the type list starts with its count minus 1
constexpr uint32_t kTypeEntrySize = 8;        // type, count minus 1, reference-list offset
constexpr uint32_t kRefEntrySize = 12;        // id, name offset, attributes + 24-bit data offset, handle
constexpr uint32_t kTypeCountField = 4;       // a type entry's count minus 1
constexpr uint32_t kTypeRefListField = 6;     // a type entry's reference-list offset from the type list
constexpr uint32_t kRefNameField = 2;         // a reference's name offset from the name list
constexpr uint32_t kRefDataField = 4;         // a reference's attributes byte and 24-bit data offset
constexpr uint32_t kRefHandleField = 8;       // a reference's handle while the file is open
constexpr uint32_t kForkMapLengthField = 12;  // the header's mapLength, in the fork and in the map's copy
constexpr uint32_t kEmptyMapSize = kTypeListStart + kTypeCountSize;
constexpr uint32_t kEmptyForkSize = kForkHeaderSize + kEmptyMapSize;  // 286 bytes

constexpr uint32_t kMaxMapOffset = 0xFFFF;    // type-list, reference-list and name-list offsets are 16 bits
constexpr uint16_t kNoName = 0xFFFF;          // name offset of a resource without a name
constexpr uint32_t kNoData = 0xFFFFFF;        // data offset of a resource with no data in the fork
constexpr uint32_t kDataLengthSize = 4;       // the big-endian length before each resource's data

// Resource attributes (a reference's byte) and file attributes (the map's 16-bit field).
enum ResourceAttribute : uint8_t { kResPurgeable = 0x20, kResProtected = 0x08, kResPreload = 0x04, kResChanged = 0x02 };
enum FileAttribute : uint16_t { kMapCompact = 0x40, kMapChanged = 0x20 };

// The four header fields, read as signed numbers.
struct ForkHeader {
  int32_t dataOffset;
  int32_t mapOffset;
  int32_t dataLength;
  int32_t mapLength;
};


ForkHeader ReadForkHeader(const uint8_t* bytes);
void WriteForkHeader(uint8_t* bytes, const ForkHeader& header);
// The tests of a fork's header against the fork's length: format mark 0, data at 256, map at 256 or
// after, lengths not negative, the data area before the map, and the map ending the fork.
bool IsValidForkHeader(const uint8_t* header, uint32_t forkLength);

// Where a reference lies in the map and what it holds.
struct ResourceRef {
  uint32_t at;  // the map position of its 12 bytes
};

// A map handle, locked while this lives. Fields are read and written in place, in stored order;
// the handle slot of each reference holds the resource's handle while the file is open. Every
// read and write is bounded by the handle's size, so no map, however damaged, is read past its end.
class ResourceMap {
 public:
  explicit ResourceMap(Handle map);
  ~ResourceMap();
  ResourceMap(const ResourceMap&) = delete;
  ResourceMap& operator=(const ResourceMap&) = delete;

  Handle Map() const { return map_; }
  uint32_t Size() const { return size_; }
  uint8_t* Bytes() const { return bytes_; }

  // 0 for a map that a fork of this length can hold; -36 when its header copy differs from the
  // fork's header or its type list is not at 28; -37 when a count, list, name or data offset lies
  // outside the map or the data area, or lists overlap.
  int16_t Check(const uint8_t* forkHeader) const;

  ForkHeader Header() const { return ReadForkHeader(bytes_); }
  void SetHeader(const ForkHeader& header) { WriteForkHeader(bytes_, header); }
  uint16_t Attributes() const { return Get16(kMapAttributes); }
  void SetAttributes(uint16_t attributes) { Set16(kMapAttributes, attributes); }
  uint16_t NameListOffset() const { return Get16(kMapNameListOffset); }

  // Type entries, from 0.
  int32_t TypeCount() const { return static_cast<int16_t>(Get16(kTypeListStart)) + 1; }
  OSType TypeAt(int32_t t) const;
  // Resources of the entry: its count minus 1 plus 1 (0 for an emptied type).
  int32_t RefCount(int32_t t) const;
  uint16_t RefListOffset(int32_t t) const { return Get16(TypeEntryAt(t) + kTypeRefListField); }
  ResourceRef RefAt(int32_t t, int32_t i) const;
  // The first entry of the type, or -1; the last one for Count1Resources.
  int32_t FindType(OSType type) const;
  int32_t FindLastType(OSType type) const;

  // The one walk over the map: visit(t, r) for every reference r of every type entry t, in map
  // order, until a visit answers true (a visit may answer nothing, and then never stops the walk).
  // Answers whether one did. A visit may change the references' fields, not the lists.
  template <typename Visit>
  bool VisitRefs(Visit visit) const {
    for (int32_t t = 0; t < TypeCount(); t++)
      for (int32_t i = 0; i < RefCount(t); i++) {
        if constexpr (std::is_void_v<decltype(visit(t, RefAt(t, i)))>) {
          visit(t, RefAt(t, i));
        } else if (visit(t, RefAt(t, i))) {
          return true;
        }
      }
    return false;
  }

  int16_t Id(ResourceRef r) const { return static_cast<int16_t>(Get16(r.at)); }
  void SetId(ResourceRef r, int16_t id) { Set16(r.at, static_cast<uint16_t>(id)); }
  uint16_t NameOffset(ResourceRef r) const { return Get16(r.at + kRefNameField); }
  void SetNameOffset(ResourceRef r, uint16_t offset) { Set16(r.at + kRefNameField, offset); }
  uint8_t Attributes(ResourceRef r) const { return r.at + kRefDataField < size_ ? bytes_[r.at + kRefDataField] : 0; }
  void SetAttributes(ResourceRef r, uint8_t attributes);
  uint32_t DataOffset(ResourceRef r) const { return Get32(r.at + kRefDataField) & kNoData; }
  void SetDataOffset(ResourceRef r, uint32_t offset);
  Handle HandleOf(ResourceRef r) const { return static_cast<Handle>(Get32(r.at + kRefHandleField)); }
  void SetHandle(ResourceRef r, Handle h) { Set32(r.at + kRefHandleField, h); }
  // The name's length byte and characters, or null for a resource without a name.
  const uint8_t* Name(ResourceRef r) const;

  // Grows or shrinks the handle, unlocking it meanwhile; false (the map as it was) on failure.
  bool Resize(uint32_t size);
  // Moves the bytes from position `at` to the end up by `count`, after growing the handle.
  bool OpenGap(uint32_t at, uint32_t count);
  void Set16(uint32_t at, uint16_t n);
  void Set32(uint32_t at, uint32_t n);
  uint16_t Get16(uint32_t at) const { return at + 2 <= size_ ? ReadBig16(bytes_ + at) : 0; }
  uint32_t Get32(uint32_t at) const { return at + 4 <= size_ ? ReadBig32(bytes_ + at) : 0; }
  uint32_t TypeEntryAt(int32_t t) const { return kTypeListStart + kTypeCountSize + kTypeEntrySize * static_cast<uint32_t>(t); }

 private:
  Handle map_;
  uint8_t* bytes_;
  uint32_t size_;
};

// The bytes of the map as a fork stores them: the next-map link, refnum and handle slots zero, and
// the changed and compact file attributes clear.
void StoredMapImage(const ResourceMap& map, uint8_t* out);

// Rewrites the map without emptied types, spare reference slots and unused names: the reference
// lists follow the type list in the order of their old places, the names follow the lists in the
// order of the references. Answers false (the map as it was) when the handle cannot shrink.
bool CompactMap(ResourceMap& map);
