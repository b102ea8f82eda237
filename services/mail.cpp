// Mail with attachments through Simple MAPI: MAPI32.dll loaded for one mail and freed after it.
#include "services/mail.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/callback_guard.h"
#include "kernel/error.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/symbol.h"
#include "storage/file_spec.h"

#undef CreateFile

namespace {

constexpr DWORD kMinimumMajorVersion = 4;           // Simple MAPI is looked for on systems above version 3
constexpr uintptr_t kLowestLibraryHandle = 32;      // handles of 31 and below stand for a failed load
constexpr DWORD kRegistryFlagBytes = 8;             // the registry value MAPI is read into 8 bytes
constexpr size_t kMaxTypeText = 256;                // bytes of an attachment's type text
constexpr int kMaxAttachments = 5;                  // attachments past the fifth are not sent
const char kMapiLibrary[] = "MAPI32.dll";
const char kMessagingKey[] = "SOFTWARE\\Microsoft\\Windows Messaging Subsystem";

enum Entry { kLogon, kLogoff, kSendMail };

// The keywords of send-mail's arguments, interned with the module.
struct MailKeywords {
  Value mailTo, mailFrom, subject, content, attachments;
} keywords;

// A mail system is there: win.ini [MAIL] MAPI set and the library on the search path, else the
// registry value MAPI equal to "1".
bool MailSystemPresent() {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExA(&version) || version.dwMajorVersion < kMinimumMajorVersion) return false;
  char found[MAX_PATH];
  if (GetProfileIntA("MAIL", "MAPI", 0) != 0 && SearchPathA(nullptr, kMapiLibrary, nullptr, MAX_PATH, found, nullptr))
    return true;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kMessagingKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  char flag[kRegistryFlagBytes + 1] = "";
  DWORD size = kRegistryFlagBytes;
  LONG result = RegQueryValueExA(key, "MAPI", nullptr, nullptr, reinterpret_cast<BYTE*>(flag), &size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS && strcmp(flag, "1") == 0;
}

template <typename Call>
Call EntryAs(void* entry) {
  return reinterpret_cast<Call>(reinterpret_cast<void (*)()>(entry));
}

// The value of a keyword among the arguments; nil when it is not given.
Value KeywordValue(Value* arguments, Value keyword) {
  for (Value* a = arguments; a[0] != END && a[1] != END; a += 2)
    if (a[0] == keyword) return a[1];
  return NIL;
}

// A string argument's text; nil stands for the empty text.
std::string TextArgument(Value v) {
  return v == NIL ? "" : StringArgumentText(v);
}

// One attachment as the library takes it, with the texts its record points to.
struct Attachment {
  std::string path;
  std::string name;
  std::string typeText;
  MapiFileTagExt tag = {};
};

std::string FileNameOf(const std::string& path) {
  size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

// --- native operations ---

const char* const MapiLoader::kEntryNames[kEntryCount] = {
    "MAPILogon",   "MAPILogoff",     "MAPISendMail",  "MAPISendDocuments", "MAPIFindNext", "MAPIReadMail",
    "MAPISaveMail", "MAPIDeleteMail", "MAPIFreeBuffer", "MAPIAddress",      "MAPIDetails",  "MAPIResolveName"};

MapiLoader::MapiLoader() {
  if (!MailSystemPresent()) return;
  UINT savedMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
  library_ = LoadLibraryA(kMapiLibrary);
  SetErrorMode(savedMode);
  if (reinterpret_cast<uintptr_t>(library_) < kLowestLibraryHandle) {
    library_ = nullptr;
    return;
  }
  for (int i = 0; i < kEntryCount; i++) {
    entries_[i] = reinterpret_cast<void*>(GetProcAddress(library_, kEntryNames[i]));
    if (!entries_[i]) return;
  }
  loaded_ = true;
}

// A session is never left open, whatever ended the mail, and the library goes with the loader.
MapiLoader::~MapiLoader() {
  if (loggedOn_) EntryAs<MapiLogoffCall>(entries_[kLogoff])(session_, 0, 0, 0);
  if (library_) FreeLibrary(library_);
}

bool MapiLoader::Logon() {
  lastCode_ = CallWin32([&] {
    return EntryAs<MapiLogonCall>(entries_[kLogon])(0, nullptr, nullptr, kMapiLogonUi | kMapiNewSession, 0,
                                                    &session_);
  });
  loggedOn_ = lastCode_ == kMapiSuccess;
  return loggedOn_;
}

bool MapiLoader::Send(MapiMessage* message) {
  lastCode_ = CallWin32([&] { return EntryAs<MapiSendMailCall>(entries_[kSendMail])(session_, 0, message, 0, 0); });
  return lastCode_ == kMapiSuccess;
}

bool MapiLoader::Logoff() {
  loggedOn_ = false;
  lastCode_ = CallWin32([&] { return EntryAs<MapiLogoffCall>(entries_[kLogoff])(session_, 0, 0, 0); });
  return lastCode_ == kMapiSuccess;
}

std::string AttachmentTypeText(uint32_t type, uint32_t creator) {
  char text[kMaxTypeText];
  snprintf(text, sizeof text, " x-mac-type=\"%lx\"; x-mac-creator=\"%lx\";", static_cast<unsigned long>(type),
           static_cast<unsigned long>(creator));
  return text;
}

bool SendMail(Value* arguments) {
  MapiLoader loader;
  if (!loader.Loaded() || !loader.Logon()) return false;
  std::string subjectText = TextArgument(KeywordValue(arguments, keywords.subject));
  std::string noteText = TextArgument(KeywordValue(arguments, keywords.content));
  std::string fromText = TextArgument(KeywordValue(arguments, keywords.mailFrom));
  Value to = KeywordValue(arguments, keywords.mailTo);
  std::string toText = StringArgumentText(to);
  std::vector<Attachment> files;
  Value list = KeywordValue(arguments, keywords.attachments);
  for (int i = 0; i < kMaxAttachments && IsPair(list); i++, list = Cdr(list)) {
    FileSpec file = FileSpec::FromValue(Car(list));
    Attachment attachment;
    attachment.path = FullOSPath(file.GetOSPath());
    attachment.name = FileNameOf(file.GetOSPath());
    attachment.typeText = AttachmentTypeText(file.GetFileType(), file.GetFileCreator());
    files.push_back(std::move(attachment));
  }
  // Simple MAPI reads an attachment's type as a file tag: the type text is that tag's bytes.
  std::vector<MapiFileDesc> records;
  for (Attachment& a : files) {
    a.tag.tagSize = static_cast<ULONG>(a.typeText.size());
    a.tag.tag = reinterpret_cast<BYTE*>(&a.typeText[0]);
    records.push_back(MapiFileDesc{0, 0, ~0ul, &a.path[0], &a.name[0], &a.tag});
  }
  char noName[] = "";
  MapiRecipDesc originator = {0, kMapiOriginator, noName, &fromText[0], 0, nullptr};
  MapiRecipDesc recipient = {0, kMapiTo, noName, &toText[0], 0, nullptr};
  MapiMessage message = {0,       &subjectText[0], &noteText[0], nullptr,
                         nullptr, nullptr,         0,            &originator,
                         1,       &recipient,      static_cast<ULONG>(records.size()),
                         records.empty() ? nullptr : records.data()};
  bool sent = loader.Send(&message);
  bool loggedOff = loader.Logoff();
  return sent && loggedOff;
}

void InternMailKeywords() {
  InternKeyword(":smtp-host");
  InternKeyword(":mail-account");
  InternKeyword(":mail-password");
  keywords.mailTo = InternKeyword(":mail-to");
  keywords.mailFrom = InternKeyword(":mail-from");
  keywords.subject = InternKeyword(":subject");
  keywords.content = InternKeyword(":content");
  keywords.attachments = InternKeyword(":attachments");
  InternKeyword(":attachments-extention");
  InternKeyword(":call-back");
}
