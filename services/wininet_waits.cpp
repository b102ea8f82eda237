// The limit on WinINet's imports of recv, send and select.
#include "services/wininet_waits.h"

#include <winsock2.h>

#include <cstdint>
#include <initializer_list>

#include "kernel/callback_guard.h"
#include "kernel/import_slot.h"

namespace {

// One of WinINet's imports from ws2_32 and what it held before the watch.
template <typename Function>
class WatchedImport {
 public:
  void Put(const char* name, Function replacement) {
    if (slot_) return;
    slot_ = ImportSlot(GetModuleHandleA("wininet.dll"), "ws2_32.dll", name);
    if (!slot_) return;
    held_ = reinterpret_cast<Function>(*slot_);
    WriteImportSlot(slot_, reinterpret_cast<void*>(replacement));
  }
  void TakeOut() {
    if (slot_) WriteImportSlot(slot_, reinterpret_cast<void*>(held_));
    slot_ = nullptr;
  }
  Function Held() const { return held_; }

 private:
  void** slot_ = nullptr;
  Function held_ = nullptr;
};

WatchedImport<decltype(&recv)> recvImport;
WatchedImport<decltype(&send)> sendImport;
WatchedImport<decltype(&select)> selectImport;
WaitLimit* limit = nullptr;

// A receive or send, its socket's own time-out (SO_RCVTIMEO or SO_SNDTIMEO) set to what is left
// of the limit; on a socket that does not block the call returns at once whatever it is. The
// connection a wait ran out on is shut down: the server is still in the middle of its answer, and
// WinINet, which may take what came as a whole answer, would keep it for the next request.
template <typename Transfer>
int Limited(SOCKET socket, int timeoutOption, Transfer transfer) {
  const DWORD left = limit->Left();
  if (left == 0) {
    SetLastError(WSAETIMEDOUT);
    return SOCKET_ERROR;
  }
  setsockopt(socket, SOL_SOCKET, timeoutOption, reinterpret_cast<const char*>(&left), sizeof left);
  const DWORD start = GetTickCount();
  const int result = transfer();
  const DWORD error = GetLastError();
  limit->Took(GetTickCount() - start, result > 0, result == SOCKET_ERROR && error == WSAETIMEDOUT);
  if (limit->Reached()) shutdown(socket, SD_BOTH);
  SetLastError(error);
  return result;
}

int LimitedRecv(SOCKET socket, char* buffer, int length, int flags) {
  const auto receive = [&] { return recvImport.Held()(socket, buffer, length, flags); };
  return limit ? Limited(socket, SO_RCVTIMEO, receive) : receive();
}

int LimitedSend(SOCKET socket, const char* buffer, int length, int flags) {
  const auto transmit = [&] { return sendImport.Held()(socket, buffer, length, flags); };
  return limit ? Limited(socket, SO_SNDTIMEO, transmit) : transmit();
}

// WinINet waits in select for a connection to be made: no longer than what is left of the limit.
int LimitedSelect(int count, fd_set* reads, fd_set* writes, fd_set* errors, const PTIMEVAL timeout) {
  if (!limit) return selectImport.Held()(count, reads, writes, errors, timeout);
  const DWORD left = limit->Left();
  if (left == 0) {
    for (fd_set* set : {reads, writes, errors})
      if (set) FD_ZERO(set);
    return 0;
  }
  const uint64_t asked =
      timeout ? static_cast<uint64_t>(timeout->tv_sec) * 1000 + static_cast<uint64_t>(timeout->tv_usec) / 1000
              : UINT64_MAX;
  const bool bounded = asked > left;
  timeval bound{static_cast<long>(left / 1000), static_cast<long>(left % 1000 * 1000)};
  const DWORD start = GetTickCount();
  const int result = selectImport.Held()(count, reads, writes, errors, bounded ? &bound : timeout);
  const DWORD error = GetLastError();
  limit->Took(GetTickCount() - start, false, bounded && result == 0);
  SetLastError(error);
  return result;
}

}  // namespace

void WatchWinInetWaits() {
  recvImport.Put("recv", GuardedCallback<LimitedRecv>);
  sendImport.Put("send", GuardedCallback<LimitedSend>);
  selectImport.Put("select", GuardedCallback<LimitedSelect>);
}

void StopWatchingWinInetWaits() {
  selectImport.TakeOut();
  sendImport.TakeOut();
  recvImport.TakeOut();
}

WaitLimit::WaitLimit(DWORD milliseconds) : outer_(limit), limit_(milliseconds) { limit = this; }

WaitLimit::~WaitLimit() { limit = outer_; }

void WaitLimit::Took(DWORD milliseconds, bool bytesMoved, bool ranOut) {
  if (ranOut || Reached()) waited_ = limit_;
  else if (bytesMoved) waited_ = 0;
  else waited_ = milliseconds >= Left() ? limit_ : waited_ + milliseconds;
}
