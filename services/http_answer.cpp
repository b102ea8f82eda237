// The parts of an HTTP answer: its growing body, its header numbers, its redirect targets and the
// headers that go there.
#include "services/http_answer.h"

#include <algorithm>
#include <cctype>

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "services/header_text.h"

// Collects an answer's body in the caller's handle, and works out where a redirect leads and which
// header lines may go there. A body takes an optional Reserve, then repeated ReadOnce calls, then
// Finish, with used_ kept at or below capacity_ throughout. RedirectTarget hands a reference that
// names its own server to TargetOf and builds the others on the URL that answered. Both header
// filters run the same line walker with different predicates.
void BodyBuffer::Reserve(uint64_t bytes) {
  // When the resize fails, capacity_ stays as it was and ReadOnce grows the block step by step
  // instead.
  if (bytes > static_cast<uint64_t>(capacity_) && bytes <= INT32_MAX &&
      !SetHandleSize(handle_, static_cast<int32_t>(bytes)))
    capacity_ = static_cast<int32_t>(bytes);
}

bool BodyBuffer::ReadOnce(uint64_t most, const std::function<BOOL(void*, DWORD, DWORD*)>& read, DWORD* count) {
  if (used_ == capacity_) {
    if (used_ == INT32_MAX) RaiseError(kErrMemory, NIL);
    // Room goes 0, 8191, 16383, 32767 and so on; 1073741823 still doubles exactly to INT32_MAX,
    // and anything larger is clamped to it.
    const int32_t grown = capacity_ == 0 ? kFirstBodyRoom : capacity_ > INT32_MAX / 2 ? INT32_MAX : capacity_ * 2 + 1;
    // The fallback when doubling fails: only 8191 bytes more, and a kernel error if even that
    // cannot be had.
    const int32_t least = used_ > INT32_MAX - kFirstBodyRoom ? INT32_MAX : used_ + kFirstBodyRoom;
    if (SetHandleSize(handle_, grown)) {
      SetHandleSizeOrError(handle_, least);
      capacity_ = least;
    } else {
      capacity_ = grown;
    }
  }
  // Compared in 64 bits, because a body of unknown length passes UINT64_MAX as most. The growth
  // above leaves at least one byte of room.
  const DWORD bytes = static_cast<DWORD>(std::min<uint64_t>(most, static_cast<uint64_t>(capacity_ - used_)));
  // Locked only after the resizing, so that the address belongs to the grown block.
  HandleLock lock(handle_);
  *count = 0;
  if (!read(static_cast<char*>(lock.Address()) + used_, bytes, count)) return false;
  // A count above the bytes asked for is cut, which keeps used_ within capacity_.
  used_ += static_cast<int32_t>(std::min(*count, bytes));
  return true;
}

void BodyBuffer::Finish() {
  if (capacity_ != used_) SetHandleSizeOrError(handle_, used_);
  capacity_ = used_;
}

std::string HttpTarget::Url() const {
  return std::string(secure ? "https://" : "http://") + host + ":" + std::to_string(port) + path;
}

namespace {

// The path with its "." and ".." segments resolved, as a relative reference's path is.
std::string WithoutDotSegments(std::string input) {
  std::string output;
  // Without a slash rfind gives npos, which min turns into the size: nothing is erased, where
  // erase(npos) would throw. A ".." above the root is thus dropped quietly.
  const auto dropLastSegment = [&output] { output.erase(std::min(output.rfind('/'), output.size())); };
  while (!input.empty()) {
    if (input.compare(0, 3, "../") == 0) input.erase(0, 3);
    else if (input.compare(0, 2, "./") == 0 || input.compare(0, 3, "/./") == 0) input.erase(0, 2);
    else if (input == "/.") input = "/";
    else if (input.compare(0, 4, "/../") == 0) input.erase(0, 3), dropLastSegment();
    else if (input == "/..") input = "/", dropLastSegment();
    else if (input == "." || input == "..") input.clear();
    else {
      // Searching from 1 moves a segment with its leading slash. "/a/b/../c" builds "/a/b", falls
      // back to "/a" at "/../", and ends as "/a/c".
      const size_t next = input.find('/', 1);
      output += input.substr(0, next);
      input.erase(0, next);
    }
  }
  return output;
}

bool HasScheme(const std::string& reference) {
  // A slash or '?' before the colon fails the loop below, so "a/b:c" counts as a relative path.
  const size_t colon = reference.find(':');
  if (colon == std::string::npos || colon == 0 || !isalpha(static_cast<uint8_t>(reference[0]))) return false;
  for (size_t i = 1; i < colon; i++)
    if (!isalnum(static_cast<uint8_t>(reference[i])) && reference[i] != '+' && reference[i] != '-' &&
        reference[i] != '.')
      return false;
  return true;
}

// The target of an absolute URL; nothing for another scheme or a URL that does not parse.
std::optional<HttpTarget> TargetOf(const std::string& url) {
  URL_COMPONENTSA parts{};  // with lengths and no buffers: the parts are found in the URL itself
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
  if (!InternetCrackUrlA(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return std::nullopt;
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return std::nullopt;
  if (!parts.lpszHostName || parts.dwHostNameLength == 0) return std::nullopt;
  HttpTarget to;
  to.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  to.port = parts.nPort;
  to.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  const std::string path = parts.lpszUrlPath ? std::string(parts.lpszUrlPath, parts.dwUrlPathLength) : "";
  const std::string query = parts.lpszExtraInfo ? std::string(parts.lpszExtraInfo, parts.dwExtraInfoLength) : "";
  // The query is added after the dots are resolved, so a "/../" inside it stays untouched.
  to.path = WithoutDotSegments(path.empty() ? "/" : path) + query;
  return to;
}

}  // namespace

std::optional<HttpTarget> RedirectTarget(const HttpTarget& from, const std::string& location) {
  const std::string reference = location.substr(0, location.find('#'));  // no fragment is sent
  if (HasScheme(reference)) return TargetOf(reference);
  // Must come before the test for a single '/', which would take the server's name for a path.
  if (reference.compare(0, 2, "//") == 0) return TargetOf((from.secure ? "https:" : "http:") + reference);
  HttpTarget to = from;
  const std::string fromPath = from.path.substr(0, from.path.find('?'));
  if (reference.empty()) return to;
  // From "/a/b?x=1", "?y=2" gives "/a/b?y=2" and "c" gives "/a/c".
  if (reference[0] == '?') to.path = fromPath + reference;
  else if (reference[0] == '/') to.path = reference;
  else to.path = fromPath.substr(0, fromPath.rfind('/') + 1) + reference;
  const size_t query = to.path.find('?');
  to.path = WithoutDotSegments(to.path.substr(0, query)) + (query == std::string::npos ? "" : to.path.substr(query));
  return to;
}

bool SameServer(const HttpTarget& a, const HttpTarget& b) {
  // http and https on one host are different servers, so Follow withholds the caller's credentials
  // when a redirect switches scheme.
  return a.secure == b.secure && a.port == b.port && Lowered(a.host) == Lowered(b.host);
}

std::optional<uint64_t> HeaderNumber(const std::string& text) {
  // Eighteen digits always fit in 64 bits, so stoull cannot overflow; signs and blanks are refused
  // too.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stoull(text);
}

bool IsRedirect(uint64_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool HasNoBody(uint64_t status) { return status < 200 || status == 204 || status == 304; }

namespace {

// The block without the lines whose header the predicate names; a line that starts with a blank goes
// on the header before it. Lines end in CR LF.
template <typename Dropped>
std::string WithoutHeaders(const std::string& block, Dropped dropped) {
  std::string kept;
  // Kept from line to line, so that the continuation lines of a dropped header go with it.
  bool dropping = false;
  for (size_t start = 0; start < block.size();) {
    size_t end = block.find('\n', start);
    if (end == std::string::npos) end = block.size();
    std::string line = block.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool continued = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    if (!continued) dropping = dropped(Lowered(Trimmed(line.substr(0, line.find(':')))));
    if (dropping || line.empty()) continue;
    // CR LF is put only between kept lines: "A: 1", "Cookie: x", " y", "B: 2" without cookies
    // becomes "A: 1\r\nB: 2", with no line end after it.
    kept += (kept.empty() ? "" : "\r\n") + line;
  }
  return kept;
}

}  // namespace

std::string WithoutBodyHeaders(const std::string& block) {
  return WithoutHeaders(block, [](const std::string& name) {
    // Names arrive trimmed and in lower case, so names compared here must be written in lower
    // case.
    return name.compare(0, 8, "content-") == 0 || name == "transfer-encoding";
  });
}

std::string WithoutCredentialHeaders(const std::string& block) {
  return WithoutHeaders(block, [](const std::string& name) {
    return name == "authorization" || name == "proxy-authorization" || name == "cookie";
  });
}
