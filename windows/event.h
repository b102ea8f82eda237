// The message pump, the sending of events to language objects, the tie between native windows and
// their window objects, the activation of view trees and the keyboard focus.
//
// Rules of sending:
// - `Send` and `SendEvent` run on the main thread only. `SendEvent` gives the handler a clear error
//   state and restores the output binding, the error state and `EventLockCount` when it returns.
// - Native code that sends an event and then uses a window again holds it as a `WindowRef` (null
//   once a handler destroyed it) and walks child lists with `ForEachChildWhileSending`. Text views
//   send through text/view_checks.h (`SendFromView`, `CallFromView`): a view its handler destroyed
//   ends the primitive with error 69, and a destruction runs to its end before a throw leaves it
//   (`HeldThrow`, windows/held_throw.h; `ObjWindow::DestroyC` holds its children's throws the same way).
// - Language callbacks are blocked (`LanguageCallbacksBlocked`, kernel/send.h) while an alert is up
//   and while finalisers run; input arriving meanwhile is kept and posted again when the last block
//   ends (windows/deferred_input.h), documents (a drop, a DDE command, a second start's) wait and open
//   in order at the pump's next pass (windows/appl.h), and a paint that needed handlers meanwhile is
//   owed by its view and invalidated again then (`InvalidateOwedRepaints`, windows/update_pipeline.h).
// - Text reaches Win32 only as a native copy (`NativeText`, kernel/kstring.h): the call may run a
//   callback that allocates before Win32 reads it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

#include "kernel/event_flag.h"
#include "kernel/kprocess.h"  // TickCount, the scale of deadlines
#include "kernel/value.h"

class ObjWindow;

// Event masks: kinds of messages a caller of the pump is ready for.
constexpr uint16_t kActivateEvents = 0x0100;
constexpr uint16_t kUpdateEvents = 0x0040;
constexpr uint16_t kMouseEvents = 0x0002 | 0x0004;
constexpr uint16_t kKeyEvents = 0x0008 | 0x0010;
constexpr uint16_t kHighLevelEvents = 0x0200;  // exactly this mask: DDE and the system's messages
constexpr uint16_t kEveryEvent = 0xFFFF;

// Dispatches the pending messages the mask selects, runs the idle hooks and, when the deadline
// (in ticks) lies ahead, waits for one more message. A pass ends once a window has painted a few
// times, and runs a timer once: a handler slower than its timer's period does not keep it for ever.
void ProcessEvents(uint16_t mask, uint32_t deadline);
// The same with the deadline read once the pending messages are dispatched and the idle hooks
// have run: a process their handlers resumed or added is waited for, not the wake-up before them.
void ProcessEventsUntil(uint16_t mask, uint32_t (*readDeadline)());
// Everything pending, without waiting.
void PollEvents();
bool PeekEvent(MSG* message, uint16_t mask);
// Filters, WM_QUIT, key equivalents, the MDI keys, re-addressed mouse messages, then the window
// procedure; what a handler parked is thrown once the dispatch returns.
void DispatchEvent(MSG* message);
// The message being dispatched by the pump, for message filters.
const MSG& CurrentPumpMessage();
// The timer interval, in milliseconds, of a wait of `ticks` ticks: in 64 bits, capped at the
// longest interval a timer takes.
UINT WaitInterval(int32_t ticks);
// Whether a wait of `duration` milliseconds begun at `start` is over at `now`, across the wrap of
// the millisecond count.
bool WaitOver(uint32_t start, uint32_t now, uint32_t duration);

// Sends an event from native code; arguments end with END. Anything thrown out of the handler is
// parked, and delivered once the Win32 call under way returns; the answer is then no-value. The
// handler writes to the default output stream, starts with no error being signalled, and leaves
// the event flag, the output stream and the error state as it found them. Nothing runs, and the
// answer is no-value, while language callbacks are blocked or a throw is parked.
Value SendEvent(Value receiver, Value selector, ...);

// Runs sends of events that come from outside the program at any moment (another program takes the
// front or gives it back, and the activation of the program's views changes with it) as a step of
// their own: what a handler threw to toplevel or cancel (an error already shown by the alert or
// given to the Error-Handler, a cancelled dialog) is delivered and ends the step here, not in the
// process or handler whose Win32 call the events arrived in. A quit and a throw to any other tag go
// on to their catch; a throw parked earlier is left waiting for its own delivery.
void SendAsOwnStep(const std::function<void()>& send);

// The window object tied to a native window (the window property "KavrelObjectHI").
void SetHwndWindow(HWND hwnd, ObjWindow* window);
ObjWindow* GetHwndWindow(HWND hwnd);
void RemoveHwndWindow(HWND hwnd);

// The view that receives characters, or null.
extern ObjWindow* FocusView;
// Moves the keyboard focus: deactivate-focus to the old view, activate-focus to the new.
void SetFocusView(ObjWindow* view);
// Sends activate to each visible view of the tree that was not active; invisible subtrees are
// skipped whole.
void ActivateTree(ObjWindow* view);
// Sends deactivate to each visible active view of the tree.
void DeactivateTree(ObjWindow* view);

// Set by set-block-alt-key: the Alt key does not reach the frame's menu.
extern uint8_t BlockAltKey;

// Selectors of the events the windowing modules send, interned by the event module's init hook.
struct EventSelectors {
  Value paint, editPaint, beforePaint, afterPaint, keyDown, systemKeyDown, setSize, update, activate;
  Value deactivate, activateFocus, deactivateFocus, destroy, outOfModal, positionUpdate, growRectLimits;
  Value drawFrame, copyOffscreen, doQuit, specialEffect, selectFont, closeBoxSelect, rightMouseReposition;
  Value altMouseReposition, getWorkspace, keepOnDesktop, select, startScroll, endScroll, adjustScroll;
};
extern EventSelectors eventSelectors;
