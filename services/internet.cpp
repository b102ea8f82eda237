// HTTP requests through WinINet with their answers handed to language callbacks, mail through Simple
// MAPI, and URLs opened through the shell (module Interfac/Internet).
#include "services/internet.h"

#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "kernel/callback_guard.h"
#include "kernel/error.h"
#include "kernel/eval.h"
#include "kernel/heap.h"
#include "kernel/kstring.h"
#include "kernel/module.h"
#include "kernel/module_list.h"
#include "kernel/pointer_arguments.h"
#include "kernel/pointer_type.h"
#include "services/mail.h"
#include "windows/frame_window.h"

namespace {

constexpr DWORD kHttpBufferBytes = 8192;  // the header block, the queried headers and each chunk read
const char kDefaultHeaders[] =
    "Mime-Version: 1.0\r\nContent-Type: application/x-www-form-urlencoded\r\nUser-Agent: Kavrel\r\n"
    "Content-Length:  %ld";
const char kStartFolder[] = "C:\\";  // the folder URLs are opened in

const WinInetCalls kSystemCalls = {
    [](const char* agent, DWORD access, const char* proxy, const char* bypass, DWORD flags) {
      return InternetOpenA(agent, access, proxy, bypass, flags);
    },
    [](HINTERNET internet, const char* server, INTERNET_PORT port, const char* user, const char* password,
       DWORD service, DWORD flags, DWORD_PTR context) {
      return InternetConnectA(internet, server, port, user, password, service, flags, context);
    },
    [](HINTERNET connection, const char* verb, const char* path, const char* version, const char* referrer,
       const char** acceptTypes, DWORD flags, DWORD_PTR context) {
      return HttpOpenRequestA(connection, verb, path, version, referrer, acceptTypes, flags, context);
    },
    [](HINTERNET request, const char* headers, DWORD headersLength, void* body, DWORD bodyLength) {
      return HttpSendRequestA(request, headers, headersLength, body, bodyLength);
    },
    [](HINTERNET request, DWORD level, void* buffer, DWORD* length, DWORD* index) {
      return HttpQueryInfoA(request, level, buffer, length, index);
    },
    [](HINTERNET request, void* buffer, DWORD bytes, DWORD* read) {
      return InternetReadFile(request, buffer, bytes, read);
    },
    [](HINTERNET handle) { return InternetCloseHandle(handle); },
};
WinInetCalls calls = kSystemCalls;

// The module's state: the internet handle and the connection, null when not open.
HINTERNET internetHandle = nullptr;
HINTERNET connectionHandle = nullptr;

std::string StringArgument(Value v) {
  if (GetTag(v) != TAG_STRING) RaiseError(kErrBadArgument, v);
  return NativeText(v);
}

void CloseInternetHandle(HINTERNET* handle) {
  if (*handle) calls.closeHandle(*handle);
  *handle = nullptr;
}

void OpenInternet() {
  if (!internetHandle) internetHandle = calls.open("Kavrel", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
}

// A connection left open would stay open for the program's life: the one it replaces is closed first.
void ConnectTo(const std::string& server) {
  CloseInternetHandle(&connectionHandle);
  connectionHandle = calls.connect(internetHandle, server.c_str(), INTERNET_DEFAULT_HTTP_PORT, nullptr, nullptr,
                                   INTERNET_SERVICE_HTTP, 0, 0);
}

// The internet handle and the connection a request opened for itself, closed however it ends.
class RequestSession {
 public:
  ~RequestSession() {
    if (ownsConnection_) CloseInternetHandle(&connectionHandle);
    if (ownsInternet_) CloseInternetHandle(&internetHandle);
  }
  bool Open(const std::string& server) {
    if (!internetHandle) {
      OpenInternet();
      if (!internetHandle) return false;
      ownsInternet_ = true;
    }
    if (!connectionHandle) {
      ConnectTo(server);
      if (!connectionHandle) return false;
      ownsConnection_ = true;
    }
    return true;
  }

 private:
  bool ownsInternet_ = false;
  bool ownsConnection_ = false;
};

class RequestHandle {
 public:
  explicit RequestHandle(HINTERNET h) : handle_(h) {}
  ~RequestHandle() { CloseInternetHandle(&handle_); }
  RequestHandle(const RequestHandle&) = delete;
  RequestHandle& operator=(const RequestHandle&) = delete;
  HINTERNET Get() const { return handle_; }

 private:
  HINTERNET handle_;
};

// The bytes of a body or header argument: a string's characters, a handle's whole data (locked
// while they are sent), or for nil the text given in its place.
class OutgoingBytes {
 public:
  OutgoingBytes(Value v, std::string nilText) {
    if (v == NIL || GetTag(v) == TAG_STRING) {
      text_ = v == NIL ? std::move(nilText) : NativeText(v);
      data_ = text_.empty() ? nullptr : &text_[0];
      size_ = static_cast<DWORD>(text_.size());
    } else if (Handle h = HandleArgument(v)) {
      data_ = lock_.emplace(h).Address();
      size_ = static_cast<DWORD>(GetHandleSize(h));
    }
  }
  OutgoingBytes(const OutgoingBytes&) = delete;
  OutgoingBytes& operator=(const OutgoingBytes&) = delete;
  void* Data() { return data_; }
  DWORD Size() const { return size_; }

 private:
  std::string text_;
  std::optional<HandleLock> lock_;
  void* data_ = nullptr;
  DWORD size_ = 0;
};

std::string DefaultHeaders(DWORD bodyLength) {
  char block[kHttpBufferBytes];
  snprintf(block, sizeof block, kDefaultHeaders, static_cast<long>(bodyLength));
  return block;
}

void AppendBytes(Handle h, const char* bytes, DWORD count) {
  int32_t size = GetHandleSize(h);
  if (count > static_cast<DWORD>(INT32_MAX - size)) RaiseError(kErrMemory, NIL);
  SetHandleSizeOrError(h, size + static_cast<int32_t>(count));
  HandleLock lock(h);
  memcpy(static_cast<char*>(lock.Address()) + size, bytes, count);
}

// The answer to a request: its body in a handle of the caller's, its content type when it names one.
struct Answer {
  bool complete = false;
  std::optional<std::string> contentType;
};

Answer Exchange(const char* verb, const std::string& server, const std::string& path, Value body, Value headers,
                Handle data) {
  Answer answer;
  RequestSession session;
  if (!session.Open(server)) return answer;
  RequestHandle request(calls.openRequest(
      connectionHandle, verb, path.c_str(), nullptr, nullptr, nullptr,
      INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION, 0));
  if (!request.Get()) return answer;
  OutgoingBytes bodyBytes(body, "");
  OutgoingBytes headerBytes(headers, DefaultHeaders(bodyBytes.Size()));
  if (!calls.sendRequest(request.Get(), static_cast<const char*>(headerBytes.Data()), headerBytes.Size(),
                         bodyBytes.Data(), bodyBytes.Size()))
    return answer;
  char buffer[kHttpBufferBytes];
  DWORD length = sizeof buffer;
  calls.queryInfo(request.Get(), HTTP_QUERY_RAW_HEADERS_CRLF, buffer, &length, nullptr);
  for (;;) {
    DWORD read = 0;
    if (!calls.readFile(request.Get(), buffer, sizeof buffer, &read)) return answer;
    if (read == 0) break;
    AppendBytes(data, buffer, read);
  }
  answer.complete = true;
  length = sizeof buffer - 1;
  if (calls.queryInfo(request.Get(), HTTP_QUERY_CONTENT_TYPE, buffer, &length, nullptr))
    answer.contentType = std::string(buffer, length);
  return answer;
}

}  // namespace

// --- native operations ---

WinInetCalls& HttpCalls() { return calls; }
const WinInetCalls& SystemWinInetCalls() { return kSystemCalls; }

void HttpRequest(const char* verb, Value server, Value path, Value body, Value ok, Value fail, Value headers) {
  std::string serverText = StringArgument(server);
  std::string pathText = StringArgument(path);
  OwnedHandle data(NewHandleOrError(0));
  Answer answer = Exchange(verb, serverText, pathText, body, headers, data.Get());
  if (!answer.complete) {
    CallFunction(fail, END);
    return;
  }
  Value type = answer.contentType ? NewStringCopy(answer.contentType->c_str()) : NIL;
  Value handle = NewHandleValue(data.Release());
  // Disposed through the value: a value ok kept is then an empty handle, never another block's number.
  try {
    CallFunction(ok, type, handle, END);
  } catch (...) {
    DisposeHandleValue(handle);
    throw;
  }
  DisposeHandleValue(handle);
}

// --- primitives ---

namespace {

Value PrimInternetOpen() {
  OpenInternet();
  return NO_VALUE;
}

Value PrimInternetClose() {
  CloseInternetHandle(&internetHandle);
  return NO_VALUE;
}

Value PrimInternetConnect(Value server) {
  ConnectTo(StringArgument(server));
  return NO_VALUE;
}

Value PrimInternetUnconnect() {
  CloseInternetHandle(&connectionHandle);
  return NO_VALUE;
}

Value PrimGetHttp(Value server, Value path, Value ok, Value fail, Value headers) {
  HttpRequest("GET", server, path, NIL, ok, fail, headers);
  return NO_VALUE;
}

Value PrimPostHttp(Value server, Value path, Value body, Value ok, Value fail, Value headers) {
  HttpRequest("POST", server, path, body, ok, fail, headers);
  return NO_VALUE;
}

Value PrimPutHttp(Value server, Value path, Value body, Value ok, Value fail, Value headers) {
  HttpRequest("PUT", server, path, body, ok, fail, headers);
  return NO_VALUE;
}

Value PrimEmptyText() { return NewStringCopy(""); }

Value PrimKavrelSendMail(Value* arguments) { return Bool(SendMail(arguments)); }

Value PrimOpenUrl(Value url, Value) {
  std::string text = StringArgument(url);
  HINSTANCE result = CallWin32(
      [&] { return ShellExecuteA(FrameWindow, "open", text.c_str(), nullptr, kStartFolder, SW_SHOW); });
  return Bool(reinterpret_cast<uintptr_t>(result) > 32);
}

class InternetModule : public Module {
 public:
  InternetModule() : Module("Interfac/Internet") {}
  void Init() override {
    Module::Init();
    DefinePrimitive0("internet-open", PrimInternetOpen);
    DefinePrimitive0("internet-close", PrimInternetClose);
    DefinePrimitive1("internet-connect", PrimInternetConnect);
    DefinePrimitive0("internet-unconnect", PrimInternetUnconnect);
    DefinePrimitive5("get-http", PrimGetHttp);
    DefinePrimitive6("post-http", PrimPostHttp);
    DefinePrimitive6("put-http", PrimPutHttp);
    DefinePrimitive0("get-user-email", PrimEmptyText);
    DefinePrimitive0("get-mail-name", PrimEmptyText);
    DefinePrimitive0("get-mail-password", PrimEmptyText);
    DefinePrimitive0("get-mail-host", PrimEmptyText);
    DefinePrimitiveRest("kavrel-send-mail", PrimKavrelSendMail);
    DefinePrimitive2("open-url", PrimOpenUrl);
    InternMailKeywords();
  }
};
InternetModule module;

}  // namespace
Module& InterfacInternetModule = module;
