// The symbol-number table built from 'SYMB' resources: its fixed entries and names, keywords
// bound to themselves, the tables it refuses and memory running short; binary units read through
// it by LoadFromHandle; a unit's block after a peak of pairs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/error_codes.h"
#include "kernel/number.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "kernel/unit_coding.h"
#include "storage/kload.h"
#include "storage/resource_access.h"
#include "tests/support/fork_builder.h"
#include "tests/support/resource_support.h"
#include "tests/support/text_support.h"

namespace {

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// A 'SYMB' resource: the count as given, then the names with their zeros.
std::string Symb(int16_t count, const std::vector<std::string>& names) {
  ByteWriter bytes;
  bytes.Big16(static_cast<uint16_t>(count));
  for (const std::string& name : names) bytes.Append(name).U8(0);
  return bytes.Data();
}

class KLoadTest : public ResourceTest {
 protected:
  void TearDown() override {
    SetSymbolsTable(0);
    ResourceTest::TearDown();
  }
  // The error that setting a table of these bytes ends in (kind 0 for none); the handle is the
  // test's to dispose.
  ErrorRecord SetTableOf(const std::string& bytes) {
    OwnedHandle h(HandleWith(bytes));
    return QuietErrorOf([&] { SetSymbolsTable(h.Get()); });
  }
};

TEST_F(KLoadTest, ACountOfZeroGivesTheEightFixedEntries) {
  EXPECT_EQ(SetTableOf(Symb(0, {})).kind, 0);
  ASSERT_EQ(UnitSymbolCount, 8);
  for (int i = 0; i < 8; i++) EXPECT_EQ(UnitSymbolTable[i], InternSymbol(kFixedUnitSymbolNames[i])) << i;
  SetSymbolsTable(0);
  EXPECT_EQ(UnitSymbolTable, nullptr);
}

// Names take the numbers from 8 in order; a name beginning with ':' is bound to itself, any other
// new name stays unbound, and a bound one keeps its value. Bytes after the last name are left.
TEST_F(KLoadTest, NamesFollowTheFixedEntries) {
  EvalText("(define bound-before 5)");
  EXPECT_EQ(SetTableOf(Symb(4, {"fresh-name", ":initform", "bound-before", ""}) + "trailing").kind, 0);
  ASSERT_EQ(UnitSymbolCount, 12);
  Value initform = UnitSymbolTable[9];
  EXPECT_STREQ(SymbolName(UnitSymbolTable[8]), "fresh-name");
  EXPECT_FALSE(IsSymbolBound(UnitSymbolTable[8]));
  EXPECT_EQ(initform, ReadForm(":initform"));
  EXPECT_EQ(GetSymbolValue(initform), initform);
  EXPECT_EQ(GetSymbolValue(UnitSymbolTable[10]), MakeFixnum(5));
  EXPECT_STREQ(SymbolName(UnitSymbolTable[11]), "");
}

// A table the bytes cannot hold is kernel error 2 with its count, and leaves no table, not even
// the one set before.
TEST_F(KLoadTest, ABadTableIsRefused) {
  const struct {
    std::string bytes;
    Value culprit;
  } kCases[] = {
      {"", NIL},
      {std::string(1, '\0'), NIL},
      {Symb(-1, {"a"}), MakeFixnum(-1)},
      {Symb(INT16_MIN, {}), MakeFixnum(INT16_MIN)},
      {Symb(2, {"only-one"}), MakeFixnum(2)},
      {Symb(1, {}) + "no-zero", MakeFixnum(1)},
      {Symb(INT16_MAX, {"a", "b"}), MakeFixnum(INT16_MAX)},
  };
  for (const auto& c : kCases) {
    ASSERT_EQ(SetTableOf(Symb(1, {"earlier"})).kind, 0);
    ErrorRecord error = SetTableOf(c.bytes);
    EXPECT_EQ(error.code, kErrBadArgument) << PrintedText(c.culprit);
    EXPECT_EQ(error.culprit, c.culprit);
    EXPECT_EQ(UnitSymbolTable, nullptr);
  }
}

// With every handle in use no table can be had: kernel error 9, and no table.
TEST_F(KLoadTest, NoRoomForTheTableIsError9) {
  OwnedHandle symb(HandleWith(Symb(1, {"name"})));
  std::vector<Handle> filler;
  ErrorRecord full = QuietErrorOf([&] {
    for (;;) filler.push_back(NewHandleOrError(0));
  });
  ASSERT_EQ(full.code, kErrMemory);
  ErrorRecord error = QuietErrorOf([&] { SetSymbolsTable(symb.Get()); });
  for (Handle h : filler) DisposeHandle(h);
  EXPECT_EQ(error.code, kErrMemory);
  EXPECT_EQ(UnitSymbolTable, nullptr);
}

// The table of a fork's 'SYMB' releases the resource; its binary units then read their symbols
// and variables through it, and Loaded-File names the unit while it runs.
TEST_F(KLoadTest, AResourceTableReadsBinaryUnits) {
  // (define seen (list 'symb :initform Loaded-File 300 -2)) (let ((_symb 7)) (set! seen (list _symb seen)))
  const std::string unit = Bytes({'(', 0x00, 0x10, 0x02, '(', 0x10, 0x03, '(', 0x01, 0x10, 0x00, ')', 0x10, 0x01, 0x10,
                                  0x04, 0x0C, 0x01, 0x2C, 0x0F, 0xFE, ')', ')', '(', 0x07, '(', '(', 0x0E, 0x00, 0x08,
                                  0x0F, 0x07, ')', ')', '(', 0x02, 0x10, 0x02, '(', 0x10, 0x03, 0x0E, 0x00, 0x08,
                                  0x10, 0x02, ')', ')', ')'});
  std::string fork = BuildFork({{"SYMB", 0, "", 0, Symb(5, {"symb", ":initform", "seen", "list", "Loaded-File"})},
                                {"Load", 0, "", 0, unit}});
  ASSERT_GT(OpenPath(Fork("units.rsrc", fork)), 0);
  Handle symb = GetResource(Code("SYMB"), 0);
  SetSymbolsTable(symb);
  EXPECT_EQ(HomeResFile(symb), -1);
  ASSERT_EQ(UnitSymbolCount, 13);
  Handle load = GetResource(Code("Load"), 0);
  TopLevelScope top;
  LoadFromHandle(load, MakeFixnum(4));
  EXPECT_EQ(PrintedText(GetSymbolValue(InternSymbol("seen"))), "(7 (symb :initform 4 300 -2))");
  EXPECT_EQ(GetSymbolValue(InternSymbol("Loaded-File")), NIL);
  EXPECT_EQ(HandleBytes(load), unit);  // the unit's handle is left as it was
}

// A unit's form that holds a peak of pairs and drops it is followed by a collection before the
// next form is read: the next form takes cells at the start, and a block it asks for gets the cells
// grown for the peak (a fresh runtime makes 19,800,000 characters).
TEST_F(KLoadTest, ABlockAskedForInTheFormAfterAPeakIsMade) {
  OwnedHandle unit(HandleWith(
      "(define kept nil)\n"
      "(define (grow-keeping _n)\n"
      "  (let ((_l nil) (_i 0))\n"
      "    (while (< _i _n)\n"
      "      (set! _l (cons _i _l))\n"
      "      (if (= (remainder _i 1000) 0) (set! kept (cons (list _i) kept)))\n"
      "      (set! _i (+ _i 1)))\n"
      "    (length _l)))\n"
      "(grow-keeping 1000000)\n"
      "(define made (string-length (make-string 14000000)))\n"));
  TopLevelScope top;
  LoadFromHandle(unit.Get(), MakeFixnum(1));
  EXPECT_EQ(EvalText("(= made 14000000)"), T);
  EXPECT_EQ(EvalText("(length kept)"), MakeFixnum(1000));
}

}  // namespace
