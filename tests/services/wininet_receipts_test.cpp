// WinINet alone, called as the program calls it, against the loopback server of http_server.py
// (run by loopback_program.sh): a chunked body cut just after a chunk that ends where a read fills
// is reported exactly as the whole body of the same size, by every read, every status and every
// call after the end; the bytes WinINet received (ReceiptWatch) tell the two apart.
#include <windows.h>
#include <wininet.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "kernel/callback_guard.h"
#include "services/wininet_receipts.h"
#include "tests/support/kernel_fixture.h"

namespace {

constexpr DWORD kLaterReads = 8192;  // the bytes asked of each read after the first
std::string statuses;                // what WinINet reported while a call ran

void Report(HINTERNET, DWORD_PTR, DWORD status, void*, DWORD) { statuses += " " + std::to_string(status); }

struct Reading {
  std::string reported;       // everything WinINet told of the body
  std::optional<bool> ended;  // what the bytes received tell: whether the last chunk came
};

// Reads the body at the path with a first read of `first` bytes.
Reading ReadAlone(const std::string& path, DWORD first) {
  Reading reading;
  HINTERNET internet = InternetOpenA("Kavrel", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  HINTERNET connection = InternetConnectA(internet, "127.0.0.1", INTERNET_DEFAULT_HTTP_PORT, nullptr, nullptr,
                                          INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET request = HttpOpenRequestA(connection, "GET", path.c_str(), nullptr, nullptr, nullptr,
                                       INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                           INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_AUTO_REDIRECT,
                                       1);
  InternetSetStatusCallbackA(request, GuardedCallback<Report>);
  {
    ReceiptWatch watch;
    EXPECT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0)) << path;
    std::vector<char> buffer(std::max(first, kLaterReads));
    for (DWORD asked = first;; asked = kLaterReads) {
      statuses.clear();
      DWORD count = 0;
      SetLastError(0);
      const BOOL read = InternetReadFile(request, buffer.data(), asked, &count);
      reading.reported += "read " + std::to_string(read) + " " + std::to_string(count) + " of " +
                          std::to_string(asked) + " error " + std::to_string(GetLastError()) + statuses + "\n";
      if (!read || count == 0) break;
    }
    statuses.clear();
    DWORD available = 0;
    const BOOL queried = InternetQueryDataAvailable(request, &available, 0, 0);
    reading.reported += "available " + std::to_string(queried) + " " + std::to_string(available) + statuses + "\n";
    if (const ReceivedAnswer* answer = watch.Answer()) reading.ended = answer->ChunksEnded();
  }
  statuses.clear();
  InternetCloseHandle(request);
  reading.reported += "closed" + statuses;
  InternetCloseHandle(connection);
  InternetCloseHandle(internet);
  return reading;
}

using WinInetReceipts = KernelTest;

TEST_F(WinInetReceipts, TellAChunkedBodyCutAfterAChunkFromAWholeOneWhereWinInetAloneCannot) {
  for (DWORD size : {8191u, 8192u, 65535u, 1000000u}) {
    const Reading whole = ReadAlone("/chunked/" + std::to_string(size), size);
    const Reading cut = ReadAlone("/cut-chunked/" + std::to_string(size), size);
    EXPECT_EQ(whole.reported, cut.reported) << size;
    EXPECT_EQ(whole.ended, true) << size << "\n" << whole.reported;
    EXPECT_EQ(cut.ended, false) << size << "\n" << cut.reported;
  }
}

}  // namespace
