// The map of an open record database: its bytes as the file holds them, the edits that add, remove
// and rename records and reorganise the lists, and indexes that find records without a walk.
#include "storage/database_map.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <set>

#include "kernel/byte_order.h"
#include "kernel/kstring.h"

namespace {

// Fields of a type entry and of a record entry, from the entry's start.
constexpr uint32_t kTypeCodeField = 0;
constexpr uint32_t kTypeCountField = 4;  // records minus one; -1 once all were removed
constexpr uint32_t kRefListField = 8;    // from the start of the type list
constexpr uint32_t kNameOffsetField = 4;
constexpr uint32_t kReservedByteField = 9;
constexpr uint32_t kHandleField = 22;    // the data handle while open, in host order
constexpr int32_t kNone = -1;            // no name, no data in the file

constexpr size_t kFirstReserve = 1024;   // the map grows by at least doubling

}  // namespace

// The name-list offset equals the map's size, so the name list is empty, and the type count is
// stored minus one, so -1 means no types. The header copy at the start stays zero here;
// NewDatabaseBytes writes it.
std::vector<uint8_t> EmptyMapBytes() {
  std::vector<uint8_t> map(kEmptyMapSize, 0);
  map[kMapFlagsOffset + 1] = kNewMapFlags;
  WriteSigned32(&map[kTypeListOffsetField], static_cast<int32_t>(kTypeListStart));
  WriteSigned32(&map[kNameListOffsetField], static_cast<int32_t>(kEmptyMapSize));
  WriteSigned32(&map[kTypeListStart], -1);
  return map;
}

// --- loading ---

bool DatabaseMap::Load(std::vector<uint8_t> bytes, uint32_t dataLength) {
  // The size is tested first because the two offset fields are read straight from the bytes.
  if (bytes.size() < kEmptyMapSize) return false;
  if (ReadSigned32(&bytes[kTypeListOffsetField]) != static_cast<int32_t>(kTypeListStart)) return false;
  int32_t nameListOffset = ReadSigned32(&bytes[kNameListOffsetField]);
  if (nameListOffset < static_cast<int32_t>(kEmptyMapSize) || static_cast<uint32_t>(nameListOffset) > bytes.size())
    return false;
  // From here the map is two buffers: names_ from the name-list offset on, front_ before it. Each
  // can then grow without moving the other, and name offsets count from the start of names_.
  names_.assign(bytes.begin() + nameListOffset, bytes.end());
  bytes.resize(static_cast<uint32_t>(nameListOffset));
  front_ = std::move(bytes);
  // The lists must be proved to lie inside front_ before the steps below write through the
  // entries. When this fails, the refused bytes stay in front_ and names_, so the map may be used
  // only after true.
  if (!ValidLists(dataLength)) return false;
  memset(&front_[kMapReservedWords], 0, 8);
  SetFlags(Flags() & ~(kMapNeedsReorganising | kMapChanged));
  // A handle stored in the file means nothing in this run, so the slots are zeroed. That is also
  // why the empty handle index below counts as valid.
  ForEachRecord([this](RecordLoc, uint32_t e) {
    memset(&front_[e + kHandleField], 0, 4);
    front_[e + 8] &= ~kRecordChanged;
  });
  Invalidate();
  handleIndex_.clear();
  handleIndexValid_ = true;
  return true;
}

// The type entries fit before the name list, and their lists follow them, in their order,
// without overlap, before the name list; every name lies in the name list and every record's data
// in the data area.
bool DatabaseMap::ValidLists(uint32_t dataLength) const {
  int32_t countField = ReadSigned32(&front_[kTypeListStart]);
  if (countField < -1) return false;
  // The counts come from the file, so sizes are worked out in 64 bits: a count near the 32-bit
  // limit gives a large number that fails the comparison instead of wrapping to a small one.
  int64_t types = static_cast<int64_t>(countField) + 1;
  int64_t listsStart = kTypeCountSize + kTypeEntrySize * types;  // from the start of the type list
  int64_t listsEnd = static_cast<int64_t>(front_.size()) - kTypeListStart;
  // This must precede the loop, which reads the type entries without a bounds check of its own.
  if (listsStart > listsEnd) return false;
  int64_t previousEnd = listsStart;
  for (int32_t t = 0; t < types; t++) {
    int32_t records = TypeField(t, kTypeCountField);
    int64_t start = TypeField(t, kRefListField);
    // A count of -1 is an empty list, whose end equals its start. A gap before a list is accepted;
    // a start before the previous list's end is not.
    if (records < -1 || start < previousEnd) return false;
    int64_t end = start + static_cast<int64_t>(kRecordEntrySize) * (static_cast<int64_t>(records) + 1);
    if (end > listsEnd) return false;
    previousEnd = end;
  }
  bool valid = true;
  // Walking the entries is possible only now that the lists are known to fit.
  ForEachRecord([&](RecordLoc, uint32_t e) {
    int32_t nameOffset = ReadSigned32(&front_[e + kNameOffsetField]);
    if (nameOffset != kNone) {
      // The offset is tested before the length byte is read through it. In a name list of 6 bytes,
      // a name at 2 of length 3 ends at 2 + 1 + 3 = 6 and fits; length 4 would end at 7 and is
      // refused.
      if (nameOffset < 0 || static_cast<uint32_t>(nameOffset) >= names_.size() ||
          static_cast<uint64_t>(nameOffset) + 1 + names_[nameOffset] > names_.size())
        valid = false;
    }
    int32_t offset = DataOffset(e), size = Size(e);
    if (offset == kNone || size == kNone) {
      // A record without data in the file has -1 in both fields; -1 in just one is refused. An
      // empty record with data has size 0 and a real offset.
      if (offset != size) valid = false;
    } else if (offset < 0 || size < 0 || static_cast<int64_t>(offset) + size > dataLength) {
      valid = false;
    }
  });
  return valid;
}

// Records without data in the file have offset -1 and are left out, since packing moves nothing
// for them.
bool DatabaseMap::PassesLayoutTest() const {
  std::vector<DataExtent> extents;
  ForEachRecord([&](RecordLoc, uint32_t e) {
    if (DataOffset(e) >= 0) extents.push_back(DataExtent{static_cast<uint32_t>(DataOffset(e)), static_cast<uint32_t>(Size(e))});
  });
  return ::PassesLayoutTest(extents);
}

// --- header and flags ---

void DatabaseMap::SetDataLength(uint32_t length) {
  // The map follows the data directly, so both numbers change together: a length of 1000 puts the
  // map at 1256. IsValidDatabaseHeader refuses a header in which they disagree. The map length is
  // left to StoreLengths.
  HeaderCopy h = Header();
  h.dataLength = static_cast<int32_t>(length);
  h.mapOffset = static_cast<int32_t>(kDatabaseHeaderSize + length);
  WriteHeaderCopy(front_.data(), h);
}

uint16_t DatabaseMap::Flags() const {
  return static_cast<uint16_t>(front_[kMapFlagsOffset] << 8 | front_[kMapFlagsOffset + 1]);
}

void DatabaseMap::SetFlags(uint16_t flags) {
  WriteBig16(&front_[kMapFlagsOffset], flags);
}

// The map length of the header copy and the name-list offset follow the two parts.
void DatabaseMap::StoreLengths() {
  // Call this after an edit that changes the size of either buffer; the name list starts in the
  // file where front_ ends.
  HeaderCopy h = Header();
  h.mapLength = static_cast<int32_t>(MapLength());
  WriteHeaderCopy(front_.data(), h);
  WriteSigned32(&front_[kNameListOffsetField], static_cast<int32_t>(front_.size()));
}

// --- type entries ---

int32_t DatabaseMap::TypeEntryCount() const { return ReadSigned32(&front_[kTypeListStart]) + 1; }

void DatabaseMap::SetTypeEntryCount(int32_t n) { WriteSigned32(&front_[kTypeListStart], n - 1); }

int32_t DatabaseMap::TypeField(int32_t t, uint32_t field) const { return ReadSigned32(&front_[TypeEntryAt(t) + field]); }

void DatabaseMap::SetTypeField(int32_t t, uint32_t field, int32_t value) {
  WriteSigned32(&front_[TypeEntryAt(t) + field], value);
}

OSType DatabaseMap::TypeCode(int32_t t) const {
  return ReadFourCharCode(&front_[TypeEntryAt(t) + kTypeCodeField]);
}

int32_t DatabaseMap::RecordCount(int32_t t) const { return TypeField(t, kTypeCountField) + 1; }

// Nothing is checked here. A position equal to the record count is allowed and gives the end of
// the list, which adding and removing both use.
uint32_t DatabaseMap::Entry(RecordLoc loc) const {
  return kTypeListStart + static_cast<uint32_t>(TypeField(loc.type, kRefListField)) +
         kRecordEntrySize * static_cast<uint32_t>(loc.position);
}

// --- entries ---

const uint8_t* DatabaseMap::Name(uint32_t e) const {
  // The result points into names_, so it is good only until the name list is next changed.
  int32_t offset = ReadSigned32(&front_[e + kNameOffsetField]);
  return offset == kNone ? nullptr : &names_[static_cast<uint32_t>(offset)];
}

void DatabaseMap::SetData(uint32_t e, int32_t offset, int32_t size) {
  WriteSigned32(&front_[e + 10], offset);
  WriteSigned32(&front_[e + 14], size);
}

// The slot is four bytes wide but a handle must fit in 16 bits; a larger number reads as no
// handle.
Handle DatabaseMap::HandleAt(uint32_t e) const {
  uint32_t slot;
  memcpy(&slot, &front_[e + kHandleField], sizeof slot);
  return slot <= UINT16_MAX ? static_cast<Handle>(slot) : 0;
}

void DatabaseMap::SetHandleAt(RecordLoc loc, Handle h) {
  uint32_t e = Entry(loc);
  Handle old = HandleAt(e);
  uint32_t slot = h;
  memcpy(&front_[e + kHandleField], &slot, sizeof slot);
  // A stale index needs no upkeep: FindByHandle rebuilds it from the slots, which are already up
  // to date here.
  if (!handleIndexValid_) return;
  try {
    // The old handle is erased before the new one is entered, so storing the same handle again
    // leaves it in the index. If memory runs out, the slot keeps the new handle and the index is
    // dropped.
    if (old) handleIndex_.erase(old);
    if (h) handleIndex_[h] = loc;
  } catch (const std::bad_alloc&) {
    handleIndexValid_ = false;
  }
}

// --- lookups ---

uint64_t DatabaseMap::IdKey(OSType type, int32_t id) {
  // The id goes through an unsigned 32-bit number first. Widened directly, an id of -1 would set
  // the upper half as well and wipe out the type.
  return static_cast<uint64_t>(type) << 32 | static_cast<uint32_t>(id);
}

// Names equal without regard to case, with regard to accents, have equal keys.
std::string DatabaseMap::NameKey(OSType type, const uint8_t* name) const {
  std::string key(reinterpret_cast<const char*>(&type), sizeof type);
  // The counter is an int because a name can have 255 bytes, a limit that an 8-bit counter could
  // not pass to end the loop.
  for (int i = 1; i <= name[0]; i++) key.push_back(static_cast<char>(UpperCaseTable[name[i]]));
  return key;
}

void DatabaseMap::BuildLookup() {
  typeIndex_.clear();
  idIndex_.clear();
  nameIndex_.clear();
  for (int32_t t = 0; t < TypeEntryCount(); t++) {
    // Where several entries have one type, only the first that holds records is indexed, as
    // WalkToType would choose it. The index and the walk must give the same answers.
    if (RecordCount(t) == 0 || !typeIndex_.emplace(TypeCode(t), t).second) continue;
    for (int32_t p = 0; p < RecordCount(t); p++) NoteAddedRecord(RecordLoc{t, p}, false);
  }
  // Set last, so that an index left half built for want of memory is not used.
  lookupValid_ = true;
}

// A record added at the end of a visible list is found unless an earlier one has its id or name.
void DatabaseMap::NoteAddedRecord(RecordLoc loc, bool typeWasEmpty) {
  OSType type = TypeCode(loc.type);
  // The type has just gained its first record. If another entry of the same type is indexed, which
  // of the two a walk meets first is open, so the index is dropped instead of patched.
  if (typeWasEmpty && !typeIndex_.emplace(type, loc.type).second) {
    Invalidate();  // another entry of the type was the one searched
    return;
  }
  uint32_t e = Entry(loc);
  // emplace keeps a key that is already there, so of records with one id or name the earliest in
  // the list is found, as in a walk.
  idIndex_.emplace(IdKey(type, Id(e)), loc);
  if (const uint8_t* name = Name(e)) nameIndex_.emplace(NameKey(type, name), loc);
}

bool DatabaseMap::UseLookup() {
  if (lookupValid_) return true;
  // The first kWalksBeforeIndex lookups walk; the next one builds the index. A failure to get
  // memory for it passes to the caller.
  if (++walksSinceChange_ <= kWalksBeforeIndex) return false;
  BuildLookup();
  return true;
}

std::optional<int32_t> DatabaseMap::WalkToType(OSType type) const {
  for (int32_t t = 0; t < TypeEntryCount(); t++)
    if (TypeCode(t) == type && RecordCount(t) > 0) return t;
  return std::nullopt;
}

// Searches the first non-empty entry of the type and gives the earliest record that passes the
// test. Later entries of the same type are not visited.
template <typename Test>
std::optional<RecordLoc> DatabaseMap::Walk(OSType type, Test test) const {
  std::optional<int32_t> t = WalkToType(type);
  if (!t) return std::nullopt;
  for (int32_t p = 0; p < RecordCount(*t); p++)
    if (test(Entry(RecordLoc{*t, p}))) return RecordLoc{*t, p};
  return std::nullopt;
}

std::optional<int32_t> DatabaseMap::FindType(OSType type) {
  if (!UseLookup()) return WalkToType(type);
  auto found = typeIndex_.find(type);
  if (found == typeIndex_.end()) return std::nullopt;
  return found->second;
}

std::optional<RecordLoc> DatabaseMap::FindById(OSType type, int32_t id) {
  if (!UseLookup()) return Walk(type, [&](uint32_t e) { return Id(e) == id; });
  auto found = idIndex_.find(IdKey(type, id));
  if (found == idIndex_.end()) return std::nullopt;
  return found->second;
}

std::optional<RecordLoc> DatabaseMap::FindByName(OSType type, const uint8_t* name) {
  if (!UseLookup()) {
    return Walk(type, [&](uint32_t e) {
      const uint8_t* stored = Name(e);
      // This comparison must agree with NameKey, or the answer would depend on whether the index
      // had been built.
      return stored && EqualString(stored, name, false, true);
    });
  }
  auto found = nameIndex_.find(NameKey(type, name));
  if (found == nameIndex_.end()) return std::nullopt;
  return found->second;
}

void DatabaseMap::BuildHandleIndex() {
  handleIndex_.clear();
  ForEachRecord([this](RecordLoc loc, uint32_t e) {
    if (Handle h = HandleAt(e)) handleIndex_[h] = loc;
  });
  handleIndexValid_ = true;
}

// Without memory for the index the lists are walked: the lookup never fails.
std::optional<RecordLoc> DatabaseMap::FindByHandle(Handle h) {
  if (h == 0) return std::nullopt;
  if (!handleIndexValid_) {
    try {
      BuildHandleIndex();
    } catch (const std::bad_alloc&) {
      // The partly filled index is cleared and stays marked invalid, so a later lookup tries to
      // build it again.
      handleIndex_.clear();
      std::optional<RecordLoc> found;
      ForEachRecord([&](RecordLoc loc, uint32_t e) {
        if (!found && HandleAt(e) == h) found = loc;
      });
      return found;
    }
  }
  auto found = handleIndex_.find(h);
  if (found == handleIndex_.end()) return std::nullopt;
  return found->second;
}

// --- edits ---

void DatabaseMap::Reserve(size_t frontBytes, size_t nameBytes) {
  // Callers reserve before their first change, so a lack of memory is raised while the map is
  // still whole. With 38 bytes held and 90 needed, the capacity becomes 1024; with 1500 full and
  // 1520 needed, 3000.
  auto grow = [](std::vector<uint8_t>& v, size_t extra) {
    size_t need = v.size() + extra;
    if (need > v.capacity()) v.reserve(std::max({need, 2 * v.capacity(), kFirstReserve}));
  };
  grow(front_, frontBytes);
  grow(names_, nameBytes);
}

// Room was reserved: inserting cannot fail.
void DatabaseMap::OpenFront(uint32_t at, uint32_t bytes) { front_.insert(front_.begin() + at, bytes, 0); }

// A new type goes after the existing entries and a new record at the end of its list, so locations
// handed out earlier, and the handle index, stay right. The name must not point into this map's
// own name list, which may move or grow here.
RecordLoc DatabaseMap::AddRecordEntry(OSType type, int32_t id, const uint8_t* name, uint32_t time) {
  // An empty name is stored as no name.
  uint32_t nameBytes = name && name[0] ? name[0] + 1u : 0;
  Reserve(kTypeEntrySize + kRecordEntrySize, nameBytes);
  int32_t types = TypeEntryCount();
  // An entry whose records were all removed is used again.
  int32_t t = 0;
  while (t < types && TypeCode(t) != type) t++;
  bool newType = t == types;
  if (newType) {
    // The gap is opened where the first list starts, so the lists move up together and their
    // offsets grow by the same amount.
    uint32_t from = types ? kTypeListStart + static_cast<uint32_t>(TypeField(0, kRefListField))
                          : kTypeListStart + kTypeCountSize;
    OpenFront(from, kTypeEntrySize);
    for (int32_t s = 0; s < types; s++)
      SetTypeField(s, kRefListField, TypeField(s, kRefListField) + static_cast<int32_t>(kTypeEntrySize));
    // The new entry goes right after the others; the lists moved up past its place.
    uint32_t at = TypeEntryAt(types);
    SetTypeEntryCount(types + 1);
    // The offsets were already shifted above, so this is the present end of the last list. Without
    // other types, the list begins right after the count and its single entry.
    int32_t listStart = types ? TypeField(types - 1, kRefListField) +
                                    static_cast<int32_t>(kRecordEntrySize) * RecordCount(types - 1)
                              : static_cast<int32_t>(kTypeCountSize + kTypeEntrySize);
    WriteFourCharCode(&front_[at + kTypeCodeField], type);
    SetTypeField(types, kTypeCountField, -1);
    SetTypeField(types, kRefListField, listStart);
  }
  bool typeWasEmpty = RecordCount(t) == 0;
  RecordLoc loc{t, RecordCount(t)};
  uint32_t e = Entry(loc);
  // The zero fill also gives the new record an empty handle slot. The lists behind it move up by
  // one entry, and the loop below corrects their offsets.
  OpenFront(e, kRecordEntrySize);
  for (int32_t s = t + 1; s < TypeEntryCount(); s++)
    SetTypeField(s, kRefListField, TypeField(s, kRefListField) + static_cast<int32_t>(kRecordEntrySize));
  SetTypeField(t, kTypeCountField, TypeField(t, kTypeCountField) + 1);
  WriteSigned32(&front_[e], id);
  front_[e + 8] = kRecordWindowsText;
  front_[e + kReservedByteField] = 0;
  SetData(e, kNone, kNone);
  SetTime(e, time);
  if (nameBytes) {
    // The offset is the size of the name list before the name is appended, so it must be stored
    // first.
    WriteSigned32(&front_[e + kNameOffsetField], static_cast<int32_t>(names_.size()));
    names_.insert(names_.end(), name, name + nameBytes);
  } else {
    WriteSigned32(&front_[e + kNameOffsetField], kNone);
  }
  StoreLengths();
  SetFlags(Flags() | kMapChanged);
  if (lookupValid_) {
    // By now the record is in the map, so a failure here costs only the index, not the record.
    try {
      NoteAddedRecord(loc, typeWasEmpty);
    } catch (const std::bad_alloc&) {
      Invalidate();
    }
  }
  return loc;
}

void DatabaseMap::RemoveRecordEntry(RecordLoc loc) {
  uint32_t e = Entry(loc);
  int32_t count = RecordCount(loc.type);
  // The handle has to be read before the move below overwrites the entry.
  if (Handle h = HandleAt(e)) handleIndex_.erase(h);
  uint32_t end = Entry(RecordLoc{loc.type, count});
  // The later entries of this list close the gap, and front_ keeps its size so that other lists
  // stay where they are. Removing position 1 of 3 moves one entry and stores a count field of 3 -
  // 2 = 1, meaning two records. Reorganise drops the spare entry and the unused name.
  memmove(front_.data() + e, front_.data() + e + kRecordEntrySize, end - e - kRecordEntrySize);
  SetTypeField(loc.type, kTypeCountField, count - 2);
  // The records behind the removed one are now one position lower, so their index entries are
  // renewed. Locations kept by a caller for them are out of date.
  for (int32_t p = loc.position; p < count - 1 && handleIndexValid_; p++)
    if (Handle h = HandleAt(Entry(RecordLoc{loc.type, p}))) handleIndex_[h] = RecordLoc{loc.type, p};
  Invalidate();
  SetFlags(Flags() | kMapChanged | kMapNeedsReorganising);
}

void DatabaseMap::SetRecordInfo(RecordLoc loc, int32_t id, const uint8_t* name) {
  uint32_t nameBytes = name && name[0] ? name[0] + 1u : 0;
  Reserve(0, nameBytes);
  uint32_t e = Entry(loc);
  SetFlags(Flags() | kMapChanged);
  WriteSigned32(&front_[e], id);
  if (nameBytes) {
    int32_t present = ReadSigned32(&front_[e + kNameOffsetField]);
    // A name no longer than the stored one overwrites it. Over a stored length of 6, a name of 4
    // rewrites 5 bytes; one of 7 is appended and the old bytes stay unused until Reorganise. The
    // length byte then says 4, so a later name of 6 is appended too.
    if (present == kNone || names_[static_cast<uint32_t>(present)] < name[0]) {
      WriteSigned32(&front_[e + kNameOffsetField], static_cast<int32_t>(names_.size()));
      names_.insert(names_.end(), name, name + nameBytes);
    } else {
      memcpy(&names_[static_cast<uint32_t>(present)], name, nameBytes);
    }
  } else {
    WriteSigned32(&front_[e + kNameOffsetField], kNone);
  }
  StoreLengths();
  // The id and name keys may have changed. The record keeps its position, so the handle index
  // still holds.
  Invalidate();
}

// Builds fresh buffers without empty types, spare entries and unused names, and replaces the old
// ones only at the end, so a lack of memory leaves the map as it was. Types can be renumbered, so
// earlier locations must not be used afterwards.
void DatabaseMap::Reorganise() {
  int32_t types = TypeEntryCount();
  std::vector<int32_t> order;
  for (int32_t t = 0; t < types; t++)
    if (RecordCount(t) > 0) order.push_back(t);
  std::stable_sort(order.begin(), order.end(), [this](int32_t a, int32_t b) {
    return TypeField(a, kRefListField) < TypeField(b, kRefListField);
  });
  int32_t kept = static_cast<int32_t>(order.size());
  // The buffer starts as the fixed part and the type entries; its end is where the first list
  // goes, and the lists are appended in order.
  std::vector<uint8_t> front(TypeEntryAt(kept), 0);
  memcpy(front.data(), front_.data(), kTypeListStart);
  WriteSigned32(&front[kTypeListStart], kept - 1);
  std::vector<uint8_t> names;
  for (int32_t k = 0; k < kept; k++) {
    int32_t t = order[k];
    uint32_t entry = TypeEntryAt(k);
    memcpy(&front[entry], &front_[TypeEntryAt(t)], kTypeEntrySize);
    // The list's offset is the buffer's present end, so it must be taken before the records are
    // appended.
    WriteSigned32(&front[entry + kRefListField], static_cast<int32_t>(front.size() - kTypeListStart));
    for (int32_t p = 0; p < RecordCount(t); p++) {
      uint32_t e = Entry(RecordLoc{t, p});
      size_t at = front.size();
      front.insert(front.end(), &front_[e], &front_[e] + kRecordEntrySize);
      if (const uint8_t* name = Name(e)) {
        // Each named record gets its own copy, so records that shared one stored name no longer
        // do.
        WriteSigned32(&front[at + kNameOffsetField], static_cast<int32_t>(names.size()));
        names.insert(names.end(), name, name + name[0] + 1);
      }
    }
  }
  front_ = std::move(front);
  names_ = std::move(names);
  StoreLengths();
  Invalidate();
  handleIndexValid_ = false;
}

void DatabaseMap::TranslateNames(const CharTable& table) {
  std::set<int32_t> done;
  ForEachRecord([&](RecordLoc, uint32_t e) {
    int32_t offset = ReadSigned32(&front_[e + kNameOffsetField]);
    // Two records may point at one stored name; translating it a second time would garble it, so
    // offsets already handled are skipped.
    if (offset == kNone || !done.insert(offset).second) return;
    uint8_t* name = &names_[static_cast<uint32_t>(offset)];
    TranslateCodeText(name + 1, name[0], false, table);
  });
  Invalidate();
}

void DatabaseMap::Restore(Snapshot&& snapshot) {
  // Both buffers come from the same snapshot, because the entries hold offsets into the name list.
  // The handle slots come back with them, so the handle index is rebuilt when next needed.
  front_ = std::move(snapshot.front);
  names_ = std::move(snapshot.names);
  Invalidate();
  handleIndexValid_ = false;
}

std::vector<uint8_t> DatabaseMap::Bytes(bool leavePendingOut) const {
  std::vector<uint8_t> bytes;
  bytes.reserve(MapLength());
  bytes.insert(bytes.end(), front_.begin(), front_.end());
  bytes.insert(bytes.end(), names_.begin(), names_.end());
  if (leavePendingOut) {
    // The marks are cleared in the copy alone. The map in memory still shows its changes as
    // pending, which matters if the bytes do not reach the file.
    uint16_t flags = Flags() & ~(kMapChanged | kMapNeedsReorganising);
    WriteBig16(&bytes[kMapFlagsOffset], flags);
    // front_ was copied first, so an entry has the same offset in the copy.
    ForEachRecord([&](RecordLoc, uint32_t e) { bytes[e + 8] &= ~kRecordChanged; });
  }
  return bytes;
}
