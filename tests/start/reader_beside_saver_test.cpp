// A program reading a document while another saves it again and again, each a kvrun of its own,
// both with the guide's code as it stands in docs/authoring.md ("A styled document saved and read
// back"): the saver writes a new file and puts it in the old one's place (`save-document`), the
// reader opens the document as fast as it can (`open-document`). Every answer the reader gets is
// counted: a whole document, or an opening refused for a moment with the (reserror) that the
// guide's table explains (-47 busy, -37 between the removal and the rename), never an error, a
// resource read from another file, nor a torn document; and once the saves end, `read-document`
// reads the last one.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/errors_as_answers.h"
#include "tests/support/kvrun_programs.h"
#include "tests/support/scratch_folder.h"

namespace {

constexpr int kSaveRounds = 40;               // saves while the reader reads: about 15 s at a load of 60
constexpr DWORD kRacingProgramWait = 50000;   // ms for each program to end

std::string TextWithoutReturns(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

// The guide's example as it stands, up to its first use of save-document: the views, the styles
// and the definitions of save-document, open-document and read-document.
std::string GuideDocumentCode() {
  std::string guide = TextWithoutReturns(ReadWholeFile(KAVREL_AUTHORS_GUIDE));
  size_t definition = guide.find("\n(define (open-document ");
  if (definition == std::string::npos) {
    ADD_FAILURE() << "docs/authoring.md defines no open-document";
    return "";
  }
  size_t start = guide.rfind("```lisp\n", definition);
  size_t end = guide.find("\n(save-document editor ", definition);
  if (start == std::string::npos || end == std::string::npos) {
    ADD_FAILURE() << "docs/authoring.md: open-document's example has no save of the editor";
    return "";
  }
  return guide.substr(start + 8, end + 1 - (start + 8));
}

// A round's text.
const char kRoundText[] = R"(
(define (round-text _i) (string-append "Plan of round " (string _i)))
)";

// Saves round 0, lets the reader start, then saves rounds 1 to N, each until it is saved: a save
// refused while the reader holds the document (error 38) is made again. Prints the refusals.
std::string SaverScript(int rounds) {
  return std::string(R"(
(define (save-round _i)
  (let ((_text (round-text _i)) (_refused 0) (_answer nil))
    (editor (set-text _text (string-length _text)))
    (editor (set-text-style bold 0 4))
    (set! _answer (try (lambda () (save-document editor "plan.kvd" "plan.new"))))
    (while (and (not (eq? _answer t)) (< _refused 2000))
      (set! _refused (+ _refused 1))
      (sleep-milliseconds 2)
      (set! _answer (try (lambda () (save-document editor "plan.kvd" "plan.new")))))
    _refused))
(define (save-rounds _last)
  (let ((_i 1) (_refused 0))
    (while (<= _i _last)
      (set! _refused (+ _refused (save-round _i)))
      (set! _i (+ _i 1)))
    _refused))
(save-round 0)
(create-database "first.db")
(define refused (save-rounds )") + std::to_string(rounds) + R"())
(create-database "done.db")
'results
refused
)";
}

// Reads until the saver is done, counting each answer: read (a whole document of some round, its
// first word bold), torn, the (reserror) of an opening that answered otherwise (0 when it answered
// nothing, as the guide's open-document once did), or an error. Then read-document once more.
const char kReaderScript[] = R"(
(define reader (open-view styled desktop '(:position (60 . 340) :size (100 . 300))))
(define answers nil)
(define (count-answer _a)
  (let ((_p (assoc _a answers nil nil)))
    (if _p (set-cdr! _p (+ (cdr _p) 1)) (set! answers (cons (cons _a 1) answers)))))
(define (whole? _text)
  (and (> (string-length _text) 14) (equal? (substring _text 0 14) "Plan of round ")
       (equal? (reader (get-font-style 0 4)) '(1)) (equal? (reader (get-font-style 4 5)) '(0))))
(define (read-once)
  (reader (set-text "" 0))
  (try (lambda ()
         (if (eq? (open-document reader "plan.kvd") t)
             (if (whole? (reader (get-content))) 'read 'torn)
             (reserror)))))
(wait-for "first.db")
(while (not (file-exists? "done.db")) (count-answer (read-once)))
'results
answers
(read-document reader "plan.kvd")
(reader (get-content))
)";

class ReaderBesideSaverTest : public ::testing::Test {
 protected:
  HANDLE Start(const std::string& name, const std::string& script) {
    return StartKvrun(scratch, name, std::string(kErrorsAsAnswers) + kRoundText + GuideDocumentCode() + script);
  }

  // What the program printed after `results`, once it ended.
  std::string Finish(HANDLE program, const std::string& name) {
    EXPECT_EQ(WaitForSingleObject(program, kRacingProgramWait), WAIT_OBJECT_0) << name << " did not end";
    TerminateProcess(program, 98);
    CloseHandle(program);
    std::string text = TextWithoutReturns(ReadWholeFile(scratch.File(name + ".out")));
    size_t at = text.find("\nresults\n");
    return at == std::string::npos ? "no results in:\n" + text : text.substr(at + 9);
  }

  ScratchFolder scratch;
};

// The answers as counted by the reader, "((-37 . 12) (read . 420))", by their printed key.
std::map<std::string, int> Answers(const std::string& line) {
  std::map<std::string, int> counts;
  size_t at = 0;
  while ((at = line.find('(', at + 1)) != std::string::npos) {
    size_t dot = line.find(" . ", at);
    size_t close = line.find(')', dot == std::string::npos ? at : dot);
    if (dot == std::string::npos || close == std::string::npos) break;
    counts[line.substr(at + 1, dot - at - 1)] += std::atoi(line.substr(dot + 3, close - dot - 3).c_str());
    at = close;
  }
  return counts;
}

TEST_F(ReaderBesideSaverTest, EveryOpeningDuringSavesIsAWholeDocumentOrARefusalTheGuideExplains) {
  HANDLE saver = Start("saver", SaverScript(kSaveRounds));
  ASSERT_NE(saver, nullptr);
  HANDLE reader = Start("reader", kReaderScript);
  ASSERT_NE(reader, nullptr);
  std::string saved = Finish(saver, "saver");
  if (!saved.empty() && saved.back() == '\n') saved.pop_back();
  std::string read = Finish(reader, "reader");

  std::istringstream lines(read);
  std::string answers, last, content;
  std::getline(lines, answers);
  std::getline(lines, last);
  std::getline(lines, content);
  std::map<std::string, int> counts = Answers(answers);
  int reads = 0;
  for (const auto& [answer, count] : counts) {
    reads += count;
    EXPECT_TRUE(answer == "read" || answer == "-37" || answer == "-47")
        << count << " openings answered " << answer << ", which the guide does not explain";
  }
  printf("%d saves (refused %s times), %d openings beside them: %s\n", kSaveRounds, saved.c_str(), reads,
         answers.c_str());
  EXPECT_GT(counts["read"], 0) << read << "\nthe saver:\n" << saved;
  EXPECT_EQ(last, "t") << read;
  EXPECT_EQ(content, "Plan of round " + std::to_string(kSaveRounds)) << read;
}

}  // namespace
