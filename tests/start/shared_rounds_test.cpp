// Three programs write one record database and one resource file in turn, each a kvrun of its own
// in this prefix: round after round each opens the database for writing, adds a record of its own
// and closes it, then does the same with a resource in the resource file, with a pause of 0 to
// 20 ms after every opening and a round started again when it is refused. No finished write is
// undone by another program's opening (which once played back the journal of a change that was
// just ending), so every record and resource each program was told it wrote is there afterwards;
// and every refusal says that the file is busy (38 with the pathname, or -1 with -47 from
// openresfile), never that it is not there.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/kvrun_programs.h"
#include "tests/support/scratch_folder.h"

namespace {

constexpr int kRounds = 80;  // each program's on each file: before the mend, 3 to 7 of the 480 writes were lost
constexpr DWORD kRoundsWait = 50000;  // ms for a program to end
const std::vector<std::string> kWriterLetters = {"A", "B", "C"};

// A refusal is kept as "kind-code:culprit" (an error, a nil culprit printed as nothing) or
// "res:code" (openresfile's -1). (attempt-record type id) and (attempt-resource type id) make one
// round, answering nil or why they were refused.
const char kRoundsPrelude[] = R"(
(define caught nil)
(define reporter (new-class 'reporter))
(reporter (define (error-trap _kind _code _culprit _self _a _b)
  (set! caught (format t "~a-~a:~a" _kind _code (or _culprit "")))))
(set! Error-Handler reporter)
(define refusals nil)
(define (text-of _type _id) (string-append _type (number->string _id)))
(define (until-written _attempt _type _id)
  (let ((_why t))
    (while _why
      (set! caught nil)
      (set! _why (_attempt _type _id))
      (if _why (set! refusals (cons _why refusals)))
      (sleep-milliseconds (random 21)))))
(define (attempt-record _type _id)
  (let ((_db nil) (_why nil))
    (catch 'toplevel
      (set! _db (open-database "s.db" :mode 'input-output))
      (put-record-string (text-of _type _id) _type _id _db)
      (close-database _db nil)
      (set! _db nil))
    (set! _why caught)
    (if _db (catch 'toplevel (close-database _db t)))
    _why))
(define (attempt-resource _type _id)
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
(define (rounds _type _count)
  (let ((_id 1))
    (while (<= _id _count)
      (until-written attempt-record _type _id)
      (until-written attempt-resource _type _id)
      (set! _id (+ _id 1)))))
)";

// (kept type count): how many records and resources of the type the files hold, and the ids missing
// from each.
const char kCounting[] = R"(
(define db (open-database "s.db"))
(define r (openresfile "s.rsrc" t))
(define (missing _kept? _count)
  (let ((_ids nil) (_id _count))
    (while (> _id 0)
      (unless (_kept? _id) (set! _ids (cons _id _ids)))
      (set! _id (- _id 1)))
    _ids))
(define (kept _type _count)
  (list (count-records _type db)
        (missing (lambda (_id) (equal? (catch 'toplevel (get-record-string _type _id db)) (text-of _type _id)))
                 _count)
        (count1resources _type)
        (missing (lambda (_id) (let ((_h (get1resource _type _id)))
                                 (and _h (equal? (handle->string _h) (text-of _type _id)))))
                 _count)))
'results
)";

class SharedRoundsTest : public KvrunProgramsTest {
 protected:
  HANDLE Start(const std::string& name, const std::string& script) {
    return StartKvrun(scratch, name, kRoundsPrelude + script);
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
};

// Each refusal printed as a list of "kind-code:culprit" or "res:code", counted by kind.
void CountRefusals(const std::string& printed, std::map<std::string, int>* counts) {
  std::string list = printed;
  for (char& c : list)
    if (c == '(' || c == ')' || c == '\n') c = ' ';
  std::istringstream words(list);
  for (std::string word; words >> word;) (*counts)[word]++;
}

// Each program makes ready-L once it has started and begins its rounds once go exists, so that the
// three write at once.
TEST_F(SharedRoundsTest, EveryWriteOfThreeProgramsIsKeptAndEveryRefusalIsBusy) {
  ASSERT_TRUE(RunToEnd("maker", "(create-database \"s.db\")\n"
                                "(create-resource-file \"s.rsrc\" \"KVTS\" \"RSRC\" nil nil)\n'results\n"));
  for (const std::string& letter : kWriterLetters) {
    HANDLE program = Start(letter, HeldUntilGo(letter) + "(rounds \"" + letter + "   \" " + std::to_string(kRounds) +
                                       ")\n'results\nrefusals\n");
    ASSERT_NE(program, nullptr);
    programs_.push_back(program);
  }
  ASSERT_TRUE(GoWhenReady(scratch, kWriterLetters)) << "the programs did not start";
  ULONGLONG start = GetTickCount64();
  ASSERT_TRUE(EndAll(kRoundsWait)) << "the programs did not end";
  printf("three programs of %d rounds each on each file in %llu ms\n", kRounds, GetTickCount64() - start);

  std::map<std::string, int> refusals;
  for (const std::string& letter : kWriterLetters) CountRefusals(Results(letter), &refusals);
  for (const auto& refusal : refusals) printf("  refused %d times: %s\n", refusal.second, refusal.first.c_str());
  for (const auto& refusal : refusals)
    EXPECT_TRUE(refusal.first == "1010-38:s.db" || refusal.first == "res:-47") << refusal.first;

  std::string counting = kCounting;
  for (const std::string& letter : kWriterLetters)
    counting += std::string("(kept \"") + letter + "   \" " + std::to_string(kRounds) + ")\n";
  EXPECT_TRUE(RunToEnd("counter", counting));
  std::string all;
  for (int i = 0; i < 3; i++) all += "(" + std::to_string(kRounds) + " () " + std::to_string(kRounds) + " ())\n";
  EXPECT_EQ(Results("counter"), all) << "(records of A, B and C, the ids missing, their resources, the ids missing)";
}

}  // namespace
