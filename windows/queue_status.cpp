// What waits in the thread's message queue, by kind, and which ranges of messages it can fill.
#include "windows/queue_status.h"

#include <climits>

#include "kernel/callback_guard.h"

namespace {

constexpr UINT kPosted = QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
constexpr UINT kMouse = QS_MOUSEMOVE | QS_MOUSEBUTTON;
// Posted messages only, left in the queue: a paint, a timer or input is not looked at.
constexpr UINT kPostedOnly = PM_NOREMOVE | (QS_POSTMESSAGE << 16);

bool Overlaps(UINT first, UINT last, UINT from, UINT to) { return first <= to && from <= last; }

// Peeking dispatches messages sent from other threads, so it delivers what their callbacks parked.
bool PostedIn(UINT first, UINT last) {
  MSG message;
  return CallWin32([&] { return PeekMessageA(&message, nullptr, first, last, kPostedOnly); }) != 0;
}

// Seen at the pump's last look. Keys wait until taken, and mostly the pump takes them; an answer
// left stale by another taker only puts a repaint off until the pump's next pass.
bool keysSeenWaiting = false;

}  // namespace

QueueStatus::QueueStatus() : waiting_(HIWORD(GetQueueStatus(QS_ALLINPUT))) { keysSeenWaiting = KeysWaiting(); }

bool QueueStatus::KeysWaiting() const { return (waiting_ & QS_KEY) != 0; }

// The ranges the status names by kind: paint, keys, the client and non-client mouse, the timer.
// Everything else reaches the queue posted, or only through the range of every message.
bool QueueStatus::MayHold(UINT first, UINT last) {
  if (first == 0 && last == 0) return waiting_ != 0;
  if ((waiting_ & QS_PAINT) && Overlaps(first, last, WM_PAINT, WM_PAINT)) return true;
  if ((waiting_ & QS_KEY) && Overlaps(first, last, WM_KEYDOWN, kKeyLast)) return true;
  if ((waiting_ & kMouse) && (Overlaps(first, last, WM_MOUSEFIRST, WM_MOUSELAST) ||
                              Overlaps(first, last, WM_NCMOUSEMOVE, WM_NCMBUTTONDBLCLK)))
    return true;
  if ((waiting_ & QS_TIMER) && Overlaps(first, last, WM_TIMER, WM_TIMER)) return true;
  if (!(waiting_ & kPosted)) return false;
  // Typing posts a character message for every key: those are common, anything else posted rare.
  if (first >= WM_KEYDOWN && last <= kKeyLast) return true;
  return PostedOutsideKeys();
}

bool QueueStatus::PostedOutsideKeys() {
  if (postedOutsideKeys_ < 0) postedOutsideKeys_ = PostedIn(0, WM_KEYDOWN - 1) || PostedIn(kKeyLast + 1, UINT_MAX);
  return postedOutsideKeys_ != 0;
}

bool KeyInputWaiting() { return keysSeenWaiting; }
