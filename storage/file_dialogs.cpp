// File dialogs (module Interfac/FileGUI): kavrel-choose-file, kavrel-choose-new-file and
// kavrel-choose-directory over the system's open, save and folder dialogs, owned by the frame
// window once it exists.
#include "storage/file_dialogs.h"

#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>

#include <vector>

#include "kernel/alert.h"
#include "kernel/callback_guard.h"
#include "kernel/error.h"
#include "kernel/eval.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/module.h"
#include "kernel/program.h"
#include "kernel/system_library.h"
#include "storage/com_scope.h"
#include "storage/file_spec.h"
#include "storage/obj_file.h"

namespace {

constexpr int16_t kWrongTypeAlert = 5300;  // "The file is not of a good type."

// What one dialog leaves to the next for the whole run: the folder a call named last, and the
// filter the user chose last.
struct DialogMemory {
  std::string folder;
  DWORD filterIndex = 1;
};
DialogMemory memory;

void AppendFilter(std::string* text, Value description, Value pattern) {
  std::string p = StringArgumentText(pattern);
  *text += StringArgumentText(description) + " (" + p + ")";
  *text += '\0';
  *text += p;
  *text += '\0';
}

// A call that names a folder makes it the folder of this and the later dialogs.
void RememberFolder(Value folder) {
  if (folder != NIL) memory.folder = FileSpec::FromValue(folder).GetOSPath();
}

// Shows the open or save dialog; the chosen path, or a throw to cancel when there is none. The file
// buffer holds the longest path a pathname takes and the whole default name.
std::string ShowFileDialog(bool saving, Value title, Value defaultName, Value patterns, Value descriptions) {
  std::string filter = DialogFilterText(descriptions, patterns);
  std::string titleText = title == NIL ? "" : StringArgumentText(title);
  std::string name = defaultName == NIL ? "" : StringArgumentText(defaultName);
  std::vector<char> file(Pathname::kMaxOSPath + 1 + name.size(), '\0');
  name.copy(file.data(), name.size());
  std::vector<char> fileTitle(file.size(), '\0');
  OPENFILENAMEA dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = DialogOwner;
  dialog.hInstance = ProgramInstance;
  dialog.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
  dialog.nFilterIndex = memory.filterIndex;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrFileTitle = fileTitle.data();
  dialog.nMaxFileTitle = static_cast<DWORD>(fileTitle.size());
  dialog.lpstrInitialDir = memory.folder.empty() ? nullptr : memory.folder.c_str();
  dialog.lpstrTitle = title == NIL ? nullptr : titleText.c_str();
  dialog.lpstrDefExt = "";
  dialog.Flags = saving ? OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT
                        : OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  auto showDialog = SystemLibraryFunction<decltype(&GetOpenFileNameA)>(
      "comdlg32.dll", saving ? "GetSaveFileNameA" : "GetOpenFileNameA");
  BOOL chosen = showDialog && CallWin32([&] { return showDialog(&dialog); });
  memory.filterIndex = dialog.nFilterIndex;
  if (!chosen) ThrowCancel();
  return file.data();
}

bool HasType(Value wanted, OSType type) {
  if (!IsPair(wanted)) return StringToOSType(wanted) == type;
  for (Value l = wanted; IsPair(l); l = Cdr(l))
    if (StringToOSType(Car(l)) == type) return true;
  return false;
}

// The folder browser selects the folder it is given once it is ready.
int BrowseCallback(HWND browser, UINT message, LPARAM, LPARAM data) {
  const std::string* folder = reinterpret_cast<const std::string*>(data);
  if (message == BFFM_INITIALIZED && !folder->empty())
    SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(folder->c_str()));
  return 0;
}

}  // namespace

// --- native operations ---

std::string DialogFilterText(Value descriptions, Value patterns) {
  std::string text;
  if (descriptions == NIL) return text;
  if (!IsPair(descriptions)) {
    AppendFilter(&text, descriptions, patterns);
  } else {
    for (Value d = descriptions, p = patterns; IsPair(d); d = Cdr(d), p = RestOf(p)) AppendFilter(&text, Car(d), FirstOf(p));
  }
  text += '\0';
  return text;
}

// --- primitives ---

// A file of the wrong type or creator shows the alert and the function is not called.
static Value PrimChooseFile(Value function, Value type, Value creator, Value title, Value pattern, Value description,
                            Value, Value folder) {
  RememberFolder(folder);
  FileSpec chosen = FileSpec::FromOSPath(ShowFileDialog(false, title, NIL, pattern, description).c_str());
  bool good = (type == NIL || HasType(type, chosen.GetFileType())) &&
              (creator == NIL || StringToOSType(creator) == chosen.GetFileCreator());
  if (!good) {
    Alert(kWrongTypeAlert);
    return NO_VALUE;
  }
  CallFunction(function, chosen.GetValue(), END);
  return NO_VALUE;
}

static Value PrimChooseNewFile(Value function, Value title, Value defaultName, Value pattern, Value description,
                               Value folder) {
  RememberFolder(folder);
  FileSpec chosen = FileSpec::FromOSPath(ShowFileDialog(true, title, defaultName, pattern, description).c_str());
  CallFunction(function, chosen.GetValue(), END);
  return NO_VALUE;
}

// A choice that is not a folder of the file system (a virtual folder of the shell) is no choice.
static Value PrimChooseDirectory(Value function, Value folder, Value, Value) {
  std::string selected = folder == NIL ? "" : FileSpec::FromValue(folder).GetOSPath();
  char name[MAX_PATH] = "";
  BROWSEINFOA browse = {};
  browse.hwndOwner = DialogOwner;
  browse.pszDisplayName = name;
  browse.lpszTitle = "";
  browse.lpfn = GuardedCallback<BrowseCallback>;
  browse.lParam = reinterpret_cast<LPARAM>(&selected);
  char path[MAX_PATH] = "";
  {
    ComScope com;
    LPITEMIDLIST item = CallWin32([&] { return SHBrowseForFolderA(&browse); });
    if (item) {
      if (!SHGetPathFromIDListA(item, path)) path[0] = '\0';
      CoTaskMemFree(item);
    }
  }
  if (!path[0]) ThrowCancel();
  CallFunction(function, FileSpec::FromOSPath(path).GetValue(), END);
  return NO_VALUE;
}

// --- module ---

namespace {
class FileDialogsModule : public Module {
 public:
  FileDialogsModule() : Module("Interfac/FileGUI") {}
  void Init() override {
    Module::Init();
    memory = DialogMemory();
    DefinePrimitive8("kavrel-choose-file", PrimChooseFile);
    DefinePrimitive6("kavrel-choose-new-file", PrimChooseNewFile);
    DefinePrimitive4("kavrel-choose-directory", PrimChooseDirectory);
  }
};
FileDialogsModule module;
}  // namespace
Module& InterfacFileGUIModule = module;
