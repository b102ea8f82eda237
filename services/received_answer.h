// An HTTP answer read from its bytes as they came over the connection: the head that follows any
// interim (1xx) heads, and, for a chunked body, its framing: how many data bytes its chunks brought
// and whether its last, empty chunk and the end of its trailer came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ReceivedAnswer {
 public:
  // The next bytes of the connection.
  void Take(const char* bytes, size_t count);

  // Bytes that are no HTTP answer, a head too long to keep, or a chunked body's framing broken.
  bool Damaged() const { return state_ == State::Damaged; }
  bool HeadComplete() const { return state_ != State::Head && state_ != State::Damaged; }
  int Status() const { return status_; }
  // The value of the head's first header of that name (in any case), without the blanks around it.
  std::optional<std::string> Header(const std::string& name) const;
  // Whether the head announces a chunked body: the last coding of its Transfer-Encoding.
  bool Chunked() const { return chunked_; }
  uint64_t ChunkData() const { return chunkData_; }
  bool ChunksEnded() const { return state_ == State::Ended; }

 private:
  enum class State { Head, ChunkSize, ChunkData, ChunkDataEnd, Trailer, Ended, OtherBody, Damaged };
  bool MayBeStatusLine() const;
  void TakeHeadLine(const std::string& line);
  void EndHead();
  void TakeChunkSizeLine(const std::string& line);

  State state_ = State::Head;
  std::string line_;  // the line being received, up to its line feed
  int status_ = 0;
  std::vector<std::pair<std::string, std::string>> headers_;
  size_t headBytes_ = 0;
  bool chunked_ = false;
  uint64_t chunkLeft_ = 0;
  uint64_t chunkData_ = 0;
};
