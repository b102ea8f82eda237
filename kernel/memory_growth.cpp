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
// Collections in a row that an allocation needed and that left the program starved.
int32_t starvedCollections = 0;
// Collector.collections and the free cells when CollectBetweenForms last ran.
uint32_t collectionsBetweenForms = 0;
int32_t freeCellsBetweenForms = 0;

int64_t FreeHeapBytes() { return IndirectEnd - TempString; }

// The cells that give the heap the bytes it lacks for a block of heapBytes.
int32_t CellsLacking(int64_t heapBytes) { return static_cast<int32_t>((heapBytes - FreeHeapBytes() + 7) / 8); }

// Enough cells that the space is kNodeGrowthFactor times what lives, or the largest half, quarter,
// ... of that above kMinNodeGrowth which the ceiling and half the free heap allow.
void GrowInProportion() {
  const int64_t live = CellCount - FreeCellCount;
  int64_t n = std::min<int64_t>(kNodeGrowthFactor * live - CellCount, kCellLimit - 1 - CellCount);
  for (; n > kMinNodeGrowth; n /= 2)
    if (8 * n <= FreeHeapBytes() / 2 && GrowNodes(static_cast<int32_t>(n))) return;
}

// Below these lines a needed collection starves the program: fewer free cells than this part of the
// cells, or fewer heap bytes free, a block's own counted, than 8 for each of those cells.
int32_t CellLine() { return CellCount / kStarvedBelowPart; }
int64_t HeapLine() { return 8LL * CellLine(); }

// Gives the heap free cells at the end of the node space until it has `bytes` free, keeping keepFree
// cells free; when those at the end are too few but the free cells could serve, the live cells that
// may move are slid down first.
void GiveCellsFor(int64_t bytes, int32_t keepFree) {
  if (bytes <= FreeHeapBytes()) return;
  ShrinkNodes(CellsLacking(bytes), keepFree);
  if (bytes <= FreeHeapBytes() || FreeCellCount - keepFree < CellsLacking(bytes)) return;
  CollectAndMoveCells();
  ShrinkNodes(CellsLacking(bytes), keepFree);
}

// Cells under their line grow into the heap's free bytes beyond the block asked for and the heap's
// own line; the line rises with them, by one cell for every kStarvedBelowPart grown.
void GrowCellsToLine(uint32_t heapBytes) {
  const int32_t lacking = CellLine() - FreeCellCount;
  if (lacking <= 0) return;
  const int32_t n = std::max(lacking + lacking / (kStarvedBelowPart - 1) + 1, kMinNodeGrowth);
  if (8LL * n <= FreeHeapBytes() - heapBytes - HeapLine()) GrowNodes(n);
}

}  // namespace

void ForgetCollectionHistory() { lowCollections = starvedCollections = 0; }

bool FitNodeSpace(uint32_t heapBytes, bool cellsRanOut, bool heapRanOut) {
  const bool needed = cellsRanOut || heapRanOut;
  const bool blockLacksRoom = heapBytes > FreeHeapBytes();
  if (needed) {
    lowCollections = FreeCellCount < CellCount / kGrowWhenFreeBelowPart ? lowCollections + 1 : 0;
    if (lowCollections >= kLowCollectionsToGrow && !blockLacksRoom) GrowInProportion();
    GrowCellsToLine(heapBytes);
  }
  if (FreeCellCount < kMinNodeGrowth) GrowNodes(kMinNodeGrowth);
  // The cells are judged before a block takes them back: what the collection freed served them.
  const bool cellsStarved = cellsRanOut && FreeCellCount < CellLine();
  GiveCellsFor(heapBytes, kMinNodeGrowth);
  if (!needed) return true;
  if (heapBytes > 0) GiveCellsFor(HeapLine(), CellLine());
  const bool starved = cellsStarved || (heapRanOut && FreeHeapBytes() < HeapLine());
  starvedCollections = starved ? starvedCollections + 1 : 0;
  if (starvedCollections < kStarvedCollectionsToAlert) return true;
  starvedCollections = 0;
  return false;
}

void CollectBetweenForms() {
  const bool tookMany = Collector.collections != collectionsBetweenForms ||
                        freeCellsBetweenForms - FreeCellCount >= CellLine();
  if (tookMany) CollectGarbage();
  collectionsBetweenForms = Collector.collections;
  freeCellsBetweenForms = FreeCellCount;
}
