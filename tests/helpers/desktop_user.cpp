// Holds the Wine desktop of a test session for as long as the session lasts. Wine closes a desktop,
// ending its explorer.exe, a moment after its last user exits; the next program that opens a window
// starts a new explorer, which inherits that program's output. CTest then waits for the end of
// that output, which comes only when the desktop next falls idle: a test that took 6 s was counted
// at 118 s on a busy machine. tools/wine-session.sh starts this with no output before the tests and
// waits for the file named by its argument, made once the desktop is held: a test started first
// would open the desktop itself, which this then holds with the test's output until the session
// ends. The session's end stops it with the Wine server.
#include <windows.h>

int main(int argc, char** argv) {
  if (!GetDesktopWindow()) return 1;
  if (argc > 1) CloseHandle(CreateFileA(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  Sleep(INFINITE);
  return 0;
}
