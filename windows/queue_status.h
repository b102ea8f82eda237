// What waits in the thread's message queue, read once so that the pump peeks only where a message
// can be: each peek is a call to the window system, and a burst of input otherwise paid one for
// every empty range of the pump's walk, for every message it took.
#pragma once

#include <windows.h>

constexpr UINT kKeyLast = 0x0108;  // WM_KEYDOWN ... WM_SYSDEADCHAR and the unnamed 0x0108

class QueueStatus {
 public:
  // The kinds of messages in the queue now.
  QueueStatus();
  QueueStatus(const QueueStatus&) = delete;
  QueueStatus& operator=(const QueueStatus&) = delete;

  bool KeysWaiting() const;
  // False only when no message of the range is in the queue. The first question about a range
  // outside the key messages while something is posted asks the queue for such posted messages
  // (twice), without taking them.
  bool MayHold(UINT first, UINT last);

 private:
  bool PostedOutsideKeys();

  UINT waiting_;
  int postedOutsideKeys_ = -1;  // not asked yet
};

// Whether a key press or release waited when the pump last looked at the queue (made a
// QueueStatus): it still waits while the message taken then is handled, and asking the queue
// again would cost a call to the window system.
bool KeyInputWaiting();
