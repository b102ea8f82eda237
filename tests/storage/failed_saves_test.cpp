// Saves of record databases and resource files, through the language, where paths are long or the
// system refuses the write: every file that can be created can be saved, up to the longest path the
// system's ANSI file calls take; a save the system refuses says the system's reason (a full disk, a
// read-only volume, a file another program holds, access denied) and leaves the file as it was,
// with no journal; a creation that fails leaves no file. The full disk and the folder that takes
// no new file are made by failed_saves.sh (as root), the read-only volume is the session's CD-ROM
// drive; without them their cases are skipped.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/kstring.h"
#include "kernel/number.h"
#include "kernel/printer.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "storage/resource_manager.h"
#include "tests/support/fork_builder.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/killed_writes.h"
#include "tests/support/scratch_folder.h"

namespace {

constexpr size_t kLongestAnsiPath = 260;  // what Wine's ANSI file calls take (Windows itself: 259)
constexpr DWORD kPage = 4096;             // the unit a tmpfs gives room in
constexpr char kBigRecord[] = "(make-string 5000)";
constexpr char kChildVariable[] = "KAVREL_FAILED_SAVES_CHILD";

// A place failed_saves.sh (or the test session) made; empty when it is not there.
std::string Place(const char* variable) {
  char value[MAX_PATH];
  DWORD n = GetEnvironmentVariableA(variable, value, sizeof value);
  return n && n < sizeof value ? std::string(value, n) : std::string();
}

#define REQUIRE_PLACE(path, variable)                                                                    \
  const std::string path = Place(variable);                                                            \
  if (path.empty()) {                                                                                   \
    printf("KAVREL SKIPPED: no %s (made by failed_saves.sh as root and the session)\n", variable);      \
    GTEST_SKIP();                                                                                       \
  }

// The names in a folder, by the wide calls: they reach names past what the ANSI calls take.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  std::wstring pattern = L"\\\\?\\";
  for (char c : folder) pattern += static_cast<wchar_t>(static_cast<unsigned char>(c));
  pattern += L"*";
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name;
    for (const wchar_t* c = entry.cFileName; *c; c++) name += static_cast<char>(*c);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return names;
}

// A folder whose files have paths of `length` characters less `name` characters: the folder, ending
// in '\', with a name of that many characters in it makes a path of that length.
std::string FolderFor(const ScratchFolder& scratch, size_t length, size_t name) {
  std::string folder = scratch.Path() + std::string(100, 'd') + "\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  folder += std::string(length - name - folder.size() - 1, 'e') + "\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

// Bytes written over an existing file from its start, without making a file.
void Overwrite(const std::string& path, const std::string& bytes) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
  ASSERT_EQ(written, bytes.size());
}

// A file that fills a volume to its last page, then gives back as many pages as asked.
class Filler {
 public:
  explicit Filler(const std::string& path) : path_(path) {
    handle_ = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    std::string page(kPage, 'f');
    DWORD written;
    while (WriteFile(handle_, page.data(), kPage, &written, nullptr) && written == kPage) length_ += kPage;
    full_ = length_;
  }
  ~Filler() {
    CloseHandle(handle_);
    DeleteFileA(path_.c_str());
  }
  Filler(const Filler&) = delete;
  Filler& operator=(const Filler&) = delete;

  bool Filled() const { return handle_ != INVALID_HANDLE_VALUE && length_ > 0; }
  // The pages cut off the end are written again when less room is asked later: a file made longer
  // by its length alone would take no room.
  void LeaveRoom(DWORD pages) {
    LONGLONG target = full_ - static_cast<LONGLONG>(pages) * kPage;
    std::string page(kPage, 'f');
    DWORD written;
    for (; length_ < target && WriteFile(handle_, page.data(), kPage, &written, nullptr) && written == kPage;)
      length_ += kPage;
    LARGE_INTEGER at;
    at.QuadPart = length_ = std::min(length_, target);
    SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN);
    SetEndOfFile(handle_);
  }

 private:
  std::string path_;
  HANDLE handle_;
  LONGLONG length_ = 0;
  LONGLONG full_ = 0;
};

class FailedSavesTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    QuietErrors();
  }
  void TearDown() override {
    CloseAllResFiles();
    KernelTest::TearDown();
  }

  // The symbols db-path and rsrc-path name these files.
  void Name(const std::string& database, const std::string& resources) {
    SetSymbolValue(InternSymbol("db-path"), NewStringCopy(database.c_str()));
    SetSymbolValue(InternSymbol("rsrc-path"), NewStringCopy(resources.c_str()));
  }

  // The error a form ends in, as "kind-code culprit"; "none" when it ends without one.
  std::string ErrorOf(const std::string& form) {
    ErrorRecord error = QuietErrorOf([&] { EvalText(form.c_str()); });
    if (error.kind == 0) return "none";
    Value culprit = PrintToString(error.culprit);
    return std::to_string(error.kind) + "-" + std::to_string(error.code) + " " + StringText(culprit);
  }

  // A database with record TEXT 1 and a resource file with resource DATA 1, at the named paths.
  void MakeFiles() {
    for (const char* form : {"(create-database db-path)", "(define db (open-database db-path :mode 'output))",
                             "(put-record-string \"first\" \"TEXT\" 1 db)", "(close-database db nil)",
                             "(create-resource-file rsrc-path \"KAVT\" \"rsrc\" nil nil)",
                             "(define r (openresfile rsrc-path nil))",
                             "(addresource (new-handle 7) \"DATA\" 1 \"first\")", "(closeresfile r)"})
      ASSERT_EQ(ErrorOf(form), "none") << form;
  }

  // A save of a record 5000 bytes long into the database: its error.
  std::string SaveRecord() {
    EXPECT_EQ(ErrorOf("(define db (open-database db-path :mode 'output))"), "none");
    std::string error = ErrorOf(std::string("(put-record-string ") + kBigRecord + " \"TEXT\" 2 db)");
    EXPECT_EQ(ErrorOf("(close-database db t)"), "none");
    return error;
  }

  // An update that adds a resource of 5000 bytes, opened as asked: its error.
  std::string SaveResource(bool readOnly = false) {
    EXPECT_EQ(ErrorOf(readOnly ? "(define r (openresfile rsrc-path t))" : "(define r (openresfile rsrc-path nil))"),
              "none");
    EXPECT_GT(ValueToLong(EvalText("r")), 0);
    EXPECT_EQ(ErrorOf("(addresource (new-handle 5000) \"DATA\" 2 \"second\")"), "none");
    std::string error = ErrorOf("(updateresfile r)");
    ErrorOf("(closeresfile r)");  // the update it makes fails as the first did
    return error;
  }

  // What a reading of the files finds: the database's first record and count of records, the
  // size of the first resource and the count of resources.
  std::string ReadBack() {
    struct Step {
      const char* form;
      bool answers;
    };
    const Step steps[] = {{"(define db (open-database db-path))", false},
                          {"(get-record-string \"TEXT\" 1 db)", true},
                          {"(count-records \"TEXT\" db)", true},
                          {"(close-database db nil)", false},
                          {"(define r (openresfile rsrc-path t))", false},
                          {"(sizeresource (getresource \"DATA\" 1))", true},
                          {"(count1resources \"DATA\")", true},
                          {"(closeresfile r)", false}};
    std::string found;
    for (const Step& step : steps) {
      Value value = NO_VALUE;
      ErrorRecord error = QuietErrorOf([&] { value = EvalText(step.form); });
      if (error.kind) return std::string("an error in ") + step.form;
      if (step.answers) found += std::string(found.empty() ? "" : " ") + StringText(PrintToString(value));
    }
    return found;
  }

  ScratchFolder scratch;
};

// Every length up to the longest path the ANSI calls take saves and reads back, its journal beside
// it (named in the extended form past 251 characters) and gone at the end; one character more, and
// the system refuses the creation for the path's length (ENAMETOOLONG 38, resource code -37),
// leaving nothing.
TEST_F(FailedSavesTest, EveryPathThatCanBeCreatedCanBeSaved) {
  const std::string folder = FolderFor(scratch, 250, 19);
  for (size_t length : {250, 251, 252, 253, 255, 258, 259, 260, 261}) {
    SCOPED_TRACE("a path of " + std::to_string(length) + " characters");
    const std::string stem = folder + std::string(length - folder.size() - 3, 'f');
    Name(stem + ".db", stem + ".rs");
    ASSERT_EQ((stem + ".db").size(), length);
    if (length > kLongestAnsiPath) {
      EXPECT_EQ(ErrorOf("(create-database db-path)"), "1010-36 38");
      EXPECT_EQ(ErrorOf("(create-resource-file rsrc-path \"KAVT\" \"rsrc\" nil nil)"), "1010-36 -37");
      EXPECT_EQ(FolderNames(folder).size(), 0u);
      continue;
    }
    MakeFiles();
    EXPECT_EQ(SaveRecord(), "none");
    EXPECT_EQ(SaveResource(), "none");
    EXPECT_EQ(ReadBack(), "first 2 7 2");
    EXPECT_EQ(FolderNames(folder).size(), 2u) << "a journal is left";
    EXPECT_EQ(ErrorOf("(file-remove db-path nil)"), "none");
    EXPECT_EQ(ErrorOf("(file-remove rsrc-path nil)"), "none");
  }
}

// The child: "k stem" in the environment: the saves of a record and a resource into stem.db and
// stem.rs, the process ended at the k-th write (none for 0); the exit code is the count of writes.
TEST_F(FailedSavesTest, ChildRun) {
  const char* task = getenv(kChildVariable);
  if (!task) GTEST_SKIP() << "run by the other tests";
  const std::string text = task;
  const std::string stem = text.substr(text.find(' ') + 1);
  Name(stem + ".db", stem + ".rs");
  KillAtWrite(atoi(task));
  EXPECT_EQ(SaveRecord(), "none");
  EXPECT_EQ(SaveResource(), "none");
  StopCountingWrites();
  _exit(WritesCounted());
}

// A save cut short at a path whose journal is named in the extended form is undone when the file
// is opened next: every file is old or new, and no journal is left.
TEST_F(FailedSavesTest, ASaveCutShortAtALongPathIsUndoneAtTheNextOpen) {
  constexpr size_t kLength = 258;
  const std::string folder = FolderFor(scratch, kLength, 8);
  const std::string stem = folder + "saved";
  Name(stem + ".db", stem + ".rs");
  ASSERT_EQ((stem + ".db").size(), kLength);
  MakeFiles();
  const std::string oldDatabase = ReadWholeFile(stem + ".db"), oldResources = ReadWholeFile(stem + ".rs");
  const DWORD total = RunChildTest("FailedSavesTest.ChildRun", kChildVariable, "0 " + stem);
  ASSERT_GE(total, 8u);
  ASSERT_LT(total, 100u);
  ASSERT_EQ(ReadBack(), "first 2 7 2");
  const std::string newResources = ReadWholeFile(stem + ".rs");
  for (DWORD k = 1; k <= total; k++) {
    SCOPED_TRACE("killed at write " + std::to_string(k) + " of " + std::to_string(total));
    WriteWholeFile(stem + ".db", oldDatabase);
    WriteWholeFile(stem + ".rs", oldResources);
    const std::string task = std::to_string(k) + " " + stem;
    EXPECT_EQ(RunChildTest("FailedSavesTest.ChildRun", kChildVariable, task), kKilledCode);
    // Each file reads as it was or as saved, and one that reads as it was has its old bytes (a
    // database saved again has a record of another time).
    const std::string found = ReadBack();
    EXPECT_TRUE(found == "first 1 7 1" || found == "first 2 7 1" || found == "first 2 7 2") << found;
    if (found == "first 1 7 1") {
      EXPECT_EQ(ReadWholeFile(stem + ".db"), oldDatabase);
    }
    EXPECT_EQ(ReadWholeFile(stem + ".rs"), found == "first 2 7 2" ? newResources : oldResources);
    EXPECT_EQ(FolderNames(folder).size(), 2u) << "a journal is left";
  }
}

// With no room, a save's journal cannot be written; with a page, the journal is and the data is
// not, and the file gets its old bytes back; with two, the save is made. Either failure is a full
// disk and leaves the file whole. A creation fails with no room and leaves no file, so that the
// next creation with room is made.
TEST_F(FailedSavesTest, AFullDiskLeavesEveryFileWhole) {
  REQUIRE_PLACE(volume, "KAVREL_FULL_VOLUME");
  Name(volume + "saved.db", volume + "saved.rsrc");
  MakeFiles();
  const std::string database = ReadWholeFile(volume + "saved.db");
  const std::string resources = ReadWholeFile(volume + "saved.rsrc");
  {
    Filler filler(volume + "filler");
    ASSERT_TRUE(filler.Filled());
    for (DWORD pages : {0, 1}) {
      SCOPED_TRACE(std::to_string(pages) + " pages of room");
      filler.LeaveRoom(pages);
      EXPECT_EQ(SaveRecord(), "1010-46 " + volume + "saved.db");
      EXPECT_EQ(SaveResource(), "1010-46 ()");
      EXPECT_EQ(ReadWholeFile(volume + "saved.db"), database);
      EXPECT_EQ(ReadWholeFile(volume + "saved.rsrc"), resources);
      EXPECT_EQ(FolderNames(volume).size(), 3u) << "a journal is left";
    }
    filler.LeaveRoom(0);
    Name(volume + "new.db", volume + "new.rsrc");
    for (int attempt = 0; attempt < 2; attempt++) {
      EXPECT_EQ(ErrorOf("(create-database db-path)"), "1010-46 " + volume + "new.db");
      EXPECT_EQ(ErrorOf("(create-resource-file rsrc-path \"KAVT\" \"rsrc\" nil nil)"),
                "1010-46 " + volume + "new.rsrc");
      EXPECT_FALSE(PathExists(volume + "new.db"));
      EXPECT_FALSE(PathExists(volume + "new.rsrc"));
    }
    // Under a temporary name, in a temporary folder on the full disk.
    SetEnvironmentVariableA("TMP", volume.c_str());
    EXPECT_EQ(ErrorOf("(create-database nil)").substr(0, 8), "1010-46 ");
    EXPECT_EQ(ErrorOf("(create-resource-file nil \"KAVT\" \"rsrc\" nil nil)").substr(0, 8), "1010-46 ");
    SetEnvironmentVariableA("TMP", scratch.Path().c_str());
    EXPECT_EQ(FolderNames(volume).size(), 3u) << "a file is left";
    filler.LeaveRoom(1);
    EXPECT_EQ(ErrorOf("(create-database db-path)"), "none");
    EXPECT_EQ(ErrorOf("(file-remove db-path nil)"), "none");
    EXPECT_EQ(ErrorOf("(create-resource-file rsrc-path \"KAVT\" \"rsrc\" nil nil)"), "none");
    EXPECT_EQ(ErrorOf("(file-remove rsrc-path nil)"), "none");
    filler.LeaveRoom(2);
    Name(volume + "saved.db", volume + "saved.rsrc");
    EXPECT_EQ(SaveRecord(), "none");
  }
  EXPECT_EQ(SaveResource(), "none");
  EXPECT_EQ(ReadBack(), "first 2 7 2");
  EXPECT_EQ(FolderNames(volume).size(), 2u);
}

// The journal cannot be made in a folder that takes no new file: access denied (13), and for a
// resource file the code of a permission error (-54).
TEST_F(FailedSavesTest, AFolderThatTakesNoNewFileDeniesTheSave) {
  REQUIRE_PLACE(folder, "KAVREL_NO_NEW_FILES");
  Name(folder + "saved.db", folder + "saved.rsrc");
  ASSERT_EQ(ErrorOf("(create-database-in db-path)"), "none");
  Overwrite(folder + "saved.rsrc", BuildFork({{"DATA", 1, "first", 0, std::string(7, '\0')}}));
  const std::string database = ReadWholeFile(folder + "saved.db");
  const std::string resources = ReadWholeFile(folder + "saved.rsrc");
  EXPECT_EQ(SaveRecord(), "1010-36 13");
  EXPECT_EQ(SaveResource(), "1010-36 -54");
  EXPECT_EQ(ReadWholeFile(folder + "saved.db"), database);
  EXPECT_EQ(ReadWholeFile(folder + "saved.rsrc"), resources);
  EXPECT_EQ(FolderNames(folder).size(), 2u);
}

// Another program holds a file's journal (its own change under way): the file is busy, kernel
// error 38. A resource file that another program has open for writing does not open (-47), nor one
// it has open for reading, for writing (-47 too; for reading it opens). Once let go, the save is
// made. The other program's handles are the test's own, which the system's sharing checks treat
// alike.
TEST_F(FailedSavesTest, AFileAnotherProgramHoldsIsBusy) {
  Name(scratch.File("saved.db"), scratch.File("saved.rsrc"));
  MakeFiles();
  for (const char* file : {"saved.db", "saved.rsrc"}) {
    SCOPED_TRACE(file);
    const std::string before = ReadWholeFile(scratch.File(file));
    HANDLE journal = CreateFileA(scratch.File(std::string(file) + ".journal").c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(journal, INVALID_HANDLE_VALUE);
    EXPECT_EQ(file == std::string("saved.db") ? SaveRecord() : SaveResource(),
              file == std::string("saved.db") ? "1010-38 " + scratch.File("saved.db") : "1010-38 ()");
    EXPECT_EQ(ReadWholeFile(scratch.File(file)), before);
    CloseHandle(journal);
    DeleteFileA(scratch.File(std::string(file) + ".journal").c_str());
  }
  const std::string before = ReadWholeFile(scratch.File("saved.rsrc"));
  HANDLE writer = CreateFileA(scratch.File("saved.rsrc").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ValueToLong(EvalText("(openresfile rsrc-path nil)")), -1);
  EXPECT_EQ(ValueToLong(EvalText("(reserror)")), -47);
  EXPECT_EQ(ValueToLong(EvalText("(openresfile rsrc-path t)")), -1);
  CloseHandle(writer);
  HANDLE reader = CreateFileA(scratch.File("saved.rsrc").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ValueToLong(EvalText("(openresfile rsrc-path nil)")), -1);
  EXPECT_EQ(ValueToLong(EvalText("(reserror)")), -47);
  Value opened = EvalText("(openresfile rsrc-path t)");
  EXPECT_GT(ValueToLong(opened), 0);
  SetSymbolValue(InternSymbol("r"), opened);
  EXPECT_EQ(ErrorOf("(closeresfile r)"), "none");
  CloseHandle(reader);
  EXPECT_EQ(ReadWholeFile(scratch.File("saved.rsrc")), before);
  EXPECT_EQ(SaveRecord(), "none");
  EXPECT_EQ(SaveResource(), "none");
  EXPECT_EQ(ReadBack(), "first 2 7 2");
}

// A resource file on a read-only volume (the session's CD-ROM drive) opens for reading only; its
// update says the volume is locked (45, resource code -44). One opened for reading as asked refuses
// the write (-61). (Wine reports a volume mounted read-only as access denied.)
TEST_F(FailedSavesTest, AReadOnlyFileSaysWhy) {
  Name(scratch.File("saved.db"), scratch.File("saved.rsrc"));
  MakeFiles();
  EXPECT_EQ(SaveResource(true), "1010-36 -61");
  REQUIRE_PLACE(drive, "KAVREL_CDROM_DRIVE");
  const std::string disc = drive + "\\failed-saves-" + std::to_string(GetCurrentProcessId()) + ".rsrc";
  const std::string fork = ReadWholeFile(scratch.File("saved.rsrc"));
  WriteWholeFile(disc, fork);
  Name(scratch.File("saved.db"), disc);
  EXPECT_EQ(SaveResource(), "1010-45 ()");
  EXPECT_EQ(ReadWholeFile(disc), fork);
  DeleteFileA(disc.c_str());
}

}  // namespace
