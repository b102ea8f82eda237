// The parts of an HTTP answer the requests of services/internet.cpp check and keep: its body as it
// arrives, the numbers of its headers, and the target of a redirect.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <cstdint>
#include <optional>
#include <string>

#include "kernel/heap.h"

// The answer's body in the caller's handle. The block is made as long as the announced length, or
// grows to twice its size, so a long body is copied a few times rather than at every read; it is
// cut to the bytes received when finished.
class BodyBuffer {
 public:
  explicit BodyBuffer(Handle h) : handle_(h) {}
  // Room for an announced length; a length too long to hold is left to the reads to refuse.
  void Reserve(uint64_t bytes);
  // Kernel error 9 when the body outgrows a handle or memory.
  void Append(const char* bytes, DWORD count);
  uint64_t Size() const { return static_cast<uint64_t>(used_); }
  void Finish();

 private:
  Handle handle_;
  int32_t used_ = 0;
  int32_t capacity_ = 0;
};

// Where a request goes: its URL's parts.
struct HttpTarget {
  std::string host;
  INTERNET_PORT port = INTERNET_DEFAULT_HTTP_PORT;
  bool secure = false;
  std::string path;
  std::string Url() const;
};

// The target a Location names, taken relative to the URL that answered with it; nothing for a URL
// of another scheme or one that does not parse.
std::optional<HttpTarget> RedirectTarget(const HttpTarget& from, const std::string& location);

// A number of decimal digits alone (a status code, a content length), or nothing.
std::optional<uint64_t> HeaderNumber(const std::string& text);

bool IsRedirect(uint64_t status);
// Answers that never carry a body, so that their end needs no length.
bool HasNoBody(uint64_t status);
