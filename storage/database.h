// Record databases: the open databases and their one open file, records found by type and id or
// by name and loaded into handles, records changed in memory, and their language values.
//
// - storage/database*.{h,cpp} are the module `Kernel/Database`: the format and its tests, the map
//   (`DatabaseMap`: the file's map bytes before the name list, and the name list, edited in place;
//   lookups walk the lists until they outnumber the changes, then use an index), the engine, the
//   writing operations and the primitives.
// - A "database" value holds its database's serial number, never a pointer: every use looks it up
//   among the open databases, so a value of a closed database is database error 5. A "record" value
//   holds the record's data handle; handle 0 belongs to no record.
// - Every open database holds its file from its opening to its closing, letting others only read
//   it (`FileSharing::kRead`): a file that one opening, in this program or another, holds for
//   writing opens nowhere else, and one held for reading opens nowhere for writing. The opening the
//   system refuses is kernel error 38 with the pathname, so that no map is written over another's
//   records and no read meets bytes that another program moved.
// - An operation that writes a database file, or copies a record while calling the language, keeps
//   its database in use: closing it or starting another write of it meanwhile is kernel error 38.
// - Every write of a database file (update, compaction, write-record, add-record from a file) is
//   one all-or-nothing change through the rollback journal of storage/file_transaction.h; when it
//   fails the map is put back as it was, and a changed handle is made purgeable only after its data
//   are in the file.
// - A record's name is at most 255 bytes, as the map's length byte counts them. The primitives
//   that take a name (add-record, set-record-info, get-record with a string) refuse a longer one
//   with kernel error 2 naming it before anything changes, and never cut it. Names are found
//   without regard to case through `UpperCaseTable`, accents counting.
// - A typed read (get-record-number, -string, -vector, -array) of a record without a handle reads
//   it through a handle of its own, disposed when the read ends, so that reads of any number of
//   records hold no handle; a record that had a handle before the read (the program's) keeps it.
// - New databases take the application's creator through `ApplicationCreator`
//   (storage/application_creator.h), which the application module installs.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "kernel/cpp_object.h"
#include "kernel/four_char_code.h"
#include "kernel/heap.h"
#include "kernel/kstring.h"
#include "kernel/value.h"
#include "storage/database_map.h"
#include "storage/file_spec.h"
#include "storage/obj_file.h"

// Whether a record's data are read from the file when it is found: a type of its own, so that no
// caller passes the flag the wrong way round.
enum class RecordLoad : bool { kLoad, kNoLoad };
enum class CloseUpdate : bool { kUpdate, kSkip };
enum class RecordRelease : bool { kDispose, kDetach };

class Database : public FileSpec {
 public:
  DatabaseMap map;
  std::unique_ptr<ObjFile> file;  // held while the database is open
  Database* next = nullptr;
  bool writable = false;
  uint8_t headerTail[kHeaderTailSize] = {};
  uint32_t serial = 0;            // the raw pointer of its language values
  int32_t busy = 0;               // copies running callbacks: the file may not change nor close
};

// The newest open database first.
extern Database* OpenDatabases;

// Database errors (kind 1011).
enum DatabaseError : int32_t {
  kDbBadFile = 1,
  kDbNoMemory = 2,
  kDbNoRecord = 5,
  kDbFileExists = 6,
  kDbHandleOwned = 7,
  kDbReadOnly = 9,
  kDbBadHeaderCopy = 10,
  kDbShortRead = 12,
  kDbShortHeader = 13,
  kDbNoFile = 14,
  kDbLengthNotSet = 15,
};

// Files.
Value CreateDatabaseFile(Value pathname, OSType creator, OSType type);
void WriteNewDatabase(FileSpec& spec, OSType creator, OSType type);
bool IsDatabaseFile(FileSpec& spec);
bool IsDatabaseStream(CppObject& stream);

Database* OpenDatabase(Value pathname, bool writable);
void CloseDatabase(Database* db, CloseUpdate update);
Database* FindOpenedDatabase(Value pathname);
// After a file was renamed: every open database of the old path (full paths compared without
// regard to case) takes the new one, by which its file is opened from then on.
void RenameOpenDatabases(FileSpec& from, FileSpec& to);
// The database's open file, opened again when a rename could not reopen it.
ObjFile& DatabaseFile(Database* db);
// Database error 9 when the database was opened read-only.
void EnsureWritable(Database* db);
// Kernel error 38 with the pathname while the database is in use by an operation that calls the
// language or writes its file.
void EnsureNotBusy(Database* db);

// While one lives the database is in use: it neither closes nor starts another write of its file.
class DatabaseInUse {
 public:
  explicit DatabaseInUse(Database* db);
  ~DatabaseInUse();
  DatabaseInUse(const DatabaseInUse&) = delete;
  DatabaseInUse& operator=(const DatabaseInUse&) = delete;

 private:
  Database* db_;
};

// The value of Compact-Databases? is not nil: an update with much dead space compacts instead.
bool CompactDatabasesWanted();

// Records: the handle of the record's data (loaded unless kNoLoad), or 0 when there is none.
Handle GetRecord(OSType type, int32_t id, Database* db, RecordLoad load);
Handle GetNamedRecord(OSType type, const uint8_t* name, Database* db, RecordLoad load);
// 0 for a negative index; database error 5 when the index is not below the type's record count.
Handle GetIndexedRecord(OSType type, int32_t index, Database* db, RecordLoad load);
int32_t CountRecords(OSType type, Database* db);
int32_t CountRecordTypes(Database* db);
// The code 0 (four blanks as a string) for an index out of range.
OSType GetIndexedType(int32_t index, Database* db);
void LoadRecordData(Database* db, RecordLoc loc, RecordLoad load);
bool IsTextRecordType(OSType type);

// The record a handle is the data of, in the newest database that owns it; never raises.
struct FoundRecord {
  Database* db;
  RecordLoc loc;
};
bool FindRecordByHandle(Handle h, FoundRecord* found);
// As FindRecordByHandle, database error 5 when no open database owns the handle.
FoundRecord RecordOfHandle(Handle h);

void LoadRecord(Handle h);
void ReleaseRecord(Handle h, RecordRelease release);
Database* HomeDatabase(Handle h);
struct RecordInfo {
  int32_t id;
  OSType type;
  uint8_t name[kPStrBufferSize];  // counted, empty when the record has none
};
RecordInfo GetRecordInfo(Handle h);
int32_t GetRecordSize(Handle h);
uint32_t GetRecordTime(Handle h);
uint8_t GetRecordAttributes(Handle h);
void ChangedRecord(Handle h);
void SetRecordTime(Handle h, uint32_t time);
void SetRecordAttributes(Handle h, uint8_t attributes);
void SetRecordPurgeable(Handle h);
void SetRecordInfo(Handle h, int32_t id, const uint8_t* name);
void AddRecord(Handle h, OSType type, int32_t id, const uint8_t* name, Database* db);
void RemoveRecord(Handle h);
int32_t UniqueRecordID(OSType type, const std::vector<Database*>& databases);
bool CopyRecordToFile(OSType type, int32_t id, Database* db, Value pathname, Value progress);

// Writing: the record now, every change, all data packed, a file's bytes as a new record. Each
// leaves the file with all of its change or none of it.
void WriteRecord(Handle h);
void UpdateDatabase(Database* db);
void CompactDatabase(Database* db);
void AddRecordFromFile(Value pathname, OSType type, int32_t id, const uint8_t* name, Database* db, Value progress);

// Language values: a database value holds the database's serial number, a record value its handle.
Value NewDatabaseValue(Database* db);
// The open database a value names; database error 5 when it names none (a closed one included).
Database* DatabaseOfValue(Value v);
Value NewRecordValue(Handle h);
// The handle of a record value (or of any pointer value); kernel error 2 for another value.
Handle HandleOfValue(Value v);

// Database error 2: memory for a map or a record cannot be had.
[[noreturn]] void RaiseDatabaseMemoryError();
// Runs a step that allocates native memory; memory that cannot be had is database error 2.
template <typename F>
auto WithDatabaseMemory(F step) -> decltype(step()) {
  try {
    return step();
  } catch (const std::bad_alloc&) {
    RaiseDatabaseMemoryError();
  }
}

void DefineDatabasePrimitives(class Module& module);
