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
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/heap.h"
#include "kernel/kstring.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/pointer_arguments.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "services/header_text.h"
#include "services/http_answer.h"
#include "services/mail.h"
#include "services/wininet_receipts.h"
#include "services/wininet_waits.h"
#include "windows/frame_window.h"

namespace {

constexpr DWORD kHttpBufferBytes = 8192;  // the default header block, and the first room for a queried header
constexpr size_t kWinInetHeaderLine = 4095;  // characters of a header line WinINet keeps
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
    [](HINTERNET handle, DWORD option, void* buffer, DWORD length) {
      return InternetSetOptionA(handle, option, buffer, length);
    },
    [](HINTERNET handle, INTERNET_STATUS_CALLBACK callback) { return InternetSetStatusCallbackA(handle, callback); },
};
WinInetCalls calls = kSystemCalls;

// The module's state: the internet handle and the connection, null when not open, and the server
// the connection goes to.
HINTERNET internetHandle = nullptr;
HINTERNET connectionHandle = nullptr;
std::string connectedServer;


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
  connectedServer = server;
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

// What WinINet reported of a request's connection while a call ran (it reports only for requests
// with a context): that it made a new connection, or closed the connection.
constexpr DWORD_PTR kRequestContext = 1;
struct ConnectionNews {
  bool connecting = false;
  bool closing = false;
};
ConnectionNews news;

void StatusReport(HINTERNET, DWORD_PTR context, DWORD status, void*, DWORD) {
  if (context != kRequestContext) return;
  if (status == INTERNET_STATUS_CONNECTING_TO_SERVER) news.connecting = true;
  if (status == INTERNET_STATUS_CLOSING_CONNECTION) news.closing = true;
}

// A header's text, in a buffer as long as it needs.
std::optional<std::string> QueryText(HINTERNET request, DWORD level) {
  std::string buffer(kHttpBufferBytes, '\0');
  DWORD length = kHttpBufferBytes - 1;
  if (!calls.queryInfo(request, level, &buffer[0], &length, nullptr)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || length < kHttpBufferBytes) return std::nullopt;
    buffer.assign(length + 1, '\0');
    if (!calls.queryInfo(request, level, &buffer[0], &length, nullptr)) return std::nullopt;
  }
  buffer.resize(length);
  return buffer;
}

// The wait for data allowed, in milliseconds: the seconds of Http-Timeout.
Value timeoutSymbol = NIL;
DWORD TimeoutMilliseconds() {
  const Value seconds = GetSymbolValue(timeoutSymbol);
  if (!IsFixnum(seconds) || GetFixnum(seconds) <= 0 || GetFixnum(seconds) > INT32_MAX / 1000)
    RaiseError(kErrBadArgument, seconds);
  return static_cast<DWORD>(GetFixnum(seconds)) * 1000;
}

// What one request sends.
struct Sending {
  std::string verb;
  std::string headers;
  void* body;
  DWORD bodySize;
};

// The answer to a request: its body in a handle of the caller's, its content type when it names one.
struct Answer {
  bool complete = false;
  std::optional<std::string> contentType;
};

// A request or connection handle of the request's own, closed however it ends.
class InternetHandle {
 public:
  explicit InternetHandle(HINTERNET h = nullptr) : handle_(h) {}
  ~InternetHandle() { CloseInternetHandle(&handle_); }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  HINTERNET Get() const { return handle_; }
  void Reset(HINTERNET h) {
    CloseInternetHandle(&handle_);
    handle_ = h;
  }
  // Closes the request; true when its connection was closed with it.
  bool CloseClosesConnection() {
    news.closing = false;
    CloseInternetHandle(&handle_);
    return news.closing;
  }

 private:
  HINTERNET handle_;
};

// One request and its answer: the body read into `body` when the answer is no redirect; the
// redirect's target otherwise. keptConnectionLost: the request went out on a connection kept from
// an earlier one, which the server dropped before it answered.
struct Reply {
  Answer answer;
  uint64_t status = 0;
  std::optional<HttpTarget> redirect;
  bool keptConnectionLost = false;
};

// Reads the body into `body`: no more than an announced length, else up to its end. False when a
// read fails.
bool ReadBody(HINTERNET request, std::optional<uint64_t> length, BodyBuffer& body) {
  if (length) body.Reserve(*length);
  const auto read = [request](void* at, DWORD bytes, DWORD* count) {
    return calls.readFile(request, at, bytes, count);
  };
  for (;;) {
    // WinINet hands on bytes past the announced length that came with the headers: they are not
    // the answer's.
    const uint64_t wanted = length ? *length - body.Size() : UINT64_MAX;
    if (wanted == 0) return true;
    DWORD count = 0;
    if (!body.ReadOnce(wanted, read, &count)) return false;
    if (count == 0) return true;
  }
}

// Whether a chunked body read to its end came whole, with its last, empty chunk and the end of its
// trailer. The bytes received tell, when they are the answer WinINet read: its status, and as many
// data bytes as it handed on. Otherwise only the connection tells: WinINet reads a body cut after a
// chunk as if whole, but a whole body's connection goes on to the next request when the server
// keeps it, or is closed by the read that finds the end past the last chunk, and a cut body's only
// when the request is closed. A read that fills just where the body ends finds that end without
// reading on, the same for both (BodyBuffer's reads fill at 2^n - 1 bytes): such a body is taken for
// a cut one.
bool ChunkedBodyWhole(InternetHandle& request, const ReceivedAnswer* received, uint64_t status, uint64_t bytes) {
  if (received && !received->Damaged() && received->Status() == static_cast<int>(status) && received->Chunked() &&
      received->ChunkData() == bytes)
    return received->ChunksEnded();
  return !request.CloseClosesConnection();
}

// The whole Location of a redirect. WinINet keeps no more than kWinInetHeaderLine characters of a
// header line, without a word; the bytes received give the line whole. Without them, a Location
// that fills such a line may have been cut: nothing then.
std::optional<std::string> WholeLocation(const std::string& location, const ReceivedAnswer* received,
                                         uint64_t status) {
  if (received && received->HeadComplete() && received->Status() == static_cast<int>(status)) {
    const std::optional<std::string> whole = received->Header("Location");
    if (whole && whole->compare(0, location.size(), location) == 0) return whole;
  }
  if (location.size() + strlen("Location: ") >= kWinInetHeaderLine) return std::nullopt;
  return location;
}

// Whether the bytes received show an answer whose head ended before its blank line.
bool HeadCut(const ReceivedAnswer* received) { return received && !received->Damaged() && !received->HeadComplete(); }

bool IsConnectionLoss(DWORD error) {
  return error == ERROR_INTERNET_CONNECTION_ABORTED || error == ERROR_INTERNET_CONNECTION_RESET;
}

Reply Exchange(HINTERNET connection, const HttpTarget& target, const Sending& sending, BodyBuffer& body) {
  Reply reply;
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION |
                INTERNET_FLAG_NO_AUTO_REDIRECT;
  if (target.secure) flags |= INTERNET_FLAG_SECURE;
  InternetHandle request(calls.openRequest(connection, sending.verb.c_str(), target.path.c_str(), nullptr, nullptr,
                                          nullptr, flags, kRequestContext));
  if (!request.Get()) return reply;
  DWORD timeout = TimeoutMilliseconds();
  for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT})
    calls.setOption(request.Get(), option, &timeout, sizeof timeout);
  calls.setStatusCallback(request.Get(), GuardedCallback<StatusReport>);
  news = ConnectionNews();
  ReceiptWatch watch;
  WaitLimit limit(timeout);
  const char* headers = sending.headers.empty() ? nullptr : sending.headers.c_str();
  if (!calls.sendRequest(request.Get(), headers, static_cast<DWORD>(sending.headers.size()), sending.body,
                         sending.bodySize)) {
    reply.keptConnectionLost = IsConnectionLoss(GetLastError()) && !news.connecting && !limit.Reached();
    return reply;
  }
  // WinINet takes a head that a wait ran out in, or that the connection cut, as it stands; a head
  // is whole only once its blank line came.
  if (limit.Reached() || HeadCut(watch.Answer())) return reply;
  // Without a status line no answer came.
  const std::optional<std::string> statusText = QueryText(request.Get(), HTTP_QUERY_STATUS_CODE);
  const std::optional<uint64_t> status = statusText ? HeaderNumber(*statusText) : std::nullopt;
  if (!status || *status < 100 || *status > 599) return reply;
  reply.status = *status;
  if (IsRedirect(*status)) {
    if (std::optional<std::string> location = QueryText(request.Get(), HTTP_QUERY_LOCATION)) {
      if (std::optional<std::string> whole = WholeLocation(*location, watch.Answer(), *status))
        reply.redirect = RedirectTarget(target, *whole);
      return reply;
    }
  }
  reply.answer.contentType = QueryText(request.Get(), HTTP_QUERY_CONTENT_TYPE);
  // Such an answer is whole at its headers, whatever length it names (a 304 names the length of
  // the body it stands for).
  if (HasNoBody(*status)) {
    reply.answer.complete = true;
    return reply;
  }
  const std::optional<std::string> lengthText = QueryText(request.Get(), HTTP_QUERY_CONTENT_LENGTH);
  const std::string encoding = Lowered(QueryText(request.Get(), HTTP_QUERY_TRANSFER_ENCODING).value_or(""));
  const bool chunked = encoding.find("chunked") != std::string::npos;
  const std::optional<uint64_t> length = lengthText && !chunked ? HeaderNumber(*lengthText) : std::nullopt;
  if (lengthText && !chunked && !length) return reply;
  if (!ReadBody(request.Get(), length, body) || limit.Reached()) return reply;
  // A body ends at its announced length, at its last chunk, or where the server closed; an answer
  // that announces neither and ends before its first byte was cut within its headers.
  if (chunked) reply.answer.complete = ChunkedBodyWhole(request, watch.Answer(), *status, body.Size());
  else if (length) reply.answer.complete = body.Size() == *length;
  else reply.answer.complete = body.Size() > 0;
  return reply;
}

// The request at the target, then at each target it is redirected to. A 301, 302 or 303 answer to
// a request other than GET makes the next one a GET without a body, as browsers do, with the
// headers but those that describe a body. The caller's credentials go only to the server the
// caller named: a redirect elsewhere carries none, one back there carries them again. A request
// that a kept connection lost before its answer goes once more, on a new connection, when sending
// it twice does no harm: it has no body and is no POST.
Answer Follow(HttpTarget target, Sending sending, Handle data) {
  const HttpTarget named = target;
  const std::string callerHeaders = sending.headers;
  bool bodyDropped = false;
  InternetHandle redirected;  // the connection to the latest redirect's server
  for (int redirects = 0;; redirects++) {
    BodyBuffer body(data);
    HINTERNET connection = redirects ? redirected.Get() : connectionHandle;
    Reply reply = Exchange(connection, target, sending, body);
    if (reply.keptConnectionLost && sending.bodySize == 0 && sending.verb != "POST")
      reply = Exchange(connection, target, sending, body);
    if (!reply.redirect) {
      if (reply.answer.complete) body.Finish();
      return reply.answer;
    }
    if (redirects == kHttpRedirects) return Answer();
    if (reply.status <= 303 && sending.verb != "GET") {
      sending.verb = "GET";
      sending.body = nullptr;
      sending.bodySize = 0;
      bodyDropped = true;
    }
    target = *reply.redirect;
    sending.headers = bodyDropped ? WithoutBodyHeaders(callerHeaders) : callerHeaders;
    if (!SameServer(target, named)) sending.headers = WithoutCredentialHeaders(sending.headers);
    redirected.Reset(calls.connect(internetHandle, target.host.c_str(), target.port, nullptr, nullptr,
                                   INTERNET_SERVICE_HTTP, 0, 0));
    if (!redirected.Get()) return Answer();
  }
}

Answer Request(const char* verb, const std::string& server, const std::string& path, Value body, Value headers,
               Handle data) {
  RequestSession session;
  if (!session.Open(server)) return Answer();
  OutgoingBytes bodyBytes(body, "");
  OutgoingBytes headerBytes(headers, DefaultHeaders(bodyBytes.Size()));
  const std::string headerText =
      headerBytes.Size() ? std::string(static_cast<const char*>(headerBytes.Data()), headerBytes.Size()) : "";
  Sending sending{verb, headerText, bodyBytes.Data(), bodyBytes.Size()};
  HttpTarget target;
  target.host = connectedServer;
  target.path = path;
  return Follow(target, sending, data);
}

}  // namespace

// --- native operations ---

WinInetCalls& HttpCalls() { return calls; }
const WinInetCalls& SystemWinInetCalls() { return kSystemCalls; }

void HttpRequest(const char* verb, Value server, Value path, Value body, Value ok, Value fail, Value headers) {
  std::string serverText = StringArgumentText(server);
  std::string pathText = StringArgumentText(path);
  OwnedHandle data(NewHandleOrError(0));
  Answer answer = Request(verb, serverText, pathText, body, headers, data.Get());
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
  ConnectTo(StringArgumentText(server));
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
  std::string text = StringArgumentText(url);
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
    timeoutSymbol = InternSymbolValue("Http-Timeout", MakeFixnum(kHttpDefaultTimeout));
    WatchWinInetReceipts();
    WatchWinInetWaits();
  }
  void Exit() override {
    StopWatchingWinInetWaits();
    StopWatchingWinInetReceipts();
    Module::Exit();
  }
};
InternetModule module;

}  // namespace
Module& InterfacInternetModule = module;
