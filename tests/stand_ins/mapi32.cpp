// A stand-in of MAPI32.dll for the tests of mail: logon, send and logoff answer success, the nine
// other entry points "not supported"; every call and every field of a sent message is appended
// to the file KAVREL_MAPI_LOG names, and the entry that KAVREL_MAPI_FAIL names answers failure (a
// send whose recipient has the address it names, as a mail program refusing that recipient).
// Built a second time without MAPIResolveName (KAVREL_MAPI_WITHOUT_RESOLVE_NAME).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "services/mail.h"

namespace {

constexpr ULONG kFailure = 2;
constexpr ULONG_PTR kSession = 0x5e55;

void Log(const char* format, ...) {
  char path[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("KAVREL_MAPI_LOG", path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  FILE* file = fopen(path, "ab");
  if (!file) return;
  va_list arguments;
  va_start(arguments, format);
  vfprintf(file, format, arguments);
  va_end(arguments);
  fputc('\n', file);
  fclose(file);
}

const char* Text(const char* text) { return text ? text : "(null)"; }

// Whether KAVREL_MAPI_FAIL names this entry point or recipient's address.
bool Failing(const char* name) {
  char failing[64];
  DWORD n = GetEnvironmentVariableA("KAVREL_MAPI_FAIL", failing, sizeof failing);
  return n > 0 && n < sizeof failing && strcmp(failing, name) == 0;
}

ULONG Answer(const char* entry, ULONG success) { return Failing(entry) ? kFailure : success; }

void LogRecipient(const char* role, const MapiRecipDesc* r) {
  if (!r) {
    Log("%s (null)", role);
    return;
  }
  Log("%s class=%lu name=\"%s\" address=\"%s\" entry-id=%lu", role, r->recipClass, Text(r->name), Text(r->address),
      r->entryIdSize);
}

void LogFile(const MapiFileDesc& f) {
  const MapiFileTagExt* tag = static_cast<const MapiFileTagExt*>(f.fileType);
  Log("file flags=%lu position=%ld path=\"%s\" name=\"%s\"", f.flags, static_cast<long>(f.position), Text(f.pathName),
      Text(f.fileName));
  if (tag)
    Log("  tag=\"%.*s\" encoding=%lu", static_cast<int>(tag->tagSize), reinterpret_cast<const char*>(tag->tag),
        tag->encodingSize);
}

// Loading and freeing the library are logged through a static object of the library's own.
struct LoadLog {
  LoadLog() { Log("loaded"); }
  ~LoadLog() { Log("freed"); }
} loadLog;

}  // namespace

extern "C" {

__declspec(dllexport) ULONG MAPILogon(ULONG_PTR window, char* profile, char* password, ULONG flags, ULONG,
                                      ULONG_PTR* session) {
  Log("MAPILogon window=%lu profile=%s password=%s flags=%lu", static_cast<unsigned long>(window), Text(profile),
      Text(password), flags);
  *session = kSession;
  return Answer("MAPILogon", kMapiSuccess);
}

__declspec(dllexport) ULONG MAPILogoff(ULONG_PTR session, ULONG_PTR window, ULONG flags, ULONG) {
  Log("MAPILogoff session=%lx window=%lu flags=%lu", static_cast<unsigned long>(session),
      static_cast<unsigned long>(window), flags);
  return Answer("MAPILogoff", kMapiSuccess);
}

__declspec(dllexport) ULONG MAPISendMail(ULONG_PTR session, ULONG_PTR window, MapiMessage* m, ULONG flags, ULONG) {
  Log("MAPISendMail session=%lx window=%lu flags=%lu", static_cast<unsigned long>(session),
      static_cast<unsigned long>(window), flags);
  Log("subject=\"%s\" note=\"%s\" type=%s date=%s conversation=%s flags=%lu", Text(m->subject), Text(m->noteText),
      Text(m->messageType), Text(m->dateReceived), Text(m->conversationId), m->flags);
  LogRecipient("originator", m->originator);
  Log("recipients=%lu", m->recipCount);
  bool refused = false;
  for (ULONG i = 0; i < m->recipCount; i++) {
    LogRecipient("recipient", &m->recips[i]);
    refused = refused || Failing(Text(m->recips[i].address));
  }
  Log("files=%lu", m->fileCount);
  for (ULONG i = 0; i < m->fileCount; i++) LogFile(m->files[i]);
  return refused ? kFailure : Answer("MAPISendMail", kMapiSuccess);
}

// The runtime resolves these but never calls them.
__declspec(dllexport) ULONG MAPISendDocuments() { return kMapiNotSupported; }
__declspec(dllexport) ULONG MAPIFindNext() { return kMapiNotSupported; }
__declspec(dllexport) ULONG MAPIReadMail() { return kMapiNotSupported; }
__declspec(dllexport) ULONG MAPISaveMail() { return kMapiNotSupported; }
__declspec(dllexport) ULONG MAPIDeleteMail() { return kMapiNotSupported; }
__declspec(dllexport) ULONG MAPIFreeBuffer() { return kMapiNotSupported; }
__declspec(dllexport) ULONG MAPIAddress() { return kMapiNotSupported; }
__declspec(dllexport) ULONG MAPIDetails() { return kMapiNotSupported; }
#ifndef KAVREL_MAPI_WITHOUT_RESOLVE_NAME
__declspec(dllexport) ULONG MAPIResolveName() { return kMapiNotSupported; }
#endif

}  // extern "C"
