// How much of a body a socket may buffer while a request with a time limit sends it. A socket left
// to itself buffers megabytes: a body it took whole long before the server had it leaves the server
// still reading when the wait for the answer begins, and that wait then counts none of its reading.
// Held to what the server takes in a sixteenth of the limit, each piece handed over is taken well
// within it, and a fast server is still sent to in large pieces. The server's pace is measured over
// spans of the sending; a busy machine makes it seem faster at times, and a server whose pace falls
// more than tenfold at once may leave a piece waiting past the limit while what the socket holds
// drains. Towards the end of the body the buffer shrinks with what is left, so that the wait for the
// answer begins with little of the body unread whatever the buffer had grown to.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>

constexpr int kMinSendBuffer = 16384;
constexpr int kMaxSendBuffer = 4 << 20;  // what Linux lets a socket grow its own buffer to
constexpr DWORD kPacingSpan = 20;        // milliseconds over which the server's pace is measured

class SendPacing {
 public:
  // A body of `length` bytes, sent from `now` (the clock's milliseconds).
  SendPacing(DWORD limitMilliseconds, uint64_t length, DWORD now)
      : limit_(limitMilliseconds), left_(length), spanStart_(now) {}

  // The bytes the socket may buffer.
  int Buffer() const { return buffer_; }
  // The size of the next piece to hand it: a quarter of that, so that a piece goes in as soon as
  // the server took a quarter of what the socket holds.
  int Piece() const { return std::max(kMinSendBuffer, buffer_ / 4); }
  // A piece of that many bytes taken by the socket at `now` (the clock's milliseconds). Answers
  // whether Buffer changed.
  bool Handed(int bytes, DWORD now);

 private:
  // The buffer the server's pace asks for after a piece of that many bytes.
  int Paced(int bytes, DWORD now);

  DWORD limit_;
  uint64_t left_;  // the bytes of the body not yet handed over
  int buffer_ = kMinSendBuffer;
  DWORD spanStart_;
  uint64_t spanBytes_ = 0;
  uint64_t roomGained_ = 0;  // what the buffer grew by, which the span's bytes filled at once
  // Whether the span shows the server's pace. The first does not: the server's own system buffers
  // fill at once in it. Nor does one after the buffer shrank: while it holds more than it may, the
  // socket takes nothing.
  bool measured_ = false;
};
