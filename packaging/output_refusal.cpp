// Why an output of the packaging step could not be written, in words: the reasons an author meets
// (a program running from the file, a file held open, a folder missing) in the packaging step's own
// words, any other in the system's.
#include "packaging/output_refusal.h"

#include <windows.h>

namespace {

constexpr const char* kInUse =
    "%s: cannot be written: it is in use by another program (running from it, or holding it open)";
constexpr const char* kDenied =
    "%s: cannot be written: access is denied (the file is read-only, its folder takes no changes, or a program "
    "runs from it)";
constexpr const char* kNoFolder = "%s: cannot be written: its folder does not exist";
constexpr const char* kFolderInTheWay = "%s: cannot be written: a folder of that name is in the way";
constexpr const char* kDiskFull = "%s: cannot be written: the disk is full";

struct Reason {
  uint32_t code;
  const char* message;  // %s: the output's path
};

// Deleting or writing a program that runs is a sharing violation under Wine and access denied on
// Windows; a mapped image refuses writes with ERROR_USER_MAPPED_FILE.
constexpr Reason kReasons[] = {
    {ERROR_SHARING_VIOLATION, kInUse},
    {ERROR_LOCK_VIOLATION, kInUse},
    {ERROR_USER_MAPPED_FILE, kInUse},
    {ERROR_ACCESS_DENIED, kDenied},
    {ERROR_FILE_NOT_FOUND, kNoFolder},
    {ERROR_PATH_NOT_FOUND, kNoFolder},
    {ERROR_FILE_EXISTS, kFolderInTheWay},
    {ERROR_ALREADY_EXISTS, kFolderInTheWay},
    {ERROR_DISK_FULL, kDiskFull},
    {ERROR_HANDLE_DISK_FULL, kDiskFull},
    {ERROR_WRITE_PROTECT, "%s: cannot be written: the disk is write-protected"},
    {ERROR_INVALID_NAME, "%s: cannot be written: no file can have that name"},
};

// The message with the output's path in the place of its %s.
std::string Placed(const char* message, const std::string& path) {
  std::string text = message;
  return text.replace(text.find("%s"), 2, path);
}

// The system's own text of the code, on one line without its final stop.
std::string SystemText(uint32_t code) {
  char text[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                           sizeof text, nullptr);
  std::string line(text, n);
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  while (!line.empty() && (line.back() == ' ' || line.back() == '.')) line.pop_back();
  return line.empty() ? "no text for it" : line;
}

}  // namespace

std::string OutputRefusal(const std::string& path, uint32_t systemError) {
  if (systemError == 0) return Placed("%s: cannot be written", path);
  for (const Reason& reason : kReasons)
    if (reason.code == systemError) return Placed(reason.message, path);
  return Placed("%s: cannot be written: ", path) + SystemText(systemError) + " (system error " +
         std::to_string(systemError) + ")";
}
