// The parts of an HTTP answer: its growing body, its header numbers and its redirect targets.
#include "services/http_answer.h"

#include <cstring>

#include "kernel/error.h"

void BodyBuffer::Reserve(uint64_t bytes) {
  if (bytes > static_cast<uint64_t>(capacity_) && bytes <= INT32_MAX &&
      !SetHandleSize(handle_, static_cast<int32_t>(bytes)))
    capacity_ = static_cast<int32_t>(bytes);
}

void BodyBuffer::Append(const char* bytes, DWORD count) {
  if (count > static_cast<DWORD>(INT32_MAX - used_)) RaiseError(kErrMemory, NIL);
  const int32_t needed = used_ + static_cast<int32_t>(count);
  if (needed > capacity_) {
    const int32_t doubled = capacity_ > INT32_MAX / 2 ? INT32_MAX : capacity_ * 2;
    if (doubled > needed && !SetHandleSize(handle_, doubled)) {
      capacity_ = doubled;
    } else {
      SetHandleSizeOrError(handle_, needed);
      capacity_ = needed;
    }
  }
  HandleLock lock(handle_);
  memcpy(static_cast<char*>(lock.Address()) + used_, bytes, count);
  used_ = needed;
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

std::optional<uint64_t> HeaderNumber(const std::string& text) {
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stoull(text);
}

bool IsRedirect(uint64_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool HasNoBody(uint64_t status) { return status < 200 || status == 204 || status == 304; }
