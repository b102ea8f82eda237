// Cells of the node space kept out of use because a native word named them before they ever held
// a node.
// The collector's scan of the native stack takes every word that reads as a Value for one. A word
// that names a cell no node has ever taken holds no Value: it is a number, a timestamp or half of a
// pointer. If such a word stays where it is (a frame that lives the whole run) and the cell is
// handed out later, the word keeps the node there and everything it leads to alive, collection
// after collection, though nothing refers to them. The collector therefore reports each such cell
// while it marks, and the cell is taken off the chain of never-taken cells for the rest of the run.
// At most kMaxCellsOutOfUse cells are kept out, 8 bytes each; past that a word keeps what it names.
#pragma once

#include <cstdint>
#include <vector>

constexpr size_t kMaxCellsOutOfUse = 4096;

// Keeps the cell at offset out of use when it lies above HighestCellTaken. Only the collector calls
// it, between marking and sweeping: the sweep then starts the free list at the first never-taken
// cell in use (FirstNeverTakenCell), so no link into the cell is left.
void KeepCellOutOfUse(uint32_t offset);
// The indexes of the cells kept out of use, in increasing order.
const std::vector<int32_t>& CellsOutOfUse();
// How many of them lie above index.
int32_t CellsOutOfUseAbove(int32_t index);
// The offset of the first cell above HighestCellTaken that may be used, 0 when none is left.
uint32_t FirstNeverTakenCell();
// Chains the cells first to last that may be used in address order, the last linked to 0, and
// clears the others; answers the offset of the first chained (0 when none) and sets *count.
uint32_t ChainCellsInUse(int32_t first, int32_t last, int32_t* count);
// A new node space keeps no cell out.
void ForgetCellsOutOfUse();
