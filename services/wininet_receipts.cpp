// The watch on WinINet's import of recv.
#include "services/wininet_receipts.h"

#include <winsock2.h>

#include "kernel/callback_guard.h"
#include "kernel/import_slot.h"

namespace {

using RecvFunction = decltype(&recv);
// Null while the watch is not installed, which makes a repeated install or removal do nothing.
void** recvSlot = nullptr;
RecvFunction systemRecv = nullptr;
// The innermost live ReceiptWatch; the outer ones hang from it through outer_.
ReceiptWatch* watch = nullptr;

// Peeks leave the bytes for the next receive, which takes them.
int WatchedRecv(SOCKET socket, char* buffer, int length, int flags) {
  const int received = systemRecv(socket, buffer, length, flags);
  if (watch && received > 0 && !(flags & MSG_PEEK)) {
    // Taking the bytes may change the thread's last error, so the caller gets back the one recv
    // left.
    const DWORD error = GetLastError();
    watch->Take(static_cast<uintptr_t>(socket), buffer, static_cast<size_t>(received));
    SetLastError(error);
  }
  return received;
}

}  // namespace

void WatchWinInetReceipts() {
  if (recvSlot) return;
  recvSlot = ImportSlot(GetModuleHandleA("wininet.dll"), "ws2_32.dll", "recv");
  if (!recvSlot) return;
  // Saved before the slot is written, because WatchedRecv calls through it without a null check.
  systemRecv = reinterpret_cast<RecvFunction>(*recvSlot);
  WriteImportSlot(recvSlot, reinterpret_cast<void*>(GuardedCallback<WatchedRecv>));
}

void StopWatchingWinInetReceipts() {
  if (!recvSlot) return;
  WriteImportSlot(recvSlot, reinterpret_cast<void*>(systemRecv));
  recvSlot = nullptr;
}

ReceiptWatch::ReceiptWatch() : outer_(watch) { watch = this; }

// Watches must end in the reverse order of their making, or this puts back the wrong one.
ReceiptWatch::~ReceiptWatch() { watch = outer_; }

void ReceiptWatch::Take(uintptr_t connection, const char* bytes, size_t count) noexcept {
  // Receipts on connections 5, 5, 7 set mixed_ at the third; a later one on 5 doesn't clear it.
  if (seen_ && connection != connection_) mixed_ = true;
  connection_ = connection;
  seen_ = true;
  if (mixed_) return;
  try {
    answer_.Take(bytes, count);
  } catch (...) {
    // A lost piece would leave a gap, so the whole answer is given up.
    mixed_ = true;
  }
}
