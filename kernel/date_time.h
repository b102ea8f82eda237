// The clock in the system's time scale: unsigned 32-bit seconds since 1904, shifted by five hours,
// as files and databases stamp their records.
//
// `time_t` is 32 bits on i686: dates use the 64-bit forms (`_time64`, `_localtime64`, `_mktime64`).
#pragma once

#include <cstdint>

// The time scale's count at 1 January 1970 00:00 UTC: 1904 to 1970 less five hours.
constexpr uint32_t kDateTimeOf1970 = 2082826800;

// The current time: the system's seconds since 1970 (UTC) plus kDateTimeOf1970, modulo 2^32.
uint32_t GetDateTime();
