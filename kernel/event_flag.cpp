// The event flag and the polling hook.
#include "kernel/event_flag.h"

int32_t EventLockCount = 0;

namespace {
EventPoller installedPoller = nullptr;
}  // namespace

void SetEventPoller(EventPoller poller) { installedPoller = poller; }

void PollPendingEvents() {
  if (installedPoller) installedPoller();
}
