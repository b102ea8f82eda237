// A stand-in of QuickTime's library for the tests: the file-specification entry, answering from
// the file system as QuickTime does: 0 for an existing file, -35 when the volume is missing, -120
// when the folder is missing, -43 when only the file is, the record filled as far as it goes.
#include <windows.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "storage/quicktime_library.h"

namespace {

int Upper(char c) { return toupper(static_cast<uint8_t>(c)); }

// A stable number for a folder: its path, folded to upper case, hashed (FNV-1a).
int32_t FolderId(const std::string& folder) {
  uint32_t hash = 2166136261u;
  for (char c : folder) hash = (hash ^ static_cast<uint32_t>(Upper(c))) * 16777619u;
  return static_cast<int32_t>(hash & 0x7FFFFFFF);
}

bool IsFolder(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

extern "C" __declspec(dllexport) int16_t FSMakeFSSpec(int16_t, int32_t, const uint8_t* name,
                                                     QuickTimeFileRecord* record) {
  std::string path(reinterpret_cast<const char*>(name + 1), name[0]);
  memset(record, 0, sizeof *record);
  if (path.size() < 3 || path[1] != ':' || GetDriveTypeA(path.substr(0, 2).append("\\").c_str()) == DRIVE_NO_ROOT_DIR)
    return kQuickTimeNoSuchVolume;
  record->volume = static_cast<int16_t>('A' - 1 - Upper(path[0]));  // -1 for A:, -3 for C:
  size_t slash = path.rfind('\\');
  std::string folder = path.substr(0, slash + 1), file = path.substr(slash + 1);
  if (!IsFolder(folder)) return kQuickTimeFolderNotFound;
  record->parentFolder = FolderId(folder);
  record->name[0] = static_cast<uint8_t>(file.size());
  memcpy(record->name + 1, file.data(), file.size());
  return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES ? kQuickTimeFileNotFound : 0;
}
