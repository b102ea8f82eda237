// The send buffer of a body while a request's limit runs.
#include "services/send_pacing.h"

bool SendPacing::Handed(int bytes, DWORD now) {
  spanBytes_ += static_cast<uint64_t>(bytes);
  const DWORD elapsed = now - spanStart_;
  if (elapsed < kPacingSpan) return false;
  const uint64_t taken = spanBytes_;
  spanStart_ = now;
  spanBytes_ = 0;
  if (!measured_) {
    measured_ = true;
    return false;
  }
  const uint64_t fits = taken * limit_ / (16 * static_cast<uint64_t>(elapsed));
  int next = static_cast<int>(std::clamp<uint64_t>(fits, kMinSendBuffer, kMaxSendBuffer));
  // A span in which a server that reads in bursts caught up shows a pace it does not keep: the
  // buffer at most doubles at a time. A socket that holds more than its buffer takes nothing until
  // the server took the difference: it shrinks by a piece at a time.
  if (next > buffer_) next = std::min(next, 2 * buffer_);
  else next = std::max(next, buffer_ - Piece());
  if (next == buffer_) return false;
  buffer_ = next;
  measured_ = false;
  return true;
}
