// Holds the Wine desktop of a test session for as long as the session lasts. Wine closes a desktop,
// ending its explorer.exe, a moment after its last user exits; the next program that opens a window
// starts a new explorer, which inherits that program's output. CTest then waits for the end of
// that output, which comes only when the desktop next falls idle: a test that took 6 s was counted
// at 118 s on a busy machine. tools/wine-session.sh starts this before the tests, its output going
// to a file of the session, and waits until it says that it holds the desktop; the session's end
// stops it with the Wine server.
#include <windows.h>

#include <cstdio>

int main() {
  if (!GetDesktopWindow()) return 1;
  puts("desktop held");
  fflush(stdout);
  Sleep(INFINITE);
  return 0;
}
