// The memory behind handles: Win32 global blocks, or guarded blocks ending at a no-access page.
#include "kernel/heap_blocks.h"

#include <cstdint>
#include <cstring>

namespace {

// A guarded block: whole pages reserved, the data placed so that it ends where the last page,
// which allows no access, begins.
struct GuardBlock {
  uint8_t* base;
  uint8_t* data;
  SIZE_T size;
  UINT locks;
};

SIZE_T PageSize() {
  static SIZE_T size = [] {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return static_cast<SIZE_T>(info.dwPageSize);
  }();
  return size;
}

GuardBlock* Guarded(HGLOBAL block) { return reinterpret_cast<GuardBlock*>(block); }

HGLOBAL GuardAlloc(SIZE_T bytes) {
  SIZE_T page = PageSize();
  SIZE_T dataPages = (bytes + page - 1) / page;
  auto* base = static_cast<uint8_t*>(VirtualAlloc(nullptr, (dataPages + 1) * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (!base) return nullptr;
  DWORD old;
  VirtualProtect(base + dataPages * page, page, PAGE_NOACCESS, &old);
  return reinterpret_cast<HGLOBAL>(new GuardBlock{base, base + dataPages * page - bytes, bytes, 0});
}

void GuardFree(HGLOBAL block) {
  VirtualFree(Guarded(block)->base, 0, MEM_RELEASE);
  delete Guarded(block);
}

}  // namespace

bool HeapGuardMode() {
  static bool guard = GetEnvironmentVariableA("KAVREL_HEAP_GUARD", nullptr, 0) > 0;
  return guard;
}

HGLOBAL BlockAlloc(SIZE_T bytes) { return HeapGuardMode() ? GuardAlloc(bytes) : GlobalAlloc(GMEM_MOVEABLE, bytes); }

void BlockFree(HGLOBAL block) {
  if (HeapGuardMode())
    GuardFree(block);
  else
    GlobalFree(block);
}

HGLOBAL BlockReAlloc(HGLOBAL block, SIZE_T bytes, bool locked) {
  if (!HeapGuardMode()) return GlobalReAlloc(block, bytes, locked ? 0 : GMEM_MOVEABLE);
  GuardBlock* old = Guarded(block);
  if (locked) {
    if (bytes > old->size) return nullptr;
    old->size = bytes;
    return block;
  }
  HGLOBAL grown = GuardAlloc(bytes);
  if (!grown) return nullptr;
  memcpy(Guarded(grown)->data, old->data, bytes < old->size ? bytes : old->size);
  GuardFree(block);
  return grown;
}

void* BlockLock(HGLOBAL block) {
  if (!HeapGuardMode()) return GlobalLock(block);
  Guarded(block)->locks++;
  return Guarded(block)->data;
}

void BlockUnlock(HGLOBAL block) {
  if (!HeapGuardMode())
    GlobalUnlock(block);
  else if (Guarded(block)->locks)
    Guarded(block)->locks--;
}

UINT BlockLockCount(HGLOBAL block) {
  return HeapGuardMode() ? Guarded(block)->locks : GlobalFlags(block) & GMEM_LOCKCOUNT;
}

HGLOBAL BlockToGlobal(HGLOBAL block) {
  if (!HeapGuardMode() || !block) return block;
  HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, Guarded(block)->size);
  if (global) {
    memcpy(GlobalLock(global), Guarded(block)->data, Guarded(block)->size);
    GlobalUnlock(global);
  }
  GuardFree(block);
  return global;
}

HGLOBAL BlockFromGlobal(HGLOBAL global) {
  if (!HeapGuardMode()) return global;
  SIZE_T size = GlobalSize(global);
  HGLOBAL block = GuardAlloc(size);
  if (!block) return nullptr;
  memcpy(Guarded(block)->data, GlobalLock(global), size);
  GlobalUnlock(global);
  GlobalFree(global);
  return block;
}
