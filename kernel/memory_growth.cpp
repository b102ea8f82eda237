// The node space's size after a collection: growth in proportion to what lives, cells given back.
#include "kernel/memory_growth.h"

#include <algorithm>

#include "kernel/collector.h"
#include "kernel/memory.h"

namespace {

// Fewer free cells than this part of the space after two collections in a row grow it: a collection
// then marks at most one live cell for each allocation it makes room for.
constexpr int32_t kGrowWhenFreeBelowPart = 2;
constexpr int32_t kLowCollectionsToGrow = 2;
// Collections in a row that an allocation needed and that left less than that part free.
int32_t lowCollections = 0;
// Collector.collections when CollectBetweenForms last ran.
uint32_t collectionsBetweenForms = 0;

int64_t FreeHeapBytes() { return IndirectEnd - TempString; }

// The cells that give the heap the bytes it lacks for a block of heapBytes.
int32_t CellsLacking(uint32_t heapBytes) { return static_cast<int32_t>((heapBytes - FreeHeapBytes() + 7) / 8); }

// Enough cells that the space is kNodeGrowthFactor times what lives, or the largest half, quarter,
// ... of that above kMinNodeGrowth which the ceiling and half the free heap allow.
void GrowInProportion() {
  const int64_t live = CellCount - FreeCellCount;
  int64_t n = std::min<int64_t>(kNodeGrowthFactor * live - CellCount, kCellLimit - 1 - CellCount);
  for (; n > kMinNodeGrowth; n /= 2)
    if (8 * n <= FreeHeapBytes() / 2 && GrowNodes(static_cast<int32_t>(n))) return;
}

}  // namespace

void ForgetCollectionHistory() { lowCollections = 0; }

void FitNodeSpace(uint32_t heapBytes, bool needed) {
  const bool heapShort = heapBytes > FreeHeapBytes();
  if (needed) {
    lowCollections = FreeCellCount < CellCount / kGrowWhenFreeBelowPart ? lowCollections + 1 : 0;
    if (lowCollections >= kLowCollectionsToGrow && !heapShort) GrowInProportion();
  }
  if (FreeCellCount < kMinNodeGrowth) GrowNodes(kMinNodeGrowth);
  if (heapBytes <= FreeHeapBytes()) return;
  ShrinkNodes(CellsLacking(heapBytes));
  // Cells that live above the free ones keep those from the heap: when the free cells could hold
  // what is lacking, the live ones that may move are slid down and the end is given back.
  if (heapBytes <= FreeHeapBytes() || FreeCellCount - kMinNodeGrowth < CellsLacking(heapBytes)) return;
  CollectAndMoveCells();
  ShrinkNodes(CellsLacking(heapBytes));
}

void CollectBetweenForms() {
  if (Collector.collections != collectionsBetweenForms) CollectGarbage();
  collectionsBetweenForms = Collector.collections;
}
