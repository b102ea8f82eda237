// The Windows program entry of the runtime. The show flag is not used: the frame window's own
// settings say how it shows.
#include <windows.h>

#include "start/entry.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  return ProgramEntry(instance, commandLine);
}
