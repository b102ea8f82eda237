// The clock, dates and their texts (module Interfac/Time).
#pragma once

#include <cstdint>

#include "kernel/date_time.h"  // GetDateTime and the time scale

// Milliseconds since the system started, in 32 bits with wrap-around.
uint32_t GetMilliseconds();
// Julian before 1582 (every fourth year), Gregorian from 1582 on.
bool IsLeapYear(int year);
