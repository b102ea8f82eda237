// Documents that reach the frame window: the DDE conversation of the shell's open and print verbs,
// files dropped on the frame, and the command line that a second instance hands over.
#include "windows/dde_server.h"

#include <dde.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "storage/file_spec.h"
#include "windows/appl.h"
#include "windows/frame_window.h"

namespace {

constexpr WORD kPositiveAck = 0x8000;
constexpr size_t kExtensionLength = 4;  // ".exe"

ATOM serviceAtom = 0;
ATOM topicAtom = 0;

std::string ProgramBaseName() {
  char path[MAX_PATH + 1] = "";
  GetModuleFileNameA(nullptr, path, sizeof path);
  std::string name = path;
  size_t slash = name.find_last_of('\\');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  name.erase(name.size() > kExtensionLength ? name.size() - kExtensionLength : 0);
  return name;
}

std::string AtomName(ATOM atom) {
  char name[kAtomTextLimit + 1] = "";
  GlobalGetAtomNameA(atom, name, sizeof name);
  return name;
}

// Answers only an initiate for this program's service and topic; a wildcard gets no answer.
void OnInitiate(HWND frame, HWND client, LPARAM lParam) {
  if (LOWORD(lParam) != serviceAtom || HIWORD(lParam) != topicAtom || !serviceAtom) return;
  ATOM service = GlobalAddAtomA(AtomName(serviceAtom).c_str());
  ATOM topic = GlobalAddAtomA(AtomName(topicAtom).c_str());
  SendMessageA(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(frame), MAKELPARAM(service, topic));
}

// The command is acknowledged before it runs, whatever it does.
void OnExecute(HWND frame, HWND client, LPARAM lParam) {
  UINT_PTR low = 0, commands = 0;
  UnpackDDElParam(WM_DDE_EXECUTE, lParam, &low, &commands);
  HGLOBAL handle = reinterpret_cast<HGLOBAL>(commands);
  std::string command;
  if (const char* text = static_cast<const char*>(GlobalLock(handle))) {
    command.assign(text, strnlen(text, GlobalSize(handle)));
    GlobalUnlock(handle);
  }
  LPARAM ack = ReuseDDElParam(lParam, WM_DDE_EXECUTE, WM_DDE_ACK, kPositiveAck, commands);
  PostMessageA(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(frame), ack);
  ShowWindow(frame, IsIconic(frame) ? SW_RESTORE : SW_SHOW);
  ExecuteDdeCommand(command);
}

// The drop is released before the documents open: a quit out of one leaves nothing held.
void OnDroppedFiles(HDROP drop) {
  std::vector<std::string> names;
  UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; i++) {
    std::string name(DragQueryFileA(drop, i, nullptr, 0), '\0');
    DragQueryFileA(drop, i, &name[0], static_cast<UINT>(name.size() + 1));
    if (!name.empty() && name.size() <= Pathname::kMaxOSPath) names.push_back(name);
  }
  DragFinish(drop);
  for (const std::string& name : names) ReceiveDocument(name, false);
}

bool OnCopyData(const COPYDATASTRUCT* data) {
  if (!data || data->dwData != kCommandLineCopyData || !data->lpData) return false;
  const char* text = static_cast<const char*>(data->lpData);
  OpenHandedOverFiles(std::string(text, strnlen(text, data->cbData)));
  return true;
}

}  // namespace

void AddDdeAtoms() {
  serviceAtom = GlobalAddAtomA(ProgramBaseName().c_str());
  topicAtom = GlobalAddAtomA("system");
}

void DeleteDdeAtoms() {
  if (serviceAtom) GlobalDeleteAtom(serviceAtom);
  if (topicAtom) GlobalDeleteAtom(topicAtom);
  serviceAtom = topicAtom = 0;
}

bool OnDocumentMessage(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DDE_INITIATE:
      OnInitiate(frame, reinterpret_cast<HWND>(wParam), lParam);
      return false;
    case WM_DDE_EXECUTE:
      OnExecute(frame, reinterpret_cast<HWND>(wParam), lParam);
      return false;
    case WM_DDE_TERMINATE:
      PostMessageA(reinterpret_cast<HWND>(wParam), WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(frame), lParam);
      return false;
    case WM_DROPFILES:
      OnDroppedFiles(reinterpret_cast<HDROP>(wParam));
      return false;
    case kHandOverMessage:
      OpenHandedOverFiles(AtomName(static_cast<ATOM>(wParam)));
      return true;
    case WM_COPYDATA:
      return OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
  }
  return false;
}
