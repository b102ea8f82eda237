// The parts of an HTTP answer the requests of services/internet.cpp check and keep: its body as it
// arrives, the numbers of its headers, and the target of a redirect with the headers that go there.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "kernel/heap.h"

// The first room for a body of unknown length, 2^13 - 1 bytes; each time the room is full the
// block grows to twice its size plus one. Reads then end where 2^n - 1 bytes are in: a chunked body
// that ends just there is one whose end WinINet alone cannot tell (internet.cpp).
constexpr int32_t kFirstBodyRoom = 8191;

// The answer's body in the caller's handle, read straight into the block: made as long as the
// announced length, or grown as above, so that a long body is copied a few times rather than at
// every read; cut to the bytes received when finished.
class BodyBuffer {
 public:
  explicit BodyBuffer(Handle h) : handle_(h) {}
  // Room for an announced length; a length too long to hold is left to the reads to refuse.
  void Reserve(uint64_t bytes);
  // One read of at most `most` bytes (at least 1) into the room past the body, through
  // read(address, bytes, &count), the block locked meanwhile. False when read fails. Kernel error 9
  // when the body outgrows a handle or memory.
  bool ReadOnce(uint64_t most, const std::function<BOOL(void*, DWORD, DWORD*)>& read, DWORD* count);
  uint64_t Size() const { return static_cast<uint64_t>(used_); }
  void Finish();

 private:
  Handle handle_;
  int32_t used_ = 0;
  int32_t capacity_ = 0;
};

// Where a request goes: its URL's parts (the path with its query).
struct HttpTarget {
  std::string host;
  INTERNET_PORT port = INTERNET_DEFAULT_HTTP_PORT;
  bool secure = false;
  std::string path;
  std::string Url() const;
};

// The target a Location names, taken relative to the URL that answered with it, however long;
// nothing for a URL of another scheme or one that does not parse.
std::optional<HttpTarget> RedirectTarget(const HttpTarget& from, const std::string& location);
// Whether two targets are on one server: the same scheme, host (in any case) and port.
bool SameServer(const HttpTarget& a, const HttpTarget& b);

// A number of decimal digits alone (a status code, a content length), or nothing.
std::optional<uint64_t> HeaderNumber(const std::string& text);

bool IsRedirect(uint64_t status);
// A header block for the bodiless request that follows a redirect: the block without the lines
// that describe a body (Content-Length, Content-Type and the other Content- headers, and
// Transfer-Encoding), which would make the server wait for one.
std::string WithoutBodyHeaders(const std::string& block);
// A header block for a server other than the one the caller named: the block without the lines
// that carry the caller's credentials there (Authorization, Proxy-Authorization, Cookie).
std::string WithoutCredentialHeaders(const std::string& block);
// Answers that never carry a body, so that their end needs no length.
bool HasNoBody(uint64_t status);
