// The memory behind handles: Win32 moveable global blocks, or, in the guard mode that tests turn
// on with KAVREL_HEAP_GUARD, blocks that end where a page no access is allowed to begins, so that a
// read or write past a block's end faults at once. Guarded blocks live in the slots of
// kernel/guard_pages.h, protected once and reused, so that the guard mode costs few page calls.
#pragma once

#include <windows.h>

// Set by KAVREL_HEAP_GUARD in the environment, read once, before the first block is made.
bool HeapGuardMode();

HGLOBAL BlockAlloc(SIZE_T bytes);
void BlockFree(HGLOBAL block);
// The block at another size, or null with the block unchanged. A locked block keeps its address:
// it can only shrink then.
HGLOBAL BlockReAlloc(HGLOBAL block, SIZE_T bytes, bool locked);
void* BlockLock(HGLOBAL block);
void BlockUnlock(HGLOBAL block);
UINT BlockLockCount(HGLOBAL block);
// For callers that hand a handle's memory on as a Win32 global block, or give one to a handle: in
// guard mode the bytes are copied and the other block freed.
HGLOBAL BlockToGlobal(HGLOBAL block);
HGLOBAL BlockFromGlobal(HGLOBAL global);
