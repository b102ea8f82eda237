// What every floor may know of the running program: its instance and command line, its
// executable's path, and the window that owns its dialogs (set by the Window module).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

extern HINSTANCE ProgramInstance;
extern const char* ProgramCommandLine;  // without the program name
// The executable's full path, however long the system gives it.
extern std::string ExecutablePath;
// The owner of alerts and standard dialogs: the frame window while it exists, else null.
extern HWND DialogOwner;
// 1 while the window procedures may activate the front window; cleared while an alert is up.
extern uint8_t ActivationAllowed;
