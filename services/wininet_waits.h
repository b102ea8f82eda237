// The waits of WinINet for its sockets while a request runs, bounded by the request's own limit:
// seen through WinINet's imports of recv, send, select and connect. WinINet's time-outs bound
// neither the connection (it connects on a blocking socket: a server whose queue is full, or an
// address that no longer answers, holds it for the system's retries), nor the TLS handshake (a
// server that accepts the connection and never answers holds the request for good), nor the head
// as a whole (each read of a head that stops half-way waits the whole time-out again); and a body
// sent in one call counts as sent once the socket buffered it, megabytes before the server took it.
// The runtime keeps the limit itself here, the bytes the server takes of a body counting as bytes
// that went. A WinINet that waits by other means keeps only its own time-outs.
#pragma once

#include <windows.h>

// Puts the limit in WinINet's imports of recv, send, select and connect, and takes it out; outside a
// request every call passes through untouched. Taken out in the reverse order of other watches
// put in the same imports (services/wininet_receipts.h).
void WatchWinInetWaits();
void StopWatchingWinInetWaits();

// While it lives, each wait of WinINet (to receive, to send, for a connection) ends when the time
// waited since bytes last came or went reaches the limit; from then on every wait ends at once
// with a time-out, so that WinINet gives the request up.
class WaitLimit {
 public:
  explicit WaitLimit(DWORD milliseconds);
  ~WaitLimit();
  WaitLimit(const WaitLimit&) = delete;
  WaitLimit& operator=(const WaitLimit&) = delete;

  // Whether a wait reached the limit: what WinINet made of the request afterwards is no answer.
  bool Reached() const { return waited_ >= limit_; }
  DWORD Milliseconds() const { return limit_; }
  // The milliseconds the next wait may take; 0 once the limit is reached.
  DWORD Left() const { return Reached() ? 0 : limit_ - waited_; }
  // A wait of that many milliseconds, over which bytes came or went, or which ran out. A limit
  // reached stays reached.
  void Took(DWORD milliseconds, bool bytesMoved, bool ranOut);

 private:
  WaitLimit* outer_;
  DWORD limit_;
  DWORD waited_ = 0;
};
