// Waits until the frame of the title given owns a visible window (an alert, a file dialog) and
// prints that window's title, so that a test knows a program's dialog is up. Ends with 1 when none
// is up within 60 s.
// Usage: owned_window "frame title"
#include <windows.h>

#include <cstdio>

namespace {

constexpr DWORD kLimit = 60000;  // ms: a program that shows no dialog by then never will
constexpr DWORD kPoll = 100;

// The first visible top-level window that a frame of the class and title owns.
HWND OwnedWindow(const char* frameTitle) {
  for (HWND frame = FindWindowExA(nullptr, nullptr, "FrameWClass", frameTitle); frame;
       frame = FindWindowExA(nullptr, frame, "FrameWClass", frameTitle)) {
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT))
      if (GetWindow(w, GW_OWNER) == frame && IsWindowVisible(w)) return w;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: owned_window \"frame title\"\n");
    return 2;
  }
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < kLimit) {
    if (HWND w = OwnedWindow(argv[1])) {
      char title[256] = "";
      GetWindowTextA(w, title, sizeof title);
      printf("%s\n", title);
      return 0;
    }
    Sleep(kPoll);
  }
  return 1;
}
