// The time module: the clock in the system's time scale, date lists and calendar arithmetic,
// waiting, and dates and times as text in the user's international settings.
#include "services/time.h"

#include <windows.h>

#include <ctime>
#include <functional>
#include <string>

#include "kernel/big_integer.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/kprocess.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "services/intl.h"
#include "storage/settings.h"

// The 64-bit forms of the C time functions throughout: the shipped 32-bit build's time_t ends in 2038.

namespace {

constexpr int kFirstGregorianYear = 1582;
constexpr int kReferenceYear = 1996;  // week days are counted from 1 January 1996, a Monday
constexpr int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int kWeekDayNames = 500;    // string resources: + 100 × language + week day (0 Sunday)
constexpr int kMonthNames = 510;      // + 100 × language + month (0 January)
constexpr int kNameLength = 29;       // the names' buffer, in characters
constexpr UINT kNameCodePage = 1252;  // the language's strings are Windows-1252 text

// A date list read: the low 16 bits of each element, missing ones at 1 January, 0:00:00.
enum DateField { kYear, kMonth, kDay, kHour, kMinute, kSecond, kDateFields };
struct Date {
  int field[kDateFields];
};

}  // namespace

// --- native operations ---

uint32_t GetMilliseconds() { return GetTickCount(); }

bool IsLeapYear(int year) {
  if (year % 4 != 0) return false;
  return year < kFirstGregorianYear || year % 100 != 0 || year % 400 == 0;
}

static int MonthLength(int year, int month) {
  return kMonthLengths[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

static int DateElement(Value element) { return static_cast<int16_t>(ValueToLong(element)); }

// Error 2 with the value unless it is a list that starts with the year.
static Date ReadDate(Value list) {
  if (!IsPair(list)) RaiseError(kErrBadArgument, list);
  Date date = {{0, 1, 1, 0, 0, 0}};
  Value rest = list;
  for (int& field : date.field) {
    if (!IsPair(rest)) break;
    field = DateElement(Car(rest));
    rest = Cdr(rest);
  }
  return date;
}

// A date whose month indexes the month lengths: error 2 with the list for a month outside 1..12.
static Date ReadCalendarDate(Value list) {
  Date date = ReadDate(list);
  if (date.field[kMonth] < 1 || date.field[kMonth] > 12) RaiseError(kErrBadArgument, list);
  return date;
}

static Value DateList(const Date& date) {
  Value list = NIL;
  for (int i = kDateFields; i-- > 0;) list = Cons(MakeFixnum(date.field[i]), list);
  return list;
}

static Date DateOf(const tm& local) {
  return {{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec}};
}

// 1 Sunday .. 7 Saturday, counted in days from 1 January 1996 (which gives 2); dates before
// 5 October 1582 are Julian.
static int WeekDay(const Date& date) {
  int year = date.field[kYear], month = date.field[kMonth], day = date.field[kDay];
  int count = day + (month > 2 && IsLeapYear(year) ? 1 : 0);
  if (year < kReferenceYear) {
    bool julian = year < kFirstGregorianYear ||
                  (year == kFirstGregorianYear && (month < 10 || (month == 10 && day <= 4)));
    if (julian) count += 10;
    count += 6 * (kReferenceYear - year);
    for (int leap = year; leap < kReferenceYear; leap++)
      if (IsLeapYear(leap)) count += 6;
  } else if (year > kReferenceYear) {
    count += year - (kReferenceYear - 1);
    for (int leap = kReferenceYear + 1; leap < year; leap++)
      if (IsLeapYear(leap)) count += 1;
  }
  for (int before = 1; before < month; before++) count += kMonthLengths[before - 1];
  return (count % 7 + 7) % 7 + 1;
}

// Days from the first date to the second, on years, months and days; 0 when the second date's
// month is before the first one's.
static int DaysBetween(const Date& from, const Date& to) {
  int year = from.field[kYear], month = from.field[kMonth];
  if (to.field[kYear] < year || (to.field[kYear] == year && to.field[kMonth] < month)) return 0;
  if (to.field[kYear] == year && to.field[kMonth] == month) return to.field[kDay] - from.field[kDay];
  int days = MonthLength(year, month) - from.field[kDay];
  for (;;) {
    if (++month > 12) {
      month = 1;
      year++;
    }
    if (year == to.field[kYear] && month == to.field[kMonth]) return days + to.field[kDay];
    days += MonthLength(year, month);
  }
}

static void CheckList(Value list) {
  if (list != NIL && !IsPair(list)) RaiseError(kErrBadArgument, list);
}

// The order (-1, 0, 1) of the first pair of elements that differ; equal when a list ends first.
static int CompareDateLists(Value a, Value b) {
  CheckList(a);
  CheckList(b);
  for (; IsPair(a) && IsPair(b); a = Cdr(a), b = Cdr(b)) {
    int x = DateElement(Car(a)), y = DateElement(Car(b));
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// Equal element by element, the elements past the shorter list all 0.
static bool DateListsEqual(Value a, Value b) {
  CheckList(a);
  CheckList(b);
  for (; IsPair(a) && IsPair(b); a = Cdr(a), b = Cdr(b))
    if (DateElement(Car(a)) != DateElement(Car(b))) return false;
  for (Value rest = IsPair(a) ? a : b; IsPair(rest); rest = Cdr(rest))
    if (DateElement(Car(rest)) != 0) return false;
  return true;
}

// The order of year, month and day, missing ones taking the date list's defaults.
static int CompareDays(Value a, Value b) {
  Date x = ReadDate(a), y = ReadDate(b);
  for (int field = kYear; field <= kDay; field++)
    if (x.field[field] != y.field[field]) return x.field[field] < y.field[field] ? -1 : 1;
  return 0;
}

// A seconds argument: error 2 unless a non-negative integer or big integer. A count past 62 bits
// answers INT64_MAX, which localtime refuses as it refuses every count past its range.
static int64_t SecondsOf(Value seconds) {
  if (IsFixnum(seconds)) {
    if (GetFixnum(seconds) < 0) RaiseError(kErrBadArgument, seconds);
    return GetFixnum(seconds);
  }
  BigInteger count;
  count.FromValue(seconds);
  if (count.IsNegative()) RaiseError(kErrBadArgument, seconds);
  if (count.BitLength() > 62) return INT64_MAX;
  uint64_t magnitude = 0;
  for (uint32_t limb = count.Count(); limb-- > 0;) magnitude = magnitude << 16 | count.Limb(limb);
  return static_cast<int64_t>(magnitude);
}

// The local date of seconds since 1970; a count that localtime refuses gives the date of 1970.
static tm LocalDateAt(__time64_t unixSeconds) {
  const tm* local = _localtime64(&unixSeconds);
  if (!local) {
    __time64_t epoch = 0;
    local = _localtime64(&epoch);
    if (!local) local = _gmtime64(&epoch);
  }
  return *local;
}

// The local date of a count of the time scale; counts before 1970 are taken as 1970.
static tm LocalDateOf(Value seconds) {
  int64_t count = SecondsOf(seconds);
  return LocalDateAt(count > kDateTimeOf1970 ? count - kDateTimeOf1970 : 0);
}

// The text primitives' flags: an integer counts by its low byte; NIL and NO_VALUE are false.
static bool FlagSet(Value flag) { return IsFixnum(flag) ? (flag & 0xFF) != 0 : IsTrue(flag); }

// A week-day or month name in the settings' language; a language without names of its own (any
// but English and French) shows the English ones.
static std::string NameString(int base, int index) {
  int language = PrefSettings.language == kFrench ? kFrench : kEnglish;
  wchar_t wide[kNameLength];
  int length = LoadStringW(GetModuleHandleW(nullptr), base + 100 * language + index, wide, kNameLength);
  char text[kNameLength * 2];
  int size = WideCharToMultiByte(kNameCodePage, 0, wide, length, text, sizeof text, nullptr, nullptr);
  return std::string(text, size);
}

// --- primitives ---

// The exact count, a big integer past 6 February 2040 where GetDateTime wraps.
static Value PrimGetTime() { return Int64ToValue(static_cast<int64_t>(_time64(nullptr)) + kDateTimeOf1970); }

static Value PrimGetDate() { return DateList(DateOf(LocalDateAt(_time64(nullptr)))); }

static Value PrimTickCount() { return ULongToValue(TickCount()); }

static Value PrimMilliseconds() { return ULongToValue(GetMilliseconds()); }

// Error 2 with the list for a date mktime cannot represent (it refuses dates before 1970).
static Value PrimDateToTime(Value list) {
  Date date = ReadDate(list);
  tm local = {};
  local.tm_year = date.field[kYear] - 1900;
  local.tm_mon = date.field[kMonth] - 1;
  local.tm_mday = date.field[kDay];
  local.tm_hour = date.field[kHour];
  local.tm_min = date.field[kMinute];
  local.tm_sec = date.field[kSecond];
  local.tm_isdst = 0;
  __time64_t unixSeconds = _mktime64(&local);
  if (unixSeconds < 0) RaiseError(kErrBadArgument, list);
  return Int64ToValue(static_cast<int64_t>(unixSeconds) + kDateTimeOf1970);
}

static Value PrimTimeToDate(Value seconds) { return DateList(DateOf(LocalDateOf(seconds))); }

static Value PrimLeapYear(Value year) { return Bool(IsLeapYear(ValueToLong(year))); }

static Value PrimWeekDay(Value list) { return MakeFixnum(WeekDay(ReadCalendarDate(list))); }

static Value PrimEndOfMonth(Value list) {
  Date date = ReadCalendarDate(list);
  date.field[kDay] = MonthLength(date.field[kYear], date.field[kMonth]);
  return DateList(date);
}

static Value PrimDayBetween(Value from, Value to) {
  Date first = ReadCalendarDate(from);
  Date second = ReadCalendarDate(to);
  return Int64ToValue(DaysBetween(first, second));
}

// Busy-waits n × 16 + (2 × n) / 3 milliseconds: no message is handled meanwhile.
static Value PrimSleep(Value ticks) {
  int64_t n = ValueToLong(ticks);
  if (n <= 0) return NO_VALUE;
  uint64_t wait = static_cast<uint64_t>(n * 16 + 2 * n / 3);
  uint64_t start = GetTickCount64();
  while (GetTickCount64() - start < wait) {
  }
  return NO_VALUE;
}

static Value PrimSleepMilliseconds(Value milliseconds) {
  Sleep(ValueToULong(milliseconds));
  return T;
}

static Value PrimDateEqual(Value a, Value b) { return Bool(DateListsEqual(a, b)); }
static Value PrimDateNotEqual(Value a, Value b) { return Bool(!DateListsEqual(a, b)); }

template <int (*Compare)(Value, Value), class Order>
Value PrimOrder(Value a, Value b) {
  return Bool(Order()(Compare(a, b), 0));
}

static Value PrimMonthEqual(Value a, Value b) {
  Date x = ReadDate(a), y = ReadDate(b);
  return Bool(x.field[kYear] == y.field[kYear] && x.field[kMonth] == y.field[kMonth]);
}

static Value PrimNotProvided(Value) { RaiseError(kErrNotSupported, NIL); }

static Value PrimIUDateString(Value seconds, Value longForm) {
  tm local = LocalDateOf(seconds);
  Date date = DateOf(local);
  if (FlagSet(longForm)) {
    std::string weekDay = NameString(kWeekDayNames, local.tm_wday);
    std::string month = NameString(kMonthNames, local.tm_mon);
    return NewStringFormat("%s, %02d %s %d", weekDay.c_str(), date.field[kDay], month.c_str(), date.field[kYear]);
  }
  IntlSettings intl = ReadIntlSettings();
  const char* separator = intl.dateSeparator;
  int year = date.field[kYear] % 100, month = date.field[kMonth], day = date.field[kDay];
  switch (intl.dateOrder) {
    case 1:
      return NewStringFormat("%d%s%d%s%02d", day, separator, month, separator, year);
    case 2:
      return NewStringFormat("%02d%s%d%s%d", year, separator, month, separator, day);
    default:
      return NewStringFormat("%d%s%d%s%02d", month, separator, day, separator, year);
  }
}

static Value PrimIUTimeString(Value seconds, Value withSeconds) {
  Date time = DateOf(LocalDateOf(seconds));
  IntlSettings intl = ReadIntlSettings();
  const char* separator = intl.timeSeparator;
  int hour = time.field[kHour], minute = time.field[kMinute], second = time.field[kSecond];
  bool showSeconds = FlagSet(withSeconds);
  if (intl.timeFormat == 1)
    return showSeconds ? NewStringFormat("%02d%s%02d%s%02d", hour, separator, minute, separator, second)
                       : NewStringFormat("%02d%s%02d", hour, separator, minute);
  const char* suffix = hour < 12 ? intl.morning : intl.afternoon;
  int clockHour = hour % 12 == 0 ? 12 : hour % 12;
  return showSeconds
             ? NewStringFormat(" %d%s%02d%s%02d %s ", clockHour, separator, minute, separator, second, suffix)
             : NewStringFormat(" %d%s%02d %s ", clockHour, separator, minute, suffix);
}

// --- module ---

namespace {
class TimeModule : public Module {
 public:
  TimeModule() : Module("Interfac/Time") {}
  void Init() override {
    Module::Init();
    DefinePrimitive0("get-time", PrimGetTime);
    DefinePrimitive0("get-date", PrimGetDate);
    DefinePrimitive0("tick-count", PrimTickCount);
    DefinePrimitive0("milliseconds", PrimMilliseconds);
    DefinePrimitive1("date->time", PrimDateToTime);
    DefinePrimitive1("time->date", PrimTimeToDate);
    DefinePrimitive1("leap-year?", PrimLeapYear);
    DefinePrimitive1("week-day", PrimWeekDay);
    DefinePrimitive1("end-of-month", PrimEndOfMonth);
    DefinePrimitive2("day-between", PrimDayBetween);
    DefinePrimitive1("sleep", PrimSleep);
    DefinePrimitive1("sleep-milliseconds", PrimSleepMilliseconds);
    DefinePrimitive2("date=?", PrimDateEqual);
    DefinePrimitive2("date>=?", PrimOrder<CompareDateLists, std::greater_equal<int>>);
    DefinePrimitive2("date>?", PrimOrder<CompareDateLists, std::greater<int>>);
    DefinePrimitive2("date<=?", PrimOrder<CompareDateLists, std::less_equal<int>>);
    DefinePrimitive2("date<?", PrimOrder<CompareDateLists, std::less<int>>);
    DefinePrimitive2("date!=?", PrimDateNotEqual);
    DefinePrimitive2("month=?", PrimMonthEqual);
    DefinePrimitive1("local->gmt-time", PrimNotProvided);
    DefinePrimitive1("gmt->local-time", PrimNotProvided);
    DefinePrimitive2("day=?", PrimOrder<CompareDays, std::equal_to<int>>);
    DefinePrimitive2("day>=?", PrimOrder<CompareDays, std::greater_equal<int>>);
    DefinePrimitive2("day>?", PrimOrder<CompareDays, std::greater<int>>);
    DefinePrimitive2("day<=?", PrimOrder<CompareDays, std::less_equal<int>>);
    DefinePrimitive2("day<?", PrimOrder<CompareDays, std::less<int>>);
    DefinePrimitive2("day!=?", PrimOrder<CompareDays, std::not_equal_to<int>>);
    DefinePrimitive2("iudatestring", PrimIUDateString);
    DefinePrimitive2("iutimestring", PrimIUTimeString);
  }
};
TimeModule module;
}  // namespace
Module& InterfacTimeModule = module;
