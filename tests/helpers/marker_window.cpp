// A windowed program for the tests of programs started through the system: it shows a window,
// writes its command line to the file that KAVREL_HELPER_MARKER names once its message loop runs,
// and exits when its window is closed or after a bounded time.
// Usage: marker_window [ANYTHING...]
#include <windows.h>

#include <cstdio>

#include "kernel/callback_guard.h"

namespace {

constexpr UINT kWriteMarker = WM_APP;       // posted before the loop starts, so it is its first message
constexpr UINT_PTR kLifetimeTimer = 1;
constexpr UINT kLifetimeMilliseconds = 30000;  // a helper nobody closes ends by itself

// Written whole under a temporary name, then renamed: a test polling for the marker never reads half of it.
void WriteMarker() {
  char path[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("KAVREL_HELPER_MARKER", path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH - 4) return;
  char partial[MAX_PATH];
  snprintf(partial, sizeof partial, "%s.new", path);
  FILE* file = fopen(partial, "wb");
  if (!file) return;
  fputs(GetCommandLineA(), file);
  fclose(file);
  MoveFileExA(partial, path, MOVEFILE_REPLACE_EXISTING);
}

LRESULT HelperWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kWriteMarker:
      WriteMarker();
      return 0;
    case WM_TIMER:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

int main() {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = GuardedCallback<HelperWindowProc>;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "KavrelMarkerWindow";
  if (!RegisterClassA(&windowClass)) return 2;
  HWND window = CreateWindowA("KavrelMarkerWindow", "Kavrel marker window", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                              nullptr, nullptr, windowClass.hInstance, nullptr);
  if (!window) return 3;
  ShowWindow(window, SW_SHOW);
  SetTimer(window, kLifetimeTimer, kLifetimeMilliseconds, nullptr);
  PostMessageA(window, kWriteMarker, 0, 0);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}
