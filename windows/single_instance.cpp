// The single instance: the turns that instances of one title take, and the hand-over of a command
// line to the first instance.
#include "windows/single_instance.h"

#include <algorithm>

#include "windows/frame_window.h"

namespace {

constexpr DWORD kEndingWait = 10000;  // ms that a first instance refusing a hand-over has to end

// A mutex name holds no backslash.
std::string TurnName(const char* frameClass, const char* title) {
  std::string name = std::string("Kavrel instance turn ") + frameClass + " " + title;
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

// True when the first instance took the command line; with nothing to hand over, when it is still
// there after coming forward.
bool HandOver(HWND first, const std::string& line) {
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof placement;
  GetWindowPlacement(first, &placement);
  if (placement.showCmd != SW_SHOWMINIMIZED) ShowWindow(first, SW_MINIMIZE);
  ShowWindow(first, SW_RESTORE);
  if (line.empty()) return IsWindow(first);
  ATOM atom = line.size() <= kAtomTextLimit ? GlobalAddAtomA(line.c_str()) : 0;
  if (atom) {
    LRESULT taken = SendMessageA(first, kHandOverMessage, atom, 0);
    GlobalDeleteAtom(atom);
    return taken == TRUE;
  }
  std::string text = line;
  COPYDATASTRUCT data = {kCommandLineCopyData, static_cast<DWORD>(text.size() + 1), &text[0]};
  return SendMessageA(first, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)) == TRUE;
}

// Waits a while for the program that owns the window to end; at once when it has.
void WaitForProgramOf(HWND window) {
  DWORD id = 0;
  GetWindowThreadProcessId(window, &id);
  HANDLE process = id ? OpenProcess(SYNCHRONIZE, FALSE, id) : nullptr;
  if (!process) return;
  WaitForSingleObject(process, kEndingWait);
  CloseHandle(process);
}

}  // namespace

// A turn left by an instance that ended while holding it is taken all the same.
InstanceTurn::InstanceTurn(const char* frameClass, const char* title)
    : mutex_(CreateMutexA(nullptr, FALSE, TurnName(frameClass, title).c_str())) {
  if (mutex_) WaitForSingleObject(mutex_, INFINITE);
}

InstanceTurn::~InstanceTurn() {
  if (!mutex_) return;
  ReleaseMutex(mutex_);
  CloseHandle(mutex_);
}

bool HandOverToFirstInstance(const char* frameClass, const char* title, const std::string& commandLine) {
  HWND refused = nullptr;
  for (;;) {
    HWND first = FindWindowA(frameClass, title);
    if (!first || first == refused) return false;
    if (HandOver(first, commandLine)) return true;
    WaitForProgramOf(first);
    refused = first;
  }
}
