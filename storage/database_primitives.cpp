// The record-database primitives: databases and records from the language, and records of
// numbers, strings, vectors and arrays read and written whole.
#include <cstring>
#include <optional>

#include "kernel/binding.h"
#include "kernel/byte_order.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/karray.h"
#include "kernel/kstring.h"
#include "kernel/memory.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/pointer_type.h"
#include "kernel/stream.h"
#include "kernel/symbol.h"
#include "kernel/vector.h"
#include "storage/application_creator.h"
#include "storage/database.h"
#include "storage/obj_file.h"

namespace {

// Turns calls from the language into work on record databases: arguments become type codes, ids,
// counted names and database pointers, then the storage functions do the job and their results
// become values again. Records of numbers, strings, vectors and arrays are read through
// TypedRecord, which keeps the data locked while a primitive decodes it, and written through
// PutTypedRecord, which sizes the record, fills it, updates the database and lets the handle go.
// The option keywords are shared state that DefineDatabasePrimitives must set before a primitive
// with options runs.
constexpr uint32_t kCountBytes = 4;  // vectors and arrays: the element count
constexpr uint32_t kRankBytes = 2;   // arrays: the number of dimensions, then 2 bytes each
constexpr uint32_t kDimensionBytes = 2;
constexpr uint32_t kWordBytes = 4;
// The map and the handle calls take sizes as signed 32-bit numbers, so a larger size must be
// refused before it is cast.
constexpr uint32_t kMaxRecordSize = INT32_MAX;

// NIL until DefineDatabasePrimitives interns them; CodeOption and PrimOpenDatabase look options up
// by these values.
Value creatorKeyword = NIL, typeKeyword = NIL, modeKeyword = NIL;

// --- arguments ---

OSType TypeArgument(Value type) { return StringToOSType(type); }

// A name may be left out: nil is the empty name. The map stores a name behind a length byte: a
// longer one is kernel error 2 with it, never cut, since names that differ past the cut would name
// one record.
CountedString NameArgument(Value name) {
  if (name == NIL) return CountedString("");
  // Tested on the full string before the conversion, so the length is known to fit its byte: 255
  // characters is the most a length byte can count.
  if (StringLength(StringArgument(name)) > kMaxPStrLength) RaiseError(kErrBadArgument, name);
  return StringToPStr(name);
}

RecordLoad LoadArgument(Value noLoad) { return IsTrue(noLoad) ? RecordLoad::kNoLoad : RecordLoad::kLoad; }

// A lookup that finds nothing gives a null handle, which the program sees as nil and not as a
// record value around null.
Value RecordOrNil(Handle h) { return h ? NewRecordValue(h) : NIL; }

OSType CodeOption(Value keyword, const Value* rest, Value fallback) {
  return StringToOSType(GetKeywordArg(keyword, rest, fallback));
}

// The application's creator when it declares one as a string, else LISP.
OSType CreatorOption(const Value* rest) {
  // An application creator of another kind than a string is passed over here, since StringToOSType
  // is given the fallback when the keyword is absent.
  Value creator = ApplicationCreator();
  if (GetTag(creator) != TAG_STRING) creator = NewStringCopy("LISP");
  return CodeOption(creatorKeyword, rest, creator);
}

OSType TypeOption(const Value* rest) { return CodeOption(typeKeyword, rest, NewStringCopy("TEXT")); }

// --- typed records ---

// Words that mean the same in every run of the program: integers (characters among them) and the
// constant words. Anything else would name a node of the run that wrote it.
bool IsImmediateWord(Value w) {
  // An integer must also have every bit outside the tag and payload masks clear; a word with the
  // right tag and a stray bit is refused. NIL and NO_VALUE are matched as whole words.
  return (GetTag(w) == TAG_INTEGER && (w & ~(kTagMask | kPayloadMask)) == 0) || w == NIL || w == NO_VALUE;
}

// The record's data, loaded and locked for one read; kernel error 26 when there is none. A handle
// that the record had before the read (one the program holds from get-record, or a record added or
// changed and not yet written) stays the record's, purgeable again unless changes wait to be
// written. A handle the read made is given back when the read ends, however it ends: the program
// never holds it and so could never release it, and reads of any number of records one after
// another would otherwise fill the handle table.
class TypedRecord {
 public:
  // Arguments are converted before the lookup, so a bad one raises while there is nothing to undo.
  TypedRecord(Value type, Value id, Value database) : db_(DatabaseOfValue(database)) {
    OSType code = TypeArgument(type);
    int32_t number = ValueToLong(id);
    // The lookup can build the map's index, which takes memory, so it runs inside
    // WithDatabaseMemory.
    std::optional<RecordLoc> loc = WithDatabaseMemory([&] { return db_->map.FindById(code, number); });
    if (!loc) RaiseError(kErrRecordNotFound, NIL);
    // Must be read before the load fills the slot. Afterwards the slot is no longer 0, and a
    // handle made here would pass for one the program holds and not be given back.
    madeByRead_ = db_->map.HandleAt(db_->map.Entry(*loc)) == 0;
    // The destructor does not run for an object whose constructor throws, so the catch block has
    // to do the giving back itself.
    try {
      LoadRecordData(db_, *loc, RecordLoad::kLoad);
      handle_ = db_->map.HandleAt(db_->map.Entry(*loc));
      size_ = static_cast<uint32_t>(GetHandleSize(handle_));
      // An empty record is not locked and leaves data_ null; the destructor takes a non-null data_
      // as the sign that there is a lock to undo.
      if (size_) data_ = static_cast<const uint8_t*>(HLock(handle_));
    } catch (...) {
      // Read from the slot again, because the failure may have come before handle_ was set.
      if (madeByRead_) GiveBack(db_->map.HandleAt(db_->map.Entry(*loc)));
      throw;
    }
  }
  // The lock goes first, before the handle is disposed or made purgeable.
  ~TypedRecord() {
    if (data_) HUnlock(handle_);
    if (madeByRead_) {
      GiveBack(handle_);
      return;
    }
    FoundRecord found;
    // The record is looked up afresh by its handle, as a RecordLoc holds only until the lists
    // change. One marked changed is not made purgeable: its new bytes may exist in memory alone.
    if (FindRecordByHandle(handle_, &found) &&
        !(found.db->map.Attributes(found.db->map.Entry(found.loc)) & kRecordChanged))
      HPurge(handle_);
  }
  // A copy would unlock and give back the same handle a second time.
  TypedRecord(const TypedRecord&) = delete;
  TypedRecord& operator=(const TypedRecord&) = delete;

  uint32_t Size() const { return size_; }
  // Null for an empty record, so callers check Size() or the pointer before they read.
  const uint8_t* Data() const { return data_; }
  // The bytes do not hold the kind's stored form.
  [[noreturn]] void BadForm() const { RaiseError(kErrRecordForm, NIL); }
  // A little-endian 32-bit count at the offset, and the words that follow within the record.
  uint32_t Count(uint32_t at, uint32_t before) const {
    // The caller must have checked that four bytes lie at the offset; the bounds test below covers
    // only what the count claims.
    int32_t count;
    memcpy(&count, data_ + at, sizeof count);
    // The sum is done in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and
    // pass. With 12 bytes and 4 before the words, a count of 2 fits exactly (4 + 8) and 3 is
    // refused (4 + 12).
    if (count < 0 || before + static_cast<uint64_t>(kWordBytes) * static_cast<uint32_t>(count) > size_) BadForm();
    return static_cast<uint32_t>(count);
  }
  // Relies on Count having shown that the words lie within the record. Callers run it before they
  // build a value, so no foreign word gets into one.
  void CheckWords(uint32_t at, uint32_t count) const {
    for (uint32_t i = 0; i < count; i++) {
      Value w;
      // Copied rather than read through a pointer, since the words may be unaligned: in an array
      // of rank 2 they start at byte 10.
      memcpy(&w, data_ + at + kWordBytes * i, sizeof w);
      if (!IsImmediateWord(w)) BadForm();
    }
  }

 private:
  // The record's handle slot emptied and the handle disposed; never raises.
  static void GiveBack(Handle h) {
    // A handle that no longer belongs to a record, or a slot that was never filled, is left alone.
    FoundRecord found;
    if (FindRecordByHandle(h, &found)) ReleaseRecord(h, RecordRelease::kDispose);
  }

  Database* db_;
  bool madeByRead_ = false;
  Handle handle_ = 0;
  uint32_t size_ = 0;
  const uint8_t* data_ = nullptr;
};

// The record of the type and id, resized to the size, or a new one; filled, written at once, and
// let go. A read-only database is refused before anything changes.
template <typename Fill>
void PutTypedRecord(uint64_t size, Value type, Value id, Value database, Fill fill) {
  // Converting the arguments first means that a wrong database, type or id raises before a record
  // is touched.
  Database* db = DatabaseOfValue(database);
  OSType code = TypeArgument(type);
  int32_t number = ValueToLong(id);
  EnsureWritable(db);
  // Compared while still 64 bits wide; the casts to int32_t below depend on it.
  if (size > kMaxRecordSize) RaiseError(kErrMemory, NIL);
  // Null means there is no such record, which leads to the branch that adds one. A record that
  // exists keeps its name, as only its size and bytes are replaced.
  Handle h = GetRecord(code, number, db, RecordLoad::kLoad);
  if (h) {
    SetHandleSizeOrError(h, static_cast<int32_t>(size));
    ChangedRecord(h);
  } else {
    // The new handle is this function's to dispose until AddRecord succeeds; after that it belongs
    // to the record, and the release at the end deals with it.
    h = NewHandleOrError(static_cast<int32_t>(size));
    try {
      AddRecord(h, code, number, NameArgument(NIL).Bytes(), db);
    } catch (...) {
      DisposeHandle(h);
      throw;
    }
  }
  if (size) {
    // The lock lasts for this block only, so it is gone before the update and the release. The
    // address is good for the fill and no longer.
    HandleLock lock(h);
    fill(static_cast<uint8_t*>(lock.Address()));
  }
  // Must come before the release, which disposes the handle and with it the bytes just filled in.
  UpdateDatabase(db);
  ReleaseRecord(h, RecordRelease::kDispose);
}

// --- primitives: databases ---

Value PrimCreateDatabase(Value pathname, Value* rest) {
  return CreateDatabaseFile(pathname, CreatorOption(rest), TypeOption(rest));
}

Value PrimCreateDatabaseIn(Value pathname, Value* rest) {
  FileSpec spec = FileSpec::FromValue(pathname);
  WriteNewDatabase(spec, CreatorOption(rest), TypeOption(rest));
  return spec.GetValue();
}

Value PrimIsDatabase(Value x) {
  // An object is taken as an input stream and tested through it; any other value is taken as a
  // pathname.
  if (IsObjectValue(x)) return Bool(IsDatabaseStream(*GetInputStream(x)));
  FileSpec spec = FileSpec::FromValue(x);
  return Bool(IsDatabaseFile(spec));
}

Value PrimOpenDatabase(Value pathname, Value* rest) {
  // With no mode given the database opens for reading only; a mode other than the three known
  // symbols is an error, not a default.
  Value mode = GetKeywordArg(modeKeyword, rest, NIL);
  bool writable;
  if (mode == NIL || mode == openModeSymbols.input)
    writable = false;
  else if (mode == openModeSymbols.output || mode == openModeSymbols.inputOutput)
    writable = true;
  else
    RaiseError(kErrBadArgument, mode);
  return NewDatabaseValue(OpenDatabase(pathname, writable));
}

Value PrimCloseDatabase(Value database, Value skipUpdate) {
  CloseDatabase(DatabaseOfValue(database), IsTrue(skipUpdate) ? CloseUpdate::kSkip : CloseUpdate::kUpdate);
  // Cleared after the close, which needs the pointer, so that the value no longer leads to the
  // closed database. If the close raises, this is not reached and the value keeps its pointer.
  PointerType::SetRawPointer(database, nullptr);
  return NO_VALUE;
}

Value PrimFindOpenedDatabase(Value pathname) {
  Database* db = FindOpenedDatabase(pathname);
  return db ? NewDatabaseValue(db) : NIL;
}

Value PrimCompactDatabase(Value database) {
  CompactDatabase(DatabaseOfValue(database));
  return NO_VALUE;
}

Value PrimIsDatabaseReadOnly(Value database) { return Bool(!DatabaseOfValue(database)->writable); }

Value PrimUpdateDatabase(Value database) {
  UpdateDatabase(DatabaseOfValue(database));
  return NO_VALUE;
}

Value PrimHomeDatabase(Value record) { return NewDatabaseValue(HomeDatabase(HandleOfValue(record))); }

Value PrimCountRecords(Value type, Value database) {
  return LongToValue(CountRecords(TypeArgument(type), DatabaseOfValue(database)));
}

Value PrimCountRecordTypes(Value database) { return LongToValue(CountRecordTypes(DatabaseOfValue(database))); }

Value PrimGetIndexedType(Value index, Value database) {
  return OSTypeToString(GetIndexedType(ValueToLong(index), DatabaseOfValue(database)));
}

Value PrimUniqueRecordId(Value type, Value* databases) {
  OSType code = TypeArgument(type);
  std::vector<Database*> list;
  // The rest arguments end with END. Each one is resolved to its database before an id is sought,
  // so one bad value stops the call early.
  for (; *databases != END; databases++) list.push_back(DatabaseOfValue(*databases));
  return LongToValue(UniqueRecordID(code, list));
}

// --- primitives: records ---

Value PrimGetIndexedRecord(Value type, Value index, Value database, Value noLoad) {
  return RecordOrNil(
      GetIndexedRecord(TypeArgument(type), ValueToLong(index), DatabaseOfValue(database), LoadArgument(noLoad)));
}

Value PrimGetRecord(Value type, Value id, Value database, Value noLoad) {
  OSType code = TypeArgument(type);
  Database* db = DatabaseOfValue(database);
  // The tag of the id picks the search: a string goes by name, anything else must convert to a
  // number and goes by id.
  if (GetTag(id) == TAG_STRING)
    return RecordOrNil(GetNamedRecord(code, NameArgument(id).Bytes(), db, LoadArgument(noLoad)));
  return RecordOrNil(GetRecord(code, ValueToLong(id), db, LoadArgument(noLoad)));
}

Value PrimGetRecordIntoFile(Value type, Value id, Value database, Value pathname, Value progress) {
  return Bool(CopyRecordToFile(TypeArgument(type), ValueToLong(id), DatabaseOfValue(database), pathname, progress));
}

Value PrimLoadRecord(Value record) {
  LoadRecord(HandleOfValue(record));
  return NO_VALUE;
}

Value PrimWriteRecord(Value record) {
  WriteRecord(HandleOfValue(record));
  return NO_VALUE;
}

Value PrimReleaseRecord(Value record) {
  ReleaseRecord(HandleOfValue(record), RecordRelease::kDispose);
  return NO_VALUE;
}

Value PrimDetachRecord(Value record) {
  // The detach runs first, so if it raises the value is still a record; only then is it adopted as
  // a plain handle.
  ReleaseRecord(HandleOfValue(record), RecordRelease::kDetach);
  PointerTypeAt(kHandleType).Adopt(record);
  return NO_VALUE;
}

Value PrimGetRecordId(Value record) { return LongToValue(GetRecordInfo(HandleOfValue(record)).id); }

Value PrimGetRecordName(Value record) { return NewStringFromPStr(GetRecordInfo(HandleOfValue(record)).name); }

Value PrimGetRecordSize(Value record) { return LongToValue(GetRecordSize(HandleOfValue(record))); }

// The map keeps the time as an unsigned 32-bit number; passed as signed, times from 0x80000000 up
// would come out negative.
Value PrimGetRecordTime(Value record) { return ULongToValue(GetRecordTime(HandleOfValue(record))); }

Value PrimSetRecordTime(Value record, Value time) {
  SetRecordTime(HandleOfValue(record), ValueToULong(time));
  return NO_VALUE;
}

Value PrimGetRecordAttributes(Value record) { return LongToValue(GetRecordAttributes(HandleOfValue(record))); }

Value PrimGetRecordPurgeable(Value record) {
  return Bool((GetRecordAttributes(HandleOfValue(record)) & kRecordPurgeable) != 0);
}

Value PrimSetRecordInfo(Value record, Value id, Value name) {
  Handle h = HandleOfValue(record);
  int32_t number = ValueToLong(id);
  // A nil name arrives here as the empty name, which leaves the record without one.
  SetRecordInfo(h, number, NameArgument(name).Bytes());
  return NO_VALUE;
}

Value PrimSetRecordAttributes(Value record, Value attributes) {
  // Only the low 8 bits are kept, the width of the attribute byte: 0x120 is stored as 0x20.
  SetRecordAttributes(HandleOfValue(record), static_cast<uint8_t>(ValueToLong(attributes)));
  return NO_VALUE;
}

Value PrimSetRecordPurgeable(Value record) {
  SetRecordPurgeable(HandleOfValue(record));
  return NO_VALUE;
}

Value PrimChangedRecord(Value record) {
  ChangedRecord(HandleOfValue(record));
  return NO_VALUE;
}

Value PrimAddRecord(Value source, Value type, Value id, Value name, Value database, Value progress) {
  OSType code = TypeArgument(type);
  int32_t number = ValueToLong(id);
  // Held in a local so that the bytes it lends to the add outlive the call.
  const CountedString counted = NameArgument(name);
  Database* db = DatabaseOfValue(database);
  // A pointer value is a handle already in memory, which the record takes over; anything else is a
  // source file to copy from.
  if (GetTag(source) == TAG_POINTER) {
    AddRecord(GetRawHandle(source), code, number, counted.Bytes(), db);
    // Done only once the add has succeeded, so a failed add leaves the source the plain handle it
    // was.
    PointerTypeAt(kRecordType).Adopt(source);
  } else {
    AddRecordFromFile(source, code, number, counted.Bytes(), db, progress);
  }
  return NO_VALUE;
}

Value PrimRemoveRecord(Value record) {
  RemoveRecord(HandleOfValue(record));
  PointerTypeAt(kHandleType).Adopt(record);
  return NO_VALUE;
}

// Purgeable records stay loaded while the function runs, however it ends.
Value PrimWithRecordContent(Value record, Value function) {
  Handle h = HandleOfValue(record);
  bool purgeable = (GetRecordAttributes(h) & kRecordPurgeable) != 0;
  LoadRecord(h);
  // A record without the purgeable attribute needs no guard, so the function is called directly.
  if (!purgeable) return CallFunction(function, END);
  struct PurgeableAgain {
    Handle h;
    ~PurgeableAgain() {
      FoundRecord found;
      // The function may have released, removed or changed the record, so it is found again by
      // handle. If it is gone the handle is not touched, and if it is changed it stays in memory.
      if (FindRecordByHandle(h, &found) && !(found.db->map.Attributes(found.db->map.Entry(found.loc)) & kRecordChanged))
        HPurge(h);
    }
  } again{h};
  // The guard above already exists at this point, so the state is put back whether the function
  // returns or raises.
  HNoPurge(h);
  return CallFunction(function, END);
}

// --- primitives: typed records ---

Value PrimGetRecordNumber(Value type, Value id, Value database) {
  TypedRecord record(type, id, database);
  // Two bytes, high byte first; the cast to int16_t carries the sign over, so FF FE reads as -2
  // and not 65534.
  if (record.Size() == 2) return LongToValue(static_cast<int16_t>(record.Data()[0] << 8 | record.Data()[1]));
  if (record.Size() != 4) record.BadForm();
  return LongToValue(ReadSigned32(record.Data()));
}

Value PrimPutRecordNumber(Value number, Value type, Value id, Value database) {
  int32_t n = ValueToLong(number);
  // The size of the record tells the reader which form it holds: -32768 to 32767 take 2 bytes,
  // while 32768 takes 4.
  bool small = n >= INT16_MIN && n <= INT16_MAX;
  PutTypedRecord(small ? 2 : 4, type, id, database, [&](uint8_t* data) {
    if (small) {
      WriteBig16(data, static_cast<uint16_t>(n));
    } else {
      WriteSigned32(data, n);
    }
  });
  return NO_VALUE;
}

// The characters up to the first zero byte, or to the record's end.
Value PrimGetRecordString(Value type, Value id, Value database) {
  TypedRecord record(type, id, database);
  const uint8_t* data = record.Data();
  // The search for the zero byte stops at the record's size, so a record without one is still read
  // within its bounds. An empty record has no data and gives the empty string.
  uint32_t length = data ? static_cast<uint32_t>(strnlen(reinterpret_cast<const char*>(data), record.Size())) : 0;
  ReserveTempBuffer(length);
  if (length) memcpy(TempString, data, length);
  TempString[length] = 0;
  return NewString(reinterpret_cast<char*>(TempString));
}

Value PrimPutRecordString(Value string, Value type, Value id, Value database) {
  uint32_t length = StringLength(string);
  // The terminating zero is stored too: "abc" makes a record of 4 bytes. The 1ull makes the sum 64
  // bits wide, so a huge length cannot wrap to a small size.
  PutTypedRecord(length + 1ull, type, id, database, [&](uint8_t* data) { memcpy(data, StringText(string), length + 1); });
  return NO_VALUE;
}

Value PrimGetRecordVector(Value type, Value id, Value database) {
  TypedRecord record(type, id, database);
  // Count reads its four bytes unchecked, so they must be shown to exist first.
  if (record.Size() < kCountBytes) record.BadForm();
  uint32_t count = record.Count(0, kCountBytes);
  record.CheckWords(kCountBytes, count);
  Value vector = NewVector(count, NIL);
  for (uint32_t i = 0; i < count; i++) {
    Value w;
    // The address stays good although NewVector has allocated since the load, because the record
    // is locked for the whole life of the TypedRecord.
    memcpy(&w, record.Data() + kCountBytes + kWordBytes * i, sizeof w);
    VectorSet(vector, static_cast<int32_t>(i), w);
  }
  return vector;
}

Value PrimPutRecordVector(Value vector, Value type, Value id, Value database) {
  if (!IsVector(vector)) RaiseError(kErrBadArgument, vector);
  uint32_t count = static_cast<uint32_t>(VectorLength(vector));
  // The count word and then the elements, as PrimGetRecordVector reads them back: 3 elements take
  // 4 + 12 = 16 bytes.
  PutTypedRecord(kCountBytes + static_cast<uint64_t>(kWordBytes) * count, type, id, database, [&](uint8_t* data) {
    memcpy(data, DataOf(vector), kCountBytes + kWordBytes * count);
  });
  return NO_VALUE;
}

// The stored form is the array's block: its count, its rank, its dimensions whose product is the
// count, then the words.
Value PrimGetRecordArray(Value type, Value id, Value database) {
  TypedRecord record(type, id, database);
  if (record.Size() < kCountBytes + kRankBytes) record.BadForm();
  int16_t rank;
  memcpy(&rank, record.Data() + kCountBytes, sizeof rank);
  // A negative rank would become a huge unsigned number in the header size below.
  if (rank < 0) record.BadForm();
  // Rank 2 gives 4 + 2 + 4 = 10 bytes. The largest rank, 32767, gives 65540, so this cannot
  // overflow.
  uint32_t header = kCountBytes + kRankBytes + kDimensionBytes * static_cast<uint32_t>(rank);
  if (header > record.Size()) record.BadForm();
  uint32_t count = record.Count(0, header);
  uint64_t product = 1;  // stops growing once past the count, so it cannot wrap
  // A zero dimension is noted apart, since the product may have stopped by then: with count 0 and
  // dimensions 5 and 0, the product stays 1 and only this flag makes the total 0.
  bool empty = false;
  for (int32_t k = 0; k < rank; k++) {
    uint16_t dimension;
    memcpy(&dimension, record.Data() + kCountBytes + kRankBytes + kDimensionBytes * k, sizeof dimension);
    if (dimension == 0) empty = true;
    // Dimensions 3 and 4 take the product from 1 to 3 to 12, which suits a count of 12 and fails
    // one of 10. A rank of 0 leaves it at 1, so such an array must hold one element.
    if (product <= count) product *= dimension ? dimension : 1;
  }
  if ((empty ? 0 : product) != count) record.BadForm();
  record.CheckWords(header, count);
  // Fits in 32 bits because Count has shown that it is no more than the record's size. Bytes past
  // it in a longer record are ignored.
  uint32_t size = header + kWordBytes * count;
  ReserveIndirect(size);
  // NewIndirect takes the block from TempString, so the copy has to be complete before the call.
  memcpy(TempString, record.Data(), size);
  return NewIndirect(size, TAG_ARRAY, NODE_ARRAY);
}

Value PrimPutRecordArray(Value array, Value type, Value id, Value database) {
  if (!IsArray(array)) RaiseError(kErrBadArgument, array);
  // Summed in 64 bits so that PutTypedRecord can refuse an array too large for a record instead of
  // getting a wrapped size.
  uint64_t size = kCountBytes + kRankBytes + static_cast<uint64_t>(kDimensionBytes) * ArrayRank(array) +
                  static_cast<uint64_t>(kWordBytes) * static_cast<uint32_t>(ArrayCount(array));
  PutTypedRecord(size, type, id, database, [&](uint8_t* data) { memcpy(data, DataOf(array), size); });
  return NO_VALUE;
}

}  // namespace

// --- registration ---

void DefineDatabasePrimitives(Module& m) {
  // Interned before the primitives are defined, so no option lookup can meet a keyword that is
  // still NIL.
  creatorKeyword = InternKeyword(":creator");
  typeKeyword = InternKeyword(":type");
  modeKeyword = InternKeyword(":mode");
  // The digit must match the number of arguments the function takes; the Rest forms pass one
  // argument and then a list ended by END.
  m.DefinePrimitive1Rest("create-database", PrimCreateDatabase);
  m.DefinePrimitive1Rest("create-database-in", PrimCreateDatabaseIn);
  m.DefinePrimitive1("database?", PrimIsDatabase);
  m.DefinePrimitive1Rest("open-database", PrimOpenDatabase);
  m.DefinePrimitive2("close-database", PrimCloseDatabase);
  m.DefinePrimitive1("find-opened-database", PrimFindOpenedDatabase);
  m.DefinePrimitive1("compact-database", PrimCompactDatabase);
  m.DefinePrimitive1("database-read-only?", PrimIsDatabaseReadOnly);
  m.DefinePrimitive1("update-database", PrimUpdateDatabase);
  m.DefinePrimitive1("home-database", PrimHomeDatabase);
  m.DefinePrimitive2("count-records", PrimCountRecords);
  m.DefinePrimitive1("count-record-types", PrimCountRecordTypes);
  m.DefinePrimitive2("get-indexed-type", PrimGetIndexedType);
  m.DefinePrimitive4("get-indexed-record", PrimGetIndexedRecord);
  m.DefinePrimitive4("get-record", PrimGetRecord);
  m.DefinePrimitive5("get-record-into-file", PrimGetRecordIntoFile);
  m.DefinePrimitive1("load-record", PrimLoadRecord);
  m.DefinePrimitive1("write-record", PrimWriteRecord);
  m.DefinePrimitive1("release-record", PrimReleaseRecord);
  m.DefinePrimitive1("detach-record", PrimDetachRecord);
  m.DefinePrimitive1Rest("unique-record-id", PrimUniqueRecordId);
  m.DefinePrimitive1("get-record-id", PrimGetRecordId);
  m.DefinePrimitive1("get-record-name", PrimGetRecordName);
  m.DefinePrimitive1("get-record-size", PrimGetRecordSize);
  m.DefinePrimitive1("get-record-time", PrimGetRecordTime);
  m.DefinePrimitive2("set-record-time", PrimSetRecordTime);
  m.DefinePrimitive1("get-record-attributes", PrimGetRecordAttributes);
  m.DefinePrimitive1("get-record-purgeable", PrimGetRecordPurgeable);
  m.DefinePrimitive3("set-record-info", PrimSetRecordInfo);
  m.DefinePrimitive2("set-record-attributes", PrimSetRecordAttributes);
  m.DefinePrimitive1("set-record-purgeable", PrimSetRecordPurgeable);
  m.DefinePrimitive1("changed-record", PrimChangedRecord);
  m.DefinePrimitive6("add-record", PrimAddRecord);
  m.DefinePrimitive1("remove-record", PrimRemoveRecord);
  m.DefinePrimitive3("get-record-number", PrimGetRecordNumber);
  m.DefinePrimitive4("put-record-number", PrimPutRecordNumber);
  m.DefinePrimitive3("get-record-string", PrimGetRecordString);
  m.DefinePrimitive4("put-record-string", PrimPutRecordString);
  m.DefinePrimitive3("get-record-vector", PrimGetRecordVector);
  m.DefinePrimitive4("put-record-vector", PrimPutRecordVector);
  m.DefinePrimitive3("get-record-array", PrimGetRecordArray);
  m.DefinePrimitive4("put-record-array", PrimPutRecordArray);
  m.DefinePrimitive2("with-record-content", PrimWithRecordContent);
}
