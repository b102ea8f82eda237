// Record databases: the open databases and their one open file, records found by type and id or
// by name and loaded into handles, records changed in memory, and their language values.
#include "storage/database.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "kernel/date_time.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/module.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "kernel/trace.h"
#include "storage/file_transaction.h"
#include "storage/typed_files.h"

Database* OpenDatabases = nullptr;

namespace {

constexpr uint32_t kFirstSerial = 0x10000;  // above every handle number: a record value names no database

uint32_t nextSerial = kFirstSerial;

// The last type asked of UniqueRecordID and the id it goes on from.
OSType uniqueType = 0;
int32_t uniqueCounter = 0;


// Opens the stream that holds the file for the database's life: others may read it beside a reader,
// and nothing may open it beside a writer. A change that a stopped program left is undone first.
// An opening that the system refuses for another's use of the file is kernel error 38 with the
// pathname; any other failure, a change that cannot be undone included, is error 36 with -1.
void OpenDatabaseStream(ObjFile& file, FileSpec& spec, bool writable) {
  if (OpenHeldFile(file, spec, writable, ObjFileKind::kDatabase)) return;
  spec.RaiseIfHeld(GetLastError());
  spec.RaiseFileError(ObjFile::kOpenFailed);
}

// The header read at the stream's position: the validity test with the stream's length.
bool ReadValidHeader(CppObject& stream, uint8_t* header) {
  if (stream.ReadBlock(header, kDatabaseHeaderSize) != kDatabaseHeaderSize) return false;
  return IsValidDatabaseHeader(ReadHeaderCopy(header), header[kHeaderTailOffset], stream.GetStreamLength());
}

void Unlink(Database* db) {
  for (Database** link = &OpenDatabases; *link; link = &(*link)->next) {
    if (*link != db) continue;
    *link = db->next;
    return;
  }
}

bool WithDatabaseStream(FileSpec& spec, bool writable, const std::function<void(CppObject& stream)>& use) {
  if (!RecoverInterruptedChange(spec.GetOSPath())) return false;
  ObjFile file;
  file.FromFileSpec(spec, writable ? OpenMode::kReadWriteExisting : OpenMode::kRead, RaiseMode::kQuiet,
                    ObjFileKind::kDatabase);
  uint8_t header[kDatabaseHeaderSize];
  if (!file.IsOpen() || !ReadValidHeader(file, header)) return false;
  use(file);
  return true;
}

const TypedFileFormat databaseFormat{ObjFileKind::kDatabase, kHeaderTypeOffset, kHeaderCreatorOffset,
                                     WithDatabaseStream};

Handle NewRecordHandle() {
  Handle h = NewHandle(0);
  if (!h) RaiseDatabaseError(kDbNoMemory, NIL);
  SetHandleOwner(h, kRecordOwner);
  return h;
}

// A changed record keeps its handle until it is written.
void AllowPurge(Database* db, uint32_t e, Handle h) {
  if (!(db->map.Attributes(e) & kRecordChanged)) HPurge(h);
}

// The record's entry for a change: database errors 5 and 9.
FoundRecord WritableRecord(Handle h) {
  FoundRecord found = RecordOfHandle(h);
  EnsureWritable(found.db);
  return found;
}

void MarkMapChanged(Database* db) { db->map.SetFlags(db->map.Flags() | kMapChanged); }

bool ReloadRecordHandle(Handle h) {
  FoundRecord found;
  if (!FindRecordByHandle(h, &found)) return false;
  LoadRecordData(found.db, found.loc, RecordLoad::kLoad);
  return true;
}

void PrintRecord(const PointerType& type, char* buffer, size_t size, void* raw) {
  Handle h = static_cast<Handle>(reinterpret_cast<uintptr_t>(raw));
  uintptr_t number = reinterpret_cast<uintptr_t>(raw);
  FoundRecord found;
  if (number > UINT16_MAX || !FindRecordByHandle(h, &found)) {
    snprintf(buffer, size, "<%s %" PRIxPTR " disposed>", type.Name(), number);
    return;
  }
  uint32_t e = found.db->map.Entry(found.loc);
  const uint8_t* name = found.db->map.Name(e);
  char recordType[5] = {};
  WriteFourCharCode(reinterpret_cast<uint8_t*>(recordType), found.db->map.TypeCode(found.loc.type));
  snprintf(buffer, size, "<%s %" PRIxPTR " %s %ld \"%.*s\" %" PRIxPTR " of size %d>", type.Name(), number,
           recordType, static_cast<long>(found.db->map.Id(e)), name ? name[0] : 0,
           name ? reinterpret_cast<const char*>(name + 1) : "", number, static_cast<int>(GetRecordSize(h)));
}

}  // namespace

// --- native operations: files ---

void RaiseDatabaseMemoryError() { RaiseDatabaseError(kDbNoMemory, NIL); }

// The file made here is removed again when the new database cannot be written into it (a full
// disk), so that nothing is left in the way of the next creation.
Value CreateDatabaseFile(Value pathname, OSType creator, OSType type) {
  FileSpec spec = FileSpec::FromValue(pathname);
  if (pathname != NIL && spec.FileExists()) RaiseDatabaseError(kDbFileExists, pathname);
  spec.CreateFile(false, RaiseMode::kRaise);
  try {
    WriteNewDatabase(spec, creator, type);
  } catch (...) {
    spec.RemoveFile(RaiseMode::kQuiet);
    throw;
  }
  return spec.GetValue();
}

void WriteNewDatabase(FileSpec& spec, OSType creator, OSType type) {
  if (!spec.FileExists()) RaiseDatabaseError(kDbNoFile, spec.GetValue());
  ObjFile file;
  file.FromFileSpec(spec, OpenMode::kReadWriteExisting, RaiseMode::kRaise, ObjFileKind::kDatabase);
  std::vector<uint8_t> bytes = NewDatabaseBytes(creator, type);
  file.SetStreamPos(0);
  file.WriteOrFail(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool IsDatabaseFile(FileSpec& spec) {
  if (!spec.FileExists() || !RecoverInterruptedChange(spec.GetOSPath())) return false;
  ObjFile file;
  file.FromFileSpec(spec, OpenMode::kRead, RaiseMode::kQuiet, ObjFileKind::kDatabase);
  uint8_t header[kDatabaseHeaderSize];
  return file.IsOpen() && ReadValidHeader(file, header);
}

// The stream is left where it was.
bool IsDatabaseStream(CppObject& stream) {
  uint32_t position = stream.GetStreamPos();
  uint8_t header[kDatabaseHeaderSize];
  bool valid = ReadValidHeader(stream, header);
  stream.SetStreamPos(position);
  return valid;
}

// --- native operations: open databases ---

// The stream is opened again in place: a change under way keeps it.
ObjFile& DatabaseFile(Database* db) {
  if (!db->file->IsOpen()) OpenDatabaseStream(*db->file, *db, db->writable);
  return *db->file;
}

// On any failure the database is deleted with its file and map: nothing stays open.
Database* OpenDatabase(Value pathname, bool writable) {
  auto db = std::make_unique<Database>();
  db->SetValue(pathname);
  db->writable = writable;
  db->file = std::make_unique<ObjFile>();
  OpenDatabaseStream(*db->file, *db, writable);
  ObjFile& file = *db->file;
  uint8_t header[kDatabaseHeaderSize];
  file.SetStreamPos(0);
  if (file.ReadData(header, kDatabaseHeaderSize) != kDatabaseHeaderSize) RaiseDatabaseError(kDbShortHeader, NIL);
  HeaderCopy h = ReadHeaderCopy(header);
  if (!IsValidDatabaseHeader(h, header[kHeaderTailOffset], file.GetLength()))
    RaiseDatabaseError(kDbBadFile, pathname);
  std::vector<uint8_t> map = WithDatabaseMemory([&] { return std::vector<uint8_t>(static_cast<uint32_t>(h.mapLength)); });
  file.SetStreamPos(static_cast<uint32_t>(h.mapOffset));
  if (file.ReadData(map.data(), static_cast<uint32_t>(h.mapLength)) != static_cast<uint32_t>(h.mapLength))
    RaiseDatabaseError(kDbShortHeader, NewStringCopy("Bad read"));
  if (map.size() < kHeaderCopySize || memcmp(map.data(), header, kHeaderCopySize) != 0)
    RaiseDatabaseError(kDbBadFile, pathname);
  memcpy(db->headerTail, header + kHeaderTailOffset, kHeaderTailSize);
  if (!WithDatabaseMemory([&] { return db->map.Load(std::move(map), static_cast<uint32_t>(h.dataLength)); }))
    RaiseDatabaseError(kDbBadFile, pathname);
  if (!writable) db->map.SetFlags(db->map.Flags() | kMapReadOnly);
  if (!WithDatabaseMemory([&] { return db->map.PassesLayoutTest(); })) RaiseDatabaseError(kDbBadFile, pathname);
  uint16_t flags = db->map.Flags();
  if (!(flags & kMapNamesChecked)) {
    db->map.SetFlags(flags | kMapNamesChecked);
  } else if (!(flags & kMapWindowsNames)) {
    WithDatabaseMemory([&] { db->map.TranslateNames(MacToAnsiTable); });
    db->map.SetFlags(flags | kMapWindowsNames);
  }
  db->serial = nextSerial++;
  db->next = OpenDatabases;
  OpenDatabases = db.get();
  return db.release();
}

void RenameOpenDatabases(FileSpec& from, FileSpec& to) {
  std::string fromPath = FullOSPath(from.GetOSPath());
  for (Database* db = OpenDatabases; db; db = db->next)
    if (_stricmp(FullOSPath(db->GetOSPath()).c_str(), fromPath.c_str()) == 0) static_cast<FileSpec&>(*db) = to;
}

void CloseDatabase(Database* db, CloseUpdate update) {
  EnsureNotBusy(db);
  if (update == CloseUpdate::kUpdate) UpdateDatabase(db);
  Unlink(db);
  std::vector<Handle> handles;
  db->map.ForEachRecord([&](RecordLoc, uint32_t e) {
    if (Handle h = db->map.HandleAt(e)) handles.push_back(h);
  });
  for (Handle h : handles) DisposeHandle(h);
  delete db;
}

Database* FindOpenedDatabase(Value pathname) {
  FileSpec spec = FileSpec::FromValue(pathname);
  const char* path = spec.GetOSPath();
  for (Database* db = OpenDatabases; db; db = db->next)
    if (EqualCString(db->GetOSPath(), path, false, true)) return db;
  return nullptr;
}

void EnsureWritable(Database* db) {
  if (db->map.HasFlag(kMapReadOnly)) RaiseDatabaseError(kDbReadOnly, NIL);
}

void EnsureNotBusy(Database* db) {
  if (db->busy) RaiseError(kErrFileBusy, db->GetValue());
}

DatabaseInUse::DatabaseInUse(Database* db) : db_(db) {
  EnsureNotBusy(db);
  db->busy++;
}

DatabaseInUse::~DatabaseInUse() { db_->busy--; }

// --- native operations: finding and loading records ---

bool IsTextRecordType(OSType type) {
  return type == FourCharCode("Prm ") || type == FourCharCode("Txt ") || type == FourCharCode("TEXT") ||
         type == FourCharCode("Text");
}

void LoadRecordData(Database* db, RecordLoc loc, RecordLoad load) {
  DatabaseMap& map = db->map;
  uint32_t e = map.Entry(loc);
  Handle h = map.HandleAt(e);
  if (!h) {
    h = NewRecordHandle();
    map.SetHandleAt(loc, h);
    if (load == RecordLoad::kNoLoad) return;
  } else if (load == RecordLoad::kNoLoad || !IsHandleEmpty(h)) {
    return;
  }
  if (map.DataOffset(e) < 0) return;
  int32_t size = map.Size(e);
  if (SetHandleSize(h, size)) RaiseDatabaseError(kDbNoMemory, NIL);
  if (size != 0) {
    ObjFile& file = DatabaseFile(db);
    HandleLock lock(h);
    uint8_t* data = static_cast<uint8_t*>(lock.Address());
    if (file.Seek(kDatabaseHeaderSize + static_cast<uint32_t>(map.DataOffset(e))) < 0 ||
        file.ReadData(data, static_cast<uint32_t>(size)) != static_cast<uint32_t>(size)) {
      lock.Unlock();
      SetHandleSize(h, 0);
      RaiseDatabaseError(kDbShortRead, NIL);
    }
    if (IsTextRecordType(map.TypeCode(loc.type)) && !(map.Attributes(e) & kRecordWindowsText))
      TranslateCodeText(data, size, false, MacToAnsiTable);
  }
  if (map.Attributes(e) & kRecordPurgeable) AllowPurge(db, e, h);
}

static Handle LoadFound(Database* db, std::optional<RecordLoc> loc, RecordLoad load) {
  if (!loc) return 0;
  LoadRecordData(db, *loc, load);
  return db->map.HandleAt(db->map.Entry(*loc));
}

Handle GetRecord(OSType type, int32_t id, Database* db, RecordLoad load) {
  return LoadFound(db, WithDatabaseMemory([&] { return db->map.FindById(type, id); }), load);
}

Handle GetNamedRecord(OSType type, const uint8_t* name, Database* db, RecordLoad load) {
  return LoadFound(db, WithDatabaseMemory([&] { return db->map.FindByName(type, name); }), load);
}

Handle GetIndexedRecord(OSType type, int32_t index, Database* db, RecordLoad load) {
  if (index < 0) return 0;
  if (index >= CountRecords(type, db)) RaiseDatabaseError(kDbNoRecord, NIL);
  return LoadFound(db, RecordLoc{*db->map.FindType(type), index}, load);
}

int32_t CountRecords(OSType type, Database* db) {
  std::optional<int32_t> t = WithDatabaseMemory([&] { return db->map.FindType(type); });
  return t ? db->map.RecordCount(*t) : 0;
}

int32_t CountRecordTypes(Database* db) { return db->map.TypeEntryCount(); }

OSType GetIndexedType(int32_t index, Database* db) {
  return index >= 0 && index < db->map.TypeEntryCount() ? db->map.TypeCode(index) : 0;
}

bool FindRecordByHandle(Handle h, FoundRecord* found) {
  if (h == 0) return false;
  for (Database* db = OpenDatabases; db; db = db->next) {
    std::optional<RecordLoc> loc = db->map.FindByHandle(h);
    if (!loc) continue;
    *found = FoundRecord{db, *loc};
    return true;
  }
  return false;
}

FoundRecord RecordOfHandle(Handle h) {
  FoundRecord found;
  if (!FindRecordByHandle(h, &found)) RaiseDatabaseError(kDbNoRecord, NIL);
  return found;
}

// --- native operations: records by their handle ---

void LoadRecord(Handle h) {
  FoundRecord found = RecordOfHandle(h);
  LoadRecordData(found.db, found.loc, RecordLoad::kLoad);
}

// A changed record whose handle goes keeps the data of its file: its changes go with the handle.
// A handle that leaves the database is no longer purged, which would lose its data for good.
void ReleaseRecord(Handle h, RecordRelease release) {
  FoundRecord found = RecordOfHandle(h);
  DatabaseMap& map = found.db->map;
  uint32_t e = map.Entry(found.loc);
  map.SetAttributes(e, map.Attributes(e) & ~kRecordChanged);
  map.SetHandleAt(found.loc, 0);
  SetHandleOwner(h, kNoOwner);
  if (release == RecordRelease::kDispose)
    DisposeHandle(h);
  else
    HNoPurge(h);
}

Database* HomeDatabase(Handle h) { return RecordOfHandle(h).db; }

RecordInfo GetRecordInfo(Handle h) {
  FoundRecord found = RecordOfHandle(h);
  uint32_t e = found.db->map.Entry(found.loc);
  RecordInfo info{found.db->map.Id(e), found.db->map.TypeCode(found.loc.type), {}};
  if (const uint8_t* name = found.db->map.Name(e)) memcpy(info.name, name, name[0] + 1u);
  return info;
}

int32_t GetRecordSize(Handle h) {
  FoundRecord found = RecordOfHandle(h);
  return IsHandleEmpty(h) ? found.db->map.Size(found.db->map.Entry(found.loc)) : GetHandleSize(h);
}

uint32_t GetRecordTime(Handle h) {
  FoundRecord found = RecordOfHandle(h);
  return found.db->map.Time(found.db->map.Entry(found.loc));
}

uint8_t GetRecordAttributes(Handle h) {
  FoundRecord found = RecordOfHandle(h);
  return found.db->map.Attributes(found.db->map.Entry(found.loc));
}

// A changed record is not purged before it is written.
void ChangedRecord(Handle h) {
  FoundRecord found = WritableRecord(h);
  DatabaseMap& map = found.db->map;
  uint32_t e = map.Entry(found.loc);
  map.SetTime(e, GetDateTime());
  map.SetAttributes(e, map.Attributes(e) | kRecordChanged | kRecordWindowsText);
  HNoPurge(h);
  MarkMapChanged(found.db);
}

void SetRecordTime(Handle h, uint32_t time) {
  FoundRecord found = WritableRecord(h);
  found.db->map.SetTime(found.db->map.Entry(found.loc), time);
  MarkMapChanged(found.db);
}

void SetRecordAttributes(Handle h, uint8_t attributes) {
  FoundRecord found = WritableRecord(h);
  found.db->map.SetAttributes(found.db->map.Entry(found.loc), attributes);
  if (attributes & kRecordChanged) HNoPurge(h);
  MarkMapChanged(found.db);
}

void SetRecordPurgeable(Handle h) {
  FoundRecord found = WritableRecord(h);
  DatabaseMap& map = found.db->map;
  uint32_t e = map.Entry(found.loc);
  map.SetAttributes(e, map.Attributes(e) | kRecordPurgeable);
  AllowPurge(found.db, e, h);
  MarkMapChanged(found.db);
}

void SetRecordInfo(Handle h, int32_t id, const uint8_t* name) {
  FoundRecord found = WritableRecord(h);
  WithDatabaseMemory([&] { found.db->map.SetRecordInfo(found.loc, id, name); });
}

// The handle must be a live one: a record needs data to write.
void AddRecord(Handle h, OSType type, int32_t id, const uint8_t* name, Database* db) {
  FoundRecord found;
  if (FindRecordByHandle(h, &found)) RaiseDatabaseError(kDbHandleOwned, NIL);
  if (!IsLiveHandle(h)) RaiseError(kErrBadArgument, NIL);
  EnsureWritable(db);
  RecordLoc loc = WithDatabaseMemory([&] { return db->map.AddRecordEntry(type, id, name, GetDateTime()); });
  db->map.SetHandleAt(loc, h);
  uint32_t e = db->map.Entry(loc);
  db->map.SetAttributes(e, db->map.Attributes(e) | kRecordChanged);
  SetHandleOwner(h, kRecordOwner);
  HNoPurge(h);
}

void RemoveRecord(Handle h) {
  FoundRecord found = WritableRecord(h);
  found.db->map.RemoveRecordEntry(found.loc);
  SetHandleOwner(h, kNoOwner);
  HNoPurge(h);
}

// The databases form a ring walked from the first; the walk ends when it comes back to the last
// database that had to move the counter on.
int32_t UniqueRecordID(OSType type, const std::vector<Database*>& databases) {
  if (type != uniqueType) {
    uniqueType = type;
    uniqueCounter = 0;
  }
  if (!databases.empty()) {
    size_t marked = 0, i = 0;
    do {
      Database* db = databases[i];
      while (WithDatabaseMemory([&] { return db->map.FindById(type, uniqueCounter).has_value(); })) {
        uniqueCounter++;
        marked = i;
      }
      i = (i + 1) % databases.size();
    } while (i != marked);
  }
  return uniqueCounter++;
}

// --- language values ---

Value NewDatabaseValue(Database* db) {
  return PointerTypeAt(kDatabaseType).NewPointer(reinterpret_cast<void*>(static_cast<uintptr_t>(db->serial)));
}

Database* DatabaseOfValue(Value v) {
  if (GetTag(v) != TAG_POINTER) RaiseError(kErrBadArgument, v);
  uintptr_t serial = reinterpret_cast<uintptr_t>(PointerType::GetRawPointer(v));
  for (Database* db = OpenDatabases; db; db = db->next)
    if (db->serial == serial) return db;
  RaiseDatabaseError(kDbNoRecord, NIL);
}

Value NewRecordValue(Handle h) { return PointerTypeAt(kRecordType).NewHandlePointer(h); }

Handle HandleOfValue(Value v) {
  if (GetTag(v) != TAG_POINTER) RaiseError(kErrBadArgument, v);
  return GetRawHandle(v);
}

// --- module ---

namespace {

Value compactDatabasesSymbol = NIL;

class DatabaseModule : public Module {
 public:
  DatabaseModule() : Module("Kernel/Database") {}

  void Init() override {
    Module::Init();
    compactDatabasesSymbol = InternSymbolValue("Compact-Databases?", T);
    SetTypedFileFormat(TypedFileStep::kDatabase, &databaseFormat);
    SetHandleReloader(kRecordOwner, ReloadRecordHandle);
    PointerTypeAt(kRecordType).InstallPrinter(PrintRecord);
    DefineDatabasePrimitives(*this);
  }

  void MarkRoots() override {
    for (Database* db = OpenDatabases; db; db = db->next) db->Mark();
  }

  // Every database is closed with its update, newest first; one whose update fails is reported as
  // it is raised (the error alert, or Error-Handler) and closed without it. The program ends anyway:
  // the throw that follows the report goes no further, and the modules that exit after this one
  // (the resource files) still write their changes.
  void Exit() override {
    while (Database* db = OpenDatabases) {
      try {
        CloseDatabase(db, CloseUpdate::kUpdate);
      } catch (...) {
        Trace("a database's changes were not written at exit");
        if (OpenDatabases == db) CloseDatabase(db, CloseUpdate::kSkip);
      }
    }
    Module::Exit();
  }
};

DatabaseModule module;

}  // namespace

Module& KernelDatabaseModule = module;

bool CompactDatabasesWanted() { return IsTrue(GetSymbolValue(compactDatabasesSymbol)); }
