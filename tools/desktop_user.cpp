// Holds the Wine desktop, usable, while a test session or a tools/kvrun run lasts; both start it
// with no output and wait for the file named by its argument, made once the desktop is usable.
//
// Wine closes a desktop, ending its explorer.exe, a moment after its last user exits; the next
// program that opens a window starts a new explorer, which inherits that program's error output.
// CTest then waited for the end of that output until the desktop next fell idle (a test of 6 s was
// counted at 118 s), and a test started before the session held the desktop kept it open for the
// rest of the session.
//
// A program that asks for a desktop that does not exist yet starts its explorer and waits 10 s for
// it; after that Wine makes the desktop window itself, with no display driver, and the explorer,
// finding a desktop there, ends. No program of that Wine server can then make a window (a kvrun
// run on two busy cores ended "quit while starting"; a test session's desktop stayed without its
// driver). This starts the explorer itself and waits for it, before anything asks for the desktop;
// an explorer started while a desktop already exists just ends. When the desktop still has no
// driver after kDriverWaitTicks this ends with status 2, and tools/desktop.sh starts the Wine server
// and the desktop again, once.
#include <windows.h>

namespace {

constexpr const char kDriverProperty[] = "__wine_display_device_guid";  // set by Wine's explorer
constexpr DWORD kExplorerWaitTicks = 40000;
constexpr DWORD kDriverWaitTicks = 20000;
constexpr DWORD kPollTicks = 100;

bool StartExplorer() {
  char commandLine[] = "C:\\windows\\system32\\explorer.exe /desktop";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, "C:\\windows\\system32", &startup,
                      &process))
    return false;
  // Ready once its desktop window's message loop waits, or once it ended beside a desktop of before.
  WaitForInputIdle(process.hProcess, kExplorerWaitTicks);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!StartExplorer()) return 1;
  HWND desktop = GetDesktopWindow();
  if (!desktop) return 1;
  const DWORD start = GetTickCount();
  while (!GetPropA(desktop, kDriverProperty)) {
    if (GetTickCount() - start > kDriverWaitTicks) return 2;
    Sleep(kPollTicks);
  }
  if (argc > 1) CloseHandle(CreateFileA(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  Sleep(INFINITE);
  return 0;
}
