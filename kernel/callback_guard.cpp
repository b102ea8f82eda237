// The parked exception of the Win32 callback guard.
#include "kernel/callback_guard.h"

static std::exception_ptr parkedException;

void ParkException(std::exception_ptr exception) noexcept {
  if (!parkedException) parkedException = exception;
}

void RethrowParkedException() {
  if (!parkedException) return;
  std::exception_ptr exception = parkedException;
  parkedException = nullptr;
  std::rethrow_exception(exception);
}
