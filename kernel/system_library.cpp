// System libraries that a few features need, loaded when one of them is first used.
#include "kernel/system_library.h"

#include <windows.h>

// A library once loaded stays loaded until the process ends.
void* SystemLibraryEntry(const char* library, const char* entry) {
  HMODULE module = GetModuleHandleA(library);
  if (!module) module = LoadLibraryA(library);
  return module ? reinterpret_cast<void*>(GetProcAddress(module, entry)) : nullptr;
}
