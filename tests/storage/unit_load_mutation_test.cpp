// Seeded mutants of a packaged fork's 'SYMB' 0 and 'Load' units (either or both changed), each
// set with SetSymbolsTable and its units loaded with LoadFromHandle, errors going to a handler:
// every one ends in evaluated forms or a numbered error (a quit is an orderly end), with the
// loader's state back as it was. Run with KAVREL_HEAP_GUARD, every handle ends at a page that
// faults when read past. The sources only define data; the loop runs in a scratch folder.
// CI runs 50,000; bench/unit_load_fuzz.sh runs the full 100,000.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kernel/eval.h"
#include "kernel/frame.h"
#include "kernel/number.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "kernel/unit_coding.h"
#include "packaging/fork_writer.h"
#include "packaging/unit_compiler.h"
#include "storage/kload.h"
#include "storage/resource_manager.h"
#include "tests/support/mutation.h"
#include "tests/support/resource_support.h"

namespace {

constexpr int kDefaultMutants = 50000;
constexpr int kMutantsPerKernel = 2000;  // mutated names fill the symbol table: a new kernel then
constexpr uint32_t kSeed = 18;

const char* const kSources[] = {
    "(define colours '(red green blue))\n(define numbers '(1 -200 70000 1.5 1/3 -7 123456789012))\n"
    "(define texts '(\"text\" \"with \\\" quote\" \"\"))\n(define nothing nil)\n",
    "(define shapes '((circle :radius 3) (square :side 4) #(1 2 3) (a . b)))\n"
    "(define flags '(t nil :initform _variable))\n(set! colours '(cyan magenta))\n",
    "(when t (define answer 42))\n(define nested '(((((deep))))))\n(define quoted ''(x y))\n",
};

uint16_t Big16At(const std::string& m) {
  return m.size() < 2 ? 0 : static_cast<uint16_t>(static_cast<uint8_t>(m[0]) << 8 | static_cast<uint8_t>(m[1]));
}

// Units get one to four of the six edits; symbol tables also get counts of every size and names
// joined or split.
MutationPlan UnitPlan() {
  MutationPlan plan;
  plan.longestRun = 8;
  return plan;
}

MutationPlan TablePlan() {
  MutationPlan plan = UnitPlan();
  plan.own = [](std::string& m, Mutator& mutator) {
    if (mutator.Below(2)) {
      static const uint16_t kCounts[] = {0, 1, 7, 8, 0x7FFF, 0x8000, 0xFFFF, 0x0100};
      uint16_t count = mutator.Below(2) ? kCounts[mutator.Below(8)] : static_cast<uint16_t>(Big16At(m) + mutator.Below(5) - 2);
      if (m.size() >= 2) m.replace(0, 2, Big16(count));
      return;
    }
    size_t zero = m.find('\0', 2 + mutator.Below(m.size()));
    if (zero == std::string::npos) return;
    if (mutator.Below(2))
      m.erase(zero, 1);
    else
      m.insert(zero, 1, '\0');
  };
  return plan;
}

class UnitLoadMutationTest : public ResourceTest {
 protected:
  // The 'SYMB' 0 and 'Load' units of a fork written from the sources and read back.
  void PackageSources() {
    std::vector<std::string> paths;
    for (size_t i = 0; i < std::size(kSources); i++) {
      paths.push_back(scratch.File("unit" + std::to_string(i) + ".kv"));
      WriteWholeFile(paths.back(), kSources[i]);
    }
    TopLevelScope top;
    CompiledUnits compiled = CompileUnits(paths);
    std::vector<ForkEntry> entries = {{"SYMB", 0, "", 0, compiled.symbols}};
    for (size_t i = 0; i < compiled.units.size(); i++)
      entries.push_back({"Load", static_cast<int16_t>(i), "", 0, compiled.units[i]});
    WriteFork(scratch.File("data.RI"), "KVTS", entries);
    ASSERT_GT(OpenPath(scratch.File("data.RI"), true), 0);
    symbols_ = ResourceData("SYMB", 0);
    for (size_t i = 0; i < compiled.units.size(); i++) units_.push_back(ResourceData("Load", static_cast<int16_t>(i)));
    CloseAllResFiles();
  }

  // The error that ends f, counted under its name; quits are counted apart.
  void Count(const char* what, const std::function<void()>& f) {
    ErrorRecord error{0, 0, NIL};
    try {
      error = QuietErrorOf(f);
    } catch (const KEr_Quit&) {
      outcomes_[std::string(what) + " quit"]++;
      return;
    }
    EXPECT_TRUE(error.kind == 0 || error.kind == kKernelErrorKind || error.kind == kDatabaseErrorKind) << error.kind;
    outcomes_[std::string(what) + (error.kind ? " error " + std::to_string(error.code) : " done")]++;
  }

  // A mutant may redefine the fixed symbols (a unit's (define quote ...)): they get their entries
  // back after every mutant, so that one such unit does not spoil the ones after it.
  void SaveFixedSymbols() {
    for (int i = 0; i < kFixedUnitSymbols; i++) fixed_[i] = *SymbolEntryOf(InternSymbol(kFixedUnitSymbolNames[i]));
  }
  void RestoreFixedSymbols() {
    for (int i = 0; i < kFixedUnitSymbols; i++) {
      SymbolEntry* e = SymbolEntryOf(InternSymbol(kFixedUnitSymbolNames[i]));
      if (e->value != fixed_[i].value || e->owner != fixed_[i].owner) outcomes_["fixed symbol redefined"]++;
      *e = fixed_[i];
    }
  }

  SymbolEntry fixed_[kFixedUnitSymbols];
  std::string symbols_;
  std::vector<std::string> units_;
  std::map<std::string, int> outcomes_;
};

TEST_F(UnitLoadMutationTest, MutantsEndInFormsOrNumberedErrors) {
  PackageSources();
  ASSERT_EQ(units_.size(), 3u);
  Value loadedFile = InternSymbol("Loaded-File");
  SaveFixedSymbols();
  Mutator mutator(kSeed);
  const MutationPlan unitPlan = UnitPlan(), tablePlan = TablePlan();
  const int mutants = MutantCount(kDefaultMutants);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < mutants && !MutationBudgetSpent("the unit loop", i, mutants); i++) {
    if (i > 0 && i % kMutantsPerKernel == 0) {
      KernelTest::TearDown();
      KernelTest::SetUp();
      loadedFile = InternSymbol("Loaded-File");
      SaveFixedSymbols();
    }
    uint32_t which = mutator.Below(3);  // the table, the units, or both
    std::string table = which == 1 ? symbols_ : mutator.Mutate(symbols_, tablePlan);
    OwnedHandle symb(HandleWith(table));
    Count("table", [&] { SetSymbolsTable(symb.Get()); });
    ASSERT_TRUE(UnitSymbolTable == nullptr || UnitSymbolCount >= kFixedUnitSymbols) << i;
    for (size_t u = 0; u < units_.size(); u++) {
      std::string unit = which == 0 || mutator.Below(2) ? units_[u] : mutator.Mutate(units_[u], unitPlan);
      OwnedHandle h(HandleWith(unit));
      const int32_t lock = EventLockCount;
      Count("unit", [&] { LoadFromHandle(h.Get(), MakeFixnum(static_cast<int32_t>(u))); });
      ASSERT_EQ(EventLockCount, lock) << i;
      ASSERT_EQ(CurrentSelf, ROOT_CLASS) << i;
      ASSERT_EQ(SymbolEntryOf(loadedFile)->value, NIL) << i;
      ASSERT_EQ(HandleBytes(h.Get()), unit) << i;
    }
    SetSymbolsTable(0);
    RestoreFixedSymbols();
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("%d mutants in %.1f s\n", mutants, seconds);
  for (const auto& outcome : outcomes_) printf("  %s: %d\n", outcome.first.c_str(), outcome.second);
  EXPECT_GT(outcomes_["table done"], 0);
  EXPECT_GT(outcomes_["table error 2"], 0);
  EXPECT_GT(outcomes_["unit done"], 0);
}

}  // namespace
