// The clock in the system's time scale, against the system's own time of day.
#include <gtest/gtest.h>

#include <windows.h>

#include "services/time.h"

namespace {

constexpr int64_t kFileTimeOf1970 = 116444736000000000;  // 100-ns units from 1601 to 1970

TEST(Time, GetDateTimeCountsFrom1970Plus2082826800) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  int64_t unixSeconds = ((static_cast<int64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime) - kFileTimeOf1970) / 10000000;
  int64_t difference = static_cast<int64_t>(GetDateTime()) - static_cast<int64_t>(static_cast<uint32_t>(unixSeconds + kDateTimeOf1970));
  EXPECT_LE(difference < 0 ? -difference : difference, 1);
  EXPECT_GT(GetDateTime(), 3800000000u);  // past 2024 in the scale: a count beyond 31 bits, kept unsigned
}

}  // namespace
