// Corrupted program units: thousands of seeded mutants of valid units are decoded, and each ends in
// data or a numbered error, never a crash, a hang or a read past its bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/error.h"
#include "kernel/exceptions.h"
#include "kernel/frame.h"
#include "kernel/reader.h"
#include "kernel/symbol.h"
#include "kernel/unit_coding.h"
#include "kernel/unit_encoder.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/text_support.h"
#include "tests/support/mutation.h"

namespace {

constexpr int kMutants = 3000;
constexpr int kMaxReadsPerUnit = 10000;  // far more data than any mutant can hold: a loop would show

const char* const kSources[] = {
    "(define (fact _n) (if (= _n 0) 1 (* _n (fact (- _n 1)))))",
    "(let ((_x 1) (_y \"text\")) (list _x _y 'sym :key 123456 -7 1.5 #(1 2 3) '(a . b)))",
    "(when t (set! Loaded-File 3) (quote (nested (deeper (deepest 255 256 65535)))))",
};

class UnitMutationTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    QuietErrors();
  }
};

// Reads data until the end; an error ends the unit as a throw to toplevel. Answers the count of
// data read, -1 when an error ended the unit.
int DecodeAll(const std::string& bytes) {
  TopLevelScope top;
  Value toplevel = InternSymbol("toplevel");
  BytesInput input(bytes);
  for (int reads = 0; reads < kMaxReadsPerUnit; reads++) {
    CatchFrame frame(toplevel);
    frame.MakeCurrent();
    try {
      if (input.Read() == kTokenEnd) return reads;
    } catch (const KEr_Thrower& thrown) {
      if (thrown.tag != toplevel) throw;
      return -1;
    }
  }
  ADD_FAILURE() << "a mutant kept the reader going";
  return -1;
}

TEST_F(UnitMutationTest, MutantsEndInDataOrErrors) {
  std::vector<std::string> units;
  std::vector<Value> symbols;
  UnitEncoder encoder(symbols, true);
  for (const char* source : kSources) encoder.Encode(ReadForm(source));
  const std::vector<uint8_t>& bytes = encoder.Bytes();
  std::vector<Value> table = encoder.SymbolTable();
  SetUnitSymbolTable(table.data(), static_cast<int32_t>(table.size()));
  std::string unit(bytes.begin(), bytes.end());
  ASSERT_EQ(DecodeAll(unit), 3);

  // Bytes set, runs taken out, small bytes put in, the end cut.
  MutationPlan plan;
  plan.edits = {Edit::kSet, Edit::kErase, Edit::kInsert, Edit::kResize};
  plan.longestRun = 8;
  Mutator mutator(20261214);
  const int mutants = MutantCount(kMutants);
  int refused = 0;
  for (int i = 0; i < mutants && !MutationBudgetSpent("the unit loop", i, mutants); i++) {
    const std::string mutant = mutator.Mutate(unit, plan);
    if (DecodeAll(mutant) < 0) refused++;
  }
  EXPECT_GT(refused, mutants / 10);  // the mutants do reach the error paths
  SetUnitSymbolTable(nullptr, 0);
}

}  // namespace
