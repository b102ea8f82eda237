// A throw held back while a destruction runs to its end, then parked for delivery.
#include "windows/held_throw.h"

#include "kernel/callback_guard.h"

void HeldThrow::Hold(std::exception_ptr exception, Value tag, Value value) noexcept {
  if (first_) return;
  first_ = exception;
  tag_.Set(tag);
  value_.Set(value);
}

void HeldThrow::Park() noexcept {
  if (!first_) return;
  std::exception_ptr exception = first_;
  first_ = nullptr;
  try {
    std::rethrow_exception(exception);
  } catch (...) {
    ParkCurrentException();
  }
  tag_.Set(NIL);
  value_.Set(NIL);
}
