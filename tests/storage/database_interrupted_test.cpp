// Database writes killed part-way: for every k up to the number of writes an update, a compaction,
// an add-record from a file and a write-record of a grown record make, a child run of this program
// is ended at its k-th write (after writing half of it), all of them side by side on copies of their
// own; the file then opens with the old content or the new, byte for byte, every record readable,
// and no journal is left.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

std::string ChildTask(int operation, int k, const std::string& path) {
  return std::to_string(operation) + " " + std::to_string(k) + " " + path;
}

constexpr int kOperationCount = static_cast<int>(sizeof kOperations / sizeof kOperations[0]);

TEST_F(DatabaseInterrupted, EveryKillLeavesTheOldOrTheNewFile) {
  const std::string old = Build();
  const std::string source = ReadWholeFile(scratch.File("source.bin"));
  const std::string oldContents = Contents(scratch.File("base.db"));
  // Each run changes a copy of the database in a folder of its own, beside its copy of the added
  // file; the runs start side by side (a Wine process takes most of a second to start).
  auto copy = [&](const std::string& folderName) {
    const std::string folder = scratch.File(folderName);
    CreateDirectoryA(folder.c_str(), nullptr);
    WriteWholeFile(folder + "\\source.bin", source);
    WriteWholeFile(folder + "\\changed.db", old);
    return folder + "\\changed.db";
  };
  // A run that is not killed gives the new file and the number of writes.
  std::vector<std::string> tasks;
  for (int op = 0; op < kOperationCount; op++) tasks.push_back(ChildTask(op, 0, copy("whole" + std::to_string(op))));
  const std::vector<DWORD> totals = RunChildTests("DatabaseInterrupted.ChildRun", kChildVariable, tasks);
  std::vector<std::string> changed(kOperationCount), newContents(kOperationCount);
  for (int op = 0; op < kOperationCount; op++) {
    SCOPED_TRACE(kOperations[op].name);
    const std::string path = scratch.File("whole" + std::to_string(op) + "\\changed.db");
    ASSERT_GE(totals[op], 5u);  // the journal, data, the header, the map, the length, the journal's removal
    ASSERT_LT(totals[op], 1000u);
    changed[op] = ReadWholeFile(path);
    newContents[op] = Contents(path);
    ASSERT_NE(newContents[op], oldContents);
    printf("%s: %lu writes\n", kOperations[op].name, static_cast<unsigned long>(totals[op]));
  }

  // Every kill point of every operation at once, each on a copy of its own.
  struct Kill {
    int op;
    DWORD k;
    std::string path;
  };
  std::vector<Kill> kills;
  tasks.clear();
  for (int op = 0; op < kOperationCount; op++)
    for (DWORD k = 1; k <= totals[op]; k++) {
      kills.push_back({op, k, copy("killed" + std::to_string(op) + "_" + std::to_string(k))});
      tasks.push_back(ChildTask(op, static_cast<int>(k), kills.back().path));
    }
  const std::vector<DWORD> codes = RunChildTests("DatabaseInterrupted.ChildRun", kChildVariable, tasks);
  for (size_t i = 0; i < kills.size(); i++) {
    const Kill& kill = kills[i];
    SCOPED_TRACE(std::string(kOperations[kill.op].name) + ", killed at write " + std::to_string(kill.k) + " of " +
                 std::to_string(totals[kill.op]));
    EXPECT_EQ(codes[i], kKilledCode);
    std::string contents = Contents(kill.path);
    std::string left = ReadWholeFile(kill.path);
    EXPECT_TRUE(left == old || left == changed[kill.op]);
    EXPECT_EQ(contents, left == old ? oldContents : newContents[kill.op]);
    EXPECT_FALSE(PathExists(kill.path + ".journal"));
  }
}

}  // namespace
