// The event flag and the road from the evaluator to the message pump: the kernel polls through a
// hook that the event module installs, so that it needs nothing of the windowing code.
#pragma once

#include <cstdint>

// The event flag: while it is 1 or more the evaluator does not poll the message queue. A scope
// raises it with EventLock; SendEvent and every callback's CallbackScope put it back. Outside tests
// and benchmarks it is written directly only where a value is meant: the main loop sets it to 1 at
// each pass (start/booting.cpp); catch and a process put back their starting value when they catch
// a throw (kernel/error.cpp, kernel/kprocess.cpp); the language's set-event-flag sets it
// (windows/event.cpp); kvrun sets it at start (tools/kvrun.cpp).
extern int32_t EventLockCount;

// Raises the event flag by one for the life of the scope; it comes down however the scope is left.
class EventLock {
 public:
  EventLock() { EventLockCount++; }
  ~EventLock() { EventLockCount--; }
  EventLock(const EventLock&) = delete;
  EventLock& operator=(const EventLock&) = delete;
};

// Dispatches every pending message without waiting; nothing until the event module installs it.
using EventPoller = void (*)();
void SetEventPoller(EventPoller poller);
void PollPendingEvents();
