// The mark-and-sweep collector with compaction of the IndirectHeap, and of the node space's top when
// a block needs its cells.
// The native stack is scanned conservatively for Values and node addresses, never for a node's bare
// offset: native code keeps a Value or a node's address across anything that may allocate. A word
// that names a cell never taken keeps that cell out of use instead (kernel/cells_out_of_use.h).
#pragma once

#include <cstdint>

#include "kernel/value.h"

// The pauses of the collections so far, in performance-counter ticks (read by tools and benchmarks).
struct CollectionPauses {
  int64_t longest;
  int64_t total;
};

// The collector's switches and counts.
struct CollectorState {
  // Set by definitions: the next collection also reclaims permanent nodes.
  bool fullWanted = false;
  // KAVREL_GC_TORTURE set in the environment: a collection at every allocation (or every N-th,
  // with the value N) and on entry to every Win32 callback, every block moved by each collection
  // and the bytes it left poisoned, and some cells moved at every 16th. Finds raw pointers, and
  // Values kept where the collector does not look, across anything that may allocate or call back.
  bool torture = false;
  // KAVREL_GC_MOVE_ALL set in the environment: every collection moves every cell that may move
  // (MoveCellsEverywhere), the torture mode's included. Finds a node's bare offset, or a Value kept
  // where the collector does not look, across anything that may allocate.
  bool moveAll = false;
  // Collections run, and collections refused because one was under way.
  uint32_t collections = 0;
  uint32_t refused = 0;
  // Cells moved by the collections that move cells.
  uint32_t cellsMoved = 0;
  CollectionPauses pauses = {0, 0};
};
extern CollectorState Collector;

// Dead foreign pointers are finalised after the collection, with language callbacks blocked.
void CollectGarbage(bool full = false);
// A full collection that also slides the live cells that may move into the free cells at the start
// of the node space, so that the free cells at its end can go back to the IndirectHeap. A cell stays
// where it is when anything but what the collector rewrites names it: see kernel/memory.h.
void CollectAndMoveCells();
// The torture mode's collection on entry to a Win32 callback.
void CollectOnCallbackEntry();
// Marks a value and everything reachable from it; mark-roots hooks call it for the values they keep.
void MarkValue(Value v);
// During a collection, once marking is done: whether the node at that offset lives on. What native
// code derives from a node and keeps beside it (a compiled body, a clause index) lives in a table
// keyed by the node's offset, cleared of dead nodes with this right after marking; what a running
// activation or question uses is marked by its module's mark-roots hook.
bool NodeSurvivesCollection(uint32_t offset);

// Node kinds whose block layout belongs to later modules (class records, instances, slot
// descriptors) register how to size their blocks and where their Values lie: the words function
// calls visit with the address of every word of the block (and of the blocks it owns, as a class
// its method table) that holds a Value. The collector marks what those words name, and rewrites
// them when cells move; a word visited must hold a Value, and is read again after the visit.
typedef uint32_t (*BlockSizeFunction)(Value node);
typedef void (*BlockWordVisitor)(uint8_t* word);
typedef void (*BlockWordsFunction)(Value node, BlockWordVisitor visit);
void RegisterBoxedKind(Value nodeTag, BlockSizeFunction size, BlockWordsFunction words);
