// The message pump and the sending of events to language objects.
#pragma once

#include <windows.h>

#include <cstdint>

#include "kernel/kprocess.h"  // TickCount, the scale of deadlines
#include "kernel/value.h"

// The event flag: while it is 1 or more the evaluator does not poll the message queue.
extern int32_t EventLockCount;

constexpr uint16_t kEveryEvent = 0xFFFF;

// Dispatches the pending messages the mask selects, runs the idle hooks and, when the deadline
// (in ticks) lies ahead, waits for one more message.
void ProcessEvents(uint16_t mask, uint32_t deadline);
// Everything pending, without waiting.
void PollEvents();
bool PeekEvent(MSG* message, uint16_t mask);
void DispatchEvent(MSG* message);
// Sends an event from native code; a language throw leaving the handler is parked and thrown
// again by the pump once the Win32 dispatch has returned. Arguments end with END.
Value SendEvent(Value receiver, Value selector, ...);
