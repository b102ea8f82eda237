// The map of an open record database: its bytes as the file holds them, the edits that add, remove
// and rename records and reorganise the lists, and indexes that find records without a walk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/char_tables.h"
#include "kernel/four_char_code.h"
#include "kernel/heap.h"
#include "storage/database_format.h"

// Offsets from the start of the map.
constexpr uint32_t kMapReservedWords = 16;        // two words, 0 on disk
constexpr uint32_t kMapFlagsOffset = 24;          // 16 bits
constexpr uint32_t kTypeListOffsetField = 26;
constexpr uint32_t kNameListOffsetField = 30;
constexpr uint32_t kTypeListStart = 34;           // the only type-list offset this engine works with
constexpr uint32_t kTypeCountSize = 4;            // the type list begins with its count minus one
constexpr uint32_t kTypeEntrySize = 12;           // type, count minus one, reference-list offset
constexpr uint32_t kRecordEntrySize = 26;
constexpr uint32_t kEmptyMapSize = kTypeListStart + kTypeCountSize;

// Map flags.
constexpr uint16_t kMapReadOnly = 0x80;
constexpr uint16_t kMapNeedsReorganising = 0x40;
constexpr uint16_t kMapChanged = 0x20;
constexpr uint16_t kMapNamesChecked = 0x10;
constexpr uint16_t kMapWindowsNames = 0x08;
constexpr uint16_t kNewMapFlags = kMapNamesChecked | kMapWindowsNames;

// Record attributes.
constexpr uint8_t kRecordWindowsText = 0x40;
constexpr uint8_t kRecordPurgeable = 0x20;
constexpr uint8_t kRecordChanged = 0x02;

// The bytes of an empty map (its header copy left zero).
std::vector<uint8_t> EmptyMapBytes();

// A record by its type entry and its place in that entry's reference list; valid until the lists
// change.
struct RecordLoc {
  int32_t type;
  int32_t position;
};

class DatabaseMap {
 public:
  // Takes the map as read from a file with that data length: the reserved words, the changed and
  // reorganise flags and every handle slot become 0, the changed attribute is cleared (nothing is
  // pending in a map just read). False when the bytes are no map: a type list not at 34, counts,
  // lists or names outside the map or out of order, data outside the data area.
  bool Load(std::vector<uint8_t> bytes, uint32_t dataLength);

  HeaderCopy Header() const { return ReadHeaderCopy(front_.data()); }
  // The data area's length; the map follows it.
  void SetDataLength(uint32_t length);
  uint32_t DataLength() const { return static_cast<uint32_t>(Header().dataLength); }
  uint32_t MapLength() const { return static_cast<uint32_t>(front_.size() + names_.size()); }

  uint16_t Flags() const;
  void SetFlags(uint16_t flags);
  bool HasFlag(uint16_t flag) const { return (Flags() & flag) != 0; }

  // Type entries, removed ones (count -1) included.
  int32_t TypeEntryCount() const;
  OSType TypeCode(int32_t t) const;
  int32_t RecordCount(int32_t t) const;
  // The first type entry of the type that has records.
  std::optional<int32_t> FindType(OSType type);
  std::optional<RecordLoc> FindById(OSType type, int32_t id);
  // The first record of the type whose name equals the counted name without regard to case.
  std::optional<RecordLoc> FindByName(OSType type, const uint8_t* name);
  // Never raises.
  std::optional<RecordLoc> FindByHandle(Handle h);

  // Entries by their map offset.
  uint32_t Entry(RecordLoc loc) const;
  int32_t Id(uint32_t e) const { return ReadSigned32(&front_[e]); }
  // The counted name, or null for a record without one.
  const uint8_t* Name(uint32_t e) const;
  uint8_t Attributes(uint32_t e) const { return front_[e + 8]; }
  void SetAttributes(uint32_t e, uint8_t attributes) { front_[e + 8] = attributes; }
  int32_t DataOffset(uint32_t e) const { return ReadSigned32(&front_[e + 10]); }
  int32_t Size(uint32_t e) const { return ReadSigned32(&front_[e + 14]); }
  void SetData(uint32_t e, int32_t offset, int32_t size);
  uint32_t Time(uint32_t e) const { return static_cast<uint32_t>(ReadSigned32(&front_[e + 18])); }
  void SetTime(uint32_t e, uint32_t time) { WriteSigned32(&front_[e + 18], static_cast<int32_t>(time)); }
  Handle HandleAt(uint32_t e) const;
  void SetHandleAt(RecordLoc loc, Handle h);

  // The layout test over every record with data in the file.
  bool PassesLayoutTest() const;

  // Every record, type entry by type entry, each list in order.
  template <typename F>
  void ForEachRecord(F visit) const {
    for (int32_t t = 0; t < TypeEntryCount(); t++)
      for (int32_t p = 0; p < RecordCount(t); p++) visit(RecordLoc{t, p}, Entry(RecordLoc{t, p}));
  }

  // The edits; each raises std::bad_alloc before it changes anything when memory fails.
  // A new record at the end of its type's list (a new type entry when there is none), with no data,
  // the time, attributes kWindowsText, and the name when it is not empty.
  RecordLoc AddRecordEntry(OSType type, int32_t id, const uint8_t* name, uint32_t time);
  // The later records of the list move down one place; the last place keeps its bytes.
  void RemoveRecordEntry(RecordLoc loc);
  // A longer name goes to the end of the name list, a shorter or equal one over the old; an empty
  // name leaves the record without one.
  void SetRecordInfo(RecordLoc loc, int32_t id, const uint8_t* name);
  // Drops emptied type entries, stale places and names nothing points to.
  void Reorganise();
  // Each name that a record points to, once, through the table.
  void TranslateNames(const CharTable& table);

  // A copy of the map's bytes, and the map put back to one: a failed write leaves no trace.
  struct Snapshot {
    std::vector<uint8_t> front;
    std::vector<uint8_t> names;
  };
  Snapshot Save() const { return Snapshot{front_, names_}; }
  void Restore(Snapshot&& snapshot);

  // The map as the file keeps it. Pending work left out: the changed attribute, the changed and
  // reorganise flags.
  std::vector<uint8_t> Bytes(bool leavePendingOut) const;

 private:
  int32_t TypeField(int32_t t, uint32_t field) const;
  void SetTypeField(int32_t t, uint32_t field, int32_t value);
  uint32_t TypeEntryAt(int32_t t) const { return kTypeListStart + kTypeCountSize + kTypeEntrySize * t; }
  void SetTypeEntryCount(int32_t n);
  void StoreLengths();
  void Reserve(size_t frontBytes, size_t nameBytes);
  void OpenFront(uint32_t at, uint32_t bytes);
  bool ValidLists(uint32_t dataLength) const;
  void BuildLookup();
  void BuildHandleIndex();
  void NoteAddedRecord(RecordLoc loc, bool typeWasEmpty);
  std::string NameKey(OSType type, const uint8_t* name) const;
  static uint64_t IdKey(OSType type, int32_t id);

  // Bytes before the name list, and the name list; the map is the one followed by the other.
  std::vector<uint8_t> front_ = EmptyMapBytes();
  std::vector<uint8_t> names_;

  // Walks, as the lists stand, until lookups outnumber changes; then an index, built once and kept
  // up to date while records are added at the end of the searched lists.
  static constexpr int32_t kWalksBeforeIndex = 16;
  bool UseLookup();
  std::optional<int32_t> WalkToType(OSType type) const;
  template <typename Test>
  std::optional<RecordLoc> Walk(OSType type, Test test) const;
  void Invalidate() {
    lookupValid_ = false;
    walksSinceChange_ = 0;
  }

  bool lookupValid_ = false;
  int32_t walksSinceChange_ = 0;
  std::unordered_map<OSType, int32_t> typeIndex_;
  std::unordered_map<uint64_t, RecordLoc> idIndex_;
  std::unordered_map<std::string, RecordLoc> nameIndex_;
  bool handleIndexValid_ = true;
  std::unordered_map<Handle, RecordLoc> handleIndex_;
};
