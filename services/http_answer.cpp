// The parts of an HTTP answer: its growing body, its header numbers, its redirect targets and the
// headers that go there.
#include "services/http_answer.h"

#include <algorithm>
#include <cctype>

#include "kernel/error.h"
#include "services/header_text.h"

void BodyBuffer::Reserve(uint64_t bytes) {
  if (bytes > static_cast<uint64_t>(capacity_) && bytes <= INT32_MAX &&
      !SetHandleSize(handle_, static_cast<int32_t>(bytes)))
    capacity_ = static_cast<int32_t>(bytes);
}

bool BodyBuffer::ReadOnce(uint64_t most, const std::function<BOOL(void*, DWORD, DWORD*)>& read, DWORD* count) {
  if (used_ == capacity_) {
    if (used_ == INT32_MAX) RaiseError(kErrMemory, NIL);
    const int32_t grown = capacity_ == 0 ? kFirstBodyRoom : capacity_ > INT32_MAX / 2 ? INT32_MAX : capacity_ * 2 + 1;
    const int32_t least = used_ > INT32_MAX - kFirstBodyRoom ? INT32_MAX : used_ + kFirstBodyRoom;
    if (SetHandleSize(handle_, grown)) {
      SetHandleSizeOrError(handle_, least);
      capacity_ = least;
    } else {
      capacity_ = grown;
    }
  }
  const DWORD bytes = static_cast<DWORD>(std::min<uint64_t>(most, static_cast<uint64_t>(capacity_ - used_)));
  HandleLock lock(handle_);
  *count = 0;
  if (!read(static_cast<char*>(lock.Address()) + used_, bytes, count)) return false;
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

std::optional<HttpTarget> RedirectTarget(const HttpTarget& from, const std::string& location) {
  std::string url(INTERNET_MAX_URL_LENGTH, '\0');
  DWORD length = static_cast<DWORD>(url.size());
  if (!InternetCombineUrlA(from.Url().c_str(), location.c_str(), &url[0], &length, ICU_NO_ENCODE)) return std::nullopt;
  url.resize(length);
  char host[INTERNET_MAX_HOST_NAME_LENGTH];
  std::string path(INTERNET_MAX_URL_LENGTH, '\0'), extra(INTERNET_MAX_URL_LENGTH, '\0');
  URL_COMPONENTSA parts{};
  parts.dwStructSize = sizeof parts;
  parts.lpszHostName = host;
  parts.dwHostNameLength = sizeof host;
  parts.lpszUrlPath = &path[0];
  parts.dwUrlPathLength = static_cast<DWORD>(path.size());
  parts.lpszExtraInfo = &extra[0];
  parts.dwExtraInfoLength = static_cast<DWORD>(extra.size());
  if (!InternetCrackUrlA(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return std::nullopt;
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return std::nullopt;
  path.resize(parts.dwUrlPathLength);
  extra.resize(parts.dwExtraInfoLength);
  HttpTarget to;
  to.host.assign(host, parts.dwHostNameLength);
  to.port = parts.nPort;
  to.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  to.path = (path.empty() ? "/" : path) + extra.substr(0, extra.find('#'));  // no fragment is sent
  return to;
}

bool SameServer(const HttpTarget& a, const HttpTarget& b) {
  return a.secure == b.secure && a.port == b.port && Lowered(a.host) == Lowered(b.host);
}

std::optional<uint64_t> HeaderNumber(const std::string& text) {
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
    kept += (kept.empty() ? "" : "\r\n") + line;
  }
  return kept;
}

}  // namespace

std::string WithoutBodyHeaders(const std::string& block) {
  return WithoutHeaders(block, [](const std::string& name) {
    return name.compare(0, 8, "content-") == 0 || name == "transfer-encoding";
  });
}

std::string WithoutCredentialHeaders(const std::string& block) {
  return WithoutHeaders(block, [](const std::string& name) {
    return name == "authorization" || name == "proxy-authorization" || name == "cookie";
  });
}
