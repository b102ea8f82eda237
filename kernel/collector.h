// The mark-and-sweep collector with compaction of the IndirectHeap.
#pragma once

#include <cstdint>

#include "kernel/value.h"

// Set by definitions: the next collection also reclaims permanent nodes.
extern bool FullCollectionWanted;
// Collect at every allocation (KAVREL_GC_TORTURE set in the environment): finds moved-block bugs.
extern bool CollectorTorture;

void CollectGarbage(bool full = false);
// Marks a value and everything reachable from it; mark-roots hooks call it for the values they keep.
void MarkValue(Value v);

// Node kinds whose block layout belongs to later modules (class records, instances, slot
// descriptors) register how to size and trace their blocks.
typedef uint32_t (*BlockSizeFunction)(Value node);
typedef void (*BlockMarkFunction)(Value node);
void RegisterBoxedKind(Value nodeTag, BlockSizeFunction size, BlockMarkFunction mark);
