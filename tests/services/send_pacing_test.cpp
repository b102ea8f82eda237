// The send buffer paced to the server, against a socket that buffers twice what it is given (as
// Linux's do) and a server that takes bytes at a steady rate: the buffer comes to hold what the
// server takes in a sixteenth of the limit, whatever burst the first span sees, and no piece waits
// anywhere near the limit while the server keeps taking, nor when its pace falls tenfold; and the
// last piece goes in once little of the body is left unread, whatever the buffer had grown to.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "services/send_pacing.h"

namespace {

// A socket sending to a server that takes `rate` bytes a millisecond, after a burst of `window`
// bytes its own system takes at once; a body of `length` bytes handed to it a piece at a time as the
// pacing says.
class PacedSocket {
 public:
  PacedSocket(DWORD limit, double window, double length = 1e12)
      : pacing_(limit, static_cast<uint64_t>(length), 0), window_(window), left_(length) {}

  // Sends for `milliseconds` more at the rate, or until the body is sent, answering the longest a
  // piece waited.
  double SendFor(double rate, double milliseconds) {
    const double end = now_ + milliseconds;
    double longest = 0;
    while (now_ < end && left_ > 0) {
      const double piece = std::min<double>(pacing_.Piece(), left_);
      const double room = 2.0 * pacing_.Buffer() + window_ - queued_;
      const double wait = std::max(0.0, (piece - room) / rate);
      longest = std::max(longest, wait);
      Pass(rate, wait);
      queued_ += piece;
      left_ -= piece;
      pacing_.Handed(static_cast<int>(piece), static_cast<DWORD>(std::lround(now_)));
      Pass(rate, 0.01);  // the call itself
    }
    return longest;
  }
  int Buffer() const { return pacing_.Buffer(); }
  // The bytes handed over that the server has not read.
  double Unread() const { return queued_; }

 private:
  void Pass(double rate, double milliseconds) {
    now_ += milliseconds;
    queued_ = std::max(0.0, queued_ - rate * milliseconds);
  }
  SendPacing pacing_;
  double window_;
  double left_;
  double queued_ = 0;
  double now_ = 0;
};

TEST(SendPacing, HoldsWhatTheServerTakesInASixteenthOfTheLimit) {
  struct Case {
    DWORD limit;
    double rate;    // bytes a millisecond
    double window;  // what the server's system takes at once
    int buffer;
  };
  for (const Case& c : std::vector<Case>{
           {2000, 100, 131072, kMinSendBuffer},    // 100 KB/s: 12,500 bytes, less than the least
           {2000, 1000, 131072, 125000},           // 1 MB/s
           {2000, 1000, 4 << 20, 125000},          // a first burst of 4 MB is no pace
           {60000, 20, 131072, 75000},             // 20 KB/s at the default limit
           {1000, 50000, 131072, 3125000},         // 50 MB/s
           {60000, 100000, 131072, kMaxSendBuffer},  // 100 MB/s: no more than a socket's own
       }) {
    PacedSocket socket(c.limit, c.window);
    const double longest = socket.SendFor(c.rate, 5000);
    EXPECT_NEAR(socket.Buffer(), c.buffer, c.buffer / 20) << c.limit << " ms at " << c.rate;
    EXPECT_LT(longest, c.limit / 4.0) << c.limit << " ms at " << c.rate;
  }
}

TEST(SendPacing, ShrinksWhenTheServerSlows) {
  PacedSocket socket(2000, 131072);
  socket.SendFor(1000, 2000);
  EXPECT_NEAR(socket.Buffer(), 125000, 6250);
  // A piece goes in while what the socket holds drains at the new rate: well within the limit.
  EXPECT_LT(socket.SendFor(100, 5000), 1000);
  EXPECT_EQ(socket.Buffer(), kMinSendBuffer);
}

TEST(SendPacing, LeavesLittleUnreadWhenTheLastPieceGoesIn) {
  struct Case {
    double fast;  // bytes a millisecond the server seemed to take at first
    double rate;  // and then takes to the end
  };
  for (const Case& c : std::vector<Case>{{1000, 1000}, {4000, 1000}, {100, 100}, {50000, 50000}}) {
    PacedSocket socket(2000, 131072, 5e6);
    socket.SendFor(c.fast, 1000);
    const double longest = socket.SendFor(c.rate, 1e9);
    EXPECT_LT(longest, 500) << c.fast << " then " << c.rate;
    // What the server's system takes at once, and what the least buffer holds besides.
    EXPECT_LE(socket.Unread(), 131072 + 2 * kMinSendBuffer) << c.fast << " then " << c.rate;
  }
}

TEST(SendPacing, FirstSpanIsNoPace) {
  SendPacing pacing(2000, 1 << 30, 0);
  EXPECT_FALSE(pacing.Handed(4 << 20, 10));
  EXPECT_FALSE(pacing.Handed(kMinSendBuffer, 60));
  EXPECT_EQ(pacing.Buffer(), kMinSendBuffer);
  // 16,384 bytes in the next 40 ms: 51,200 in 125.
  EXPECT_TRUE(pacing.Handed(kMinSendBuffer, 100));
  EXPECT_EQ(pacing.Buffer(), 51200);
  // The room it gained fills at once, and is no pace: 16,384 bytes more in the next 40 ms keep it.
  EXPECT_FALSE(pacing.Handed(2 * (51200 - kMinSendBuffer) + kMinSendBuffer, 140));
  EXPECT_EQ(pacing.Buffer(), 51200);
}

TEST(SendPacing, GrowsAtMostFourfoldASpan) {
  SendPacing pacing(60000, 1 << 30, 0);
  pacing.Handed(kMinSendBuffer, 20);
  EXPECT_TRUE(pacing.Handed(kMinSendBuffer * 64, 40));
  EXPECT_EQ(pacing.Buffer(), 4 * kMinSendBuffer);
}

}  // namespace
