// The message pump and the sending of events to language objects.
#pragma once

#include <windows.h>

#include <cstdint>

#include "kernel/kprocess.h"  // TickCount, the scale of deadlines
#include "kernel/value.h"

// The event flag: while it is 1 or more the evaluator does not poll the message queue.
extern int32_t EventLockCount;

// Raises the event flag by one for the life of the scope; it comes down however the scope is left.
class EventLock {
 public:
  EventLock() { EventLockCount++; }
  ~EventLock() { EventLockCount--; }
  EventLock(const EventLock&) = delete;
  EventLock& operator=(const EventLock&) = delete;
};

constexpr uint16_t kEveryEvent = 0xFFFF;

// Dispatches the pending messages the mask selects, runs the idle hooks and, when the deadline
// (in ticks) lies ahead, waits for one more message.
void ProcessEvents(uint16_t mask, uint32_t deadline);
// Everything pending, without waiting.
void PollEvents();
bool PeekEvent(MSG* message, uint16_t mask);
void DispatchEvent(MSG* message);
// Sends an event from native code; arguments end with END. Anything thrown out of the handler is
// parked, and delivered once the Win32 call under way returns; the answer is then no-value. The
// handler writes to the default output stream, starts with no error being signalled, and leaves
// the event flag, the output stream and the error state as it found them. Nothing runs, and the
// answer is no-value, while language callbacks are blocked or a throw is parked.
Value SendEvent(Value receiver, Value selector, ...);
