// QuickTime for Windows, loaded at run time: its library and its entries.
#include "storage/quicktime_library.h"

#include <windows.h>

static HMODULE quickTime = nullptr;

bool LoadQuickTimeLibrary() {
  if (!quickTime) quickTime = LoadLibraryA("QuickTime.qts");
  return quickTime != nullptr;
}

void* QuickTimeEntry(const char* name) {
  return quickTime ? reinterpret_cast<void*>(GetProcAddress(quickTime, name)) : nullptr;
}
