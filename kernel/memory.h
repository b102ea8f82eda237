// The kernel block and its five zones: symbol table, LispStack, PrologStack, node space, IndirectHeap.
//
// Rules for all native code that keeps Values:
// - A Value and each word of a Node are 32 bits on both builds and never hold a native pointer:
//   blocks are offsets from the kernel block base, primitives indices into the registrars' table,
//   foreign pointers indices into kernel/native_table.h. Files are byte-identical across builds.
// - Blocks move at every collection (compaction). Nodes move in a collection that makes room for a
//   block (CollectAndMoveCells, kernel/collector.h), in every collection of the move-all mode
//   (KAVREL_GC_MOVE_ALL) and in every 16th of the torture mode (KAVREL_GC_TORTURE). A move rewrites
//   every reference the collector knows of: nodes, vectors, arrays, hash tables' slots, the symbol
//   table, the LispStack, the Value words of classes, instances and slot descriptors (their kinds'
//   words functions), compiled bodies and clause indexes; permanent nodes move as others do.
// - Two kinds never move: primitives (the registrars' table names their cells) and foreign
//   pointers (their native objects' owners may keep the Value). A cell of any kind stays in place
//   when something the collector cannot rewrite names it: a word of the native stack, a pin, what a
//   mark-roots hook, a peer's Mark or a live throw (kernel/exceptions.h) marks, the empty string,
//   the end of the indirect chain and a cell kept out of use.
// - A primitive that keeps values across an allocation keeps Values or node addresses on the
//   native stack (scanned conservatively for both), in a pin, or in what its module's mark-roots
//   hook marks; a copy elsewhere goes stale once its cell moves. It never keeps a node's bare
//   offset nor a raw pointer into a block: re-read `DataOf(v)`. Its tests run in the move-all mode
//   (docs/testing.md), where every collection moves every cell that may move and a stale copy
//   reads wrong or faults at once.
// - The node space grows after collections and gives its free cells back to the IndirectHeap by
//   the rules of kernel/memory_growth.h, which also tell when collections that free too little end
//   an allocation in the Out of Memory alert before the cells or the heap are quite spent.
// - The collector refuses re-entry; dead foreign pointers are finalised after the collection with
//   language callbacks blocked. Runaway recursion ends in kernel error 9.
// How much the node space grows after a collection, and when its free cells go back to the
// IndirectHeap: kernel/memory_growth.h.
#pragma once

#include <cstdint>

#include "kernel/value.h"

// Zone state; every address below lies inside the kernel block.
extern uint8_t* SymbolTableBase;
extern int32_t SymbolTableSize;   // S entries
extern int32_t FreeSymbolCount;
extern uint32_t* LispStackBase;
extern uint32_t* LispStackLimit;   // 500 words before the end: a push past it is a memory error
extern uint32_t* LispStackEnd;
extern uint32_t* PrologStackBase;
extern uint32_t* TrailTop;
extern int32_t CellCount;          // N: cells 1 to N follow cell 0
// The highest cell ever taken from the free list. The cells above it have never held a node: they
// are still chained in address order, as InitMemory and GrowNodes made them, and end the free list;
// the chain passes over those kept out of use (kernel/cells_out_of_use.h).
extern int32_t HighestCellTaken;
extern uint32_t FreeListHead;      // offset of the first free cell, 0 when empty
extern int32_t FreeCellCount;
extern uint8_t* IndirectStart;
extern uint8_t* TempString;        // allocation pointer of the IndirectHeap
extern uint8_t* IndirectEnd;
extern uint32_t KernelBlockSize;
extern bool MemoryGrowable;
extern Value EmptyString;

// Lays out the kernel block from PrefSettings and MemoryBudget; alert 5000 and KEr_Quit when too small.
void InitMemory();
// Frees the kernel block, then every handle still allocated.
void DisposeMemory();

// Makes n bytes free at TempString and at least two cells free; may collect or grow the node space.
// Ends in the Out of Memory alert when there is no room, or when the program is starved
// (kernel/memory_growth.h); NewNode likewise.
void ReserveIndirect(uint32_t n);
// Claims n bytes at TempString for a new boxed value of the given tags; ReserveIndirect(n) first.
Value NewIndirect(uint32_t n, Value valueTag, Value nodeTag);
// A raw block of n bytes after its leading int32 total size.
Value NewRawBlock(uint32_t n);
// Takes a cell from the free list and fills it; may collect. Answers tag | offset.
Value NewNode(Value tag, uint32_t first, uint32_t second);
// Adds n cells, at least 5000, taken from the free part of the IndirectHeap; all or none.
bool GrowNodes(int32_t n);
// Gives the cells at the end of the node space that hold no node back to the IndirectHeap, all but
// those that keep keepFree cells free, when they are at least `least`; else gives none and answers false.
bool ShrinkNodes(int32_t least, int32_t keepFree);
// Alert 5600: its OK button throws to toplevel, its Quit button quits.
[[noreturn]] void OutOfMemory();
// Slides the used part of the IndirectHeap n bytes towards its end; false when the free part is smaller.
bool MoveIndirects(uint32_t n);

// The empty cell that ends the indirect chain; the next heap allocation turns it into a boxed node.
uint32_t IndirectChainTail();
void SetIndirectChainTail(uint32_t offset);

inline uint32_t CellOffset(int32_t index) { return static_cast<uint32_t>(index) * 8; }
