// A folder of a test's own, made the process's temporary folder while it lives, and removed with
// everything in it at its end; with helpers for whole files and the built programs.
#include "tests/support/scratch_folder.h"

#include <windows.h>

#include <fstream>
#include <sstream>

namespace {

std::string Environment(const char* name) {
  char value[MAX_PATH];
  DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return n && n < sizeof value ? std::string(value, n) : std::string();
}

void RestoreEnvironment(const char* name, const std::string& value) {
  SetEnvironmentVariableA(name, value.empty() ? nullptr : value.c_str());
}

// Read-only and hidden files are made plain first, so that they can be deleted.
void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = entry.cFileName;
      if (name == "." || name == "..") continue;
      std::string path = folder + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path + "\\");
      } else {
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
  }
  RemoveDirectoryA(folder.c_str());
}

std::string TemporaryFolder() {
  char base[MAX_PATH];
  GetTempPathA(sizeof base, base);
  return base;
}

}  // namespace

ScratchFolder::ScratchFolder() : ScratchFolder(TemporaryFolder()) {}

ScratchFolder::ScratchFolder(const std::string& parent)
    : savedTmp_(Environment("TMP")), savedTemp_(Environment("TEMP")) {
  static int count = 0;
  path_ = parent + "kavrel-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count) + "\\";
  CreateDirectoryA(path_.c_str(), nullptr);
  SetEnvironmentVariableA("TMP", path_.c_str());
  SetEnvironmentVariableA("TEMP", path_.c_str());
}

ScratchFolder::~ScratchFolder() {
  RestoreEnvironment("TMP", savedTmp_);
  RestoreEnvironment("TEMP", savedTemp_);
  RemoveTree(path_);
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool PathExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string TestProgramFolder() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder(path, n);
  return folder.substr(0, folder.rfind('\\') + 1);
}

// Tests are built into the tests folder of the build, beside which the programs lie.
std::string BuiltProgramPath(const char* name) { return TestProgramFolder() + "..\\" + name; }
