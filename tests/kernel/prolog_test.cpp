// The logic engine from native code: queries leave the trail and the LispStack as they found them,
// also when an error ends them, a full trail is an orderly error, no clause is defined while an
// object is current, a bound argument (also a list) costs the clauses it finds, a cut costs about a
// step, and a predicate redefined while a question runs over it lives, through collections, until
// the question ends.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/exceptions.h"
#include "kernel/logical.h"
#include "kernel/memory.h"
#include "kernel/module.h"
#include "start/module_table.h"
#include "storage/settings.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/kernel_fixture.h"
#include "windows/frame_window.h"

namespace {

constexpr int32_t kSmallTrailWords = 64;  // room for 63 bindings
// A predicate a thousand times larger, asked with a bound first argument that finds one clause,
// costs less than this many times as much: trying every clause would cost about a thousand times.
constexpr double kCostMargin = 10;
// A count-down that cuts at every level costs less than this many times the same without the cut:
// a cut that unwinds the frames between as an exception cost some forty times as much.
constexpr double kCutMargin = 3;

const char* const kDefinitions[] = {
    "(defclause (digit 1))",
    "(defclause (digit 2))",
    "(defclause (digit 3))",
    "(defclause (mark _x _x))",
    "(defclause (late _x _y) (digit _y) (or (mark _x _y) t) (eq? _y 2))",
    "(define (lt) (list (late _a _b) _a _b))",
    "(defclause (conc () _l _l))",
    "(defclause (conc (_x . _r) _l (_x . _r2)) (conc _r _l _r2))",
    "(defclause (split-nonempty _a _b _l) (conc _a _b _l) (pair? _a))",
    "(define (split2) (list (split-nonempty _a _b '(1 2)) _a _b))",
    "(defclause (gate _x) (digit _x) (cut) (eq? _x 2))",
    "(defclause (gate _x))",
    "(defclause (throws (a _w)) (throw 'out 'thrown))",
    "(define (caught) (list (catch 'out (throws _v)) (free? _v)))",
    "(defclause (loop-term _x (a . _x)))",
    "(define (cyclic) (loop-term _y _y) _y)",
    "(defclause (countdown 0))",
    "(defclause (countdown _n) (countdown (- _n 1)))",
};

void Define() {
  for (const char* form : kDefinitions) EvalText(form);
}

// The least time of three evaluations of a form, in seconds.
double BestSeconds(const char* form) {
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  double best = 1e9;
  for (int run = 0; run < 3; run++) {
    QueryPerformanceCounter(&start);
    EvalText(form);
    QueryPerformanceCounter(&end);
    best = std::min(best, static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart);
  }
  return best;
}

class PrologTest : public KernelTest {};

class SmallTrailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    SetProcessFrameTitle();
    PrefSettings.prologStackWords = kSmallTrailWords;
    InitMemory();
    BuildModuleTable();
    ResetModuleFramework();
    BroadcastInit();
  }
  void TearDown() override {
    BroadcastExit();
    DisposeMemory();
    DestroyFrameLeftAtExit();
  }
};

TEST_F(PrologTest, QueriesLeaveTheTrailAndTheLispStackAsTheyFoundThem) {
  TopLevelScope top;
  Define();
  struct Case {
    const char* query;
    const char* value;
  } cases[] = {
      {"(lt)", "(t 2 2)"},
      {"(split2)", "(t (1) (2))"},
      {"(gate 1)", "()"},
      {"(gate 2)", "t"},
      {"(caught)", "(thrown t)"},
      {"(countdown 20)", "t"},
  };
  for (const Case& c : cases) {
    uint32_t* trail = TrailTop;
    uint32_t* stack = LispStackTop;
    EXPECT_TRUE(EqualValue(EvalText(c.query), ReadForm(c.value))) << c.query;
    EXPECT_EQ(TrailTop, trail) << c.query;
    EXPECT_EQ(LispStackTop, stack) << c.query;
  }
}

TEST_F(PrologTest, AnErrorInAQueryLeavesNothingBehind) {
  TopLevelScope top;
  Define();
  uint32_t* trail = TrailTop;
  uint32_t* stack = LispStackTop;
  DialogDriver driver(IDOK);
  EvalText("(catch 'toplevel (cyclic))");
  driver.Wait();
  EXPECT_EQ(LastError.code, kErrMemory);
  EXPECT_EQ(TrailTop, trail);
  EXPECT_EQ(LispStackTop, stack);
  EXPECT_TRUE(EqualValue(EvalText("(lt)"), ReadForm("(t 2 2)")));
}

TEST_F(PrologTest, NoClauseIsDefinedWhileAnObjectIsCurrent) {
  TopLevelScope top;
  DialogDriver driver(IDOK);
  EXPECT_THROW(EvalText("(obj-root (defclause (zz 1)))"), KEr_Quit);
  driver.Wait();
  EXPECT_EQ(LastError.kind, kKernelErrorKind);
  EXPECT_EQ(LastError.code, kErrObjectIsCurrent);
  EXPECT_EQ(LastError.culprit, NIL);
}

// Facts (name key n) for n from 5 or 5,000 down to 1, each key the form keyOf of _n; asked 10,000
// times for the key of 3, 5,000 facts cost no more than 5 (within the margin). edges asks at the ends.
void ExpectTheClausesFoundToSetTheCost(const std::string& keyOf, const std::string& edges, const std::string& answers) {
  TopLevelScope top;
  std::string keyOf3 = keyOf;
  keyOf3.replace(keyOf3.find("_n"), 2, "3");
  auto eval = [](const std::string& text) { return EvalText(text.c_str()); };
  eval("(define (facts _name _n) (while (> _n 0) (asserte (list (list _name " + keyOf + " _n))) (set! _n (- _n 1))))");
  eval("(facts 'few 5)");
  eval("(facts 'many 5000)");
  eval("(define (ask-few _n) (while (> _n 0) (few " + keyOf3 + " _x) (set! _n (- _n 1))) _x)");
  eval("(define (ask-many _n) (while (> _n 0) (many " + keyOf3 + " _x) (set! _n (- _n 1))) _x)");
  eval("(define (edges) " + edges + ")");
  EXPECT_TRUE(EqualValue(eval("(list (ask-few 1) (ask-many 1) (edges))"), ReadForm(answers.c_str())));
  double few = BestSeconds("(ask-few 10000)");
  double many = BestSeconds("(ask-many 10000)");
  EXPECT_LT(many, kCostMargin * few) << "5 clauses: " << few << " s, 5,000 clauses: " << many << " s";
}

TEST_F(PrologTest, ABoundFirstArgumentCostsTheClausesItFindsNotThePredicatesSize) {
  ExpectTheClausesFoundToSetTheCost("_n", "(list (many 4999 _y) (many 5001 _z))", "(3 3 (t ()))");
}

TEST_F(PrologTest, AListFirstArgumentCostsTheClausesItFindsNotThePredicatesSize) {
  ExpectTheClausesFoundToSetTheCost(
      "(list 'k _n)",
      "(list (many (list 'k 4999) _y) _y (many (list 'k 5001) _z) (many (list 'k) _w) (many '(k 1 2) _v))",
      "(3 3 (t 4999 () () ()))");
}

TEST_F(PrologTest, ACutCostsAboutAStep) {
  TopLevelScope top;
  EvalText("(defclause (down-cut 0))");
  EvalText("(defclause (down-cut _n) (> _n 0) (cut) (down-cut (- _n 1)))");
  EvalText("(defclause (down 0))");
  EvalText("(defclause (down _n) (> _n 0) (down (- _n 1)))");
  EvalText("(define (with-cut _n) (while (> _n 0) (down-cut 1000) (set! _n (- _n 1))) (down-cut 1000))");
  EvalText("(define (without-cut _n) (while (> _n 0) (down 1000) (set! _n (- _n 1))) (down 1000))");
  EXPECT_EQ(EvalText("(with-cut 1)"), T);
  EXPECT_EQ(EvalText("(without-cut 1)"), T);
  double with = BestSeconds("(with-cut 20)");
  double without = BestSeconds("(without-cut 20)");
  EXPECT_LT(with, kCutMargin * without) << "with a cut: " << with << " s, without: " << without << " s";
}

// A predicate redefined while a question runs over it keeps its clauses, through a collection,
// until the question ends.
TEST_F(PrologTest, APredicateRedefinedWhileAQuestionRunsLivesUntilItEnds) {
  TopLevelScope top;
  EvalText("(define seen nil)");
  EvalText("(define (facts _name _n) (while (> _n 0) (asserte (list (list _name 1 _n))) (set! _n (- _n 1))))");
  EvalText("(facts 'q 12)");
  EvalText("(define (churn) (set! q nil) (recycle nil t) (repeat 5000 (list 1 2 3)) (recycle nil t) t)");
  EvalText("(defclause (walk) (q 1 _v) (begin (when (= _v 12) (churn)) (set! seen (cons _v seen)) nil))");
  EXPECT_EQ(EvalText("(walk)"), NIL);
  EXPECT_TRUE(EqualValue(EvalText("seen"), ReadForm("(1 2 3 4 5 6 7 8 9 10 11 12)")));
}

TEST_F(SmallTrailTest, AFullTrailIsKernelError9) {
  TopLevelScope top;
  Define();
  uint32_t* trail = TrailTop;
  EXPECT_EQ(EvalText("(countdown 10)"), T);
  DialogDriver driver(IDOK);
  EXPECT_THROW(EvalText("(countdown 100)"), KEr_Quit);
  driver.Wait();
  EXPECT_EQ(LastError.code, kErrMemory);
  EXPECT_EQ(LastError.culprit, NIL);
  EXPECT_EQ(TrailTop, trail);
}

}  // namespace
