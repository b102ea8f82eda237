// Four programs append lines to one plain log at once, each a kvrun of its own in this prefix, with
// the guide's `append-line` as it stands in docs/authoring.md ("Programs that share a log"): every
// append takes the log's lock, a resource file held for writing, so that no line is written over.
// Every line that each program appended is in the log afterwards, once, whole and in its program's
// order. (Appending without the lock, four programs of 500 lines each kept 1,944 to 1,955 of the
// 2,000; of 150 each, the test's, every program lost lines.)
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/guide_code.h"
#include "tests/support/kvrun_programs.h"
#include "tests/support/scratch_folder.h"

namespace {

constexpr int kLinesEach = 150;            // a program's appends: 2.5 s for the four at a load of 10
constexpr DWORD kAppendersWait = 50000;    // ms for the programs to end
const std::vector<std::string> kAppenders = {"A", "B", "C", "D"};

// The guide's stream class, and a program's appends once `go` exists, each line its letter and its
// number.
const char kLogPrelude[] = R"(
(define log-stream (new-class 'log-stream obj-file))
(log-stream (defslot mode :default nil))
(log-stream (defslot pathname :default nil))
(define (append-lines _who _count)
  (let ((_i 1))
    (while (<= _i _count)
      (append-line "shared.log" (string-append _who " line " (string _i) (char 13) (char 10)))
      (set! _i (+ _i 1)))))
)";

class SharedLogTest : public KvrunProgramsTest {
 protected:
  HANDLE Start(const std::string& name, const std::string& script) {
    return StartKvrun(scratch, name, kLogPrelude + GuideDefinition(KAVREL_AUTHORS_GUIDE, "append-line") + script);
  }
};

// The lock is made once, before the programs share the log, as the guide says; each program makes
// ready-L once it has started and begins its appends once go exists, so that the four append at
// once.
TEST_F(SharedLogTest, FourProgramsAppendingToOneLogKeepEveryLine) {
  HANDLE maker = Start("maker", "(create-resource-file \"shared.log.lock\" \"KVNB\" \"LOCK\" nil t)\n");
  ASSERT_NE(maker, nullptr);
  EXPECT_EQ(WaitForSingleObject(maker, kAppendersWait), WAIT_OBJECT_0);
  CloseHandle(maker);
  ASSERT_TRUE(PathExists(scratch.File("shared.log.lock"))) << ReadWholeFile(scratch.File("maker.out"));
  for (const std::string& who : kAppenders) {
    HANDLE program =
        Start(who, HeldUntilGo(who) + "(append-lines \"" + who + "\" " + std::to_string(kLinesEach) + ")\n");
    ASSERT_NE(program, nullptr);
    programs_.push_back(program);
  }
  ASSERT_TRUE(GoWhenReady(scratch, kAppenders)) << "the programs did not start";
  ULONGLONG start = GetTickCount64();
  ASSERT_TRUE(EndAll(kAppendersWait)) << "the programs did not end";
  printf("four programs of %d appends each in %llu ms\n", kLinesEach, GetTickCount64() - start);
  for (const std::string& who : kAppenders) {
    std::string output = ReadWholeFile(scratch.File(who + ".out"));
    EXPECT_EQ(output.find("alert:"), std::string::npos) << who << ":\n" << output;
  }

  // Each program's lines by their numbers, in the order the log holds them; anything else is a
  // remnant of a line written over.
  std::map<std::string, std::vector<int>> numbers;
  std::vector<std::string> remnants;
  std::istringstream log(ReadWholeFile(scratch.File("shared.log")));
  for (std::string line; std::getline(log, line);) {
    char who[2] = {};
    int number = 0;
    char end = 0;
    if (sscanf(line.c_str(), "%1[ABCD] line %d%c", who, &number, &end) == 3 && end == '\r' &&
        line == std::string(who) + " line " + std::to_string(number) + "\r")
      numbers[who].push_back(number);
    else
      remnants.push_back(line);
  }
  EXPECT_TRUE(remnants.empty()) << remnants.size() << " remnants, the first: " << remnants[0];
  std::vector<int> all(kLinesEach);
  for (int i = 0; i < kLinesEach; i++) all[i] = i + 1;
  for (const std::string& who : kAppenders) EXPECT_EQ(numbers[who], all) << who << "'s lines";
}

}  // namespace
