// The clock in the system's time scale.
#include "kernel/date_time.h"

#include <time.h>

uint32_t GetDateTime() {
  return static_cast<uint32_t>(static_cast<uint64_t>(_time64(nullptr)) + kDateTimeOf1970);
}
