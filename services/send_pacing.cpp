// The send buffer of a body while a request's limit runs.
#include "services/send_pacing.h"

int SendPacing::Paced(int bytes, DWORD now) {
  spanBytes_ += static_cast<uint64_t>(bytes);
  const DWORD elapsed = now - spanStart_;
  if (elapsed < kPacingSpan) return buffer_;
  // Room the buffer gained before the span filled at once, without the server taking anything.
  const uint64_t taken = spanBytes_ > roomGained_ ? spanBytes_ - roomGained_ : 0;
  spanStart_ = now;
  spanBytes_ = 0;
  roomGained_ = 0;
  if (!measured_) {
    measured_ = true;
    return buffer_;
  }
  const uint64_t fits = taken * limit_ / (16 * static_cast<uint64_t>(elapsed));
  int next = static_cast<int>(std::clamp<uint64_t>(fits, kMinSendBuffer, kMaxSendBuffer));
  // A span in which a server that reads in bursts caught up shows a pace it does not keep: the
  // buffer grows at most fourfold at a time. A socket that holds more than its buffer takes nothing until
  // the server took the difference: it shrinks by a piece at a time.
  if (next > buffer_) return std::min(next, 4 * buffer_);
  return std::max(next, buffer_ - Piece());
}

bool SendPacing::Handed(int bytes, DWORD now) {
  left_ -= std::min<uint64_t>(left_, static_cast<uint64_t>(bytes));
  // Once fewer bytes are left than the socket may hold (twice its buffer, as Linux gives it), the
  // buffer shrinks with them: the last piece goes in once the socket holds little more than it.
  const uint64_t ceiling = std::max<uint64_t>(kMinSendBuffer, left_ / 2);
  const int next = static_cast<int>(std::min<uint64_t>(Paced(bytes, now), ceiling));
  if (next == buffer_) return false;
  // Room gained is counted off the next span (twice what is set, as Linux gives it); a socket that
  // holds more than its new buffer takes nothing until the server took the difference, so a span
  // after a shrink shows no pace.
  if (next > buffer_) roomGained_ = 2 * static_cast<uint64_t>(next - buffer_);
  else measured_ = false;
  spanStart_ = now;
  spanBytes_ = 0;
  buffer_ = next;
  return true;
}
