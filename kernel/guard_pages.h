// Memory that ends where a page no access is allowed to begins, so that a read or write past its
// end faults at once: the heap's guard mode and the mutation tests keep their blocks in it.
//
// Every change of a page's protection costs a trip through Wine's virtual memory code, about as long
// as a whole mutant's work on a busy machine, so slots are kept rather than released: a slot is its
// data pages and the guard page after them, protected once when made and then handed out again and
// again. Slots come in classes of 0, 1, 2, 4, 8 ... 64 data pages; larger blocks get pages of their
// own and give them back when freed. A freed block's bytes are overwritten with kGuardFreedByte, so
// that a read of freed memory finds no stale data, and its slot goes to the back of its class's
// queue, so that it is reused as late as may be.
#pragma once

#include <windows.h>

#include <cstdint>

constexpr uint8_t kGuardFreedByte = 0xDB;

// `bytes` bytes whose last one lies right before a no-access page, or null when the memory is
// exhausted. Fresh memory is zero; memory used before holds kGuardFreedByte.
uint8_t* GuardedTake(SIZE_T bytes);
// Gives back what GuardedTake(bytes) returned, with the same `bytes`.
void GuardedGive(uint8_t* data, SIZE_T bytes);
// Calls of VirtualAlloc, VirtualProtect and VirtualFree made so far, for tests of the pool.
uint64_t GuardedPageCalls();
