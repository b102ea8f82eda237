// Native list operations: long lists walked without deep recursion, and improper or non-list input.
#include <gtest/gtest.h>

#include <functional>

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/exceptions.h"
#include "kernel/list.h"
#include "kernel/logical.h"
#include "kernel/number.h"
#include "kernel/symbol.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/kernel_fixture.h"

namespace {

// Long enough that a walk recursing once per element would risk exhausting the native stack.
constexpr int32_t kLongCount = 100000;

using ListTest = KernelTest;

// Conses from n down to 1, so the list reads upwards: Counted(3) is (1 2 3), and 0 gives NIL.
Value Counted(int32_t n) {
  Value list = NIL;
  for (int32_t i = n; i > 0; i--) list = Cons(MakeFixnum(i), list);
  return list;
}

// f must raise kernel error 2 with the culprit; its alert is answered with OK.
void ExpectBadArgument(const std::function<void()>& f, Value culprit) {
  // The driver has to exist before f runs, because the alert comes up inside that call and needs
  // an answer before KEr_Quit can be thrown.
  DialogDriver driver(IDOK);
  EXPECT_THROW(f(), KEr_Quit);
  driver.Wait();
  EXPECT_EQ(LastError.code, kErrBadArgument);
  EXPECT_EQ(LastError.culprit, culprit);
}

TEST_F(ListTest, HundredThousandElementListsAreCopiedComparedAndReversed) {
  Value list = Counted(kLongCount);
  EXPECT_EQ(ListLength(list), kLongCount);
  Value copy = CopyList(list);
  EXPECT_NE(copy, list);
  EXPECT_TRUE(EqualValue(copy, list));
  EXPECT_TRUE(EqualValue(CopyTree(list), list));
  Value reversed = Reverse(list);
  EXPECT_EQ(GetFixnum(Car(reversed)), kLongCount);
  EXPECT_FALSE(EqualValue(reversed, list));
  // This relinks the pairs of reversed, so reversed must not be read afterwards; list stays intact
  // as the reference.
  EXPECT_TRUE(EqualValue(ReverseInPlace(reversed), list));
  EXPECT_EQ(ListLength(ButLast(list)), kLongCount - 1);
  EXPECT_EQ(GetFixnum(Last(list)), kLongCount);
  // Positions from the end start at 0 for the last element, so 99,999 reaches the first one, 1.
  EXPECT_EQ(GetFixnum(NthFromEnd(list, kLongCount - 1)), 1);
  const Value parts[] = {list, copy, END};
  EXPECT_EQ(ListLength(Append(parts)), 2 * kLongCount);
  // Append shares its last argument instead of copying it, so even a fresh result ends in copy's
  // own last pair.
  EXPECT_EQ(LastPair(Append(parts)), LastPair(copy));
}

// Walks end at a rest that is not a pair instead of reading it as one.
TEST_F(ListTest, WalksStopAtAnImproperTail) {
  Value a = Sym("a"), b = Sym("b");
  // The list is (a b . 7): two pairs, then a number where a walk expects a pair or NIL.
  Value improper = Cons(a, Cons(b, MakeFixnum(7)));
  EXPECT_EQ(ListLength(improper), 2);
  EXPECT_EQ(MemberEq(Sym("z"), improper), NIL);
  EXPECT_EQ(MemberEqv(Sym("z"), improper), NIL);
  EXPECT_EQ(FindMember(Sym("z"), improper, NIL, NIL), NIL);
  EXPECT_EQ(Nth(improper, 2), NIL);
  EXPECT_EQ(Nth(improper, 5), NIL);
  // Unlike Nth, NthCdr hands back the tail it stopped at.
  EXPECT_EQ(NthCdr(improper, 5), MakeFixnum(7));
  EXPECT_EQ(NthFromEnd(improper, 1), a);
  EXPECT_EQ(Last(improper), b);
  EXPECT_EQ(ListLength(CopyList(improper)), 2);
  EXPECT_EQ(FindPlistKey(Sym("z"), improper), NIL);
  // The key a does not match, and stepping on to its value would already mean reading 7 as a pair.
  EXPECT_EQ(FindPlistKey(b, Cons(a, MakeFixnum(7))), NIL);
  EXPECT_EQ(DeleteEq(Sym("z"), improper), improper);
  EXPECT_EQ(RemoveInPlace(Sym("z"), improper, NIL, NIL), improper);
  EXPECT_EQ(ListLength(ButLast(improper)), 2);
  // Kept last because it relinks the pairs that the checks above read.
  Value reversed = ReverseInPlace(improper);
  EXPECT_EQ(Car(reversed), b);
  EXPECT_EQ(ListLength(reversed), 2);
}

TEST_F(ListTest, NonListsAreEmptyToTheWalks) {
  const Value nonLists[] = {MakeFixnum(8388607), MakeFixnum(-1), Sym("x"), T, NO_VALUE};
  for (Value v : nonLists) {
    EXPECT_EQ(ListLength(v), 0);
    // The value is both key and list, so a walk that compared it with itself would wrongly report
    // a match.
    EXPECT_EQ(MemberEq(v, v), NIL);
    EXPECT_EQ(Assq(v, v), NIL);
    EXPECT_EQ(Assv(v, v), NIL);
    EXPECT_EQ(Assoc(v, v, NIL, NIL), NIL);
    EXPECT_EQ(Nth(v, 0), NIL);
    EXPECT_EQ(Last(v), NIL);
    EXPECT_EQ(Reverse(v), v);
    EXPECT_EQ(CopyList(v), NIL);
  }
}

TEST_F(ListTest, AssociationEntriesThatAreNoPairsArePassedOver) {
  Value key = Sym("k");
  Value entry = Cons(key, MakeFixnum(1));
  // The alist is (3 k (k . 1)): the bare symbol k equals the key but is no entry, so the search
  // must go on to the pair.
  Value alist = Cons(MakeFixnum(3), Cons(Sym("k"), Cons(entry, NIL)));
  EXPECT_EQ(Assq(key, alist), entry);
  EXPECT_EQ(Assv(key, alist), entry);
  EXPECT_EQ(Assoc(key, alist, NIL, NIL), entry);
}

TEST_F(ListTest, ConcatenationReplacesAnImproperTailAndRefusesANonList) {
  Value improper = Cons(MakeFixnum(1), MakeFixnum(2));
  Value tail = Cons(MakeFixnum(3), NIL);
  // The rest 2 is overwritten by tail, which turns (1 . 2) into (1 3).
  EXPECT_EQ(NConc(improper, tail), improper);
  EXPECT_EQ(Cdr(improper), tail);
  Value x = Sym("x");
  ExpectBadArgument([&] { NConc(x, tail); }, x);
  // The NIL and the proper list ahead of x are accepted; the error names x, the first argument
  // that is no list.
  const Value values[] = {NIL, Cons(x, NIL), x, tail, END};
  ExpectBadArgument([&] { NConcAll(values); }, x);
}

}  // namespace
