// The program entry and the top level: start-up order, shutdown, and the values kept for other modules.
#pragma once

#include <windows.h>

extern HINSTANCE ProgramInstance;
extern const char* ProgramCommandLine;  // without the program name
extern int ProgramShowFlag;
extern char ExecutablePath[256];

// Everything WinMain does; answers the process exit code.
int ProgramEntry(HINSTANCE instance, const char* commandLine, int show);
// Builds TopFrame, lays out memory, inits the modules, boots and runs; returns after shutdown.
void RunTopLevel();
