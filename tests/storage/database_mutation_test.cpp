// Corrupted record databases: seeded mutants of a database with several types, names in both
// character sets, text records of both kinds and typed records, each opened and walked with every
// reader, and every tenth also copied out, changed, added to, removed from, renamed, updated,
// compacted and reopened; each ends in data or a numbered error. KAVREL_MUTANTS sets the count
// (bench/database_fuzz.sh); CI runs it with every handle ending at a no-access page.
#include <gtest/gtest.h>

#include <string>

#include "kernel/eval.h"
#include "kernel/number.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "storage/database.h"
#include "tests/support/database_support.h"
#include "tests/support/mutation.h"

namespace {

constexpr int kMutantsInCI = 5000;
// Kavrel functions that open a database file, walk it with every reader, and for some mutants
// change, update, compact and reopen it. fuzz-one answers (opened walked changed reopened): the
// number of records walked, and t where a step ended without error.
const char* const kFuzzFunctions[] = {
    "(define (fuzz-try _f) (catch 'toplevel (_f) t))",
    "(define (fuzz-read _db _type _i)"
    "  (let ((_r (get-indexed-record _type _i _db nil)))"
    "    (when _r"
    "      (let ((_id (get-record-id _r)) (_name (get-record-name _r)))"
    "        (list (get-record-size _r) (get-record-time _r) (get-record-attributes _r) (get-handle-size _r)"
    "              (fuzz-try (lambda () (get-record-number _type _id _db)))"
    "              (fuzz-try (lambda () (get-record-string _type _id _db)))"
    "              (fuzz-try (lambda () (get-record-vector _type _id _db)))"
    "              (fuzz-try (lambda () (get-record-array _type _id _db)))"
    "              (fuzz-try (lambda () (get-record _type _name _db nil)))"
    "              (fuzz-try (lambda () (with-record-content _r (lambda () (get-record-purgeable _r))))))))))",
    "(define (fuzz-walk _db)"
    "  (let ((_t 0) (_seen 0))"
    "    (repeat (count-record-types _db)"
    "      (let ((_type (get-indexed-type _t _db)) (_i 0))"
    "        (repeat (count-records _type _db)"
    "          (fuzz-try (lambda () (fuzz-read _db _type _i) (set! _seen (+ _seen 1))))"
    "          (set! _i (+ _i 1))))"
    "      (set! _t (+ _t 1)))"
    "    _seen))",
    "(define (fuzz-change _db _copy)"
    "  (fuzz-try (lambda () (get-record-into-file (get-indexed-type 0 _db) 1 _db _copy nil)))"
    "  (fuzz-try (lambda () (let ((_r (get-indexed-record (get-indexed-type 0 _db) 0 _db nil)))"
    "                         (set-handle-size _r (+ 3 (get-handle-size _r))) (changed-record _r))))"
    "  (fuzz-try (lambda () (add-record (new-handle 5) \"FUZZ\" (unique-record-id \"FUZZ\" _db) \"added\" _db)))"
    "  (fuzz-try (lambda () (add-record _copy \"FILE\" 1 \"\" _db nil)))"
    "  (fuzz-try (lambda () (remove-record (get-indexed-record (get-indexed-type 1 _db) 0 _db nil))))"
    "  (fuzz-try (lambda () (set-record-info (get-indexed-record (get-indexed-type 2 _db) 0 _db nil) 9 \"renamed\")))"
    "  (and (fuzz-try (lambda () (update-database _db))) (fuzz-try (lambda () (compact-database _db)))))",
    "(define (fuzz-one _path _copy _change)"
    "  (let ((_db nil) (_seen nil) (_changed nil) (_reopened nil))"
    "    (fuzz-try (lambda () (set! _db (open-database _path :mode (if _change 'output 'input)))))"
    "    (when _db"
    "      (fuzz-try (lambda () (set! _seen (fuzz-walk _db))))"
    "      (when _change"
    "        (set! _changed (fuzz-change _db _copy))"
    "        (fuzz-try (lambda () (close-database _db t)))"
    "        (fuzz-try (lambda () (set! _db (open-database _path) ) (set! _reopened (fuzz-walk _db))))))"
    "    (list (and _db t) _seen _changed _reopened)))",
};

// A database with several types, names in both character sets, text records of both kinds, typed
// records and a purgeable one.
const char* const kBaseDatabase[] = {
    "(create-database PATH)",
    "(define base (open-database PATH :mode 'output))",
    "(put-record-number 7 \"NUMB\" 1 base)",
    "(put-record-number 70000 \"NUMB\" 2 base)",
    "(put-record-string \"Windows text \xe9\" \"TEXT\" 1 base)",
    "(put-record-vector (vector 1 2 3) \"VECT\" 1 base)",
    "(put-record-array (make-array 2 2) \"ARRY\" 1 base)",
    "(add-record (new-handle 40) \"DATA\" 5 \"Readme\" base)",
    "(add-record (new-handle 0) \"DATA\" 6 \"\" base)",
    "(add-record (new-handle 12) \"TEXT\" 2 \"Mac \xe9\" base)",
    "(update-database base)",
    "(set-record-attributes (get-record \"TEXT\" 2 base) 32)",
    "(set-record-purgeable (get-record \"DATA\" 5 base))",
    "(close-database base nil)",
};

// One to three changes: bytes of the file, of the header or of the map set, 32-bit fields of the map
// set to the edges of its checks, the file cut short or made longer; never empty.
MutationPlan DatabasePlan(const std::string& base, uint32_t mapOffset) {
  MutationPlan plan;
  plan.edits = {Edit::kSet, Edit::kSet, Edit::kSet, Edit::kValue, Edit::kResize, Edit::kResize};
  plan.mostEdits = 3;
  plan.longestRun = 40;
  plan.shortest = 1;
  for (int32_t word : {-2, -1, 0, 1, 2, 16, 25, 26, 34, 38, 255, 256, 4096, INT32_MAX, INT32_MIN})
    plan.values.push_back(Big32(static_cast<uint32_t>(word)));
  plan.focus = {{0, 256}, {mapOffset, base.size() - mapOffset}};
  return plan;
}

using DatabaseMutation = DatabaseTest;

TEST_F(DatabaseMutation, MutantsEndInDataOrErrors) {
  for (const char* form : kBaseDatabase) Eval(form, "base.db");
  for (const char* form : kFuzzFunctions) EvalText(form);
  std::string base = ReadWholeFile(scratch.File("base.db"));
  uint32_t mapOffset = static_cast<uint32_t>(ReadSigned32(reinterpret_cast<const uint8_t*>(base.data()) + 4));
  Value fuzzOne = GetSymbolValue(InternSymbol("fuzz-one"));
  Value path = Path("mutant.db"), copy = Path("copy.out");
  TopLevelScope top;
  WriteWholeFile(scratch.File("mutant.db"), base);
  Value result = CallFunction(fuzzOne, path, copy, T, END);
  ASSERT_EQ(GetFixnum(Car(Cdr(result))), 8);  // the base database is walked whole and survives a change
  ASSERT_EQ(Car(Cdr(Cdr(result))), T);
  ASSERT_EQ(GetFixnum(Car(Cdr(Cdr(Cdr(result))))), 9);

  Mutator mutator(20);
  const MutationPlan plan = DatabasePlan(base, mapOffset);
  int mutants = MutantCount(kMutantsInCI), opened = 0, changed = 0;
  for (int i = 0; i < mutants && !MutationBudgetSpent("the database loop", i, mutants); i++) {
    WriteWholeFile(scratch.File("mutant.db"), mutator.Mutate(base, plan));
    bool change = i % 10 == 0;
    result = CallFunction(fuzzOne, path, copy, Bool(change), END);
    bool wasOpened = Car(result) == T, wasChanged = Car(Cdr(Cdr(result))) == T;
    if (wasOpened) opened++;
    if (wasChanged) {
      changed++;
      // A database that was updated and compacted without error opens again and is walked.
      ASSERT_NE(Car(Cdr(Cdr(Cdr(result)))), NIL) << "mutant " << i;
    }
    while (OpenDatabases) CloseDatabase(OpenDatabases, CloseUpdate::kSkip);
  }
  printf("%d mutants: %d opened, %d changed, updated, compacted and reopened\n", mutants, opened, changed);
  EXPECT_GT(opened, mutants / 10);  // the walks are reached
  EXPECT_LT(opened, mutants);       // and so are the errors
}

}  // namespace
