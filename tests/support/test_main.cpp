// The main program of every test program: GoogleTest, with any alert that no DialogDriver expects
// answered with OK, so that an error raised inside a test never leaves a modal dialog waiting for a
// person. A program holds the tests of every source of its folder; `--test_source=NAME` keeps those
// of NAME.cpp (of them, those that --gtest_filter selects), as CTest runs each source alone.
// Skipped tests are listed at the end: a skip whose reason begins "run by " belongs to another
// runner (a script or a parent test) and is not a gap; any other skip marks the program
// "KAVREL SKIPPED" (CTest's skip pattern), and fails it in the full test session
// (KAVREL_STRICT_SKIPS), whose set-up provides everything the tests need. A fault that no handler
// takes ends the program at once, saying what it was, and so does a program still running
// kBudgetGraceSeconds after its time budget (tests/support/mutation.h): either would otherwise wait,
// in Wine's debugger or in its loop, until CTest's limit killed it without a word.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/callback_guard.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/mutation.h"

namespace {

constexpr UINT kAlertPollMilliseconds = 50;
constexpr const char kOtherRunner[] = "run by ";
constexpr double kBudgetGraceSeconds = 30;  // for loops stopped by the budget to finish their test
constexpr UINT kFaultExitCode = 3, kBudgetExitCode = 4;
constexpr const char kSourceFlag[] = "--test_source=";

LONG ReportFault(EXCEPTION_POINTERS* fault) {
  const EXCEPTION_RECORD* r = fault->ExceptionRecord;
  printf("unhandled exception 0x%08lX at %p", r->ExceptionCode, r->ExceptionAddress);
  if (r->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && r->NumberParameters >= 2)
    printf(": %s of %p", r->ExceptionInformation[0] ? "write" : "read", reinterpret_cast<void*>(r->ExceptionInformation[1]));
  printf("\n");
  fflush(stdout);
  TerminateProcess(GetCurrentProcess(), kFaultExitCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

void StopAfterBudget(PVOID, BOOLEAN) noexcept {
  printf("the test's time budget of %g s (KAVREL_TEST_BUDGET) is spent and it has not ended %g s later: stopped\n",
         TestBudgetSeconds(), kBudgetGraceSeconds);
  fflush(stdout);
  TerminateProcess(GetCurrentProcess(), kBudgetExitCode);
}

// A timer of the system's thread pool, not a thread of the C++ library: a program that ended while
// such a thread slept twice hung in its exit, on a busy machine, until CTest's limit.
void WatchBudget() {
  const double budget = TestBudgetSeconds();
  if (budget <= 0) return;
  HANDLE timer;
  CreateTimerQueueTimer(&timer, nullptr, ThreadSideCallback<StopAfterBudget>, nullptr,
                        static_cast<DWORD>((budget + kBudgetGraceSeconds) * 1000), 0, WT_EXECUTEONLYONCE);
}

BOOL AnswerWithOk(HWND window, LPARAM) {
  char className[16];
  if (IsWindowVisible(window) && GetClassNameA(window, className, sizeof className) &&
      strcmp(className, "#32770") == 0)
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  return TRUE;
}

void AnswerAlerts(HWND, UINT, UINT_PTR, DWORD) {
  if (!DialogDriver::IsActive()) EnumThreadWindows(GetCurrentThreadId(), GuardedCallback<AnswerWithOk>, 0);
}

class SkipReport : public ::testing::EmptyTestEventListener {
 public:
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (!result.skipped()) return;
    const char* reason = result.message() ? result.message() : "";
    if (strncmp(reason, kOtherRunner, sizeof kOtherRunner - 1) == 0) return;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    gaps.push_back(std::string(test->test_suite_name()) + "." + test->name() + ": " + reason);
  }
  std::vector<std::string> gaps;
};

// Whether the name matches a pattern of GoogleTest's filter: '*' matches any text, '?' one character.
bool MatchesPattern(const char* pattern, const char* name) {
  if (*pattern == '*') return MatchesPattern(pattern + 1, name) || (*name && MatchesPattern(pattern, name + 1));
  if (!*pattern) return !*name;
  return *name && (*pattern == '?' || *pattern == *name) && MatchesPattern(pattern + 1, name + 1);
}

bool MatchesAny(const std::string& patterns, const std::string& name) {
  for (size_t start = 0;;) {
    size_t end = patterns.find(':', start);
    if (MatchesPattern(patterns.substr(start, end - start).c_str(), name.c_str())) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

// GoogleTest's reading of a filter: patterns to take, then after a '-' patterns to leave out.
bool FilterSelects(const std::string& filter, const std::string& name) {
  size_t dash = filter.find('-');
  std::string positive = filter.substr(0, dash);
  if (!MatchesAny(positive.empty() ? "*" : positive, name)) return false;
  return dash == std::string::npos || !MatchesAny(filter.substr(dash + 1), name);
}

std::string SourceName(const char* file) {
  std::string name = file;
  name = name.substr(name.find_last_of("/\\") + 1);
  return name.substr(0, name.rfind('.'));
}

// Narrows the filter to the tests of one source file; false, saying why, when the source has no test
// or shares a test's name with another source (the filter, of names, would run both).
bool SelectSource(const std::string& source) {
  const std::string filter = GTEST_FLAG_GET(filter);
  const ::testing::UnitTest& program = *::testing::UnitTest::GetInstance();
  std::vector<std::string> own, others;
  for (int s = 0; s < program.total_test_suite_count(); s++) {
    const ::testing::TestSuite& suite = *program.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); t++) {
      const ::testing::TestInfo& test = *suite.GetTestInfo(t);
      (SourceName(test.file()) == source ? own : others).push_back(std::string(suite.name()) + "." + test.name());
    }
  }
  if (own.empty()) {
    printf("no test of this program comes from %s.cpp\n", source.c_str());
    return false;
  }
  std::string selected;
  for (const std::string& name : own) {
    for (const std::string& other : others)
      if (other == name) {
        printf("%s is the name of a test of %s.cpp and of another source of its folder\n", name.c_str(), source.c_str());
        return false;
      }
    if (FilterSelects(filter, name)) selected += (selected.empty() ? "" : ":") + name;
  }
  GTEST_FLAG_SET(filter, selected.empty() ? "-*" : selected);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The programs a test starts write their standard error into files that the test compares: the
  // messages Wine writes there, kept for this program by tools/wine-run, stay out of them.
  SetEnvironmentVariableA("WINEDEBUG", "-all");
  SetUnhandledExceptionFilter(GuardedCallback<ReportFault>);
  WatchBudget();
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; i++)
    if (strncmp(argv[i], kSourceFlag, sizeof kSourceFlag - 1) == 0 && !SelectSource(argv[i] + sizeof kSourceFlag - 1))
      return 1;
  auto* skips = new SkipReport;  // owned by GoogleTest's listener list
  ::testing::UnitTest::GetInstance()->listeners().Append(skips);
  SetTimer(nullptr, 0, kAlertPollMilliseconds, GuardedCallback<AnswerAlerts>);
  int status = RUN_ALL_TESTS();
  if (skips->gaps.empty()) return status;
  bool strict = GetEnvironmentVariableA("KAVREL_STRICT_SKIPS", nullptr, 0) > 0;
  for (const std::string& gap : skips->gaps) printf("%s %s\n", strict ? "NOT RUN" : "KAVREL SKIPPED", gap.c_str());
  if (!strict) return status;
  printf("the test session provides what these tests need: a skip there is a failure\n");
  return 1;
}
