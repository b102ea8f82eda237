// The parking slot of the Win32 callback adapter, the runtime's modal loops, and the callback scope.
#include "kernel/callback_guard.h"

#include <exception>

#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/event_flag.h"
#include "kernel/exceptions.h"
#include "kernel/pin_table.h"

bool ExceptionParked = false;

namespace {

// A language throw is kept as two pins, so the collector keeps its tag and value; any other
// exception as it was thrown.
struct ParkingSlot {
  uint32_t tagPin = 0;
  uint32_t valuePin = 0;
  std::exception_ptr other;
  bool quit = false;
} slot;

void Empty() {
  UnpinValue(slot.tagPin);
  UnpinValue(slot.valuePin);
  slot = ParkingSlot();
  ExceptionParked = false;
}

}  // namespace

void ParkCurrentException() noexcept {
  try {
    throw;
  } catch (const KEr_Quit&) {
    if (!slot.quit) {
      Empty();
      slot.other = std::current_exception();
      slot.quit = true;
    }
  } catch (const KEr_Thrower& thrown) {
    if (!ExceptionParked) {
      slot.tagPin = PinValue(thrown.tag);
      slot.valuePin = PinValue(thrown.value);
    }
  } catch (...) {
    if (!ExceptionParked) slot.other = std::current_exception();
  }
  ExceptionParked = true;
  RuntimeModalLoop::EndAll();
}

bool TakeParkedQuit() {
  if (!ExceptionParked || !slot.quit) return false;
  DropParkedException();
  return true;
}

void DeliverParkedException() {
  if (!ExceptionParked) return;
  if (slot.other) {
    std::exception_ptr other = slot.other;
    Empty();
    std::rethrow_exception(other);
  }
  Value tag = PinnedValue(slot.tagPin);
  Value value = PinnedValue(slot.valuePin);
  Empty();
  Throw(tag, value);
}

void DropParkedException() {
  slot = ParkingSlot();
  ExceptionParked = false;
}

RuntimeModalLoop::RuntimeModalLoop() : outer_(innermost_) { innermost_ = this; }

RuntimeModalLoop::~RuntimeModalLoop() { innermost_ = outer_; }

void RuntimeModalLoop::EndAll() noexcept {
  for (RuntimeModalLoop* loop = innermost_; loop; loop = loop->outer_) loop->End();
}

CallbackScope::CallbackScope() : savedEventLock_(EventLockCount) { CollectOnCallbackEntry(); }

CallbackScope::~CallbackScope() { EventLockCount = savedEventLock_; }
