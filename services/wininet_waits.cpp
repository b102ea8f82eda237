// The limit on WinINet's imports of recv, send, select and connect.
#include "services/wininet_waits.h"

#include <winsock2.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "kernel/callback_guard.h"
#include "kernel/import_slot.h"
#include "services/send_pacing.h"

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
WatchedImport<decltype(&connect)> connectImport;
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

void SetSendBuffer(SOCKET socket, int bytes) {
  setsockopt(socket, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
}

// A blocking send, as WinINet asks it: all of the bytes, or an error. WinINet hands over a body
// whole, and a socket buffers megabytes of it; a large one goes a piece at a time through a buffer
// paced to the server (services/send_pacing.h), so that each piece the socket takes is bytes the
// server took.
int LimitedSend(SOCKET socket, const char* buffer, int length, int flags) {
  const auto transmit = [&](int at, int count) { return sendImport.Held()(socket, buffer + at, count, flags); };
  if (!limit) return transmit(0, length);
  if (length <= kMinSendBuffer) return Limited(socket, SO_SNDTIMEO, [&] { return transmit(0, length); });
  SendPacing pacing(limit->Milliseconds(), static_cast<uint64_t>(length), GetTickCount());
  SetSendBuffer(socket, pacing.Buffer());
  int sent = 0;
  while (sent < length) {
    const int piece = std::min(length - sent, pacing.Piece());
    const int result = Limited(socket, SO_SNDTIMEO, [&] { return transmit(sent, piece); });
    if (result == SOCKET_ERROR) return result;
    sent += result;
    if (pacing.Handed(result, GetTickCount())) SetSendBuffer(socket, pacing.Buffer());
  }
  return sent;
}

// WinINet connects on a blocking socket, without its own connect time-out: a server that never
// takes the connection (its SYN dropped) holds it for the system's retries, over two minutes. The
// connection is made without blocking and waited for no longer than what is left of the limit; the
// socket blocks again afterwards, as WinINet keeps it.
int LimitedConnect(SOCKET socket, const sockaddr* address, int length) {
  if (!limit) return connectImport.Held()(socket, address, length);
  const DWORD left = limit->Left();
  if (left == 0) {
    SetLastError(WSAETIMEDOUT);
    return SOCKET_ERROR;
  }
  u_long nonBlocking = 1;
  ioctlsocket(socket, FIONBIO, &nonBlocking);
  const DWORD start = GetTickCount();
  int result = connectImport.Held()(socket, address, length);
  DWORD error = GetLastError();
  bool ranOut = false;
  if (result == SOCKET_ERROR && (error == WSAEWOULDBLOCK || error == WSAEINPROGRESS)) {
    fd_set writes, errors;
    FD_ZERO(&writes);
    FD_ZERO(&errors);
    FD_SET(socket, &writes);
    FD_SET(socket, &errors);
    timeval bound{static_cast<long>(left / 1000), static_cast<long>(left % 1000 * 1000)};
    const int ready = select(0, nullptr, &writes, &errors, &bound);
    if (ready == 0) {
      ranOut = true;
      error = WSAETIMEDOUT;
    } else if (ready != SOCKET_ERROR) {
      int failure = 0;
      int size = sizeof failure;
      if (getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&failure), &size) == 0 && failure == 0) {
        result = 0;
        error = 0;
      } else {
        error = failure ? static_cast<DWORD>(failure) : WSAECONNREFUSED;
      }
    } else {
      error = GetLastError();
    }
  }
  nonBlocking = 0;
  ioctlsocket(socket, FIONBIO, &nonBlocking);
  limit->Took(GetTickCount() - start, false, ranOut);
  SetLastError(error);
  return result;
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
  connectImport.Put("connect", GuardedCallback<LimitedConnect>);
}

void StopWatchingWinInetWaits() {
  connectImport.TakeOut();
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
