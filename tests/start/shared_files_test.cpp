// Two programs on one desktop using one record database or one resource file, each program a kvrun
// of its own in this prefix and on this display. While one holds the file for writing, another's
// opening is refused (kernel error 38, or -47 from openresfile), for reading too; while one holds
// it for reading, another may read it but not write it, nor remove it. Every record and resource
// that a program was told it wrote is read back afterwards, holding its own bytes, and a change
// that cannot be written, even at the program's end, is reported. The guide's own saves are taken
// from docs/authoring.md as it stands.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/errors_as_answers.h"
#include "tests/support/guide_code.h"
#include "tests/support/marker_window.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_folder.h"

namespace {

constexpr DWORD kSharedProgramWait = 30000;  // ms for a started program to end

// After the errors answered (tests/support/errors_as_answers.h): a program that holds a file makes
// held.db once it holds it, and goes on once go.db exists. What a script prints after `results`
// is what the tests compare.
const char kPrelude[] = R"(
(define (text-handle _text)
  (let ((_h (new-handle (string-length _text))) (_i 0))
    (for-each (lambda (_c) (mset 1 _c _h _i) (set! _i (+ _i 1))) (string->list _text))
    _h))
(define (put-records _db _ids _text)
  (for-each (lambda (_id) (put-record-string _text "STR " _id _db) (update-database _db)) _ids))
)";

std::string WithoutReturns(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

class SharedFilesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (holder_) {
      TerminateProcess(holder_, 96);
      CloseHandle(holder_);
    }
  }

  std::string CommandLine(const std::string& name, const std::string& script) {
    WriteWholeFile(scratch.File(name + ".kv"), std::string(kErrorsAsAnswers) + kPrelude + script);
    return "\"" + BuiltProgramPath("kvrun.exe") + "\" " + name + ".kv";
  }

  // Runs a script with kvrun to its end: what it printed after `results`.
  std::string Run(const std::string& name, const std::string& script) {
    std::string output = scratch.File(name + ".out");
    HANDLE child = StartWithOutput(CommandLine(name, script), scratch.Path(), output);
    EXPECT_NE(child, nullptr);
    if (!child) return "not started";
    EXPECT_EQ(WaitForSingleObject(child, kSharedProgramWait), WAIT_OBJECT_0) << name << " did not end";
    TerminateProcess(child, 98);
    CloseHandle(child);
    return Results(output);
  }

  // Starts the holder's script and waits until it holds its file.
  void StartHolder(const std::string& script) {
    DeleteFileA(scratch.File("held.db").c_str());
    DeleteFileA(scratch.File("go.db").c_str());
    holder_ = StartWithOutput(CommandLine("holder", script), scratch.Path(), scratch.File("holder.out"));
    ASSERT_NE(holder_, nullptr);
    ASSERT_TRUE(WaitFor([&] { return PathExists(scratch.File("held.db")); }))
        << "the holder never held its file:\n" << ReadWholeFile(scratch.File("holder.out"));
  }

  // Lets the holder go on and waits for its end: what it printed after `results`.
  std::string FinishHolder() {
    WriteWholeFile(scratch.File("go.db"), "");
    EXPECT_EQ(WaitForSingleObject(holder_, kSharedProgramWait), WAIT_OBJECT_0) << "the holder did not end";
    TerminateProcess(holder_, 98);
    CloseHandle(holder_);
    holder_ = nullptr;
    return Results(scratch.File("holder.out"));
  }

  std::string Results(const std::string& outputFile) {
    std::string text = WithoutReturns(ReadWholeFile(outputFile));
    size_t at = text.find("\nresults\n");
    return at == std::string::npos ? "no results in:\n" + text : text.substr(at + 9);
  }

  ScratchFolder scratch;
  HANDLE holder_ = nullptr;
};

// The second program writes records, or reads one, or tells why it cannot.
const char kSecondOnDatabase[] = R"(
(define (write-records)
  (let ((_db (open-database "shared.db" :mode 'output)))
    (put-records _db '(11 12 13) "second program")
    (close-database _db nil)
    'written))
(define (read-record)
  (let ((_db (open-database "shared.db")))
    (prog1 (get-record-string "STR " 1 _db) (close-database _db nil))))
(define (read-all)
  (let ((_db (open-database "shared.db")))
    (prog1 (map (lambda (_id) (get-record-string "STR " _id _db)) '(1 2 3 4 5 11 12 13)) (close-database _db nil))))
'results
)";

// Two writers, the report's case: while the first holds the database for writing, the second is
// refused with kernel error 38 for writing and for reading, instead of puts that answer and are
// lost; once the first closed it the second writes, and every record holds its writer's bytes.
// The other side of the line: a program holding it for reading lets another read it, not write it.
TEST_F(SharedFilesTest, ADatabaseHeldForWritingOpensNowhereElse) {
  struct Case {
    const char* holder;  // makes shared.db with records 1 to 5 of its own, holding it from held.db on
    const char* secondWhileHeld;
    const char* holderAfter;
  } cases[] = {
      {"(define db (open-database \"shared.db\" :mode 'output))\n(put-records db '(1 2 3) \"first program\")\n"
       "(create-database \"held.db\")\n(wait-for \"go.db\")\n'results\n"
       "(begin (put-records db '(4 5) \"first program\") 'wrote)\n",
       "(error 1010 38 shared.db)\n(error 1010 38 shared.db)\n", "wrote\nclosed\n"},
      {"(define db (open-database \"shared.db\" :mode 'output))\n(put-records db '(1 2 3 4 5) \"first program\")\n"
       "(close-database db nil)\n(define db (open-database \"shared.db\"))\n"
       "(create-database \"held.db\")\n(wait-for \"go.db\")\n'results\n(get-record-string \"STR \" 1 db)\n",
       "(error 1010 38 shared.db)\nfirst program\n", "first program\nclosed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holder);
    DeleteFileA(scratch.File("shared.db").c_str());
    StartHolder(std::string("(create-database \"shared.db\")\n") + c.holder + "(close-database db nil)\n'closed\n");
    if (HasFatalFailure()) return;
    EXPECT_EQ(Run("second", std::string(kSecondOnDatabase) + "(try write-records)\n(try read-record)\n"),
              c.secondWhileHeld);
    EXPECT_EQ(FinishHolder(), c.holderAfter);
    EXPECT_EQ(Run("second", std::string(kSecondOnDatabase) + "(try write-records)\n(read-all)\n"),
              "written\n(first program first program first program first program first program second program "
              "second program second program)\n");
  }
}

// The second program saves a new TEXT 128 into doc.rsrc, or tells why it cannot.
const char kSaveResource[] = R"(
(define (save)
  (let ((_r (openresfile "doc.rsrc" nil)))
    (if (= _r -1)
        (list 'refused (reserror))
        (begin (useresfile _r)
               (addresource (text-handle "new text") "TEXT" 128 "")
               (updateresfile _r)
               (closeresfile _r)
               'saved))))
(define (size-of _type _id) (let ((_h (get1resource _type _id))) (if _h (sizeresource _h) 'none)))
(define (sizes)
  (let ((_r (openresfile "doc.rsrc" t)))
    (prog1 (list (size-of "TEXT" 128) (size-of "DATA" 1)) (closeresfile _r))))
'results
(try save)
)";

// The report's case: another program holds doc.rsrc for writing and adds a resource after this
// program's save. The save is refused (-47, error 38 when raised) instead of answering "saved" and
// being undone by the other's update; saved once the other closed it, both resources are in the
// file. A program that holds it for reading refuses another's opening for writing the same way.
TEST_F(SharedFilesTest, AResourceFileHeldForWritingKeepsEverySave) {
  struct Case {
    const char* holderOpens;  // how the holder opens it, what it then does and prints, the save, the file
    const char* holderGoesOn;
    const char* holderAfter;
    const char* saveWhileHeld;
    const char* sizesAfter;
  } cases[] = {
      {"(openresfile \"doc.rsrc\" nil)",
       "(useresfile r)\n(addresource (text-handle \"other's\") \"DATA\" 1 \"\")\n(updateresfile r)\n'added\n",
       "added\n", "(refused -47)\n", "(8 7)\n"},
      {"(openresfile \"doc.rsrc\" t)", "'read\n", "read\n", "(refused -47)\n", "(8 none)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holderOpens);
    DeleteFileA(scratch.File("doc.rsrc").c_str());
    StartHolder(std::string("(create-resource-file \"doc.rsrc\" \"KVTS\" \"RSRC\" nil nil)\n(define r ") +
                c.holderOpens + ")\n(create-database \"held.db\")\n(wait-for \"go.db\")\n'results\n" + c.holderGoesOn +
                "(closeresfile r)\n");
    if (HasFatalFailure()) return;
    EXPECT_EQ(Run("save", kSaveResource), c.saveWhileHeld);
    EXPECT_EQ(FinishHolder(), c.holderAfter);
    EXPECT_EQ(Run("save", std::string(kSaveResource) + "(sizes)\n"), std::string("saved\n") + c.sizesAfter);
  }
}

// The other program reads notes.rsrc from held.db on, lets it go once go.db exists, then makes
// released.db.
const char kNotesReader[] = R"(
(create-resource-file "notes.rsrc" "KVNB" "KDOC" nil t)
(define r (openresfile "notes.rsrc" t))
(create-database "held.db")
(wait-for "go.db")
(closeresfile r)
(create-database "released.db")
'results
'closed
)";

// What notes.rsrc holds: its TEXT 128 and 129.
const char kReadNotes[] = R"(
(define (text-of _id) (let ((_h (getresource "TEXT" _id))) (if _h (handle->string _h) 'none)))
(define r (openresfile "notes.rsrc" t))
'results
(list (text-of 128) (text-of 129))
)";

// The report's case: the guide's save in place while another program reads the document. The
// opening for writing is refused (-47; for reading it opens) and holds nothing, so the same save
// made again once the reader has let the file go writes it; an opening made then and changed is
// written by the program's end. (An opening that fell back to reading wrote nothing until a
// restart: every save and the end's update were 38, the last one unseen.)
TEST_F(SharedFilesTest, AWriterBesideAReaderSavesOnceTheReaderHasGone) {
  DeleteFileA(scratch.File("released.db").c_str());
  StartHolder(kNotesReader);
  if (HasFatalFailure()) return;
  EXPECT_EQ(Run("writer", GuideDefinition(KAVREL_AUTHORS_GUIDE, "replace-text") + R"(
(define (read-opens) (let ((_r (openresfile "notes.rsrc" t))) (prog1 (> _r 0) (closeresfile _r))))
'results
(try (lambda () (replace-text "first")))
(read-opens)
(create-database "go.db")
(wait-for "released.db")
(try (lambda () (replace-text "second")))
(define kept (openresfile "notes.rsrc" nil))
(addresource (text-handle "kept at the end") "TEXT" 129 "")
(set! Error-Handler nil)
)"),
            "-47\nt\ngo.db\nreleased.db\nt\nkept\n()\n");
  EXPECT_EQ(FinishHolder(), "closed\n");
  EXPECT_EQ(Run("reader", kReadNotes), "(second kept at the end)\n");
}

// The guide's save as a new file while another program reads the document: the removal of the old
// file is refused with kernel error 38 and the document's pathname, where a quiet removal and a
// rename that answered nil told the application nothing and the document kept its old text. The
// document stays as it was; once the reader has gone, the same save replaces it.
TEST_F(SharedFilesTest, ASaveAsANewFileBesideAReaderIsRefused) {
  DeleteFileA(scratch.File("released.db").c_str());
  StartHolder(kNotesReader);
  if (HasFatalFailure()) return;
  const std::string save = GuideDefinition(KAVREL_AUTHORS_GUIDE, "save-text") + "'results\n";
  EXPECT_EQ(Run("writer", save + "(try (lambda () (save-text \"new text\")))\n"),
            "(error 1010 38 notes.rsrc)\n");
  EXPECT_EQ(FinishHolder(), "closed\n");
  EXPECT_EQ(Run("reader", kReadNotes), "(none none)\n");
  EXPECT_EQ(Run("writer", save + "(save-text \"new text\")\n"), "t\n");
  EXPECT_EQ(Run("reader", kReadNotes), "(new text none)\n");
}

// A program that holds a database for reading keeps its file from being written or removed by
// another program's plain calls, which say so with kernel error 38 and the pathname; reading it
// through a stream and copying it still work.
TEST_F(SharedFilesTest, PlainCallsThatWouldChangeAHeldFileAreRefused) {
  StartHolder("(create-database \"shared.db\")\n(define db (open-database \"shared.db\"))\n"
              "(create-database \"held.db\")\n(wait-for \"go.db\")\n'results\n(close-database db nil)\n");
  if (HasFatalFailure()) return;
  EXPECT_EQ(Run("plain", R"(
(define (stream _mode)
  (let ((_s (make-instance obj-file)))
    (_s (set 'pathname "shared.db") (set 'mode _mode) (link-object) (open))
    (prog1 (_s (get-stream-length)) (_s (destroy-c)))))
'results
(> (try (lambda () (stream 'input))) 0)
(try (lambda () (stream 'input-output)))
(try (lambda () (stream 'output)))
(try (lambda () (file-remove "shared.db" nil)))
(file-remove "shared.db" t)
(file-rename "shared.db" "moved.db")
(try (lambda () (copy-file "shared.db" "copy.db" nil) 'copied))
(try (lambda () (copy-file "copy.db" "shared.db" nil)))
)"),
            "t\n(error 1010 38 shared.db)\n(error 1010 38 shared.db)\n(error 1010 38 shared.db)\n()\n()\ncopied\n"
            "(error 1010 38 shared.db)\n");
  EXPECT_EQ(FinishHolder(), "");
  EXPECT_TRUE(PathExists(scratch.File("shared.db")));
}

// A change that the program's end cannot write says so with the error alert, as closeresfile
// would, and the file stays as it was: a resource file opened for reading only (-61), and one whose
// save another program refuses by holding its journal (38; the other program's handle is the
// test's own, which the system's sharing checks treat alike).
TEST_F(SharedFilesTest, AChangeTheEndCannotWriteIsReported) {
  const std::string change = "(addresource (text-handle \"unwritten\") \"TEXT\" 128 \"\")\n(set! Error-Handler nil)\n";
  EXPECT_EQ(Run("maker", "(create-resource-file \"notes.rsrc\" \"KVNB\" \"KDOC\" nil nil)\n'results\n"), "");
  EXPECT_EQ(Run("changer", "'results\n(define f (openresfile \"notes.rsrc\" t))\n" + change),
            "f\n()\nalert: Error: 1010-36, -61, #<class KAVREL>, (), ()\n");
  EXPECT_EQ(Run("reader", kReadNotes), "(none none)\n");

  StartHolder("(define f (openresfile \"notes.rsrc\" nil))\n" + change +
              "(create-database \"held.db\")\n(wait-for \"go.db\")\n'results\n");
  if (HasFatalFailure()) return;
  const std::string journal = scratch.File("notes.rsrc.journal");
  HANDLE held = CreateFileA(journal.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(FinishHolder(), "alert: Error: 1010-38, (), #<class KAVREL>, (), ()\n");
  CloseHandle(held);
  DeleteFileA(journal.c_str());
  EXPECT_EQ(Run("reader", kReadNotes), "(none none)\n");
}

}  // namespace
