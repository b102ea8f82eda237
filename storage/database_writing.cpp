// Writing record databases back: changed records, the map, compaction of the data area, records
// added from files and records copied out to files. Every change of a file is whole or not at all.
#include <algorithm>
#include <cstring>

#include "kernel/date_time.h"
#include "kernel/error.h"
#include "kernel/stream.h"
#include "storage/database.h"
#include "storage/file_transaction.h"

namespace {

constexpr uint32_t kMoveChunk = 65536;  // data moved down by compaction pass through a block this large
constexpr uint64_t kMaxFileLength = INT32_MAX;  // header offsets and lengths are signed 32-bit

// One change of a database's file and map, made whole through the file's rollback journal or not
// at all. Until it is committed, a failure puts the map back as it was; the handles written are
// made purgeable only once the change is in the file. Reads see the file as it was: no change
// reads what it writes.
class DatabaseChange {
 public:
  explicit DatabaseChange(Database* db)
      : inUse_(db), db_(db), saved_(WithDatabaseMemory([&] { return db->map.Save(); })), file_(DatabaseFile(db)) {}
  ~DatabaseChange() {
    if (!committed_) db_->map.Restore(std::move(saved_));
  }
  DatabaseChange(const DatabaseChange&) = delete;
  DatabaseChange& operator=(const DatabaseChange&) = delete;

  void Write(uint32_t position, const void* bytes, uint32_t count) {
    WithDatabaseMemory([&] { file_.Write(position, bytes, count); });
  }
  void Write(uint32_t position, std::vector<uint8_t>&& bytes) {
    WithDatabaseMemory([&] { file_.Write(position, std::move(bytes)); });
  }

  // Fewer bytes than count at the position: database error 12.
  void Read(uint32_t position, void* bytes, uint32_t count) {
    ObjFile& file = *db_->file;
    if (file.Seek(position) != position || file.ReadData(bytes, count) != count)
      RaiseDatabaseError(kDbShortRead, NIL);
  }

  // False when the length is past what the header's numbers can give.
  bool SetLength(uint64_t length) {
    if (length > kMaxFileLength) return false;
    file_.SetLength(static_cast<uint32_t>(length));
    return true;
  }

  void PurgeAfterCommit(Handle h) { purgeable_.push_back(h); }

  // A change that cannot be made whole leaves the file as it was: kernel error 38 with the pathname
  // when another program's use or lock of the file or of its journal refused it, else the kernel
  // error of files for the system's reason (46 for a full disk, else 36 with the number: 30 a
  // read-only volume, 13 access denied, 38 a path too long).
  void Commit() {
    if (!WithDatabaseMemory([&] { return file_.Commit(); })) {
      DWORD reason = file_.Failure();
      db_->RaiseIfHeld(reason);
      db_->file->FileError(FileErrorFromSystem(reason));
    }
    committed_ = true;
    for (Handle h : purgeable_) HPurge(h);
  }

 private:
  DatabaseInUse inUse_;
  Database* db_;
  DatabaseMap::Snapshot saved_;
  FileTransaction file_;
  std::vector<Handle> purgeable_;
  bool committed_ = false;
};

// The data area from an offset on as a stream that a copy writes to through a change.
class DataAreaWriter : public CppObject {
 public:
  DataAreaWriter(DatabaseChange& change, uint32_t offset) : change_(change), offset_(offset) {}
  void WriteBlock(const void* buffer, uint32_t count) override {
    change_.Write(kDatabaseHeaderSize + offset_, buffer, count);
    offset_ += count;
  }

 private:
  DatabaseChange& change_;
  uint32_t offset_;
};

// The data area from an offset on as a stream to copy from. Each block is read at its own place,
// so the callbacks between blocks may read the same file through the database.
class DataAreaReader : public CppObject {
 public:
  DataAreaReader(Database* db, uint32_t offset) : db_(db), offset_(offset) {}
  uint32_t ReadBlock(void* buffer, uint32_t count) override {
    ObjFile& file = DatabaseFile(db_);
    if (file.Seek(kDatabaseHeaderSize + offset_) < 0) return 0;
    uint32_t n = file.ReadData(buffer, count);
    offset_ += n;
    return n;
  }

 private:
  Database* db_;
  uint32_t offset_;
};

void TranslateChunk(uint8_t* buffer, uint32_t count) {
  TranslateCodeText(buffer, static_cast<int32_t>(count), false, MacToAnsiTable);
}

void CheckHeaderCopy(Database* db) {
  if (!IsValidDatabaseHeader(db->map.Header(), db->headerTail[0], 0)) RaiseDatabaseError(kDbBadHeaderCopy, NIL);
}

void ReorganiseIfNeeded(Database* db) {
  if (db->map.HasFlag(kMapNeedsReorganising)) WithDatabaseMemory([&] { db->map.Reorganise(); });
}

// Every record with data in the file passes the layout test: database error 1.
void CheckLayout(Database* db) {
  if (!WithDatabaseMemory([&] { return db->map.PassesLayoutTest(); })) RaiseDatabaseError(kDbBadFile, NIL);
}

// New data at the end of the data area; a data area that would take the file past the lengths the
// header can give is database error 15.
uint32_t AppendData(Database* db, uint64_t size) {
  uint64_t offset = db->map.DataLength();
  if (kDatabaseHeaderSize + offset + size + db->map.MapLength() > kMaxFileLength)
    RaiseDatabaseError(kDbLengthNotSet, NIL);
  db->map.SetDataLength(static_cast<uint32_t>(offset + size));
  return static_cast<uint32_t>(offset);
}

// A record whose handle outgrew its place, or that never had one, moves to the end of the data area.
void WriteChangedRecord(Database* db, RecordLoc loc, DatabaseChange& change) {
  DatabaseMap& map = db->map;
  uint32_t e = map.Entry(loc);
  uint8_t attributes = map.Attributes(e);
  if (!(attributes & kRecordChanged)) return;
  Handle h = map.HandleAt(e);
  int32_t size = GetHandleSize(h);
  int32_t offset = map.DataOffset(e);
  if (offset < 0 || map.Size(e) < size) offset = static_cast<int32_t>(AppendData(db, static_cast<uint32_t>(size)));
  map.SetData(e, offset, size);
  if (size != 0) {
    HandleLock lock(h);
    change.Write(kDatabaseHeaderSize + static_cast<uint32_t>(offset), lock.Address(), static_cast<uint32_t>(size));
    if (attributes & kRecordPurgeable) change.PurgeAfterCommit(h);
  }
  map.SetAttributes(e, attributes & ~kRecordChanged);
}

// The header's first 16 bytes, its tail, then the map at its place, where the file ends. With
// leavePendingOut, changes not yet written stay out of the file.
void WriteDatabaseMap(Database* db, DatabaseChange& change, bool leavePendingOut) {
  std::vector<uint8_t> bytes = WithDatabaseMemory([&] { return db->map.Bytes(leavePendingOut); });
  uint32_t mapOffset = static_cast<uint32_t>(db->map.Header().mapOffset);
  change.Write(0, bytes.data(), kHeaderCopySize);
  change.Write(kHeaderTailOffset, db->headerTail, kHeaderTailSize);
  uint64_t end = static_cast<uint64_t>(mapOffset) + bytes.size();
  change.Write(mapOffset, std::move(bytes));
  if (!change.SetLength(end)) RaiseDatabaseError(kDbLengthNotSet, NIL);
}

// Moves count bytes of the file down from one position to a lower one, block by block.
void MoveDown(DatabaseChange& change, uint32_t from, uint32_t to, uint32_t count) {
  std::vector<uint8_t> block = WithDatabaseMemory([&] { return std::vector<uint8_t>(std::min(count, kMoveChunk)); });
  for (uint32_t done = 0; done < count;) {
    uint32_t n = std::min(count - done, kMoveChunk);
    change.Read(from + done, block.data(), n);
    change.Write(to + done, block.data(), n);
    done += n;
  }
}

struct Extent {
  RecordLoc loc;
  uint32_t offset;
  uint32_t size;
};

}  // namespace

// --- native operations ---

void UpdateDatabase(Database* db) {
  DatabaseMap& map = db->map;
  uint64_t live = 0;
  map.ForEachRecord([&](RecordLoc, uint32_t e) {
    if (map.Size(e) > 0) live += static_cast<uint32_t>(map.Size(e));
  });
  uint64_t total = map.DataLength();
  CheckHeaderCopy(db);
  if (map.HasFlag(kMapReadOnly) || !map.HasFlag(kMapChanged)) return;
  if (live < total * 7 / 10 && CompactDatabasesWanted()) return CompactDatabase(db);
  DatabaseChange change(db);
  ReorganiseIfNeeded(db);
  CheckLayout(db);
  uint64_t length = static_cast<uint64_t>(map.Header().mapOffset) + map.MapLength();
  map.ForEachRecord([&](RecordLoc, uint32_t e) {
    int32_t size = GetHandleSize(map.HandleAt(e));
    if ((map.Attributes(e) & kRecordChanged) && size > map.Size(e)) length += static_cast<uint32_t>(size);
  });
  if (!change.SetLength(length)) RaiseDatabaseError(kDbLengthNotSet, NIL);
  map.ForEachRecord([&](RecordLoc loc, uint32_t) { WriteChangedRecord(db, loc, change); });
  map.SetFlags(map.Flags() & ~(kMapNeedsReorganising | kMapChanged));
  WriteDatabaseMap(db, change, false);
  change.Commit();
}

// Records with their data in the file move down in the order of their offsets; the changed ones,
// and those not yet written, follow from their handles.
void CompactDatabase(Database* db) {
  DatabaseMap& map = db->map;
  EnsureWritable(db);
  CheckHeaderCopy(db);
  DatabaseChange change(db);
  ReorganiseIfNeeded(db);
  CheckLayout(db);
  map.SetFlags(map.Flags() & ~(kMapNeedsReorganising | kMapChanged));
  std::vector<Extent> stored, fromHandles;
  WithDatabaseMemory([&] {
    map.ForEachRecord([&](RecordLoc loc, uint32_t e) {
      if (map.DataOffset(e) >= 0 && !(map.Attributes(e) & kRecordChanged))
        stored.push_back(Extent{loc, static_cast<uint32_t>(map.DataOffset(e)), static_cast<uint32_t>(map.Size(e))});
      else
        fromHandles.push_back(Extent{loc, 0, 0});
    });
  });
  std::stable_sort(stored.begin(), stored.end(), [](const Extent& a, const Extent& b) {
    if (a.offset != b.offset) return a.offset < b.offset;
    return a.size == 0 && b.size != 0;
  });
  std::reverse(fromHandles.begin(), fromHandles.end());
  uint32_t sum = 0;
  for (const Extent& x : stored) {
    if (x.offset != sum) {
      MoveDown(change, kDatabaseHeaderSize + x.offset, kDatabaseHeaderSize + sum, x.size);
      map.SetData(map.Entry(x.loc), static_cast<int32_t>(sum), static_cast<int32_t>(x.size));
    }
    sum += x.size;
  }
  map.SetDataLength(sum);
  for (const Extent& x : fromHandles) {
    uint32_t e = map.Entry(x.loc);
    uint8_t attributes = map.Attributes(e);
    Handle h = map.HandleAt(e);
    uint32_t size = static_cast<uint32_t>(GetHandleSize(h));
    uint32_t offset = AppendData(db, size);
    map.SetData(e, static_cast<int32_t>(offset), static_cast<int32_t>(size));
    map.SetAttributes(e, attributes & ~kRecordChanged);
    if (size == 0) continue;
    HandleLock lock(h);
    change.Write(kDatabaseHeaderSize + offset, lock.Address(), size);
    if (attributes & kRecordPurgeable) change.PurgeAfterCommit(h);
  }
  WriteDatabaseMap(db, change, false);
  change.Commit();
}

// The record and the map are written together, so the file never holds data of a record that its
// map does not place.
void WriteRecord(Handle h) {
  FoundRecord found = RecordOfHandle(h);
  Database* db = found.db;
  if (!(db->map.Attributes(db->map.Entry(found.loc)) & kRecordChanged)) return;
  DatabaseChange change(db);
  WriteChangedRecord(db, found.loc, change);
  ReorganiseIfNeeded(db);
  WriteDatabaseMap(db, change, true);
  change.Commit();
}

// The file's bytes go where the map was, and the map follows them.
void AddRecordFromFile(Value pathname, OSType type, int32_t id, const uint8_t* name, Database* db, Value progress) {
  ObjFile source;
  source.FromFileSpec(FileSpec::FromValue(pathname), OpenMode::kRead, RaiseMode::kRaise, ObjFileKind::kPlain);
  uint32_t size = source.GetLength();
  EnsureWritable(db);
  DatabaseChange change(db);
  DatabaseMap& map = db->map;
  RecordLoc loc = WithDatabaseMemory([&] { return map.AddRecordEntry(type, id, name, GetDateTime()); });
  uint32_t offset = AppendData(db, size);
  map.SetData(map.Entry(loc), static_cast<int32_t>(offset), static_cast<int32_t>(size));
  DataAreaWriter writer(change, offset);
  source.SetStreamPos(0);
  CopyStreamBytes(&source, &writer, size, nullptr, progress);
  ReorganiseIfNeeded(db);
  WriteDatabaseMap(db, change, true);
  change.Commit();
}

// The target is made, or emptied, even when the record is missing.
bool CopyRecordToFile(OSType type, int32_t id, Database* db, Value pathname, Value progress) {
  ObjFile target;
  target.FromFileSpec(FileSpec::FromValue(pathname), OpenMode::kReplace, RaiseMode::kRaise, ObjFileKind::kPlain);
  std::optional<RecordLoc> loc = WithDatabaseMemory([&] { return db->map.FindById(type, id); });
  if (!loc) return false;
  uint32_t e = db->map.Entry(*loc);
  int32_t offset = db->map.DataOffset(e);
  if (offset < 0) return false;
  bool translate = IsTextRecordType(type) && !(db->map.Attributes(e) & kRecordWindowsText);
  DatabaseInUse inUse(db);
  DataAreaReader reader(db, static_cast<uint32_t>(offset));
  CopyStreamBytes(&reader, &target, static_cast<uint32_t>(db->map.Size(e)), translate ? TranslateChunk : nullptr,
                  progress);
  return true;
}
