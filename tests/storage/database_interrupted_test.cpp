// Database writes killed part-way: for every k up to the number of writes an update, a compaction,
// an add-record from a file and a write-record of a grown record make, a child run of this program
// is ended at its k-th write (after writing half of it); the file then opens with the old content
// or the new, byte for byte, every record readable, and no journal is left.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kernel/kstring.h"
#include "storage/database.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/killed_writes.h"
#include "tests/support/resource_support.h"
#include "tests/support/scratch_folder.h"

namespace {

constexpr char kChildVariable[] = "KAVREL_DATABASE_WRITE_CHILD";

struct Operation {
  const char* name;
  void (*run)(Database* db, const std::string& folder);
};

Handle Record(Database* db, const char* type, int32_t id) { return GetRecord(Code(type), id, db, RecordLoad::kLoad); }

void Change(Handle h, const std::string& bytes) {
  SetHandleSize(h, static_cast<int32_t>(bytes.size()));
  if (!bytes.empty()) memcpy(HandleLock(h).Address(), bytes.data(), bytes.size());
  ChangedRecord(h);
}

const Operation kOperations[] = {
    {"update", [](Database* db, const std::string&) {
       Change(Record(db, "TEXT", 1), std::string(700, 'g'));  // grown: moves to the end
       Change(Record(db, "DATA", 2), "shrunk");
       AddRecord(HandleWith("added"), Code("NEWT"), 9, CountedString("new").Bytes(), db);
       RemoveRecord(Record(db, "PICT", 3));
       SetRecordInfo(Record(db, "DATA", 4), 40, CountedString("renamed and longer").Bytes());
       UpdateDatabase(db);
     }},
    {"compaction", [](Database* db, const std::string&) {
       RemoveRecord(Record(db, "TEXT", 1));
       Change(Record(db, "DATA", 4), "changed before packing");
       CompactDatabase(db);
     }},
    {"add-record from a file", [](Database* db, const std::string& folder) {
       AddRecordFromFile(NewStringCopy((folder + "source.bin").c_str()), Code("FILE"), 1,
                         CountedString("from a file").Bytes(), db, NIL);
     }},
    {"write-record of a grown record", [](Database* db, const std::string&) {
       Handle h = Record(db, "DATA", 2);
       Change(h, std::string(900, 'w'));
       WriteRecord(h);
     }},
};

class DatabaseInterrupted : public KernelTest {
 protected:
  // A database of several types, sizes and names, and the source file of the added record.
  std::string Build() {
    std::string path = scratch.File("base.db");
    CreateDatabaseFile(NewStringCopy(path.c_str()), Code("LISP"), Code("TEXT"));
    Database* db = OpenDatabase(NewStringCopy(path.c_str()), true);
    AddRecord(HandleWith(std::string(300, 't')), Code("TEXT"), 1, CountedString("first").Bytes(), db);
    AddRecord(HandleWith(std::string(2000, 'd')), Code("DATA"), 2, CountedString("").Bytes(), db);
    AddRecord(HandleWith(std::string(500, 'p')), Code("PICT"), 3, CountedString("picture").Bytes(), db);
    AddRecord(HandleWith("four"), Code("DATA"), 4, CountedString("four").Bytes(), db);
    CloseDatabase(db, CloseUpdate::kUpdate);
    WriteWholeFile(scratch.File("source.bin"), std::string(1500, 's'));
    return ReadWholeFile(path);
  }

  // Opens the file as a program would after the kill, and reads every record.
  std::string Contents(const std::string& path) {
    Database* db = OpenDatabase(NewStringCopy(path.c_str()), false);
    std::string contents;
    for (int32_t t = 0; t < CountRecordTypes(db); t++) {
      OSType type = GetIndexedType(t, db);
      for (int32_t i = 0; i < CountRecords(type, db); i++) {
        Handle h = GetIndexedRecord(type, i, db, RecordLoad::kLoad);
        RecordInfo info = GetRecordInfo(h);
        contents += std::to_string(info.id) + " " + PStrText(info.name) + ": " + HandleBytes(h) + ";";
      }
    }
    CloseDatabase(db, CloseUpdate::kSkip);
    return contents;
  }

  ScratchFolder scratch;
};

// The child: "operation k path" in the environment.
TEST_F(DatabaseInterrupted, ChildRun) {
  const char* task = getenv(kChildVariable);
  if (!task) GTEST_SKIP() << "run by the other tests";
  int operation = 0, killAt = 0;
  char path[MAX_PATH] = {};
  ASSERT_EQ(sscanf(task, "%d %d %259[^\n]", &operation, &killAt, path), 3);
  std::string folder(path);
  folder = folder.substr(0, folder.rfind('\\') + 1);
  Database* db = OpenDatabase(NewStringCopy(path), true);
  KillAtWrite(killAt);
  kOperations[operation].run(db, folder);
  StopCountingWrites();
  _exit(WritesCounted());  // the change is made; the count of its writes is the exit code
}

DWORD RunChild(int operation, int k, const std::string& path) {
  return RunChildTest("DatabaseInterrupted.ChildRun", kChildVariable,
                      std::to_string(operation) + " " + std::to_string(k) + " " + path);
}

TEST_F(DatabaseInterrupted, EveryKillLeavesTheOldOrTheNewFile) {
  const std::string old = Build();
  const std::string path = scratch.File("changed.db");
  WriteWholeFile(path, old);
  const std::string oldContents = Contents(path);
  for (int op = 0; op < static_cast<int>(sizeof kOperations / sizeof kOperations[0]); op++) {
    SCOPED_TRACE(kOperations[op].name);
    // A run that is not killed gives the new file and the number of writes.
    WriteWholeFile(path, old);
    const DWORD total = RunChild(op, 0, path);
    ASSERT_GE(total, 5u);  // the journal, data, the header, the map, the length, the journal's removal
    ASSERT_LT(total, 1000u);
    const std::string changed = ReadWholeFile(path);
    const std::string newContents = Contents(path);
    ASSERT_NE(newContents, oldContents);
    printf("%s: %lu writes\n", kOperations[op].name, static_cast<unsigned long>(total));

    for (DWORD k = 1; k <= total; k++) {
      SCOPED_TRACE("killed at write " + std::to_string(k) + " of " + std::to_string(total));
      WriteWholeFile(path, old);
      EXPECT_EQ(RunChild(op, static_cast<int>(k), path), kKilledCode);
      std::string contents = Contents(path);
      std::string left = ReadWholeFile(path);
      EXPECT_TRUE(left == old || left == changed);
      EXPECT_EQ(contents, left == old ? oldContents : newContents);
      EXPECT_FALSE(PathExists(path + ".journal"));
    }
  }
}

}  // namespace
