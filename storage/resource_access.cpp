// Resource access: lookups and loading, counts and ids, a resource's info and attributes, adding
// and removing resources, and writing one resource's data now, all or nothing.
#include "storage/resource_access.h"

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "kernel/kstring.h"
#include "storage/file_transaction.h"
#include "storage/resource_manager.h"

namespace {

constexpr int16_t kFirstUniqueId = 128;
constexpr int32_t kIdCount = 0x10000;  // a search for a free id tries every 16-bit id at most once
constexpr uint32_t kStringCountSize = 2;

struct Found {
  ResourceFile* file;
  ResourceRef ref;
};

// The first reference of the type that matches, from `from` on to the oldest file, or in `from` only.
template <typename Match>
bool Search(ResourceFile* from, bool onlyThisFile, OSType type, Match match, Found* found) {
  for (ResourceFile* f = from; f; f = onlyThisFile ? nullptr : f->older) {
    ResourceMap map(f->map);
    if (map.VisitRefs([&](int32_t t, ResourceRef r) {
          if (map.TypeAt(t) != type || !match(map, r)) return false;
          *found = Found{f, r};
          return true;
        }))
      return true;
  }
  return false;
}

// The reference's handle after loading its data, or 0 when the load failed.
Handle Loaded(const Found& found) {
  ResourceMap map(found.file->map);
  if (LoadResourceData(*found.file, map, found.ref) != kResOk) return 0;
  return map.HandleOf(found.ref);
}

Handle Lookup(OSType type, bool onlyCurrent, bool (*match)(const ResourceMap&, ResourceRef, const void*), const void* key) {
  SetResError(kResOk);
  Found found;
  ResourceFile* current = CurrentResourceFile();
  if (!current || !Search(current, onlyCurrent, type, [&](const ResourceMap& m, ResourceRef r) { return match(m, r, key); }, &found)) {
    SetResError(kResNotFound);
    return 0;
  }
  Handle h = Loaded(found);
  if (!h && onlyCurrent) SetResError(kResNotFound);
  return h;
}

bool MatchId(const ResourceMap& map, ResourceRef r, const void* id) { return map.Id(r) == *static_cast<const int16_t*>(id); }

bool MatchName(const ResourceMap& map, ResourceRef r, const void* name) {
  const uint8_t* stored = map.Name(r);
  if (!stored) return false;
  char text[256];
  memcpy(text, stored + 1, stored[0]);
  text[stored[0]] = 0;
  return EqualCString(text, static_cast<const char*>(name), false, true);
}

// Total counts of each type over every open file.
std::vector<std::pair<OSType, int32_t>> typeTable;

void BuildTypeTable() {
  if (!TypesStale) return;
  typeTable.clear();
  for (ResourceFile* f = ResourceChain(); f; f = f->older) {
    ResourceMap map(f->map);
    for (int32_t t = 0; t < map.TypeCount(); t++) {
      if (map.RefCount(t) == 0) continue;
      auto entry = typeTable.begin();
      while (entry != typeTable.end() && entry->first != map.TypeAt(t)) ++entry;
      if (entry == typeTable.end())
        typeTable.emplace_back(map.TypeAt(t), map.RefCount(t));
      else
        entry->second += map.RefCount(t);
    }
  }
  TypesStale = false;
}

// The index-th resource of the type (from 1), file by file from `from` and in map order.
Handle IndexedResource(ResourceFile* from, bool onlyThisFile, OSType type, int32_t index) {
  int32_t seen = 0;
  Found found;
  if (!Search(from, onlyThisFile, type, [&](const ResourceMap&, ResourceRef) { return ++seen == index; }, &found)) {
    SetResError(kResNotFound);
    return 0;
  }
  return Loaded(found);
}

// The owner of h with ResError 0, or false with -192.
bool Owner(Handle h, ResourceOwner* owner) {
  SetResError(kResOk);
  if (FindResourceOwner(h, owner)) return true;
  SetResError(kResNotFound);
  return false;
}

// Whether another reference's name lies in the bytes of this one's (forks made elsewhere may
// share names): such a name is not overwritten in place.
bool NameShared(const ResourceMap& map, ResourceRef r) {
  const uint8_t* own = map.Name(r);
  const uint8_t* ownEnd = own + 1 + own[0];
  return map.VisitRefs([&](int32_t, ResourceRef other) {
    const uint8_t* name = map.Name(other);
    return other.at != r.at && name && name < ownEnd && own < name + 1 + name[0];
  });
}

void MarkChanged(ResourceMap& map) { map.SetAttributes(map.Attributes() | kMapChanged); }

// Writes a slot (and, when it moved, the header and the map) as one change; the map the change
// was planned on becomes the file's map once the file holds it. ResError tells why otherwise.
void CommitPlanned(ResourceFile& file, Handle planned, FileTransaction& change) {
  int16_t result = CommitResourceChange(file, change);
  if (result != kResOk) {
    DisposeHandle(planned);
    SetResError(result);
    return;
  }
  DisposeHandle(file.map);
  file.map = planned;
}

// What fills a planned slot after its length: nothing, or the queued writes of its data at a file
// position; the reference is then no longer changed.
typedef std::function<void(uint32_t at)> SlotFill;

// Plans a slot of `length` bytes for the owner's reference on a copy of its map; answers the copy,
// or 0 with ResError set.
Handle PlanSlot(const ResourceOwner& owner, uint32_t length, const SlotFill& fill, FileTransaction& change) {
  Handle copy = CopyHandle(owner.file->map);
  if (!copy) {
    SetResError(kResNoMemory);
    return 0;
  }
  ResourceMap planned(copy);
  SlotPlace place;
  if (!PlaceSlot(*owner.file, planned, owner.ref, length, &place)) {
    SetResError(kResWriteFailed);
    return copy;
  }
  uint32_t at = static_cast<uint32_t>(planned.Header().dataOffset) + planned.DataOffset(owner.ref);
  uint8_t stored[kDataLengthSize];
  WriteBig32(stored, length);
  change.Write(at, stored, kDataLengthSize);
  if (fill) {
    fill(at + kDataLengthSize);
    planned.SetAttributes(owner.ref, planned.Attributes(owner.ref) & ~kResChanged);
  }
  if (place == SlotPlace::kMoved && !QueueHeaderAndMap(change, planned)) SetResError(kResWriteFailed);
  return copy;
}

}  // namespace

// --- lookups ---

Handle GetResource(OSType type, int16_t id) { return Lookup(type, false, MatchId, &id); }

Handle Get1Resource(OSType type, int16_t id) { return Lookup(type, true, MatchId, &id); }

Handle GetNamedResource(OSType type, const char* name) { return Lookup(type, false, MatchName, name); }

Handle Get1NamedResource(OSType type, const char* name) { return Lookup(type, true, MatchName, name); }

Handle GetString(int16_t id) { return GetResource(FourCharCode("STR "), id); }

Handle GetIndResource(OSType type, int16_t index) {
  SetResError(kResOk);
  if (index <= 0) return 0;
  if (index > CountResources(type)) {
    SetResError(kResNotFound);
    return 0;
  }
  return IndexedResource(ResourceChain(), false, type, index);
}

Handle Get1IndResource(OSType type, int16_t index) {
  SetResError(kResOk);
  if (index <= 0) return 0;
  ResourceFile* current = CurrentResourceFile();
  if (!current || index > Count1Resources(type)) {
    SetResError(kResNotFound);
    return 0;
  }
  return IndexedResource(current, true, type, index);
}

// --- counts and ids ---

int32_t CountResources(OSType type) {
  SetResError(kResOk);
  BuildTypeTable();
  for (const auto& entry : typeTable)
    if (entry.first == type) return entry.second;
  return 0;
}

int16_t Count1Resources(OSType type) {
  SetResError(kResOk);
  ResourceFile* current = CurrentResourceFile();
  if (!current) return 0;
  ResourceMap map(current->map);
  int32_t t = map.FindLastType(type);
  return static_cast<int16_t>(t < 0 ? 0 : map.RefCount(t));
}

int16_t Count1Types() {
  SetResError(kResOk);
  ResourceFile* current = CurrentResourceFile();
  return current ? static_cast<int16_t>(ResourceMap(current->map).TypeCount()) : 0;
}

OSType Get1IndType(int16_t index) {
  SetResError(kResOk);
  ResourceFile* current = CurrentResourceFile();
  if (!current) return 0;
  ResourceMap map(current->map);
  return index >= 1 && index <= map.TypeCount() ? map.TypeAt(index - 1) : 0;
}

// Once every 16-bit id is in use the counter is given as it stands: the search ends.
int16_t UniqueID(OSType type) {
  static bool asked = false;
  static OSType lastType = 0;
  static int16_t counter = kFirstUniqueId;
  SetResError(kResOk);
  if (!asked || type != lastType) {
    asked = true;
    lastType = type;
    counter = kFirstUniqueId;
  }
  Found found;
  for (int32_t tried = 0; tried < kIdCount; tried++) {
    int16_t id = counter;
    if (!Search(ResourceChain(), false, type, [id](const ResourceMap& m, ResourceRef r) { return m.Id(r) == id; }, &found))
      break;
    counter++;
  }
  return counter++;
}

int16_t HomeResFile(Handle h) {
  ResourceOwner owner;
  return Owner(h, &owner) ? owner.file->refnum : -1;
}

// --- handle operations ---

void LoadResource(Handle h) {
  ResourceOwner owner;
  if (!Owner(h, &owner)) return;
  ResourceMap map(owner.file->map);
  LoadResourceData(*owner.file, map, owner.ref);
}

void ReleaseResource(Handle h) {
  ResourceOwner owner;
  if (!Owner(h, &owner)) return;
  ResourceMap(owner.file->map).SetHandle(owner.ref, 0);
  DisposeHandle(h);
}

// The caller owns the handle now: it is never purged, for nothing could load it again.
void DetachResource(Handle h) {
  ResourceOwner owner;
  if (!Owner(h, &owner)) return;
  ResourceMap(owner.file->map).SetHandle(owner.ref, 0);
  SetHandleOwner(h, kNoOwner);
  HNoPurge(h);
}

void GetResInfo(Handle h, int16_t* id, OSType* type, uint8_t* name) {
  ResourceOwner owner;
  if (!Owner(h, &owner)) return;
  ResourceMap map(owner.file->map);
  *id = map.Id(owner.ref);
  *type = map.TypeAt(owner.type);
  const uint8_t* stored = map.Name(owner.ref);
  name[0] = 0;
  if (stored) memcpy(name, stored, 1u + stored[0]);
}

void SetResInfo(Handle h, int16_t id, const uint8_t* name) {
  ResourceOwner owner;
  if (!Owner(h, &owner)) return;
  ResourceMap map(owner.file->map);
  if (map.Attributes(owner.ref) & kResProtected) return;
  MarkChanged(map);
  map.SetId(owner.ref, id);
  if (!name || name[0] == 0) {
    map.SetNameOffset(owner.ref, kNoName);
    return;
  }
  const uint8_t* old = map.Name(owner.ref);
  if (old && old[0] >= name[0] && !NameShared(map, owner.ref)) {
    memcpy(map.Bytes() + (old - map.Bytes()), name, 1u + name[0]);  // in place of a name at least as long
    return;
  }
  uint32_t end = map.Size();
  uint32_t offset = end - map.NameListOffset();
  if (offset >= kNoName || !map.Resize(end + 1 + name[0])) {
    SetResError(kResNoMemory);
    return;
  }
  memcpy(map.Bytes() + end, name, 1u + name[0]);
  map.SetNameOffset(owner.ref, static_cast<uint16_t>(offset));
  ForkHeader header = map.Header();
  header.mapLength = static_cast<int32_t>(map.Size());
  map.SetHeader(header);
}

uint8_t GetResAttrs(Handle h) {
  ResourceOwner owner;
  return Owner(h, &owner) ? ResourceMap(owner.file->map).Attributes(owner.ref) : 0;
}

// A resource marked changed stays in memory until it is written.
void SetResAttrs(Handle h, uint8_t attributes) {
  ResourceOwner owner;
  if (!Owner(h, &owner)) return;
  ResourceMap map(owner.file->map);
  map.SetAttributes(owner.ref, attributes);
  MarkChanged(map);
  if (attributes & kResChanged) HNoPurge(h);
}

void ChangedResource(Handle h) {
  ResourceOwner owner;
  if (!Owner(h, &owner)) return;
  ResourceMap map(owner.file->map);
  map.SetAttributes(owner.ref, map.Attributes(owner.ref) | kResChanged);
  MarkChanged(map);
  HNoPurge(h);
}

// Room is made first and every 16-bit offset is checked before anything moves, so a refusal
// leaves the map as it was. The new reference goes after the last one of its type; every list that
// starts there or later moves up, whatever its entry's place in the type list.
void AddResource(Handle h, OSType type, int16_t id, const uint8_t* name) {
  SetResError(kResOk);
  ResourceFile* current = CurrentResourceFile();
  ResourceOwner owner;
  if (!current || !h || !IsLiveHandle(h) || FindResourceOwner(h, &owner)) {
    SetResError(kResAddRefused);
    return;
  }
  ResourceMap map(current->map);
  int32_t t = map.FindType(type);
  const int32_t types = map.TypeCount();
  const uint32_t nameLength = name ? name[0] : 0;
  const uint32_t typeGrowth = t < 0 ? kTypeEntrySize : 0;
  const uint32_t nameGrowth = nameLength ? nameLength + 1 : 0;
  uint32_t length = map.Size();
  const uint32_t nameList = map.NameListOffset() + typeGrowth + kRefEntrySize;
  const uint32_t newSize = length + typeGrowth + kRefEntrySize + nameGrowth;
  if (nameList > kMaxMapOffset || (nameLength && newSize - nameGrowth - nameList >= kNoName) || !map.Resize(newSize)) {
    SetResError(kResNoMemory);
    return;
  }
  uint8_t* bytes = map.Bytes();
  auto openGap = [&](uint32_t at, uint32_t count) {
    memmove(bytes + at + count, bytes + at, length - at);
    length += count;
  };
  if (t < 0) {
    uint32_t previousEnd = types == 0 ? kTypeCountSize + kTypeEntrySize
                                      : map.RefListOffset(types - 1) + kTypeEntrySize +
                                            kRefEntrySize * static_cast<uint32_t>(map.RefCount(types - 1));
    uint32_t at = map.TypeEntryAt(types);
    openGap(at, kTypeEntrySize);
    for (int32_t e = 0; e < types; e++)
      map.Set16(map.TypeEntryAt(e) + kTypeRefListField, static_cast<uint16_t>(map.RefListOffset(e) + kTypeEntrySize));
    map.Set16(kMapNameListOffset, static_cast<uint16_t>(map.NameListOffset() + kTypeEntrySize));
    map.Set16(kTypeListStart, static_cast<uint16_t>(types));
    WriteFourCharCode(bytes + at, type);
    map.Set16(at + kTypeCountField, 0xFFFF);  // count minus 1: no resource yet
    map.Set16(at + kTypeRefListField, static_cast<uint16_t>(previousEnd));
    t = types;
  }
  const uint32_t insertAt = kTypeListStart + map.RefListOffset(t) + kRefEntrySize * static_cast<uint32_t>(map.RefCount(t));
  openGap(insertAt, kRefEntrySize);
  for (int32_t e = 0; e < map.TypeCount(); e++)
    if (e != t && kTypeListStart + map.RefListOffset(e) >= insertAt)
      map.Set16(map.TypeEntryAt(e) + kTypeRefListField, static_cast<uint16_t>(map.RefListOffset(e) + kRefEntrySize));
  map.Set16(kMapNameListOffset, static_cast<uint16_t>(nameList));
  map.Set16(map.TypeEntryAt(t) + kTypeCountField, static_cast<uint16_t>(map.RefCount(t)));  // one more resource
  ResourceRef r{insertAt};
  map.SetId(r, id);
  map.SetNameOffset(r, kNoName);
  map.Set32(insertAt + kRefDataField, static_cast<uint32_t>(kResChanged) << 24 | kNoData);
  map.SetHandle(r, h);
  if (nameLength) {
    map.SetNameOffset(r, static_cast<uint16_t>(length - nameList));
    memcpy(bytes + length, name, nameGrowth);
    length += nameGrowth;
  }
  ForkHeader header = map.Header();
  header.mapLength = static_cast<int32_t>(length);
  map.SetHeader(header);
  MarkChanged(map);
  TypesStale = true;
  SetHandleOwner(h, kResourceOwner);
  HNoPurge(h);
}

// The handle stays alive for the caller, who alone can keep it now: it is never purged.
void RmveResource(Handle h) {
  ResourceOwner owner;
  if (!Owner(h, &owner)) return;
  ResourceMap map(owner.file->map);
  if (owner.file != CurrentResourceFile() || (map.Attributes(owner.ref) & kResProtected)) {
    SetResError(kResRemoveRefused);
    return;
  }
  int32_t count = map.RefCount(owner.type);
  ResourceRef last = map.RefAt(owner.type, count - 1);
  memmove(map.Bytes() + owner.ref.at, map.Bytes() + owner.ref.at + kRefEntrySize, last.at - owner.ref.at);
  memset(map.Bytes() + last.at, 0, kRefEntrySize);  // the spare slot left until compaction
  map.Set16(map.TypeEntryAt(owner.type) + kTypeCountField, static_cast<uint16_t>(count - 2));
  map.SetAttributes(map.Attributes() | kMapCompact | kMapChanged);
  TypesStale = true;
  SetHandleOwner(h, kNoOwner);
  HNoPurge(h);
}

void WriteResource(Handle h) {
  ResourceOwner owner;
  if (!Owner(h, &owner)) return;
  uint8_t attributes = ResourceMap(owner.file->map).Attributes(owner.ref);
  if (!(attributes & kResChanged)) return;
  FileTransaction change(*owner.file->file);
  uint32_t length = static_cast<uint32_t>(GetHandleSize(h));
  auto fill = [&](uint32_t at) {
    if (length) change.Write(at, HandleLock(h).Address(), length);
  };
  Handle planned = PlanSlot(owner, length, fill, change);
  if (ResError() != kResOk) {
    DisposeHandle(planned);
    return;
  }
  CommitPlanned(*owner.file, planned, change);
  if (ResError() == kResOk && (attributes & kResPurgeable)) HPurge(h);
}

int32_t SizeResource(Handle h) {
  ResourceOwner owner;
  if (!Owner(h, &owner)) return -1;
  if (int32_t size = GetHandleSize(h)) return size;
  ResourceMap map(owner.file->map);
  if (map.DataOffset(owner.ref) == kNoData) return -1;
  uint32_t length;
  if (!ReadStoredLength(*owner.file, map, owner.ref, &length)) {
    SetResError(kResReadFailed);
    return -1;
  }
  return static_cast<int32_t>(length);
}

void ReadPartialResource(Handle h, int32_t offset, void* buffer, int32_t count) {
  ResourceOwner owner;
  if (!Owner(h, &owner)) return;
  ResourceMap map(owner.file->map);
  if (map.DataOffset(owner.ref) == kNoData) return SetResError(kResPartialRead);
  uint32_t length;
  if (!ReadStoredLength(*owner.file, map, owner.ref, &length)) return SetResError(kResReadFailed);
  if (offset < 0 || count < 0 || static_cast<int64_t>(offset) + count > length) return SetResError(kResPartialRead);
  if (count == 0) return;
  uint32_t at = static_cast<uint32_t>(map.Header().dataOffset) + map.DataOffset(owner.ref) + kDataLengthSize +
                static_cast<uint32_t>(offset);
  if (owner.file->file->Seek(at) != at || owner.file->file->ReadData(buffer, static_cast<uint32_t>(count)) != static_cast<uint32_t>(count))
    SetResError(kResReadFailed);
}

void WritePartialResource(Handle h, int32_t offset, const void* buffer, int32_t count) {
  ResourceOwner owner;
  if (!Owner(h, &owner)) return;
  ResourceMap map(owner.file->map);
  uint32_t length;
  if (!ReadStoredLength(*owner.file, map, owner.ref, &length) || offset < 0 || count < 0 ||
      static_cast<int64_t>(offset) + count > length)
    return SetResError(kResPartialWrite);
  uint32_t at = static_cast<uint32_t>(map.Header().dataOffset) + map.DataOffset(owner.ref) + kDataLengthSize +
                static_cast<uint32_t>(offset);
  FileTransaction change(*owner.file->file);
  if (count > 0) change.Write(at, buffer, static_cast<uint32_t>(count));
  SetResError(CommitResourceChange(*owner.file, change));
}

// A negative size is refused as a write that cannot be made.
void SetResourceSize(Handle h, int32_t size) {
  ResourceOwner owner;
  if (!Owner(h, &owner)) return;
  if (size < 0) return SetResError(kResWriteFailed);
  FileTransaction change(*owner.file->file);
  Handle planned = PlanSlot(owner, static_cast<uint32_t>(size), nullptr, change);
  if (ResError() != kResOk) {
    DisposeHandle(planned);
    return;
  }
  CommitPlanned(*owner.file, planned, change);
}

// The new reference is planned on the map with its data as one change; until that change is made
// the old map is kept to be put back.
void AddResourceFrom(CppObject& source, uint32_t count, CopyBuffer* buffer, OSType type, int16_t id,
                     const uint8_t* name, bool* sourceShort) {
  *sourceShort = false;
  ResourceFile* current = CurrentResourceFile();
  if (!current) return SetResError(kResAddRefused);
  UpdateResFile(current->refnum);
  if (ResError() != kResOk) return;
  Handle saved = CopyHandle(current->map);
  Handle h = saved ? NewHandle(0) : 0;
  if (!h) {
    DisposeHandle(saved);
    return SetResError(kResNoMemory);
  }
  AddResource(h, type, id, name);
  ResourceOwner owner;
  FileTransaction change(*current->file);
  if (ResError() == kResOk && FindResourceOwner(h, &owner)) {
    auto fill = [&](uint32_t at) {
      if (count) change.WriteFrom(at, source, count, *buffer);
    };
    Handle planned = PlanSlot(owner, count, fill, change);
    if (ResError() == kResOk)
      CommitPlanned(*current, planned, change);
    else
      DisposeHandle(planned);
  }
  *sourceShort = change.SourceFailed();
  if (ResError() != kResOk) {
    DisposeHandle(current->map);
    current->map = saved;
    TypesStale = true;
    DisposeHandle(h);
    return;
  }
  DisposeHandle(saved);
  ReleaseResource(h);
}

void SetResLoad(bool load) { ResLoad = load; }

// Every count and length byte is bounded by the resource's size.
void GetIndString(uint8_t* buffer, int16_t id, int16_t index) {
  buffer[0] = 0;
  if (index <= 0) return;
  Handle h = GetResource(FourCharCode("STR#"), id);
  uint32_t size = static_cast<uint32_t>(GetHandleSize(h));
  if (!h || size < kStringCountSize) return;
  HandleLock lock(h);
  const uint8_t* p = static_cast<const uint8_t*>(lock.Address());
  if (ReadBig16(p) < index) return;
  uint32_t at = kStringCountSize;
  for (int16_t k = 1; k < index; k++) {
    if (at >= size) return;
    at += 1u + p[at];
  }
  if (at < size && at + 1 + p[at] <= size) memcpy(buffer, p + at, 1u + p[at]);
}
