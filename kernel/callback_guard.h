// The one guard of every Win32 callback: an exception is parked, never let through a Win32 frame.
#pragma once

#include <exception>

// Keeps an exception that left a callback; the first one wins until it is rethrown.
void ParkException(std::exception_ptr exception) noexcept;
// Rethrows the parked exception, if any, once the Win32 call that ran the callback has returned.
void RethrowParkedException();

// Answers body(); an exception leaving it is parked and `fallback` answered instead.
template <typename Result, typename Body>
Result GuardCallback(Result fallback, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    ParkException(std::current_exception());
    return fallback;
  }
}
