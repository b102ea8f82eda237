// Cells of the node space kept out of use because a native word named them before they ever held
// a node.
#include "kernel/cells_out_of_use.h"

#include <algorithm>

#include "kernel/memory.h"

namespace {

std::vector<int32_t> outOfUse;  // increasing

bool IsOutOfUse(int32_t index) { return std::binary_search(outOfUse.begin(), outOfUse.end(), index); }

Node* Cell(int32_t index) { return reinterpret_cast<Node*>(NodeSpaceBase + CellOffset(index)); }

// The first cell from index on that may be used, up to CellCount; 0 when none.
int32_t FirstUsableFrom(int32_t index) {
  for (int32_t i = index; i <= CellCount; i++)
    if (!IsOutOfUse(i)) return i;
  return 0;
}

}  // namespace

void KeepCellOutOfUse(uint32_t offset) {
  const int32_t index = static_cast<int32_t>(offset / 8);
  if (offset % 8 || index <= HighestCellTaken || outOfUse.size() >= kMaxCellsOutOfUse) return;
  auto at = std::lower_bound(outOfUse.begin(), outOfUse.end(), index);
  if (at != outOfUse.end() && *at == index) return;
  outOfUse.insert(at, index);
  if (index > CellCount) return;  // GrowNodes passes it over when the node space reaches it
  // The cells above HighestCellTaken are chained in address order, passing over those kept out:
  // the one before it in the chain now leads past it. When there is none, the sweep that follows
  // starts the chain after it.
  int32_t before = index - 1;
  while (before > HighestCellTaken && IsOutOfUse(before)) before--;
  if (before > HighestCellTaken) Cell(before)->second = CellOffset(FirstUsableFrom(index + 1));
  Cell(index)->first = NIL;
  Cell(index)->second = 0;
}

const std::vector<int32_t>& CellsOutOfUse() { return outOfUse; }

int32_t CellsOutOfUseAbove(int32_t index) {
  auto above = std::upper_bound(outOfUse.begin(), outOfUse.end(), index);
  auto existing = std::upper_bound(outOfUse.begin(), outOfUse.end(), CellCount);
  return static_cast<int32_t>(existing - above);
}

uint32_t FirstNeverTakenCell() { return CellOffset(FirstUsableFrom(HighestCellTaken + 1)); }

uint32_t ChainCellsInUse(int32_t first, int32_t last, int32_t* count) {
  uint32_t head = 0;
  Node* previous = nullptr;
  *count = 0;
  for (int32_t i = first; i <= last; i++) {
    Node* cell = Cell(i);
    cell->first = NIL;
    cell->second = 0;
    if (IsOutOfUse(i)) continue;
    if (previous) previous->second = CellOffset(i);
    else head = CellOffset(i);
    previous = cell;
    ++*count;
  }
  return head;
}

void ForgetCellsOutOfUse() { outOfUse.clear(); }
