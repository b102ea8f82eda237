// Helpers of the number tests: kernel errors expected from native calls, and numbers from decimal text.
#include "tests/support/number_support.h"

#include <gtest/gtest.h>

#include <vector>

#include "kernel/error.h"
#include "kernel/exceptions.h"
#include "kernel/number_text.h"
#include "tests/support/dialog_driver.h"

namespace {

}  // namespace

// Runs native calls that must raise a kernel error, and turns numbers into decimal text and back.
// The DialogDriver is set up before the call so that the alert can be answered while f is still
// running. The checks read the global LastError afterwards, so ExpectKernelError can test the
// culprit once the code has been checked.
void ExpectKernelErrorCode(const std::function<void()>& f, int32_t code) {
  DialogDriver driver(IDOK);
  EXPECT_THROW(f(), KEr_Quit);
  driver.Wait();
  EXPECT_EQ(LastError.kind, kKernelErrorKind);
  EXPECT_EQ(LastError.code, code);
}

void ExpectKernelError(const std::function<void()>& f, int32_t code, Value culprit) {
  ExpectKernelErrorCode(f, code);
  EXPECT_EQ(LastError.culprit, culprit);
}

BigInteger Big(const char* decimal) {
  BigInteger b;
  EXPECT_TRUE(b.FromDecimalText(decimal)) << decimal;
  return b;
}

std::string Decimal(const BigInteger& b) {
  // The string returned ends at the buffer's first zero byte.
  std::vector<char> text(b.DecimalTextSize() + 1);
  b.ToDecimalText(text.data(), text.size());
  return text.data();
}

std::string Text(Value number) {
  std::vector<char> text(NumberTextRoom(number) + 1);
  WriteNumberText(number, text.data(), text.size());
  return text.data();
}
