// Temporary files "kavrel<n>.tmp" in the system's temporary folder: the folder, the files this
// process holds, and the removal of leftovers at start-up.
#include "storage/temp_files.h"

#include <windows.h>

#include <vector>

#include "kernel/kstring.h"
#include "storage/file_spec.h"
#include "storage/pathname.h"

namespace {

constexpr DWORD kTempFolderBuffer = 200;  // characters the system may use for the folder's name
constexpr const char* kTempPattern = "kavrel*.tmp";

struct HeldFile {
  std::string path;
  HANDLE handle;
};
// Filled by HoldTempFile and emptied by ReleaseTempFile. Each entry owns its open handle, and the
// system closes those left over when the process ends.
std::vector<HeldFile> heldFiles;

bool SamePath(const std::string& a, const char* b) { return EqualCString(a.c_str(), b, false, true); }

}  // namespace

bool GetTempFolder(std::string* folder) {
  char buffer[kTempFolderBuffer];
  DWORD n = GetTempPathA(kTempFolderBuffer, buffer);
  // On success n leaves out the ending zero, so 199 is the longest name accepted. A larger n is
  // the size that would be needed, and the buffer then holds no usable name.
  if (n == 0 || n >= kTempFolderBuffer) return false;
  folder->assign(buffer, n);
  if (folder->back() != '\\') folder->push_back('\\');
  return true;
}

bool IsTempFileName(const char* path) {
  std::string folder;
  if (!GetTempFolder(&folder)) return false;
  const char* name = strrchr(path, '\\');
  if (!name) return false;
  name++;
  return SamePath(folder, std::string(path, name).c_str()) && MatchFilename(name, kTempPattern);
}

bool HoldTempFile(const char* path) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // No earlier entry is looked for, so a path held twice needs two releases.
  heldFiles.push_back({path, h});
  return true;
}

bool ReleaseTempFile(const char* path) {
  for (auto it = heldFiles.begin(); it != heldFiles.end(); ++it) {
    if (!SamePath(it->path, path)) continue;
    CloseHandle(it->handle);
    // Erasing invalidates the iterator, so the loop has to be left at once.
    heldFiles.erase(it);
    return true;
  }
  return false;
}

void PurgeTempFiles() {
  std::string folder;
  if (!GetTempFolder(&folder)) return;
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((folder + kTempPattern).c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // In a do-while loop, continue goes on to the condition, so the search still advances past a
    // folder.
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    FileSpec spec = FileSpec::FromOSPath((folder + entry.cFileName).c_str());
    if (spec.IsErasable()) spec.RemoveFile(RaiseMode::kQuiet);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
}
