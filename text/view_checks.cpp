// Sending from text views, and their memory: the ordinary heap, or with KAVREL_VIEW_GUARD pages of
// their own, decommitted and never released when the view is freed.
#include "text/view_checks.h"

#include <windows.h>

#include <cstdlib>
#include <new>

#include "windows/scroll.h"

void SendAdjustScrollFromView(ObjWindow* view) {
  ViewAlive alive(view);
  SendAdjustScroll(view);
  alive.Check();
}

namespace {

bool GuardMode() {
  static const bool guard = GetEnvironmentVariableA("KAVREL_VIEW_GUARD", nullptr, 0) > 0;
  return guard;
}

}  // namespace

void* NewViewMemory(std::size_t size) noexcept {
  if (!GuardMode()) return std::malloc(size);
  return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void* NewViewMemoryOrThrow(std::size_t size) {
  void* memory = NewViewMemory(size);
  if (!memory) throw std::bad_alloc();
  return memory;
}

void FreeViewMemory(void* memory) noexcept {
  if (!memory) return;
  if (!GuardMode()) return std::free(memory);
  // The pages stay reserved: no later allocation reuses the address, and touching it faults.
  MEMORY_BASIC_INFORMATION info;
  if (VirtualQuery(memory, &info, sizeof info)) VirtualFree(memory, info.RegionSize, MEM_DECOMMIT);
}
