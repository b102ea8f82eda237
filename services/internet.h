// HTTP requests through WinINet with their answers handed to language callbacks, mail through Simple
// MAPI, and URLs opened through the shell (module Interfac/Internet).
#pragma once

#include <windows.h>
#include <wininet.h>

#include "kernel/value.h"

// The WinINet calls the requests make: the system's own, unless a test put others in their place.
constexpr int kHttpRedirects = 20;
constexpr int32_t kHttpDefaultTimeout = 60;  // seconds

struct WinInetCalls {
  HINTERNET (*open)(const char* agent, DWORD access, const char* proxy, const char* bypass, DWORD flags);
  HINTERNET (*connect)(HINTERNET internet, const char* server, INTERNET_PORT port, const char* user,
                       const char* password, DWORD service, DWORD flags, DWORD_PTR context);
  HINTERNET (*openRequest)(HINTERNET connection, const char* verb, const char* path, const char* version,
                           const char* referrer, const char** acceptTypes, DWORD flags, DWORD_PTR context);
  BOOL (*sendRequest)(HINTERNET request, const char* headers, DWORD headersLength, void* body, DWORD bodyLength);
  BOOL (*queryInfo)(HINTERNET request, DWORD level, void* buffer, DWORD* length, DWORD* index);
  BOOL (*readFile)(HINTERNET request, void* buffer, DWORD bytes, DWORD* read);
  BOOL (*closeHandle)(HINTERNET handle);
  BOOL (*setOption)(HINTERNET handle, DWORD option, void* buffer, DWORD length);
  INTERNET_STATUS_CALLBACK (*setStatusCallback)(HINTERNET handle, INTERNET_STATUS_CALLBACK callback);
};
WinInetCalls& HttpCalls();
const WinInetCalls& SystemWinInetCalls();

// Sends the request (GET, POST or PUT) over the open connection, or over one made to the server for
// it alone, and calls ok with the content type (nil when the answer names none) and a handle value
// of the answer's body, disposed when ok ends; fail with no arguments when no answer came whole.
// body and headers are nil, a string or a handle value; nil headers send the default block.
// Redirects are followed up to kHttpRedirects, the caller's credential headers going to the named
// server alone; waits for the server that add up, since bytes last came or went, to the seconds of
// the variable Http-Timeout (60 unless the program sets it) end the request. Both then call fail.
// An Http-Timeout that is not an integer from 1 to 2,147,483 is kernel error 2.
void HttpRequest(const char* verb, Value server, Value path, Value body, Value ok, Value fail, Value headers);
