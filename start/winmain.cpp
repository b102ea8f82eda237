// The Windows program entry of the runtime.
#include <windows.h>

#include "start/entry.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int show) {
  return ProgramEntry(instance, commandLine, show);
}
