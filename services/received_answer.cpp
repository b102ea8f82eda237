// An HTTP answer read from the bytes of its connection: its head and its chunked framing.
#include "services/received_answer.h"

#include <algorithm>
#include <cstring>

#include "services/header_text.h"

namespace {

constexpr size_t kMostHeadBytes = 1 << 20;  // a head, or any line, longer than this is no answer's
constexpr size_t kMostChunkSizeDigits = 15;  // a size of 2^60 bytes or more is no chunk's
const std::string kStatusLineStart = "HTTP/";

// The status of a status line ("HTTP/1.1 200 OK"), or 0.
int StatusOf(const std::string& line) {
  const size_t blank = line.find(' ');
  if (line.compare(0, kStatusLineStart.size(), kStatusLineStart) != 0 || blank == std::string::npos ||
      line.size() < blank + 4)
    return 0;
  const std::string digits = line.substr(blank + 1, 3);
  if (digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoi(digits);
}

}  // namespace

void ReceivedAnswer::Take(const char* bytes, size_t count) {
  for (size_t at = 0; at < count;) {
    switch (state_) {
      case State::ChunkData: {
        const size_t taken = static_cast<size_t>(std::min<uint64_t>(chunkLeft_, count - at));
        chunkLeft_ -= taken;
        chunkData_ += taken;
        at += taken;
        if (chunkLeft_ == 0) state_ = State::ChunkDataEnd;
        break;
      }
      case State::Ended:
      case State::OtherBody:
      case State::Damaged:
        return;
      default: {
        const char* end = static_cast<const char*>(memchr(bytes + at, '\n', count - at));
        const size_t taken = end ? static_cast<size_t>(end - (bytes + at)) : count - at;
        line_.append(bytes + at, taken);
        at += taken + (end ? 1 : 0);
        if (state_ == State::Head) headBytes_ += taken;
        if (headBytes_ > kMostHeadBytes || line_.size() > kMostHeadBytes || !MayBeStatusLine())
          state_ = State::Damaged;
        if (!end || state_ == State::Damaged) break;
        std::string line;
        line.swap(line_);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (state_ == State::Head) TakeHeadLine(line);
        else if (state_ == State::ChunkSize) TakeChunkSizeLine(line);
        else if (state_ == State::ChunkDataEnd) state_ = line.empty() ? State::ChunkSize : State::Damaged;
        else if (line.empty()) state_ = State::Ended;  // the trailer's end
      }
    }
  }
}

// Whether the bytes so far may start an answer: its first line starts as a status line does.
bool ReceivedAnswer::MayBeStatusLine() const {
  const size_t start = std::min(line_.size(), kStatusLineStart.size());
  return state_ != State::Head || status_ != 0 || line_.compare(0, start, kStatusLineStart, 0, start) == 0;
}

std::optional<std::string> ReceivedAnswer::Header(const std::string& name) const {
  const std::string wanted = Lowered(name);
  for (const auto& [headerName, value] : headers_)
    if (Lowered(headerName) == wanted) return value;
  return std::nullopt;
}

void ReceivedAnswer::TakeHeadLine(const std::string& line) {
  if (status_ == 0) {
    status_ = StatusOf(line);
    if (status_ == 0) state_ = State::Damaged;
  } else if (line.empty()) {
    EndHead();
  } else if ((line[0] == ' ' || line[0] == '\t') && !headers_.empty()) {
    headers_.back().second += " " + Trimmed(line);  // a line that goes on the header before it
  } else if (const size_t colon = line.find(':'); colon != std::string::npos) {
    headers_.emplace_back(Trimmed(line.substr(0, colon)), Trimmed(line.substr(colon + 1)));
  }
}

// An interim head is followed by another; the final one by the body.
void ReceivedAnswer::EndHead() {
  if (status_ < 200) {
    status_ = 0;
    headers_.clear();
    return;
  }
  const std::string codings = Header("Transfer-Encoding").value_or("");
  chunked_ = Lowered(Trimmed(codings.substr(codings.rfind(',') + 1))) == "chunked";
  state_ = chunked_ ? State::ChunkSize : State::OtherBody;
}

// A chunk's size in hexadecimal, then any extensions; the empty chunk ends the data.
void ReceivedAnswer::TakeChunkSizeLine(const std::string& line) {
  const size_t digits = std::min(line.find_first_not_of("0123456789abcdefABCDEF"), line.size());
  if (digits == 0 || digits > kMostChunkSizeDigits) {
    state_ = State::Damaged;
    return;
  }
  chunkLeft_ = std::stoull(line.substr(0, digits), nullptr, 16);
  state_ = chunkLeft_ ? State::ChunkData : State::Trailer;
}
