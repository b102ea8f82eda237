// The user's international settings: section [intl] of win.ini, read afresh at every use.
#pragma once

#include <cstdint>

// What dates and times as text are made with; each value has its default when the key is missing.
struct IntlSettings {
  int dateOrder;        // iDate: 1 day first, 2 year first, any other value month first
  int timeFormat;       // iTime: 1 for 24 hours, any other value for 12 hours
  char dateSeparator[2];  // sDate, one character
  char timeSeparator[2];  // sTime, one character
  char morning[5];      // s1159, up to four characters
  char afternoon[5];    // s2359, up to four characters
};
IntlSettings ReadIntlSettings();

// The first character of sDecimal ("." when missing) as a character code 0 to 255.
uint8_t DecimalMark();
