// How large the node space is made after a collection that an allocation needed.
//
// Every collection marks all that lives, so a node space that live data nearly fill collects after
// every few thousand allocations, each time marking everything. When two such collections in a row
// leave fewer than half of the cells free, the space therefore grows in proportion to what lives: to
// kNodeGrowthFactor times the cells in use, so that as many are free as live, under the ceiling of
// 2,097,151 cells. One alone does not: a collection that comes in the middle of building a tree
// dropped soon after finds much alive for a moment, and a larger space spreads the allocations over
// more memory, which made such a program slower, not faster.
// The cells are taken from the free part of the IndirectHeap, at most half of it, so that strings
// and vectors keep room: a request that half the free part cannot hold is halved until it can, and
// none is made once the halves come to 5000 cells or fewer. With fewer than 5000 free the space
// grows by 5000 whatever the share.
// When a block that the IndirectHeap cannot hold is asked for, the free cells at the end of the node
// space are given back to the heap first, all but 5000, so that the blocks that follow find room
// too. The collector's free list hands out the lowest free cell first, and the empty cell that ends
// the heap's chain moves down at each collection (kernel/collector.cpp): once the data of a peak are
// dropped and collected, what is made afterwards fills the start of the space, and the cells grown
// for the peak are free at its end. A cell made beside the peak's cells (while they were held, or
// after they were dropped but before a collection found them dead) and kept would keep the cells
// below it from the heap: when the free cells could hold what the block lacks, a full collection
// moves such cells down into the free ones (CollectAndMoveCells) and the end is given back. A cell
// that the collector leaves in place (kernel/memory.h) keeps the cells below it.
// Near the end of the memory each collection marks all that lives and frees only what was made since
// the last one, so collections come ever closer together. Each side has a line: a sixteenth of the
// cells free, and in the heap 8 bytes for each such cell; after a collection that an allocation
// needed, a side below its line takes from the other what that has above its own (free cells at
// the end go back to the heap, or the cells grow). The collection starves the program when a side
// that ran out before it is still below its line after it, a block's own bytes counted as room:
// a collection that frees a block's worth of heap served that block. Two such collections in a row
// end the allocation in the Out of Memory alert: a collection then served at most some 131,000
// allocations at the ceiling of cells, with ever fewer to come, where one that leaves half of the
// space free serves as many as live. A program that keeps 1,900,000 cells at the ceiling (193,000
// free) runs on; one that keeps more and goes on making cells gets the alert within two
// collections of crossing the line, where it once ran on until fewer than 2 cells were free.
#pragma once

#include <cstdint>

// The least growth of the node space, and the free cells below which it grows whatever the heap.
constexpr int32_t kMinNodeGrowth = 5000;
// A growth in proportion makes the node space this many times the cells in use: as many free as live.
constexpr int32_t kNodeGrowthFactor = 2;
// The node space stays below this many cells: the highest cell offset must fit the 24-bit payload.
constexpr int32_t kCellLimit = 0x200000;

// Fewer free cells than this part of the cells after a needed collection starve the program (above).
constexpr int32_t kStarvedBelowPart = 16;
// Starved collections in a row after which the allocation gets the Out of Memory alert.
constexpr int32_t kStarvedCollectionsToAlert = 2;

// After a collection run for an allocation of heapBytes bytes (0 for a cell), which found fewer than
// two cells free (cellsRanOut) or fewer heap bytes free than it asked for (heapRanOut); neither for
// a collection that only the torture mode asked for, after which the space grows no more than
// before. False when the allocation must end in the Out of Memory alert, the program being starved.
bool FitNodeSpace(uint32_t heapBytes, bool cellsRanOut, bool heapRanOut);
// A new node space has no collections behind it.
void ForgetCollectionHistory();
// Between two top-level forms (kvrun's, a unit's at load), before the next is read: a collection when
// the form before took many cells (any collection ran since the last call, or a sixteenth of the
// cells were taken). A form that held data and dropped them leaves the lowest free cells above the
// data until a collection finds them dead; the next form, read there, would be kept in place by the
// native stack while it runs, above all the cells the data took. After this collection the next
// form takes cells from the start of the node space. A form that took fewer cells costs nothing.
void CollectBetweenForms();
