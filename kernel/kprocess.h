// Cooperative timer processes run by the main loop, and the tick counter they are timed by.
#pragma once

#include <cstdint>

// Ticks of 1/60 s: the system's milliseconds since start-up times 3, in 32 bits with wrap-around,
// divided by 50. The count wraps after about 16.6 days of uptime.
uint32_t TickCount();

// Milliseconds since start-up on a 64-bit count that does not wrap; the scheduler compares due
// times on it. Tests install a clock of their own; null restores the system's.
typedef uint64_t (*MillisecondClock)();
void SetMillisecondClock(MillisecondClock clock);

// Runs the first process, in list order, that is due and not suspended; does nothing when called
// from inside a process.
void GiveTime();
// The tick (on the TickCount scale) at which the earliest process neither dead nor suspended is
// due, or TickCount + 60 when there is none: the main loop waits at most until then.
uint32_t GetNextWakeUp();
