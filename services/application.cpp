// Programs and documents started through the system, shortcut files, Start-menu program groups and
// items, and default values of keys under HKEY_CLASSES_ROOT (module KApplication).
#include "services/application.h"

#include <shellapi.h>
#include <shlobj.h>

#include <cstring>

#include "kernel/callback_guard.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/exceptions.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "storage/com_scope.h"
#include "storage/file_spec.h"
#include "storage/shell_folders.h"
#include "windows/frame_window.h"

#undef CreateFile

namespace {

constexpr size_t kMaxShellPath = MAX_PATH - 1;  // characters of a path the shell takes, without its ending zero
constexpr DWORD kRegistryTextBytes = 512;       // a default value read back, its ending zero included
const char kShortcutExtension[] = ".lnk";       // kept as it is; anything else gets ".LNK" appended
const char kStartFolder[] = "C:\\";             // the folder documents are opened in


// A composed path the shell would cut short, naming another file, is refused whole.
std::string BoundedPath(std::string path) {
  if (path.size() > kMaxShellPath) RaiseError(kErrBadArgument, NewStringCopy(path.c_str()));
  return path;
}

bool EndsWith(const std::string& text, const char* ending) {
  size_t n = strlen(ending);
  return text.size() >= n && text.compare(text.size() - n, n, ending) == 0;
}

// The group folder under the current user's Programs folder; false when the shell names none.
bool GroupPath(const std::string& group, std::string* path) {
  std::string programs;
  if (!SpecialFolderPath(CSIDL_PROGRAMS, &programs)) return false;
  *path = BoundedPath(programs + "\\" + group);
  return true;
}

bool ItemPath(const std::string& group, const std::string& item, std::string* path) {
  std::string folder;
  if (!GroupPath(group, &folder)) return false;
  *path = BoundedPath(folder + "\\" + item + ".LNK");
  return true;
}

// Deletes a file at the path, kernel error 36 when it cannot be.
void RemoveExisting(const std::string& path) {
  FileSpec file = FileSpec::FromOSPath(path.c_str());
  if (file.FileExists()) file.RemoveFile(RaiseMode::kRaise);
}

bool FolderIsEmpty(const std::string& folder) {
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((folder + "\\*.*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool empty = true;
  do {
    if (strcmp(entry.cFileName, ".") != 0 && strcmp(entry.cFileName, "..") != 0) empty = false;
  } while (empty && FindNextFileA(search, &entry));
  FindClose(search);
  return empty;
}

// Process and thread handles are 32-bit values on both builds: the language keeps them as numbers.
Value HandleNumber(HANDLE h) { return ULongToValue(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h))); }
HANDLE NumberHandle(Value v) { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(ValueToULong(v))); }

Value ProcessList(const PROCESS_INFORMATION& process) {
  return Cons(HandleNumber(process.hProcess),
              Cons(HandleNumber(process.hThread),
                   Cons(ULongToValue(process.dwProcessId), Cons(ULongToValue(process.dwThreadId), NIL))));
}

}  // namespace

// --- native operations ---

bool RunProgram(const std::string& programPath, const std::string& documentPath, bool quit,
                PROCESS_INFORMATION* process) {
  bool document = !documentPath.empty();
  if (document) {
    *process = {};
    HINSTANCE result = CallWin32([&] {
      return ShellExecuteA(FrameWindow, "open", documentPath.c_str(), nullptr, kStartFolder, SW_SHOW);
    });
    if (reinterpret_cast<uintptr_t>(result) <= 32) return false;
  } else {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    if (!CreateProcessA(programPath.c_str(), nullptr, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                        nullptr, &startup, process))
      return false;
  }
  if (quit) throw KEr_Quit();
  if (!document) WaitForInputIdle(process->hProcess, INFINITE);
  return true;
}

bool CreateAliasFile(Value shortcut, Value target) {
  std::string path = FileSpec::FromValue(shortcut).GetOSPath();
  std::string targetPath = FileSpec::FromValue(target).GetOSPath();
  if (!EndsWith(path, kShortcutExtension)) path += ".LNK";
  RemoveExisting(BoundedPath(path));
  return CreateShortcut(path, targetPath);
}

void AddProgramGroup(const std::string& group) {
  std::string path;
  if (!GroupPath(group, &path) || GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return;
  if (CreateDirectoryA(path.c_str(), nullptr)) SHChangeNotify(SHCNE_MKDIR, SHCNF_PATHA, path.c_str(), nullptr);
}

bool AddProgramItem(Value target, const std::string& group, const std::string& item) {
  std::string path;
  if (!ItemPath(group, item, &path)) return false;
  std::string targetPath = FileSpec::FromValue(target).GetOSPath();
  RemoveExisting(path);
  return CreateShortcut(path, targetPath);
}

void RemoveProgramItem(const std::string& group, const std::string& item) {
  std::string folder, path;
  if (!GroupPath(group, &folder) || !ItemPath(group, item, &path)) return;
  ComScope com;
  if (FileSpec::FromOSPath(path.c_str()).FileExists() && DeleteFileA(path.c_str()))
    SHChangeNotify(SHCNE_DELETE, SHCNF_PATHA, path.c_str(), nullptr);
  if (FolderIsEmpty(folder) && RemoveDirectoryA(folder.c_str()))
    SHChangeNotify(SHCNE_RMDIR, SHCNF_PATHA, folder.c_str(), nullptr);
}

// --- primitives ---

namespace {

bool IsFlag(Value v) { return v != NIL && v != NO_VALUE; }

Value PrimFindApplicationPathname(Value) { return NIL; }

Value PrimLaunchApplication(Value program, Value document, Value quit) {
  std::string programPath = Pathname::FromValue(program).GetOSPath();
  std::string documentPath = Pathname::FromValue(document).GetOSPath();
  PROCESS_INFORMATION process;
  return RunProgram(programPath, documentPath, IsFlag(quit), &process) ? ProcessList(process) : NIL;
}

Value PrimApplicationRunning(Value processList) {
  DWORD code = 0;
  return Bool(GetExitCodeProcess(NumberHandle(FirstOf(processList)), &code) && code == STILL_ACTIVE);
}

Value PrimShowApplication(Value) { return NO_VALUE; }

Value PrimCreateAliasFile(Value shortcut, Value target) { return Bool(CreateAliasFile(shortcut, target)); }

Value PrimGetOSVersion() { return LongToValue(0); }

Value PrimAddProgramGroup(Value group) {
  AddProgramGroup(StringArgumentText(group));
  return NO_VALUE;
}

Value PrimAddProgramItem(Value target, Value group, Value item) {
  return Bool(AddProgramItem(target, StringArgumentText(group), StringArgumentText(item)));
}

Value PrimRemoveProgramItem(Value group, Value item) {
  RemoveProgramItem(StringArgumentText(group), StringArgumentText(item));
  return NO_VALUE;
}

// With a value: the key's default value, the key made when needed; with nil: the key deleted
// (which the system refuses while the key has subkeys).
Value PrimRegisterIbmVariable(Value key, Value value) {
  std::string name = StringArgumentText(key);
  if (value == NIL) return Bool(RegDeleteKeyA(HKEY_CLASSES_ROOT, name.c_str()) == ERROR_SUCCESS);
  std::string text = StringArgumentText(value);
  return Bool(RegSetValueA(HKEY_CLASSES_ROOT, name.c_str(), REG_SZ, text.c_str(), static_cast<DWORD>(text.size())) ==
              ERROR_SUCCESS);
}

// The key's default value as RegQueryValueA reads it: a text as stored, an expandable one
// unexpanded, the first text of a list; nil for a missing key, a key without a default value (which
// RegQueryValueA would answer as ""), a value that is no text, or one too long for the buffer.
Value PrimRegisterGetValue(Value key) {
  std::string name = StringArgumentText(key);
  HKEY opened;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, name.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return NIL;
  char text[kRegistryTextBytes + 1] = "";
  DWORD type = 0, size = kRegistryTextBytes;
  LONG result = RegQueryValueExA(opened, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(opened);
  if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ)) return NIL;
  text[size] = '\0';
  return NewStringCopy(text);  // up to the first text's end
}

class ApplicationModule : public Module {
 public:
  ApplicationModule() : Module("KApplication") {}
  void Init() override {
    Module::Init();
    DefinePrimitive1("find-application-pathname", PrimFindApplicationPathname);
    DefinePrimitive3("launch-application", PrimLaunchApplication);
    DefinePrimitive1("application-running?", PrimApplicationRunning);
    DefinePrimitive1("show-application", PrimShowApplication);
    DefinePrimitive2("create-alias-file", PrimCreateAliasFile);
    DefinePrimitive0("get-os-version", PrimGetOSVersion);
    DefinePrimitive1("add-program-group", PrimAddProgramGroup);
    DefinePrimitive3("add-program-item", PrimAddProgramItem);
    DefinePrimitive2("remove-program-item", PrimRemoveProgramItem);
    DefinePrimitive2("register-ibm-variable", PrimRegisterIbmVariable);
    DefinePrimitive1("register-get-value", PrimRegisterGetValue);
  }
};
ApplicationModule module;

}  // namespace
Module& KApplicationModule = module;
