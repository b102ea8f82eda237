// Three programs write one record database, or one resource file, in turn, each a kvrun of its own
// in this prefix: round after round each opens the file for writing, adds a record (a resource) of
// its own, writes it and closes the file, with a pause of 0 to 20 ms between rounds, and starts a
// round again when it is refused. No finished write is undone by another program's opening (which
// once played back the journal of a change that was just ending), so every record each program was
// told it wrote is there afterwards; and every refusal says that the file is busy (38 with the
// pathname, or -47 from openresfile), never that it is not there.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/marker_window.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_folder.h"

namespace {

constexpr int kRounds = 80;  // each program's: before the mend, about 7 writes of 240 were lost in every run
constexpr DWORD kRoundsWait = 50000;          // ms for the three programs to end
const char* const kWriterLetters[] = {"A", "B", "C"};

// A refusal is kept as "kind-code:culprit" (an error) or "res:code" (openresfile's -1), and the
// program ends by printing its list. Each program makes ready-L once it has started and begins its
// rounds once go exists, so that the three write at once.
const char kRoundsPrelude[] = R"(
(define caught nil)
(define reporter (new-class 'reporter))
(reporter (define (error-trap _kind _code _culprit _self _a _b)
  (set! caught (format t "~a-~a:~a" _kind _code _culprit))))
(set! Error-Handler reporter)
(define refusals nil)
(define (rounds _type _count)
  (let ((_id 1))
    (while (<= _id _count)
      (set! caught nil)
      (let ((_why (attempt _type _id)))
        (if _why (set! refusals (cons _why refusals)) (set! _id (+ _id 1))))
      (sleep-milliseconds (random 21)))))
(define (text-of _type _id) (string-append _type (number->string _id)))
)";

struct RoundsFile {
  const char* name;
  const char* create;   // makes the file
  const char* attempt;  // (attempt type id): one round, answering nil or why it was refused
  const char* count;    // (kept type count): how many of the type the file holds and the ids missing
};

const RoundsFile kRoundsFiles[] = {
    {"a database", "(create-database \"s.db\")\n", R"(
(define (attempt _type _id)
  (let ((_db nil) (_why nil))
    (catch 'toplevel
      (set! _db (open-database "s.db" :mode 'input-output))
      (put-record-string (text-of _type _id) _type _id _db)
      (close-database _db nil)
      (set! _db nil))
    (set! _why caught)
    (if _db (catch 'toplevel (close-database _db t)))
    _why))
)",
     R"(
(define db (open-database "s.db"))
(define (kept _type _count)
  (let ((_missing nil) (_id _count))
    (while (> _id 0)
      (unless (equal? (catch 'toplevel (get-record-string _type _id db)) (text-of _type _id))
        (set! _missing (cons _id _missing)))
      (set! _id (- _id 1)))
    (list (count-records _type db) _missing)))
)"},
    {"a resource file", "(create-resource-file \"s.rsrc\" \"KVTS\" \"RSRC\" nil nil)\n", R"(
(define (attempt _type _id)
  (let ((_r (catch 'toplevel (openresfile "s.rsrc" nil))) (_why nil))
    (cond ((null? _r) caught)
          ((= _r -1) (format t "res:~a" (reserror)))
          (t (catch 'toplevel
               (useresfile _r)
               (addresource (string->handle (text-of _type _id)) _type _id "")
               (updateresfile _r))
             (set! _why caught)
             (catch 'toplevel (closeresfile _r))
             (or _why caught)))))
)",
     R"(
(define r (openresfile "s.rsrc" t))
(define (kept _type _count)
  (let ((_missing nil) (_id _count))
    (while (> _id 0)
      (let ((_h (get1resource _type _id)))
        (unless (and _h (equal? (handle->string _h) (text-of _type _id)))
          (set! _missing (cons _id _missing))))
      (set! _id (- _id 1)))
    (list (count1resources _type) _missing)))
)"},
};

class SharedRoundsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (HANDLE program : programs_) {
      TerminateProcess(program, 96);
      CloseHandle(program);
    }
  }

  HANDLE Start(const std::string& name, const std::string& script) {
    WriteWholeFile(scratch.File(name + ".kv"), std::string(kRoundsPrelude) + script);
    return StartWithOutput("\"" + BuiltProgramPath("kvrun.exe") + "\" " + name + ".kv", scratch.Path(),
                           scratch.File(name + ".out"));
  }

  bool RunToEnd(const std::string& name, const std::string& script) {
    HANDLE program = Start(name, script);
    bool ended = program && WaitForSingleObject(program, kRoundsWait) == WAIT_OBJECT_0;
    if (program) CloseHandle(program);
    return ended;
  }

  // What a program printed after `results`.
  std::string Results(const std::string& name) {
    std::string text;
    for (char c : ReadWholeFile(scratch.File(name + ".out")))
      if (c != '\r') text += c;
    size_t at = text.find("\nresults\n");
    return at == std::string::npos ? "no results in:\n" + text : text.substr(at + 9);
  }

  bool EndAll() {
    bool ended = WaitForMultipleObjects(static_cast<DWORD>(programs_.size()), programs_.data(), TRUE,
                                        kRoundsWait) == WAIT_OBJECT_0;
    TearDown();
    programs_.clear();
    return ended;
  }

  ScratchFolder scratch;
  std::vector<HANDLE> programs_;
};

// Each refusal printed as a list of "kind-code:culprit" or "res:code", counted by kind.
void CountRefusals(const std::string& printed, std::map<std::string, int>* counts) {
  std::string list = printed;
  for (char& c : list)
    if (c == '(' || c == ')' || c == '\n') c = ' ';
  std::istringstream words(list);
  for (std::string word; words >> word;) (*counts)[word]++;
}

TEST_F(SharedRoundsTest, EveryWriteOfThreeProgramsIsKeptAndEveryRefusalIsBusy) {
  for (const RoundsFile& shared : kRoundsFiles) {
    SCOPED_TRACE(shared.name);
    DeleteFileA(scratch.File("go").c_str());
    std::string creation = std::string(shared.create) + "'results\n";
    ASSERT_TRUE(RunToEnd("maker", creation));
    for (const char* letter : kWriterLetters) {
      std::string type = std::string(letter) + "   ";
      std::string ready = std::string("ready-") + letter;
      DeleteFileA(scratch.File(ready).c_str());
      HANDLE program = Start(letter, std::string(shared.attempt) + "(create-file \"" + ready +
                                         "\" nil nil nil nil)\n(while (not (file-exists? \"go\")) (sleep-milliseconds 5))\n"
                                         "(rounds \"" + type + "\" " + std::to_string(kRounds) +
                                         ")\n'results\nrefusals\n");
      ASSERT_NE(program, nullptr);
      programs_.push_back(program);
    }
    ASSERT_TRUE(WaitFor([&] {
      for (const char* letter : kWriterLetters)
        if (!PathExists(scratch.File(std::string("ready-") + letter))) return false;
      return true;
    })) << "the programs did not start";
    WriteWholeFile(scratch.File("go"), "");
    ULONGLONG start = GetTickCount64();
    ASSERT_TRUE(EndAll()) << "the programs did not end";
    printf("%s: three programs of %d rounds each in %llu ms\n", shared.name, kRounds, GetTickCount64() - start);

    std::map<std::string, int> refusals;
    for (const char* letter : kWriterLetters) CountRefusals(Results(letter), &refusals);
    for (const auto& refusal : refusals) printf("  refused %d times: %s\n", refusal.second, refusal.first.c_str());
    for (const auto& refusal : refusals)
      EXPECT_TRUE(refusal.first == "1010-38:s.db" || refusal.first == "res:-47") << refusal.first;

    std::string counting = std::string(shared.count) + "'results\n";
    for (const char* letter : kWriterLetters)
      counting += std::string("(kept \"") + letter + "   \" " + std::to_string(kRounds) + ")\n";
    EXPECT_TRUE(RunToEnd("counter", counting));
    std::string all;
    for (int i = 0; i < 3; i++) all += "(" + std::to_string(kRounds) + " ())\n";
    EXPECT_EQ(Results("counter"), all) << "(records of A, B and C, then the ids missing)";
  }
}

}  // namespace
