// The bytes WinINet receives while a request runs, seen through its import of recv: the answer as
// it came over the connection, before WinINet takes it apart. WinINet reads a chunked body cut just
// after a chunk as it reads a whole one, and cuts a header line at 4,095 characters without a word;
// these bytes tell the whole answer. Over HTTPS they are encrypted, and a WinINet that receives by
// other means shows none: the answer is then unknown.
#pragma once

#include <cstddef>
#include <cstdint>

#include "services/received_answer.h"

// Puts the watch in WinINet's import of recv, and takes it out; everything else received passes
// through untouched.
void WatchWinInetReceipts();
void StopWatchingWinInetReceipts();

// Collects what WinINet receives while it lives, and no watch made before it meanwhile.
class ReceiptWatch {
 public:
  ReceiptWatch();
  ~ReceiptWatch();
  ReceiptWatch(const ReceiptWatch&) = delete;
  ReceiptWatch& operator=(const ReceiptWatch&) = delete;

  // The answer, when bytes came on one connection alone and were all taken; null otherwise.
  const ReceivedAnswer* Answer() const { return seen_ && !mixed_ ? &answer_ : nullptr; }
  // Bytes received on a connection (the watch's own use).
  void Take(uintptr_t connection, const char* bytes, size_t count) noexcept;

 private:
  ReceiptWatch* outer_;
  ReceivedAnswer answer_;
  uintptr_t connection_ = 0;
  bool seen_ = false;
  bool mixed_ = false;  // bytes came on another connection too, or could not be kept
};
