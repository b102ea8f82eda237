// The program entry and the top level: start-up order, shutdown, and the values kept for other modules.
#pragma once

#include <windows.h>

#include "kernel/program.h"

// Everything WinMain does; answers the process exit code: 0, or kStartFailedStatus when the start
// ended before the application ran (kernel/start_failure.h).
int ProgramEntry(HINSTANCE instance, const char* commandLine);
// Builds TopFrame, lays out memory, inits the modules, boots and runs; returns after shutdown.
void RunTopLevel();
