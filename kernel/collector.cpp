// The mark-and-sweep collector: marking from the roots, compaction of the IndirectHeap, node sweep.
#include "kernel/collector.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>
#include <vector>

#include "kernel/cells_out_of_use.h"
#include "kernel/clause_index.h"
#include "kernel/compiled_body.h"
#include "kernel/error.h"
#include "kernel/exceptions.h"
#include "kernel/frame.h"
#include "kernel/heap.h"
#include "kernel/main_thread.h"
#include "kernel/memory.h"
#include "kernel/memory_growth.h"
#include "kernel/module.h"
#include "kernel/native_stack.h"
#include "kernel/native_table.h"
#include "kernel/pin_table.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "kernel/settings_block.h"
#include "kernel/start_failure.h"
#include "kernel/symbol.h"

CollectorState Collector;

namespace {

constexpr Value kFullMask = kMarkBit;
constexpr Value kOrdinaryMask = kMarkBit | kPermanentBit;  // permanent nodes count as marked
constexpr Value kKindPair = 1;                              // the tag names a pair of Values
constexpr Value kKindNone = 0;
constexpr uint32_t kHashSlotsType = UINT32_MAX;  // a detached entry that is a hash table's slot array
constexpr uint8_t kPoison = 0xDB;                // fills the bytes that blocks left in torture mode
constexpr uint32_t kTortureGap = 64;             // between the old allocation pointer and the moved blocks
// Every kTortureMovesEvery-th collection of the torture mode moves up to kTortureCellMoves cells: each
// such collection walks all the cells twice more, which at every collection doubled what the tests of
// large data cost.
constexpr uint32_t kTortureMovesEvery = 16;
constexpr int32_t kTortureCellMoves = 1024;
// Cells beyond twice the live ones that a collection moving every cell may move into.
constexpr int32_t kEverywhereSlack = 1024;

// How a collection moves cells: none; a few down (the torture mode's every 16th); all it can down
// (for a block); every one that may move (KAVREL_GC_MOVE_ALL).
enum class CellMoves { kNone, kSomeDown, kAllDown, kEverywhere };

Value markMask = kOrdinaryMask;
std::vector<uint32_t> markStack;  // nodes marked but not yet traced: no recursion on long chains
// When the collection began, and where the IndirectHeap's allocation pointer stood then (the
// torture mode's moves start past it); kept off the stack, where the scan would read a count of
// ticks, or the low half of an address in the kernel block, as a Value and keep what it seemed to
// name. An address from 0x04000000 to 0x04FFFFFF reads as a variable reference to a cell: the
// heap's pointer kept a dropped list alive whenever the program's path placed the heap so that it
// named one of its cells.
LARGE_INTEGER collectionStart;
uint8_t* heapTopAtStart;
bool draining = false;
bool collecting = false;

// A collection that moves cells keeps in place each cell named by something it cannot rewrite: a
// word of the native stack, a pin (its holder may keep a copy), and what the modules' mark-roots
// hooks and the peers' Mark mark. While keepingNamed is set, Push keeps the cell it is given in
// place (not the cells traced from it).
bool movingCells = false;
bool keepingNamed = false;
std::vector<uint64_t> keptInPlace;  // a bit for each cell of the node space
std::vector<uint64_t> movedAway;    // cells whose node moved: their second word names the new cell

inline bool CellBit(const std::vector<uint64_t>& bits, uint32_t index) {
  return (bits[index >> 6] >> (index & 63)) & 1;
}
inline void SetCellBit(std::vector<uint64_t>& bits, uint32_t index) {
  bits[index >> 6] |= uint64_t{1} << (index & 63);
}

// Keeps in place what is marked while the scope lives, in a collection that moves cells.
class KeepNamedInPlace {
 public:
  KeepNamedInPlace() : saved_(keepingNamed) { keepingNamed = movingCells; }
  ~KeepNamedInPlace() { keepingNamed = saved_; }
  KeepNamedInPlace(const KeepNamedInPlace&) = delete;
  KeepNamedInPlace& operator=(const KeepNamedInPlace&) = delete;

 private:
  bool saved_;
};

// Marks the collection under way; an exception that leaves it (the corrupt-heap alert's quit)
// leaves no collection state behind.
class CollectionScope {
 public:
  CollectionScope() { collecting = true; }
  ~CollectionScope() {
    collecting = false;
    draining = false;
    movingCells = false;
    keepingNamed = false;
    keptInPlace.clear();
    movedAway.clear();
    markStack.clear();
    markMask = kOrdinaryMask;
  }
  CollectionScope(const CollectionScope&) = delete;
  CollectionScope& operator=(const CollectionScope&) = delete;
};

struct BoxedKind {
  BlockSizeFunction size;
  BlockWordsFunction words;
};
BoxedKind boxedKinds[64];

// The node kind a Value of each tag names: none, a pair, or a specific node tag.
Value ExpectedKind(Value tag) {
  switch (tag) {
    case TAG_REAL: return NODE_REAL;
    case TAG_VECTOR: return NODE_VECTOR;
    case TAG_STRING: return NODE_STRING;
    case TAG_INSTANCE: return NODE_INSTANCE;
    case TAG_PRIMITIVE:
    case TAG_SPECIAL: return NODE_PRIMITIVE;
    case TAG_CLASS: return NODE_CLASS;
    case TAG_HASH_TABLE: return NODE_HASH;
    case TAG_POINTER: return NODE_POINTER;
    case TAG_BIG_POSITIVE:
    case TAG_BIG_NEGATIVE: return NODE_DIGIT;
    case TAG_SLOT_DESCRIPTOR: return NODE_SLOT_DESCRIPTOR;
    case TAG_RAW_BLOCK: return NODE_RAW;
    case TAG_ARRAY: return NODE_ARRAY;
    case TAG_VARIABLE: case TAG_SYNTAX: case TAG_FUNCTION: case TAG_PREDICATE:
    case TAG_LEXICAL: case TAG_GAMMA: case TAG_RATIONAL: case TAG_CLOSED:
    case TAG_LINK: case TAG_COMPLEX: case TAG_METHOD_SLOT: case TAG_LIST: return kKindPair;
    default: return kKindNone;
  }
}

inline Node* NodeAtOffset(uint32_t offset) { return reinterpret_cast<Node*>(NodeSpaceBase + offset); }
inline Value NodeTagOf(const Node* n) { return n->first & kTagMask; }
inline bool IsMarked(const Node* n) { return (n->first & markMask) != 0; }
// An offset that names a cell up to the highest one ever taken.
inline bool IsCellOffset(uint32_t offset) {
  return offset != 0 && offset % 8 == 0 && offset <= CellOffset(HighestCellTaken);
}

// A word names a live-looking node of the kind its tag expects; anything else is ignored, so
// stray words of the native stack and the LispStack never lead the marker astray.
bool NamesNode(Value w, Value* kind) {
  if (w & (kMarkBit | kPermanentBit)) return false;
  *kind = ExpectedKind(GetTag(w));
  if (*kind == kKindNone) return false;
  uint32_t offset = GetPayload(w);
  if (!IsCellOffset(offset)) return false;
  return *kind == kKindPair || NodeTagOf(NodeAtOffset(offset)) == *kind;
}

void Push(Value v) {
  Value kind;
  if (!NamesNode(v, &kind)) return;
  if (keepingNamed) SetCellBit(keptInPlace, GetPayload(v) >> 3);
  Node* n = NodeAtOffset(GetPayload(v));
  if (IsMarked(n)) return;
  n->first |= kMarkBit;
  markStack.push_back(GetPayload(v));
}

void PushValues(const uint8_t* p, int32_t count) {
  for (int32_t i = 0; i < count; i++) {
    Value v;
    memcpy(&v, p + 4 * i, 4);
    Push(v);
  }
}

void PushWord(uint8_t* p) { PushValues(p, 1); }

void TraceForeignPointer(Node* n) {
  uint32_t type = n->first & kPayloadMask;
  void* raw = NativeRef(n->second);
  KeepNamedInPlace keep;
  if (type == kCppObjectType && raw) static_cast<CppObject*>(raw)->Mark();
}

void Trace(uint32_t offset) {
  Node* n = NodeAtOffset(offset);
  Value tag = NodeTagOf(n);
  const uint8_t* block = BlockAddress(n->second);
  int32_t count;
  switch (tag) {
    case NODE_PRIMITIVE: case NODE_REAL: case NODE_STRING: case NODE_RAW:
      return;
    case NODE_ARRAY: {
      int16_t dimensions;
      memcpy(&count, block, 4);
      memcpy(&dimensions, block + 4, 2);
      PushValues(block + 6 + 2 * dimensions, count);
      return;
    }
    case NODE_VECTOR:
      memcpy(&count, block, 4);
      PushValues(block + 4, count);
      return;
    case NODE_HASH:
      if (void* slots = NativeRef(n->second))
        PushValues(static_cast<const uint8_t*>(slots), PrefSettings.symbolEntries);
      return;
    case NODE_DIGIT:
      for (uint32_t next = n->first & kPayloadMask; next; next = NodeAtOffset(next)->first & kPayloadMask)
        NodeAtOffset(next)->first |= kMarkBit;
      return;
    case NODE_POINTER:
      TraceForeignPointer(n);
      return;
    case NODE_SLOT_DESCRIPTOR: case NODE_CLASS: case NODE_INSTANCE:
      if (boxedKinds[tag >> 24].words) boxedKinds[tag >> 24].words(tag | offset, PushWord);
      return;
    default:  // a pair: both words are Values
      Push(n->first & ~(kMarkBit | kPermanentBit));
      Push(n->second);
  }
}

void Drain() {
  if (draining) return;
  draining = true;
  const bool keeping = keepingNamed;
  keepingNamed = false;
  while (!markStack.empty()) {
    uint32_t offset = markStack.back();
    markStack.pop_back();
    Trace(offset);
  }
  keepingNamed = keeping;
  draining = false;
}

void MarkSymbolTable() {
  const SymbolEntry* e = reinterpret_cast<const SymbolEntry*>(SymbolTableBase);
  for (int32_t i = 0; i < SymbolTableSize; i++, e++) {
    if (e->value) Push(e->value);
    if (e->owner) Push(e->owner);
    if (e->name) Push(e->name);
    Drain();
  }
}

// The top of the stack region to scan: TopFrame when the program runs, else the thread's stack base.
const uint8_t* StackTop() {
  if (TopFrame) return reinterpret_cast<const uint8_t*>(TopFrame) + sizeof(LambdaFrame);
  return reinterpret_cast<const uint8_t*>(StackBounds().top);
}

// The value tag that names a node of each node tag, for nodes reached through their address.
Value ValueTagForNode(Value nodeTag) {
  switch (nodeTag) {
    case NODE_ARRAY: return TAG_ARRAY;
    case NODE_PRIMITIVE: return TAG_PRIMITIVE;
    case NODE_HASH: return TAG_HASH_TABLE;
    case NODE_VECTOR: return TAG_VECTOR;
    case NODE_REAL: return TAG_REAL;
    case NODE_STRING: return TAG_STRING;
    case NODE_DIGIT: return TAG_BIG_POSITIVE;
    case NODE_POINTER: return TAG_POINTER;
    case NODE_SLOT_DESCRIPTOR: return TAG_SLOT_DESCRIPTOR;
    case NODE_CLASS: return TAG_CLASS;
    case NODE_INSTANCE: return TAG_INSTANCE;
    case NODE_RAW: return TAG_RAW_BLOCK;
    default: return TAG_LIST;  // a pair: its first word is a Value
  }
}

// A native word that reads as a Value naming a cell that no node has ever taken holds no Value; the
// cell is kept out of use, so that the word never keeps a node there alive.
void PushNativeWord(Value w) {
  if (!(w & (kMarkBit | kPermanentBit)) && ExpectedKind(GetTag(w)) != kKindNone &&
      GetPayload(w) > CellOffset(HighestCellTaken)) {
    KeepCellOutOfUse(GetPayload(w));
    return;
  }
  Push(w);
}

void PushOffset(uint32_t offset) {
  if (!IsCellOffset(offset)) return;
  Push(ValueTagForNode(NodeTagOf(NodeAtOffset(offset))) | offset);
}

// Besides Values, an optimising compiler keeps across calls the address of a node it reached
// through one, which keeps the node alive too. It never keeps a node's bare offset alone (NodeOf,
// kernel/value.h), and the scan takes none: many words that hold no Value read as one (a native
// address below 16 MB, where the C runtime's and Wine's heaps lie, ends in zeros as an offset
// does), and kept whatever node they named alive, with all it leads to, collection after
// collection. Both builds' compilers place 32-bit and pointer-sized words at multiples of 4 bytes;
// a word read across two of them is neither, and is not read.
__attribute__((noinline)) void ScanNativeStack() {
  __builtin_unwind_init();  // spill callee-saved registers, so values held in them are on the stack
  volatile uint32_t here = 0;
  const uint8_t* start = reinterpret_cast<const uint8_t*>(const_cast<uint32_t*>(&here));
  NoteCollectorStack(reinterpret_cast<uintptr_t>(start));
  const uint8_t* top = StackTop();
  uintptr_t nodesBegin = reinterpret_cast<uintptr_t>(NodeSpaceBase);
  uintptr_t nodesEnd = nodesBegin + CellOffset(HighestCellTaken + 1);
  for (const uint8_t* p = start; p + 4 <= top; p += 4) {
    Value w;
    memcpy(&w, p, 4);
    PushNativeWord(w);
  }
  for (const uint8_t* p = start; p + sizeof(uintptr_t) <= top; p += 4) {
    uintptr_t address;
    memcpy(&address, p, sizeof address);
    if (address >= nodesBegin && address < nodesEnd) PushOffset((address - nodesBegin) & ~uintptr_t{7});
  }
  Drain();
}

// Zeroes the bytes of stack below the caller, where the frames it calls next are made.
[[gnu::noinline]] void ZeroStackBelow(size_t bytes) {
  void* area = __builtin_alloca(bytes);
  memset(area, 0, bytes);
  asm volatile("" : : "r"(area) : "memory");
}

// The scan's frame is made where the helpers called before it (the clock, the broadcasts, the
// symbol table's marking) left their words; any word of it the scan's code never writes would be
// read as a Value. The scan's frame is therefore made on zeroed stack.
constexpr size_t kScanFrameRoom = 4096;

void MarkLispStack() {
  for (uint32_t* p = LispStackTop; p > LispStackBase;) Push(*--p);
  Drain();
}

uint32_t BlockSize(Value tag, uint32_t offset, const uint8_t* block) {
  int32_t count;
  switch (tag) {
    case NODE_ARRAY: {
      int16_t dimensions;
      memcpy(&count, block, 4);
      memcpy(&dimensions, block + 4, 2);
      return 4 * count + 2 * dimensions + 6;
    }
    case NODE_VECTOR:
      memcpy(&count, block, 4);
      return 4 * count + 4;
    case NODE_REAL: return 8;
    case NODE_STRING: return static_cast<uint32_t>(strlen(reinterpret_cast<const char*>(block))) + 1;
    case NODE_RAW:
      memcpy(&count, block, 4);
      return count;
    case NODE_SLOT_DESCRIPTOR: case NODE_CLASS: case NODE_INSTANCE:
      if (boxedKinds[tag >> 24].size) return boxedKinds[tag >> 24].size(tag | offset);
      [[fallthrough]];
    default:
      return UINT32_MAX;
  }
}

// Slides the blocks of live boxed nodes down, in chain order, and drops dead nodes from the chain.
// Answers the live node whose link names the tail.
uint32_t CompactIndirectHeap(uint32_t tail) {
  // The head's block, EmptyString, is the first block of the heap and never moves.
  uint32_t head = GetPayload(EmptyString);
  Node* previous = NodeAtOffset(head);
  uint32_t next = previous->first & kPayloadMask;
  uint8_t* destination = BlockAddress(previous->second) + 2;
  uint32_t lastLive = head;
  for (uint32_t c = next; c; c = next) {
    Node* node = NodeAtOffset(c);
    next = node->first & kPayloadMask;
    if (!IsMarked(node)) continue;
    previous->first = (previous->first & ~kPayloadMask) | c;
    if (c == tail) break;
    previous = node;
    lastLive = c;
    uint8_t* block = BlockAddress(node->second);
    uint32_t size = BlockSize(NodeTagOf(node), c, block);
    if (size == UINT32_MAX) {
      // The heap is corrupt and the block cannot be sized: report it, then end the program. No
      // language code runs over this alert, not even while the session ends.
      LanguageCallbacksBlocked heapCorrupt;
      ShowErrorAlert("Wrong type in sweep_indirect");
      ReportStartFailure("Wrong type in sweep_indirect");
      throw KEr_Quit();
    }
    memmove(destination, block, size);
    node->second = BlockOffset(destination);
    destination += (size + 1) & ~1u;
  }
  TempString = destination;
  return lastLive;
}

// The empty cell that ends the indirect chain was the lowest free cell when the last block was made,
// which may lie above a peak of data since dropped, where it would keep the free end of the node
// space from the heap. Nothing but the chain's last live node names it: it moves to the lowest cell
// that the sweep will free, and its own cell is swept free instead. A dead foreign pointer or hash
// table is left to the sweep, which gives up what it holds.
void LowerChainTail(uint32_t tail, uint32_t beforeTail) {
  const std::vector<int32_t>& outOfUse = CellsOutOfUse();
  for (int32_t i = 1; CellOffset(i) < tail; i++) {
    Node* cell = NodeAtOffset(CellOffset(i));
    const Value tag = NodeTagOf(cell);
    if (IsMarked(cell) || tag == NODE_POINTER || tag == NODE_HASH ||
        std::binary_search(outOfUse.begin(), outOfUse.end(), i))
      continue;
    cell->first = NIL | kMarkBit;
    cell->second = NIL;
    NodeAtOffset(tail)->first = NIL;
    Node* last = NodeAtOffset(beforeTail);
    last->first = (last->first & ~kPayloadMask) | CellOffset(i);
    SetIndirectChainTail(CellOffset(i));
    return;
  }
}

// The block of the first live node after the head, before compaction; null when none lives.
uint8_t* FirstLiveBlock(uint32_t tail) {
  for (uint32_t c = NodeAtOffset(GetPayload(EmptyString))->first & kPayloadMask; c && c != tail;
       c = NodeAtOffset(c)->first & kPayloadMask)
    if (IsMarked(NodeAtOffset(c))) return BlockAddress(NodeAtOffset(c)->second);
  return nullptr;
}

// In torture mode every live block moves at each collection to bytes that no block held before,
// and the bytes it left are poisoned, so that a raw pointer kept across a collection reads
// poison. When the compaction slid the blocks down below where the first of them lay, that is
// done; otherwise they are copied past the old allocation pointer and everything below them is
// poisoned. The two ways alternate, each costing what the blocks in use cost.
void MoveEveryBlock(uint8_t* firstLiveBefore, uint8_t* oldTop) {
  uint32_t head = GetPayload(EmptyString);
  uint8_t* base = BlockAddress(NodeAtOffset(head)->second) + 2;
  uint8_t* top = TempString;
  uint32_t live = static_cast<uint32_t>(top - base);
  uint8_t* destination = std::max(oldTop, top) + kTortureGap;
  destination += reinterpret_cast<uintptr_t>(destination) & 1;
  bool slidBelow = firstLiveBefore && firstLiveBefore >= top;
  if (slidBelow || destination + live > IndirectEnd) {
    if (oldTop > top) memset(top, kPoison, oldTop - top);
    return;
  }
  memcpy(destination, base, live);
  uint32_t shift = static_cast<uint32_t>(destination - base);
  uint32_t tail = IndirectChainTail();
  for (uint32_t c = NodeAtOffset(head)->first & kPayloadMask; c != tail; c = NodeAtOffset(c)->first & kPayloadMask)
    NodeAtOffset(c)->second += shift;
  memset(base, kPoison, destination - base);
  TempString = destination + live;
}

// A dead foreign pointer or hash table gives up what it holds during the sweep (its native-table
// entry released, its cell freed), so that nothing reaches it twice; what it held is finalised
// once the collection has ended.
DetachedPointer Detach(Node* n, uint32_t offset) {
  if (NodeTagOf(n) == NODE_POINTER) return DetachForeignPointer(TAG_POINTER | offset);
  DetachedPointer slots{kHashSlotsType, NativeRef(n->second)};
  FreeNativeRef(n->second);
  return slots;
}

// Only the cells up to the highest one ever taken can hold a node; the chain of those above it
// stays as it is, at the end of the new free list. The cells are swept from the highest down, each
// free one put at the head, so that the free list hands out the lowest free cell first: what is
// made after a collection fills the holes at the start of the node space, and once a peak of data
// is dropped, what lives gathers there and leaves the end free to go back to the IndirectHeap.
void SweepNodeSpace(std::vector<DetachedPointer>* dead) {
  FreeListHead = FirstNeverTakenCell();
  FreeCellCount = CellCount - HighestCellTaken - CellsOutOfUseAbove(HighestCellTaken);
  const std::vector<int32_t>& outOfUse = CellsOutOfUse();
  auto outOfUseAbove = std::upper_bound(outOfUse.begin(), outOfUse.end(), HighestCellTaken);
  for (int32_t i = HighestCellTaken; i >= 1; i--) {
    uint32_t offset = CellOffset(i);
    Node* n = NodeAtOffset(offset);
    if (IsMarked(n)) {
      n->first &= ~kMarkBit;
      continue;
    }
    while (outOfUseAbove != outOfUse.begin() && *std::prev(outOfUseAbove) > i) --outOfUseAbove;
    if (outOfUseAbove != outOfUse.begin() && *std::prev(outOfUseAbove) == i) continue;
    Value tag = NodeTagOf(n);
    if ((tag == NODE_POINTER || tag == NODE_HASH) && n->first != NIL) {
      DetachedPointer detached = Detach(n, offset);
      if (detached.raw) dead->push_back(detached);
    }
    n->first = NIL;
    n->second = FreeListHead;
    FreeListHead = offset;
    FreeCellCount++;
  }
}

// --- moving cells ---

// A word that may name a cell keeps that cell in place, whatever its kind.
void KeepCellInPlace(Value v) {
  if (ExpectedKind(GetTag(v)) != kKindNone && IsCellOffset(GetPayload(v))) SetCellBit(keptInPlace, GetPayload(v) >> 3);
}

// Two kinds never move: a primitive, whose cell the registrars' table names, and a foreign pointer,
// whose native object is reached from outside the language (a window's handle, a timer, a file's
// owner) and whose Value that object's owners may keep.
bool MayMove(const Node* n, int32_t index) {
  if (!IsMarked(n) || CellBit(keptInPlace, index)) return false;
  const Value tag = NodeTagOf(n);
  return tag != NODE_PRIMITIVE && tag != NODE_POINTER;
}

// A dead foreign pointer or hash table waits for the sweep, which gives up what it holds.
bool MayTake(const Node* n) {
  if (IsMarked(n)) return false;
  const Value tag = NodeTagOf(n);
  return !((tag == NODE_POINTER || tag == NODE_HASH) && n->first != NIL);
}

bool MovedAway(uint32_t offset) { return IsCellOffset(offset) && CellBit(movedAway, offset >> 3); }

// A Value naming a cell whose node moved names the new cell.
Value Forwarded(Value v) {
  if (ExpectedKind(GetTag(v)) == kKindNone || !MovedAway(GetPayload(v))) return v;
  return GetTag(v) | NodeAtOffset(GetPayload(v))->second;
}

// A node's first word keeps its mark and permanence bits.
void ForwardFirstWord(Node* n) {
  const Value bits = n->first & (kMarkBit | kPermanentBit);
  n->first = bits | Forwarded(n->first & ~bits);
}

// The link of a boxed node to the next in the heap's chain, or of a digit node to the next digit.
void ForwardLink(Node* n) {
  const uint32_t next = n->first & kPayloadMask;
  if (MovedAway(next)) n->first = (n->first & ~kPayloadMask) | NodeAtOffset(next)->second;
}

void ForwardWords(uint8_t* p, int32_t count) {
  for (int32_t i = 0; i < count; i++) {
    Value v;
    memcpy(&v, p + 4 * i, 4);
    v = Forwarded(v);
    memcpy(p + 4 * i, &v, 4);
  }
}

void ForwardWord(uint8_t* p) { ForwardWords(p, 1); }

// Rewrites every reference the collector knows of: the live nodes' words, vectors, arrays, hash
// tables and the boxed kinds' blocks, the symbol table, the LispStack, the clause indexes and the
// compiled bodies. Everything else that names a cell kept it in place.
void ForwardReferences() {
  for (int32_t i = 1; i <= HighestCellTaken; i++) {
    Node* n = NodeAtOffset(CellOffset(i));
    if (!IsMarked(n)) continue;
    uint8_t* block = BlockAddress(n->second);
    int32_t count;
    switch (NodeTagOf(n)) {
      case NODE_PRIMITIVE: case NODE_POINTER:
        break;
      case NODE_HASH:
        if (void* slots = NativeRef(n->second)) ForwardWords(static_cast<uint8_t*>(slots), PrefSettings.symbolEntries);
        break;
      case NODE_VECTOR:
        ForwardLink(n);
        memcpy(&count, block, 4);
        ForwardWords(block + 4, count);
        break;
      case NODE_ARRAY: {
        ForwardLink(n);
        int16_t dimensions;
        memcpy(&count, block, 4);
        memcpy(&dimensions, block + 4, 2);
        ForwardWords(block + 6 + 2 * dimensions, count);
        break;
      }
      case NODE_REAL: case NODE_STRING: case NODE_RAW: case NODE_DIGIT:
        ForwardLink(n);
        break;
      case NODE_SLOT_DESCRIPTOR: case NODE_CLASS: case NODE_INSTANCE: {
        ForwardLink(n);
        const Value tag = NodeTagOf(n);
        if (boxedKinds[tag >> 24].words) boxedKinds[tag >> 24].words(tag | CellOffset(i), ForwardWord);
        break;
      }
      default:  // a pair
        ForwardFirstWord(n);
        n->second = Forwarded(n->second);
    }
  }
  SymbolEntry* e = reinterpret_cast<SymbolEntry*>(SymbolTableBase);
  for (int32_t i = 0; i < SymbolTableSize; i++, e++) {
    if (!e->name) continue;  // a free entry
    e->name = Forwarded(e->name);
    e->value = Forwarded(e->value);
    e->owner = Forwarded(e->owner);
  }
  for (uint32_t* p = LispStackBase; p < LispStackTop; p++) *p = Forwarded(*p);
  ForwardClauseIndexes(Forwarded);
  ForwardBodies(Forwarded);
}

// A node moves from one cell to a free one: the cell left names the new one until the sweep frees
// it, and the cell moved into moves no further in this collection.
void MoveCell(int32_t from, int32_t to) {
  Node* source = NodeAtOffset(CellOffset(from));
  *NodeAtOffset(CellOffset(to)) = *source;
  source->first = NIL;
  source->second = CellOffset(to);
  SetCellBit(movedAway, from);
  SetCellBit(keptInPlace, to);
}

bool MayMoveAt(int32_t index) { return MayMove(NodeAtOffset(CellOffset(index)), index); }

// A cell that holds no live node, was not left by a move, and is not kept: moved into, kept out of
// use, or named by a native word.
bool MayTakeAt(int32_t index) {
  return MayTake(NodeAtOffset(CellOffset(index))) && !CellBit(movedAway, index) && !CellBit(keptInPlace, index);
}

// Slides the live cells that may move from the top of the node space into the free cells at its
// start, highest first into lowest, at most limit of them, so that the free cells gather at the end,
// where they can go back to the IndirectHeap.
int32_t SlideCellsDown(int32_t limit) {
  int32_t to = 1, from = HighestCellTaken, moved = 0;
  for (;;) {
    while (from > to && !MayMoveAt(from)) from--;
    while (to < from && !MayTakeAt(to)) to++;
    if (to >= from || moved == limit) break;
    MoveCell(from--, to++);
    moved++;
  }
  return moved;
}

// Moves every cell that may move, into the free cells of the first `top`: at one collection the
// movable cells from the lowest up into the free cells from the top down, at the next from the
// highest down into the lowest free, so that each goes to the other end and back. The first `top`
// cells are twice those in use before the collection (or those up to the highest taken, when more):
// then at least as many are free as live, and every cell that may move moves. Cells above the
// highest taken that a move fills become taken.
int32_t MoveCellsEverywhere() {
  const int32_t cellsInUse = CellCount - FreeCellCount;
  const int32_t top = std::min(CellCount, std::max(HighestCellTaken, 2 * cellsInUse + kEverywhereSlack));
  const bool up = Collector.collections % 2 == 0;
  const int32_t step = up ? 1 : -1;
  int32_t from = up ? 1 : HighestCellTaken, to = up ? top : 1, moved = 0, highest = HighestCellTaken;
  auto taken = [](int32_t index) { return index >= 1 && index <= HighestCellTaken; };
  auto inRoom = [top](int32_t index) { return index >= 1 && index <= top; };
  for (;;) {
    while (taken(from) && !MayMoveAt(from)) from += step;
    while (inRoom(to) && !MayTakeAt(to)) to -= step;
    if (!taken(from) || !inRoom(to)) break;
    highest = std::max(highest, to);
    MoveCell(from, to);
    from += step;
    to -= step;
    moved++;
  }
  HighestCellTaken = highest;
  return moved;
}

// Runs after the heap's compaction, once dead boxed nodes are off the heap's chain, and before the
// sweep, which frees the cells moved from.
void MoveCells(CellMoves moves) {
  KeepCellInPlace(EmptyString);
  SetCellBit(keptInPlace, IndirectChainTail() >> 3);
  for (int32_t index : CellsOutOfUse())
    if (index <= CellCount) SetCellBit(keptInPlace, index);
  const int32_t moved = moves == CellMoves::kEverywhere ? MoveCellsEverywhere()
                        : moves == CellMoves::kSomeDown ? SlideCellsDown(kTortureCellMoves)
                                                        : SlideCellsDown(kCellLimit);
  if (!moved) return;
  ForwardReferences();
  Collector.cellsMoved += moved;
}

// Finalisers run no language code: a peer's destruction may send messages whose handlers would
// otherwise run inside whatever allocation started the collection. Each runs even when one before
// it failed; the first failure is passed on.
void FinalizeDetached(const std::vector<DetachedPointer>& dead) {
  LanguageCallbacksBlocked blocked;
  std::exception_ptr failure;
  for (const DetachedPointer& detached : dead) {
    try {
      if (detached.type == kHashSlotsType)
        DisposePtr(detached.raw);
      else
        FinalizeDetachedPointer(detached);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

void RegisterBoxedKind(Value nodeTag, BlockSizeFunction size, BlockWordsFunction words) {
  boxedKinds[nodeTag >> 24] = BoxedKind{size, words};
}

void MarkValue(Value v) {
  Push(v);
  Drain();
}

bool NodeSurvivesCollection(uint32_t offset) { return IsMarked(NodeAtOffset(offset)); }

namespace {

// A collection asked for while one runs (by a peer's Mark, or a callback of an alert the
// collector shows) is refused: the marks and the heap are half done.
void Collect(bool full, CellMoves moves) {
  if (collecting) {
    Collector.refused++;
    return;
  }
  QueryPerformanceCounter(&collectionStart);
  std::vector<DetachedPointer> dead;
  {
    CollectionScope scope;
    heapTopAtStart = TempString;
    BroadcastBeforeCommand();
    markMask = (full || Collector.fullWanted) ? kFullMask : kOrdinaryMask;
    Collector.fullWanted = false;
    movingCells = moves != CellMoves::kNone;
    if (movingCells) {
      const size_t words = static_cast<size_t>(CellCount) / 64 + 1;
      keptInPlace.assign(words, 0);
      movedAway.assign(words, 0);
    }
    {
      KeepNamedInPlace keep;
      BroadcastMarkRoots();
      MarkPinnedValues();
    }
    Drain();
    MarkSymbolTable();
    uint32_t tail = IndirectChainTail();
    NodeAtOffset(GetPayload(EmptyString))->first |= kMarkBit;
    NodeAtOffset(tail)->first |= kMarkBit;
    ZeroStackBelow(kScanFrameRoom);
    {
      KeepNamedInPlace keep;
      ScanNativeStack();
    }
    MarkLispStack();
    DropDeadBodies();
    DropDeadClauseIndexes();
    uint8_t* firstLiveBefore = Collector.torture ? FirstLiveBlock(tail) : nullptr;
    const uint32_t beforeTail = CompactIndirectHeap(tail);
    if (Collector.torture) MoveEveryBlock(firstLiveBefore, heapTopAtStart);
    LowerChainTail(tail, beforeTail);
    if (movingCells) MoveCells(moves);
    SweepNodeSpace(&dead);
    Collector.collections++;
  }
  FinalizeDetached(dead);
  LARGE_INTEGER end;
  QueryPerformanceCounter(&end);
  int64_t pause = end.QuadPart - collectionStart.QuadPart;
  Collector.pauses.total += pause;
  if (pause > Collector.pauses.longest) Collector.pauses.longest = pause;
}

}  // namespace

// A collection's frames are made over zeroed stack: the words that the last collection's deeper
// frames left there (an offset it traced or swept) would otherwise be read by this one's scan as
// values, and keep what they name alive, and in place through a collection that moves cells.
void CollectGarbage(bool full) {
  ZeroStackBelow(kCollectorStackBytes);
  CellMoves moves = CellMoves::kNone;
  if (Collector.moveAll)
    moves = CellMoves::kEverywhere;
  else if (Collector.torture && Collector.collections % kTortureMovesEvery == 0)
    moves = CellMoves::kSomeDown;
  Collect(full, moves);
}

void CollectAndMoveCells() {
  ZeroStackBelow(kCollectorStackBytes);
  Collect(true, CellMoves::kAllDown);
}

void CollectOnCallbackEntry() {
  if (Collector.torture && NodeSpaceBase && !collecting && IsMainThread()) CollectGarbage();
}

// --- primitives ---

static Value PrimRecycle(Value, Value full) {
  CollectGarbage(IsTrue(full));
  return NO_VALUE;
}

// --- module ---

namespace {
class RecycleModule : public Module {
 public:
  RecycleModule() : Module("Kernel/Recycle") {}
  void Init() override {
    Module::Init();
    InternSymbolValue("Recycle-Sound", T);
    DefinePrimitive2("recycle", PrimRecycle);
  }
};
RecycleModule module;
}  // namespace
Module& KernelRecycleModule = module;
