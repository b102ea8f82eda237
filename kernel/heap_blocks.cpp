// The memory behind handles: Win32 global blocks, or guarded blocks ending at a no-access page.
#include "kernel/heap_blocks.h"

#include <cstdint>
#include <cstring>

#include "kernel/guard_pages.h"

namespace {

// A guarded block: its bytes end where a no-access page begins (kernel/guard_pages.h). A locked
// block that shrinks keeps its bytes where they are, so `capacity` remembers what was taken.
struct GuardBlock {
  uint8_t* data;
  SIZE_T size;
  SIZE_T capacity;
  UINT locks;
};

// In guard mode an HGLOBAL is really a GuardBlock pointer, so it must not reach a Win32 Global
// function.
GuardBlock* Guarded(HGLOBAL block) { return reinterpret_cast<GuardBlock*>(block); }

HGLOBAL GuardAlloc(SIZE_T bytes) {
  uint8_t* data = GuardedTake(bytes);
  if (!data) return nullptr;
  return reinterpret_cast<HGLOBAL>(new GuardBlock{data, bytes, bytes, 0});
}

void GuardFree(HGLOBAL block) {
  // The slot goes back by capacity, since size may have dropped below what was taken.
  GuardedGive(Guarded(block)->data, Guarded(block)->capacity);
  delete Guarded(block);
}

}  // namespace

bool HeapGuardMode() {
  // Without a buffer the call answers the length needed, terminator included, so an empty value
  // also counts as set. The static keeps one answer for the whole run: a block made in one mode
  // would be misread in the other.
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
  // Without GMEM_MOVEABLE, Win32 may not move the locked block to resize it.
  if (!HeapGuardMode()) return GlobalReAlloc(block, bytes, locked ? 0 : GMEM_MOVEABLE);
  GuardBlock* old = Guarded(block);
  if (locked) {
    // The limit is size, not capacity: a locked block cut from 100 bytes to 60 cannot go back to
    // 80.
    if (bytes > old->size) return nullptr;
    old->size = bytes;
    return block;
  }
  // An unlocked block moves even to shrink, so that its new end again meets the no-access page.
  // The old one is freed only after the copy, which leaves it intact when memory runs out.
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

// In guard mode an unlock at count 0 is ignored, which keeps the unsigned count from wrapping.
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
  // On failure the global block is untouched and still the caller's.
  if (!block) return nullptr;
  memcpy(Guarded(block)->data, GlobalLock(global), size);
  GlobalUnlock(global);
  GlobalFree(global);
  return block;
}
