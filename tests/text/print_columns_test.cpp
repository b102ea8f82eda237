// Columns of a printed styled text: their width and place, one while print-column was never set,
// and the counts that leave no room.
#include <gtest/gtest.h>

#include "kernel/number.h"
#include "tests/support/kernel_fixture.h"
#include "text/print_columns.h"

namespace {

class PrintColumnsTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    QuietErrors();
  }
};

TEST_F(PrintColumnsTest, WidthsAndPlaces) {
  const struct {
    int32_t count, printable, width;
  } rows[] = {{1, 500, 500}, {2, 500, 240}, {3, 500, 153}, {24, 500, 1}, {2, 22, 1}};
  for (const auto& row : rows) {
    const PrintColumns columns = PrintColumnsOf(MakeFixnum(row.count), row.printable);
    EXPECT_EQ(columns.count, row.count);
    EXPECT_EQ(columns.width, row.width) << row.count << " columns in " << row.printable;
  }
  const PrintColumns unset = PrintColumnsOf(NO_VALUE, 500);
  EXPECT_EQ(unset.count, 1) << "print-column never set: one column";
  EXPECT_EQ(unset.width, 500);
  EXPECT_EQ(PrintColumnsOf(NO_VALUE, 1).width, 1);
  const PrintColumns two = PrintColumnsOf(MakeFixnum(2), 500);
  EXPECT_EQ(two.Left(36, 1), 36);
  EXPECT_EQ(two.Left(36, 2), 36 + 240 + 20) << "the second column starts w + 20 right of the first";
}

TEST_F(PrintColumnsTest, NoColumnsOrNoRoomIsErrorTwo) {
  // 25 columns in 500 pixels leave 20 for all of them: 0 each.
  const Value counts[] = {MakeFixnum(0), MakeFixnum(-3), MakeFixnum(25), MakeFixnum(0x7FFFFF), NIL};
  for (Value count : counts) {
    const ErrorRecord error = QuietErrorOf([&] { PrintColumnsOf(count, 500); });
    EXPECT_EQ(error.code, 2);
    EXPECT_EQ(error.culprit, count);
  }
  // Never set, on a printable width of nothing: the error names the one column it took.
  const ErrorRecord none = QuietErrorOf([&] { PrintColumnsOf(NO_VALUE, 0); });
  EXPECT_EQ(none.code, 2);
  EXPECT_EQ(none.culprit, MakeFixnum(1));
}

}  // namespace
