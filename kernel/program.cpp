// The values that describe the running program.
#include "kernel/program.h"

HINSTANCE ProgramInstance = GetModuleHandleA(nullptr);  // the same that WinMain is given
const char* ProgramCommandLine = "";
std::string ExecutablePath;
HWND DialogOwner = nullptr;
uint8_t ActivationAllowed = 1;
