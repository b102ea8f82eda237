// Mail with attachments through Simple MAPI: MAPI32.dll loaded for one mail and freed after it.
#pragma once

#include <windows.h>

#include <string>

#include "kernel/value.h"

// Simple MAPI's records and entry points, as the library takes them.
struct MapiRecipDesc {
  ULONG reserved;
  ULONG recipClass;  // kMapiOriginator or kMapiTo
  char* name;
  char* address;
  ULONG entryIdSize;
  void* entryId;
};

// The file tag an attachment's type points to: its tag bytes and an encoding.
struct MapiFileTagExt {
  ULONG reserved;
  ULONG tagSize;
  BYTE* tag;
  ULONG encodingSize;
  BYTE* encoding;
};

struct MapiFileDesc {
  ULONG reserved;
  ULONG flags;
  ULONG position;  // ~0: not placed in the text
  char* pathName;
  char* fileName;
  void* fileType;  // a MapiFileTagExt
};

struct MapiMessage {
  ULONG reserved;
  char* subject;
  char* noteText;
  char* messageType;
  char* dateReceived;
  char* conversationId;
  ULONG flags;
  MapiRecipDesc* originator;
  ULONG recipCount;
  MapiRecipDesc* recips;
  ULONG fileCount;
  MapiFileDesc* files;
};

constexpr ULONG kMapiOriginator = 0;
constexpr ULONG kMapiTo = 1;
constexpr ULONG kMapiLogonUi = 0x1;
constexpr ULONG kMapiNewSession = 0x2;
constexpr ULONG kMapiSuccess = 0;
constexpr ULONG kMapiNotSupported = 26;

typedef ULONG (WINAPI *MapiLogonCall)(ULONG_PTR window, char* profile, char* password, ULONG flags, ULONG reserved,
                                      ULONG_PTR* session);
typedef ULONG (WINAPI *MapiLogoffCall)(ULONG_PTR session, ULONG_PTR window, ULONG flags, ULONG reserved);
typedef ULONG (WINAPI *MapiSendMailCall)(ULONG_PTR session, ULONG_PTR window, MapiMessage* message, ULONG flags,
                                         ULONG reserved);

// The library bound for one mail: loaded when the system says a mail system is there, its twelve
// entry points resolved, a session logged off and the library freed when it ends.
class MapiLoader {
 public:
  static constexpr int kEntryCount = 12;
  static const char* const kEntryNames[kEntryCount];

  MapiLoader();
  ~MapiLoader();
  MapiLoader(const MapiLoader&) = delete;
  MapiLoader& operator=(const MapiLoader&) = delete;

  bool Loaded() const { return loaded_; }
  bool Logon();
  bool Send(MapiMessage* message);
  bool Logoff();

 private:
  HMODULE library_ = nullptr;
  void* entries_[kEntryCount] = {};
  bool loaded_ = false;
  ULONG lastCode_ = kMapiSuccess;
  ULONG_PTR session_ = 0;
  bool loggedOn_ = false;
};

// The attachment type text of a file's Mac type and creator, as 32-bit numbers in hexadecimal.
std::string AttachmentTypeText(uint32_t type, uint32_t creator);

// kavrel-send-mail: the keyword arguments up to their END; true when the mail was sent.
bool SendMail(Value* arguments);
// The keywords of kavrel-send-mail, those the mail reads and those it leaves alone.
void InternMailKeywords();
