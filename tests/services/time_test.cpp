// The clock, local dates and dates and times as text, in a zone without daylight saving (CTest sets
// TZ=UTC0), with the [intl] settings of win.ini written by the tests and put back after each.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/kstring.h"
#include "kernel/number.h"
#include "services/intl.h"
#include "services/time.h"
#include "storage/settings.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/text_support.h"

namespace {

constexpr int64_t kFileTimeOf1970 = 116444736000000000;  // 100-ns units from 1601 to 1970

int64_t UnixSecondsNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return ((static_cast<int64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime) - kFileTimeOf1970) / 10000000;
}

TEST(Time, GetDateTimeCountsFrom1970Plus2082826800) {
  int64_t difference = static_cast<int64_t>(GetDateTime()) - static_cast<int64_t>(static_cast<uint32_t>(UnixSecondsNow() + kDateTimeOf1970));
  EXPECT_LE(difference < 0 ? -difference : difference, 1);
  EXPECT_GT(GetDateTime(), 3800000000u);  // past 2024 in the scale: a count beyond 31 bits, kept unsigned
}

std::string Printed(const char* form) { return PrintedText(EvalText(form)); }

class TimeTest : public KernelTest {
 protected:
  void SetUp() override {
    ASSERT_STREQ(getenv("TZ"), "UTC0") << "local time is UTC only under TZ=UTC0";
    KernelTest::SetUp();
    QuietErrors();
  }
};

TEST_F(TimeTest, GetTimeIsTheExactCountAsABigInteger) {
  Value now = EvalText("(get-time)");
  ASSERT_TRUE(IsBigInteger(now));
  double difference = ValueToDouble(now) - static_cast<double>(UnixSecondsNow() + kDateTimeOf1970);
  EXPECT_LE(difference < 0 ? -difference : difference, 1.0);
}

// milliseconds is the system's millisecond count and tick-count its sixtieths of a second: each
// read, before and after a wait, lies between two reads of the system's count around it. They are
// not measured against the wait itself: under Wine the count is the Wine server's clock, set when
// the server runs (every 16 ms on a quiet machine), and on two busy cores a 100 ms sleep was
// counted 84 ms.
TEST_F(TimeTest, TickCountAndMillisecondsFollowTheSystemsCount) {
  double first = 0;
  for (int read = 0; read < 2; read++) {
    const uint64_t before = GetTickCount64();
    const double milliseconds = ValueToDouble(EvalText("(milliseconds)"));
    const double ticks = ValueToDouble(EvalText("(tick-count)"));
    const uint64_t after = GetTickCount64();
    EXPECT_GE(milliseconds, static_cast<double>(static_cast<uint32_t>(before)));
    EXPECT_LE(milliseconds, static_cast<double>(static_cast<uint32_t>(after)));
    EXPECT_GE(ticks, static_cast<double>(static_cast<uint32_t>(before) * 3u / 50u));
    EXPECT_LE(ticks, static_cast<double>(static_cast<uint32_t>(after) * 3u / 50u));
    if (read == 0) first = milliseconds;
    else EXPECT_GT(milliseconds, first);
    Sleep(100);
  }
}

// A message posted by another thread during the wait is still queued when it ends.
TEST_F(TimeTest, SleepWaitsWithoutHandlingMessages) {
  MSG message;
  PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists from here on
  DWORD thread = GetCurrentThreadId();
  std::thread poster([thread] {
    Sleep(100);
    PostThreadMessageA(thread, WM_APP, 0, 0);
  });
  ULONGLONG start = GetTickCount64();
  EXPECT_EQ(EvalText("(sleep 30)"), NO_VALUE);
  EXPECT_GE(GetTickCount64() - start, 500u);
  poster.join();
  EXPECT_TRUE(PeekMessageA(&message, nullptr, WM_APP, WM_APP, PM_REMOVE));
  EXPECT_EQ(EvalText("(sleep-milliseconds 10)"), T);
}

TEST_F(TimeTest, TimeToDateClampsAtTheEpoch) {
  const struct {
    const char* form;
    const char* date;
  } cases[] = {
      {"(time->date 0)", "(1970 1 1 0 0 0)"},
      {"(time->date 2082826799)", "(1970 1 1 0 0 0)"},
      {"(time->date 2082826801)", "(1970 1 1 0 0 1)"},
      {"(time->date (expt 2 100))", "(1970 1 1 0 0 0)"},  // past what localtime takes
  };
  for (const auto& c : cases) EXPECT_EQ(Printed(c.form), c.date) << c.form;
  EXPECT_EQ(QuietErrorOf([] { EvalText("(time->date -1)"); }).code, kErrBadArgument);
  EXPECT_EQ(QuietErrorOf([] { EvalText("(time->date 1.5)"); }).code, kErrBadArgument);
}

// Counts from 1970 to 2100 come back through their date lists; past 6 February 2040 11:28:15 UTC the
// count leaves 32 bits and stays a big integer.
TEST_F(TimeTest, DateToTimeInvertsTimeToDate) {
  const struct {
    const char* seconds;
    const char* date;
  } cases[] = {
      {"2082826800", "(1970 1 1 0 0 0)"},
      {"3034609200", "(2000 2 29 0 0 0)"},
      {"4230310447", "(2038 1 19 3 14 7)"},
      {"4294967295", "(2040 2 6 11 28 15)"},
      {"4294967296", "(2040 2 6 11 28 16)"},
      {"6190369200", "(2100 3 1 0 0 0)"},
  };
  for (const auto& c : cases) {
    std::string date = Printed(("(time->date " + std::string(c.seconds) + ")").c_str());
    EXPECT_EQ(date, c.date) << c.seconds;
    EXPECT_EQ(Printed(("(date->time '" + date + ")").c_str()), c.seconds) << c.date;
  }
  EXPECT_EQ(Printed("(date->time '(1970))"), "2082826800");  // the missing elements' defaults
  ErrorRecord error = QuietErrorOf([] { EvalText("(date->time '(1969 12 31))"); });
  EXPECT_EQ(error.code, kErrBadArgument);
  EXPECT_EQ(PrintedText(error.culprit), "(1969 12 31)");
}

// The [intl] keys that the text primitives read, saved at the start and put back at the end; each
// case starts from none of them set, that is from the defaults.
class IntlTest : public TimeTest {
 protected:
  static constexpr const char* kKeys[] = {"iDate", "iTime", "sDate", "sTime", "s1159", "s2359", "sDecimal"};
  static constexpr const char* kMissing = "\x01missing";

  void SetUp() override {
    TimeTest::SetUp();
    for (const char* key : kKeys) {
      char value[64];
      GetProfileStringA("intl", key, kMissing, value, sizeof value);
      saved_.push_back(value);
      WriteProfileStringA("intl", key, nullptr);
    }
  }
  void TearDown() override {
    for (size_t i = 0; i < saved_.size(); i++)
      WriteProfileStringA("intl", kKeys[i], saved_[i] == kMissing ? nullptr : saved_[i].c_str());
    TimeTest::TearDown();
  }
  static void Set(const char* key, const char* value) { WriteProfileStringA("intl", key, value); }

 private:
  std::vector<std::string> saved_;
};

std::string TextOf(const char* form) {
  Value text = EvalText(form);
  return GetTag(text) == TAG_STRING ? std::string(StringText(text), StringLength(text)) : "not a string: " + PrintedText(text);
}

TEST_F(IntlTest, LongDatesInTheSettingsLanguage) {
  const char* const monday = "(iudatestring (date->time '(1996 2 5 0 5 0)) t)";
  EXPECT_EQ(TextOf(monday), "Monday, 05 February 1996");
  EXPECT_EQ(TextOf("(iudatestring (date->time '(1996 2 6)) t)"), "Tuesday, 06 February 1996");
  EXPECT_EQ(TextOf("(iudatestring 0 t)"), "Thursday, 01 January 1970");
  EXPECT_EQ(TextOf("(iudatestring (date->time '(2050 6 1)) t)"), "Wednesday, 01 June 2050");
  EvalText("(set-language 1)");
  EXPECT_EQ(TextOf(monday), "Lundi, 05 F\xE9vrier 1996");
  PrefSettings.language = kSpanish;  // no names of its own: the English ones
  EXPECT_EQ(TextOf(monday), "Monday, 05 February 1996");
}

TEST_F(IntlTest, ShortDatesByDateOrderAndSeparator) {
  const struct {
    const char* order;
    const char* separator;
    const char* date;
    const char* text;
  } cases[] = {
      {nullptr, nullptr, "(1996 2 5 0 5 0)", "2/5/96"},
      {"0", nullptr, "(1996 2 5 0 5 0)", "2/5/96"},
      {"1", nullptr, "(1996 2 5 0 5 0)", "5/2/96"},
      {"2", nullptr, "(1996 2 5 0 5 0)", "96/2/5"},
      {"0", "-", "(1996 2 5 0 5 0)", "2-5-96"},
      {"2", nullptr, "(2005 2 5)", "05/2/5"},
  };
  for (const auto& c : cases) {
    Set("iDate", c.order);
    Set("sDate", c.separator);
    std::string form = std::string("(iudatestring (date->time '") + c.date + ") nil)";
    EXPECT_EQ(TextOf(form.c_str()), c.text) << (c.order ? c.order : "default") << " " << c.date;
  }
  Set("iDate", nullptr);
  Set("sDate", nullptr);
  EXPECT_EQ(TextOf("(iudatestring 0 0)"), "1/1/70");  // below 1970: the date of 1970
  EXPECT_EQ(TextOf("(iudatestring (expt 2 100) 256)"), "1/1/70");  // the flag's low byte is 0
}

TEST_F(IntlTest, TimesIn12And24Hours) {
  const struct {
    const char* format;
    const char* separator;
    const char* afternoon;
    const char* time;
    const char* withSeconds;
    const char* text;
  } cases[] = {
      {nullptr, nullptr, nullptr, "(1996 2 5 0 5 0)", "nil", " 12:05 AM "},
      {"0", nullptr, nullptr, "(1996 2 5 0 5 0)", "t", " 12:05:00 AM "},
      {"0", nullptr, "pm", "(1996 2 5 13 7 9)", "nil", " 1:07 pm "},
      {nullptr, nullptr, nullptr, "(1996 2 5 12 0 0)", "nil", " 12:00 PM "},
      {"1", ".", nullptr, "(1996 2 5 0 5 0)", "t", "00.05.00"},
      {"1", nullptr, nullptr, "(1996 2 5 13 7 9)", "nil", "13:07"},
  };
  for (const auto& c : cases) {
    Set("iTime", c.format);
    Set("sTime", c.separator);
    Set("s2359", c.afternoon);
    std::string form = std::string("(iutimestring (date->time '") + c.time + ") " + c.withSeconds + ")";
    EXPECT_EQ(TextOf(form.c_str()), c.text) << form;
  }
}

TEST_F(IntlTest, DecimalMark) {
  EXPECT_EQ(EvalText("(get-dotmark)"), MakeFixnum('.'));
  Set("sDecimal", ",");
  EXPECT_EQ(EvalText("(get-dotmark)"), MakeFixnum(','));
}

}  // namespace
