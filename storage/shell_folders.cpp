// What the shell knows of files: the targets of shortcut files and the special folders.
#include "storage/shell_folders.h"

#include <windows.h>
#include <shlobj.h>

#include "storage/com_scope.h"

namespace {

// Releases a COM interface at the end of the scope.
template <class Interface>
class ComPointer {
 public:
  ComPointer() = default;
  ~ComPointer() {
    if (p_) p_->Release();
  }
  // A copy would hold the same pointer and release it a second time at the end of its scope.
  ComPointer(const ComPointer&) = delete;
  ComPointer& operator=(const ComPointer&) = delete;
  Interface* operator->() const { return p_; }
  Interface** Out() { return &p_; }
  // The address goes out with no release of what is already held, so a ComPointer is to be filled
  // once only.
  void** OutVoid() { return reinterpret_cast<void**>(&p_); }

 private:
  Interface* p_ = nullptr;
};

std::wstring Wide(const std::string& text) {
  // The length -1 makes the count include the ending zero: "a.b" gives n = 4, and the resize below
  // cuts the string back to 3 characters. A failed conversion gives an empty string.
  int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(n > 0 ? n : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], n);
  wide.resize(wcslen(wide.c_str()));
  return wide;
}

}  // namespace

// The whole path reaches the shell, however long: a path cut short would name another file.
bool ResolveShortcut(const std::string& shortcutPath, std::string* target) {
  // Declared ahead of the pointers, so it is destroyed after they have released their interfaces.
  ComScope com;
  ComPointer<IShellLinkA> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.OutVoid())))
    return false;
  ComPointer<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.OutVoid()))) return false;
  if (FAILED(file->Load(Wide(shortcutPath).c_str(), STGM_READ))) return false;
  char path[MAX_PATH] = "";
  // The test is for S_OK itself because GetPath can answer S_FALSE, a success code, without giving
  // a path. The caller's target is written only after this test.
  if (link->GetPath(path, MAX_PATH, nullptr, SLGP_UNCPRIORITY) != S_OK || !path[0]) return false;
  *target = path;
  return true;
}

bool CreateShortcut(const std::string& shortcutPath, const std::string& targetPath) {
  ComScope com;
  ComPointer<IShellLinkA> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.OutVoid())))
    return false;
  ComPointer<IPersistFile> file;
  if (FAILED(link->SetPath(targetPath.c_str())) || FAILED(link->SetDescription("")) ||
      FAILED(link->QueryInterface(IID_IPersistFile, file.OutVoid())))
    return false;
  return SUCCEEDED(file->Save(Wide(shortcutPath).c_str(), TRUE));
}

bool SpecialFolderPath(int folder, std::string* path) {
  ComScope com;
  char text[MAX_PATH] = "";
  // FALSE asks the shell not to create a folder that does not exist yet.
  if (!SHGetSpecialFolderPathA(nullptr, text, folder, FALSE) || !text[0]) return false;
  *path = text;
  return true;
}
