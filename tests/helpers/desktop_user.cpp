// Holds the Wine desktop of a test session for as long as the session lasts. Wine closes a desktop,
// ending its explorer.exe, a moment after its last user exits; the next program that opens a window
// starts a new explorer, which inherits that program's output. CTest then waits for the end of
// that output, which comes only when the desktop next falls idle: a test that took 6 s was counted
// at 118 s on a busy machine. tools/wine-session.sh starts this with no output before the tests and
// waits for the file named by its argument, made once the desktop is held and usable: a test
// started first would open the desktop itself, which this then holds with the test's output until
// the session ends. The session's end stops it with the Wine server.
//
// The desktop is usable once its explorer has loaded the display driver and named it on the desktop
// window. Wine waits 10 s for the explorer it starts and then hands out the desktop anyway; on a
// busy machine the explorer can take longer, and a program that asked for the desktop before then
// makes no window for the rest of its life. After kDriverWaitTicks without it this ends with
// status 2, and the session ends saying so.
#include <windows.h>

namespace {

constexpr const char kDriverProperty[] = "__wine_display_device_guid";  // set by Wine's explorer
constexpr DWORD kDriverWaitTicks = 30000;
constexpr DWORD kPollTicks = 100;

}  // namespace

int main(int argc, char** argv) {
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
