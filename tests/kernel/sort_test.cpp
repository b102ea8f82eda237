// Sorting lists: long lists, keys kept alive across collections, sorts inside predicates, and escapes.
#include <gtest/gtest.h>

#include <cstdint>

#include "kernel/collector.h"
#include "kernel/exceptions.h"
#include "kernel/heap.h"
#include "kernel/list.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/sort.h"
#include "kernel/symbol.h"
#include "tests/support/kernel_fixture.h"

namespace {

Value lessPrimitive = NIL;

Value Less(Value a, Value b) { return Bool(GetFixnum(a) < GetFixnum(b)); }

// A key that only the sort's working array holds: a fresh pair around the element.
Value BoxKey(Value x) { return Cons(x, NIL); }

Value LessBoxedAfterCollecting(Value a, Value b) {
  CollectGarbage();
  return Bool(GetFixnum(Car(a)) < GetFixnum(Car(b)));
}

// a before b when a sort of the two puts a first.
Value LessBySorting(Value a, Value b) {
  return Bool(a != b && Car(SortList(lessPrimitive, Cons(b, Cons(a, NIL)), NIL, NIL)) == a);
}

Value Escape(Value, Value) { throw KEr_Thrower{NIL, NIL}; }

// Compares as Less, and throws at the call numbered escapeAtCall (never when it is 0).
int32_t callsMade = 0;
int32_t escapeAtCall = 0;
Value LessUntilEscape(Value a, Value b) {
  if (++callsMade == escapeAtCall) throw KEr_Thrower{NIL, NIL};
  return Less(a, b);
}

int LiveHandles() {
  int n = 0;
  for (int h = 1; h <= UINT16_MAX; h++) n += IsLiveHandle(static_cast<Handle>(h));
  return n;
}

// The numbers 0 to n - 1 in a scrambled order.
Value Scrambled(int32_t n) {
  Value list = NIL;
  for (int32_t i = 0; i < n; i++) list = Cons(MakeFixnum((i * 7919) % n), list);
  return list;
}

void ExpectAscending(Value list, int32_t first, int32_t n) {
  for (int32_t i = 0; i < n; i++, list = Cdr(list)) {
    ASSERT_TRUE(IsPair(list)) << "ends at " << i;
    ASSERT_EQ(GetFixnum(Car(list)), first + i);
  }
  EXPECT_EQ(list, NIL);
}

class SortTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    lessPrimitive = Primitive("test-less", Less);
  }
  Value Primitive(const char* name, Prim2 f) {
    module_.DefinePrimitive2(name, f);
    return SymbolEntryOf(InternSymbol(name))->value;
  }
  Value Primitive(const char* name, Prim1 f) {
    module_.DefinePrimitive1(name, f);
    return SymbolEntryOf(InternSymbol(name))->value;
  }

 private:
  Module module_{"Test/Sort"};
};

TEST_F(SortTest, HundredThousandElementsSortWithoutDeepRecursion) {
  constexpr int32_t kCount = 100000;
  Value descending = NIL;
  for (int32_t i = 1; i <= kCount; i++) descending = Cons(MakeFixnum(i), descending);
  ExpectAscending(SortList(lessPrimitive, descending, NIL, NIL), 1, kCount);
  EXPECT_EQ(GetFixnum(Car(descending)), kCount);
  Value sorted = SortListInPlace(lessPrimitive, descending, NIL, NIL);
  EXPECT_EQ(sorted, descending);
  ExpectAscending(sorted, 1, kCount);
}

TEST_F(SortTest, KeysMadeByTheKeyFunctionSurviveCollectionsDuringTheSort) {
  Value key = Primitive("test-box", BoxKey);
  Value less = Primitive("test-less-boxed", LessBoxedAfterCollecting);
  ExpectAscending(SortList(less, Scrambled(200), key, NIL), 0, 200);
}

TEST_F(SortTest, PredicateThatSortsGivesTheRightOrder) {
  Value less = Primitive("test-less-by-sorting", LessBySorting);
  ExpectAscending(SortList(less, Scrambled(300), NIL, NIL), 0, 300);
  ExpectAscending(SortListInPlace(less, Scrambled(300), NIL, NIL), 0, 300);
}

TEST_F(SortTest, EscapeFromThePredicateReleasesTheWorkingArrayAndLeavesTheList) {
  Value escape = Primitive("test-escape", Escape);
  Value list = Scrambled(50);
  Value copy = CopyList(list);
  int before = LiveHandles();
  EXPECT_THROW(SortList(escape, list, NIL, NIL), KEr_Thrower);
  EXPECT_THROW(SortListInPlace(escape, list, NIL, NIL), KEr_Thrower);
  EXPECT_EQ(LiveHandles(), before);
  for (Value a = list, b = copy; IsPair(b); a = Cdr(a), b = Cdr(b)) ASSERT_EQ(Car(a), Car(b));
  CollectGarbage();
  ExpectAscending(SortList(lessPrimitive, list, NIL, NIL), 0, 50);
}

// The calls go first to ordering the entries, then one to each pair of neighbours in that order; a
// throw from any of them, the first, the last and between, frees the working block and leaves the
// list as it was.
TEST_F(SortTest, EscapeAtAnyCallReleasesTheWorkingBlockAndLeavesTheList) {
  Value less = Primitive("test-less-until-escape", LessUntilEscape);
  Value list = NIL;
  for (int32_t i = 0; i < 120; i++) list = Cons(MakeFixnum((i * 37) % 11), list);
  Value copy = CopyList(list);
  callsMade = 0;
  escapeAtCall = 0;
  SortList(less, list, NIL, NIL);
  int32_t calls = callsMade;
  int before = LiveHandles();
  for (int32_t at : {1, 2, calls / 2, calls - 119, calls - 60, calls - 1, calls}) {
    callsMade = 0;
    escapeAtCall = at;
    EXPECT_THROW(SortListInPlace(less, list, NIL, NIL), KEr_Thrower) << "at call " << at;
    EXPECT_EQ(LiveHandles(), before);
    for (Value a = list, b = copy; IsPair(b); a = Cdr(a), b = Cdr(b)) ASSERT_EQ(Car(a), Car(b)) << "at call " << at;
  }
  escapeAtCall = 0;
  Value sorted = SortListInPlace(less, list, NIL, NIL);
  for (Value p = sorted; IsPair(Cdr(p)); p = Cdr(p)) ASSERT_LE(GetFixnum(Car(p)), GetFixnum(Car(Cdr(p))));
}

}  // namespace
