// A library that tests load into a program to end it at an exact file call. The program's own calls
// of CreateFileA, DeleteFileA and MoveFileA (made through its import table) on a path that holds
// the text of the environment variable KAVREL_KILL_PATH, in any case, are counted from the load on;
// once the call numbered KAVREL_KILL_AT has returned, the program ends with exit code 3. Once armed,
// it holds the event "kavrel-file-call-killer-<process id>" for the test to see.
#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "tests/support/import_patch.h"

#undef CreateFile

namespace {

constexpr UINT kKilledCode = 3;

std::string Lower(const char* text) {
  std::string lower = text ? text : "";
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string Variable(const char* name) {
  char value[MAX_PATH] = "";
  DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return n < sizeof value ? std::string(value, n) : std::string();
}

struct Killer {
  std::string pathPart;
  int killAt = 0;
  int calls = 0;
  ImportReplacement* createFile = nullptr;
  ImportReplacement* deleteFile = nullptr;
  ImportReplacement* moveFile = nullptr;
};
Killer killer;

bool Named(const char* path) { return Lower(path).find(killer.pathPart) != std::string::npos; }

// Called once a call has returned: the chosen one ends the program.
void Returned(bool named) {
  if (named && ++killer.calls == killer.killAt) TerminateProcess(GetCurrentProcess(), kKilledCode);
}

HANDLE STAND_IN KilledCreateFile(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD flags, HANDLE model) {
  using Function = HANDLE(WINAPI*)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
  HANDLE h = reinterpret_cast<Function>(killer.createFile->Original())(path, access, share, security, disposition,
                                                                      flags, model);
  DWORD error = GetLastError();
  Returned(Named(path));
  SetLastError(error);
  return h;
}

BOOL STAND_IN KilledDeleteFile(LPCSTR path) {
  using Function = BOOL(WINAPI*)(LPCSTR);
  BOOL done = reinterpret_cast<Function>(killer.deleteFile->Original())(path);
  DWORD error = GetLastError();
  Returned(Named(path));
  SetLastError(error);
  return done;
}

BOOL STAND_IN KilledMoveFile(LPCSTR from, LPCSTR to) {
  using Function = BOOL(WINAPI*)(LPCSTR, LPCSTR);
  BOOL done = reinterpret_cast<Function>(killer.moveFile->Original())(from, to);
  DWORD error = GetLastError();
  Returned(Named(from) || Named(to));
  SetLastError(error);
  return done;
}

// Armed when the library is loaded, for the rest of the program's life.
struct Arming {
  Arming() {
    killer.pathPart = Lower(Variable("KAVREL_KILL_PATH").c_str());
    killer.killAt = atoi(Variable("KAVREL_KILL_AT").c_str());
    if (killer.pathPart.empty() || killer.killAt <= 0) return;
    killer.createFile = new ImportReplacement("KERNEL32.dll", "CreateFileA", reinterpret_cast<void*>(KilledCreateFile));
    killer.deleteFile = new ImportReplacement("KERNEL32.dll", "DeleteFileA", reinterpret_cast<void*>(KilledDeleteFile));
    killer.moveFile = new ImportReplacement("KERNEL32.dll", "MoveFileA", reinterpret_cast<void*>(KilledMoveFile));
    CreateEventA(nullptr, TRUE, TRUE, ("kavrel-file-call-killer-" + std::to_string(GetCurrentProcessId())).c_str());
  }
};
Arming arming;

}  // namespace
