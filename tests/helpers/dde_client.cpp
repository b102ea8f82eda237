// A DDE client for the tests of documents: connects to a service's topic and sends each command
// of its command line as one execute transaction, writing "ack" or "refused" for each.
// Usage: dde_client SERVICE TOPIC COMMAND...
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <ddeml.h>

#include <cstdio>
#include <cstring>

#include "kernel/callback_guard.h"

namespace {

// A bound against a server that never answers, not a measure of speed: the frame acknowledges a
// command as soon as it reads it, but on two loaded cores a second command waited over 5 s for it.
constexpr DWORD kTimeoutMilliseconds = 30000;

HDDEDATA NoServerTransactions(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  _setmode(_fileno(stdout), _O_BINARY);
  DWORD instance = 0;
  if (DdeInitializeA(&instance, GuardedCallback<NoServerTransactions>, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR)
    return 3;
  HSZ service = DdeCreateStringHandleA(instance, argv[1], CP_WINANSI);
  HSZ topic = DdeCreateStringHandleA(instance, argv[2], CP_WINANSI);
  HCONV conversation = DdeConnect(instance, service, topic, nullptr);
  int status = conversation ? 0 : 4;
  for (int i = 3; conversation && i < argc; i++) {
    DWORD result = 0;
    HDDEDATA done = DdeClientTransaction(reinterpret_cast<BYTE*>(argv[i]), static_cast<DWORD>(strlen(argv[i]) + 1),
                                         conversation, nullptr, 0, XTYP_EXECUTE, kTimeoutMilliseconds, &result);
    printf("%s\n", done ? "ack" : "refused");
  }
  if (conversation) DdeDisconnect(conversation);
  DdeFreeStringHandle(instance, service);
  DdeFreeStringHandle(instance, topic);
  DdeUninitialize(instance);
  fflush(stdout);
  return status;
}
