// A change's journal is played back only when the program that wrote it is gone, never over a
// change that ended: a journal another opening keeps from being removed was emptied first, and a
// complete journal beside a file that another program still holds is left to that program, whose
// openings are refused as busy (38 with the pathname, or -1 with -47 from openresfile), not as a
// file that is not there. The other program's handles are the test's own, which the system's
// sharing checks treat alike; its journal is the one a real change wrote, taken as the change
// removed it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "kernel/kstring.h"
#include "kernel/printer.h"
#include "kernel/symbol.h"
#include "storage/file_transaction.h"
#include "storage/resource_manager.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/scratch_folder.h"

namespace {

// What the write hook does when a change removes its journal.
enum class AtRemoval { kNothing, kKeepOpen, kCopy };
AtRemoval atRemoval = AtRemoval::kNothing;
HANDLE keptJournal = INVALID_HANDLE_VALUE;  // opened as another program would, without sharing its removal
std::string copiedJournal;

bool IsJournal(ObjFile& file) {
  std::string path = file.Spec().GetOSPath();
  return path.size() > 8 && path.compare(path.size() - 8, 8, ".journal") == 0;
}

// The removal of a journal is the hook's call with no bytes on the journal's stream.
void AtJournalRemoval(ObjFile& file, const void* bytes, uint32_t count) {
  if (bytes || count || !IsJournal(file)) return;
  std::string path = file.Spec().GetOSPath();
  if (atRemoval == AtRemoval::kKeepOpen) {
    keptJournal = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
  } else if (atRemoval == AtRemoval::kCopy) {
    copiedJournal = ReadWholeFile(path);
  }
}

// One kind of file: its path's symbol, a change that adds a second item, and how many items it
// holds, read through an opening for reading and through one for writing.
struct Kind {
  const char* name;
  const char* path;
  const char* change;
  const char* items[2];
};

const Kind kKinds[] = {
    {"a database", "db-path",
     "(let ((_db (open-database db-path :mode 'output))) (put-record-string \"second\" \"TEXT\" 2 _db) "
     "(close-database _db nil) nil)",
     {"(let ((_db (open-database db-path))) (prog1 (count-records \"TEXT\" _db) (close-database _db nil)))",
      "(let ((_db (open-database db-path :mode 'input-output))) (prog1 (count-records \"TEXT\" _db) "
      "(close-database _db nil)))"}},
    {"a resource file", "rsrc-path",
     "(let ((_r (openresfile rsrc-path nil))) (useresfile _r) (addresource (string->handle \"second\") \"DATA\" 2 \"\") "
     "(closeresfile _r) nil)",
     {"(let ((_r (openresfile rsrc-path t))) (prog1 (count1resources \"DATA\") (closeresfile _r)))",
      "(let ((_r (openresfile rsrc-path nil))) (prog1 (count1resources \"DATA\") (closeresfile _r)))"}},
};

class HeldJournalTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    QuietErrors();
    SetSymbolValue(InternSymbol("db-path"), NewStringCopy(scratch.File("held.db").c_str()));
    SetSymbolValue(InternSymbol("rsrc-path"), NewStringCopy(scratch.File("held.rsrc").c_str()));
    for (const char* form : {"(create-database db-path)", "(define db (open-database db-path :mode 'output))",
                             "(put-record-string \"first\" \"TEXT\" 1 db)", "(close-database db nil)",
                             "(create-resource-file rsrc-path \"KAVT\" \"rsrc\" nil nil)",
                             "(define r (openresfile rsrc-path nil))",
                             "(addresource (string->handle \"first\") \"DATA\" 1 \"\")", "(closeresfile r)"})
      ASSERT_NE(Outcome(form).substr(0, 6), "error ") << form;
    SetFileWriteHook(AtJournalRemoval);
  }
  void TearDown() override {
    SetFileWriteHook(nullptr);
    atRemoval = AtRemoval::kNothing;
    if (keptJournal != INVALID_HANDLE_VALUE) CloseHandle(keptJournal);
    keptJournal = INVALID_HANDLE_VALUE;
    CloseAllResFiles();
    KernelTest::TearDown();
  }

  // What a form answers, printed, or the error it ends in as "error kind-code culprit"; "" for a
  // form that ends without an error and answers nil.
  std::string Outcome(const std::string& form) {
    Value value = NIL;
    ErrorRecord error = QuietErrorOf([&] { value = EvalText(form.c_str()); });
    if (error.kind != 0)
      return "error " + std::to_string(error.kind) + "-" + std::to_string(error.code) + " " +
             StringText(PrintToString(error.culprit));
    return value == NIL ? "" : StringText(PrintToString(value));
  }

  std::string PathOf(const Kind& kind) { return StringText(GetSymbolValue(InternSymbol(kind.path))); }

  ScratchFolder scratch;
};

// The report's case: another program opened the journal of a change just as the change removed
// it, so the removal was refused. The change had ended, and the next opening, once the writer has
// let the file go, keeps it: the journal, emptied before its removal, undoes nothing and goes.
// (A journal left whole was played back over the ended change, and its item was lost.)
TEST_F(HeldJournalTest, AJournalWhoseRemovalWasRefusedUndoesNothing) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    atRemoval = AtRemoval::kKeepOpen;
    EXPECT_EQ(Outcome(kind.change), "");
    atRemoval = AtRemoval::kNothing;
    ASSERT_NE(keptJournal, INVALID_HANDLE_VALUE);
    const std::string journal = PathOf(kind) + ".journal";
    EXPECT_TRUE(PathExists(journal)) << "its removal was not refused";
    CloseHandle(keptJournal);
    keptJournal = INVALID_HANDLE_VALUE;
    EXPECT_EQ(Outcome(kind.items[0]), "2");
    EXPECT_FALSE(PathExists(journal));
  }
}

// While the writer still holds the file, its journal beside it is its own, complete or not: every
// opening is refused as busy and neither the file nor the journal changes; asking the file's kind
// still works. Once the writer has gone with its journal whole (it was stopped), the next opening,
// for reading or for writing, undoes its change. (Refusals were 36 with -1 and -37, which say the
// file is not there.)
TEST_F(HeldJournalTest, AJournalBesideAFileAnotherProgramHoldsIsLeftToIt) {
  struct Opening {
    const char* form;
    const char* refused;  // the outcome; %s stands for the file's path
  };
  const Opening openings[][3] = {
      {{"(open-database db-path)", "error 1010-38 %s"},
       {"(open-database db-path :mode 'input-output)", "error 1010-38 %s"},
       {"(database? db-path)", "t"}},
      {{"(list (openresfile rsrc-path t) (reserror))", "(-1 -47)"},
       {"(list (openresfile rsrc-path nil) (reserror))", "(-1 -47)"},
       {"(list (resource-fork-exists? rsrc-path) (file-get-type rsrc-path))", "(t rsrc)"}},
  };
  for (size_t k = 0; k < 2; k++) {
    for (const char* items : kKinds[k].items) {
      const Kind& kind = kKinds[k];
      SCOPED_TRACE(std::string(kind.name) + ", then " + items);
      const std::string path = PathOf(kind);
      const std::string journalPath = path + ".journal";
      atRemoval = AtRemoval::kCopy;
      copiedJournal.clear();
      EXPECT_EQ(Outcome(kind.change), "");
      atRemoval = AtRemoval::kNothing;
      ASSERT_FALSE(copiedJournal.empty());
      const std::string changed = ReadWholeFile(path);

      // The writer holds the file, its change ending: its journal is still there.
      HANDLE writer = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(writer, INVALID_HANDLE_VALUE);
      WriteWholeFile(journalPath, copiedJournal);
      for (const Opening& opening : openings[k]) {
        std::string refused = opening.refused;
        size_t at = refused.find("%s");
        if (at != std::string::npos) refused.replace(at, 2, path);
        EXPECT_EQ(Outcome(opening.form), refused) << opening.form;
      }
      EXPECT_EQ(ReadWholeFile(path), changed);
      EXPECT_EQ(ReadWholeFile(journalPath), copiedJournal);

      // The writer stopped before its change ended.
      CloseHandle(writer);
      EXPECT_EQ(Outcome(items), "1");
      EXPECT_FALSE(PathExists(journalPath));
    }
  }
}

// A program stopped during a change leaves its journal whole beside the file; the file is then
// removed, and a new one comes to its name: made there, or renamed there by a save as a new file
// (docs/authoring.md, "A styled document saved and read back"). The new file holds none of the old
// one's bytes, and the journal that would put them back goes with the old file: the new file opens
// as it was made. (The journal was played back over it: a file renamed there became unreadable, and
// one made there, whose opening for writing played it back, held the old file's items besides.)
TEST_F(HeldJournalTest, AJournalGoesWithItsFileAndSparesANewOneOfItsName) {
  struct Case {
    const char* removal;  // of the old file; null: another program removes it
    const char* making;   // the new file with TEXT 128 "new", at the old name
  } cases[] = {
      {"(file-remove rsrc-path nil)", "(make-new rsrc-path)"},
      {"(file-remove rsrc-path t)", "(begin (make-new new-path) (file-rename new-path \"held.rsrc\"))"},
      {nullptr, "(begin (make-new new-path) (file-rename new-path \"held.rsrc\"))"},
  };
  SetSymbolValue(InternSymbol("new-path"), NewStringCopy(scratch.File("held.new").c_str()));
  for (const char* form :
       {"(define (make-new _path) (create-resource-file _path \"KAVT\" \"rsrc\" nil nil) "
        "(let ((_r (openresfile _path nil))) (useresfile _r) (addresource (string->handle \"new\") \"TEXT\" 128 \"\") "
        "(closeresfile _r)) t)",
        "(define (new-text) (let ((_r (openresfile rsrc-path t))) (if (= _r -1) (list (reserror)) "
        "(prog1 (list (reserror) (handle->string (get1resource \"TEXT\" 128)) (count1resources \"DATA\")) "
        "(closeresfile _r)))))"})
    ASSERT_NE(Outcome(form).substr(0, 6), "error ") << form;
  const std::string path = StringText(GetSymbolValue(InternSymbol("rsrc-path")));
  const std::string journalPath = path + ".journal";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.removal ? c.removal : "removed by another program");
    if (!PathExists(path)) {
      ASSERT_NE(Outcome("(create-resource-file rsrc-path \"KAVT\" \"rsrc\" nil nil)").substr(0, 6), "error ");
    }
    atRemoval = AtRemoval::kCopy;
    copiedJournal.clear();
    EXPECT_EQ(Outcome(kKinds[1].change), "");
    atRemoval = AtRemoval::kNothing;
    ASSERT_FALSE(copiedJournal.empty());
    WriteWholeFile(journalPath, copiedJournal);
    if (c.removal) {
      EXPECT_EQ(Outcome(c.removal), "t");
    } else {
      ASSERT_TRUE(DeleteFileA(path.c_str()));
    }
    EXPECT_EQ(Outcome(c.making), "t");
    EXPECT_EQ(Outcome("(new-text)"), "(0 new 0)");
    EXPECT_FALSE(PathExists(journalPath));
    DeleteFileA(journalPath.c_str());
    DeleteFileA(path.c_str());
  }
}

}  // namespace
