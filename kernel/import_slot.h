// The slot of a loaded module's import table that holds the address of a function it imports from
// a DLL: what a call of that module to the function goes through.
#pragma once

#include <windows.h>

// The slot, or null when the module imports no such function by name.
void** ImportSlot(HMODULE module, const char* dll, const char* function);
// Puts an address in a slot; the page is writable only meanwhile.
void WriteImportSlot(void** slot, void* address);
