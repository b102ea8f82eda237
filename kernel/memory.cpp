// The kernel block: layout of the five zones, cell and heap-block allocation, and the memory primitives.
#include "kernel/memory.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/alert.h"
#include "kernel/callback_guard.h"
#include "kernel/cells_out_of_use.h"
#include "kernel/clause_index.h"
#include "kernel/collector.h"
#include "kernel/compiled_body.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/exceptions.h"
#include "kernel/frame.h"
#include "kernel/heap.h"
#include "kernel/list.h"
#include "kernel/main_thread.h"
#include "kernel/memory_growth.h"
#include "kernel/module.h"
#include "kernel/native_stack.h"
#include "kernel/number.h"
#include "kernel/pin_table.h"
#include "kernel/send.h"
#include "kernel/settings_block.h"
#include "kernel/start_failure.h"
#include "kernel/symbol.h"

Value T = NIL;
uint8_t* NodeSpaceBase = nullptr;
uint8_t* KernelBlock = nullptr;

uint8_t* SymbolTableBase = nullptr;
int32_t SymbolTableSize = 0;
int32_t FreeSymbolCount = 0;
uint32_t* LispStackBase = nullptr;
uint32_t* LispStackLimit = nullptr;
uint32_t* LispStackEnd = nullptr;
uint32_t* PrologStackBase = nullptr;
uint32_t* TrailTop = nullptr;
int32_t CellCount = 0;
int32_t HighestCellTaken = 0;
uint32_t FreeListHead = 0;
int32_t FreeCellCount = 0;
uint8_t* IndirectStart = nullptr;
uint8_t* TempString = nullptr;
uint8_t* IndirectEnd = nullptr;
uint32_t KernelBlockSize = 0;
bool MemoryGrowable = true;
Value EmptyString = NIL;

static uint32_t chainTail;       // empty cell that the next heap allocation turns into a boxed node
static uint8_t* nativeStackLimit;
static uint32_t tortureStride = 1;  // in the collector's torture mode, allocations between two collections

constexpr int16_t kAlertMemoryStartup = 5000;
constexpr int16_t kAlertOutOfMemory = 5600;
constexpr int16_t kAlertOkButton = 1;
constexpr int64_t kVirtualMemoryKeep = 1000000;  // left to the system when the budget is capped
constexpr int32_t kNativeStackMargin = 2000;     // taken off the native stack size for the limit
constexpr int32_t kZoneAlignment = 32;           // alignment slack of the zones, counted in the budget
constexpr int32_t kMaxCellsAtStart = 0x100000;
constexpr int32_t kMaxSymbolEntries = 1 << 20;   // entry offsets must fit the 24-bit payload
constexpr int32_t kHeapGrowthBonus = 100000;     // grow-heap gives this much more when it can
constexpr int32_t kLispStackSlack = 500;         // words before the end where the statistics stop

// --- native operations ---

static int64_t AvailableVirtualMemory() {
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  GlobalMemoryStatusEx(&status);
  return static_cast<int64_t>(status.ullAvailVirtual);
}

[[noreturn]] static void MemoryTooSmall(int64_t kilobytes) {
  char text[32];
  wsprintfA(text, "%ld", static_cast<long>(kilobytes));
  ReportStartFailure(std::string("not enough memory: ") + text + " K");
  ParamText(text, "", "", "");
  Alert(kAlertMemoryStartup);
  throw KEr_Quit();
}

// KAVREL_GC_TORTURE=N: a collection at every N-th allocation; a value that is no positive number
// means every allocation. KAVREL_GC_MOVE_ALL: every collection moves every cell that may move.
static void ReadTortureSetting() {
  char text[16];
  Collector.moveAll = GetEnvironmentVariableA("KAVREL_GC_MOVE_ALL", nullptr, 0) > 0;
  DWORD length = GetEnvironmentVariableA("KAVREL_GC_TORTURE", text, sizeof text);
  Collector.torture = length > 0;
  tortureStride = 1;
  if (Collector.torture && length < sizeof text) {
    long stride = strtol(text, nullptr, 10);
    if (stride > 1) tortureStride = static_cast<uint32_t>(stride);
  }
}

static bool TortureCollectionDue() {
  static uint32_t allocations = 0;
  if (!Collector.torture || ++allocations < tortureStride) return false;
  allocations = 0;
  return true;
}

// OK abandons the current work by a throw to toplevel; Quit, or closing the alert, ends the program.
[[noreturn]] void OutOfMemory() {
  if (Alert(kAlertOutOfMemory) == kAlertOkButton) ThrowToToplevel("out of memory");
  ReportStartFailure("out of memory");
  throw KEr_Quit();
}

// Kernel error 2 naming the settings, which no budget would mend.
[[noreturn]] static void SettingsUnusable(const std::string& settings) {
  ReportStartFailure("the memory settings cannot be used: " + settings);
  ShowErrorAlertBeforeValues(kErrBadArgument, settings.c_str());
  throw KEr_Quit();
}

static uint8_t* AlignUp(uint8_t* p, uintptr_t alignment) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  return reinterpret_cast<uint8_t*>((a + alignment - 1) & ~(alignment - 1));
}

// Chains cells first..last in address order; the last one ends the chain.
// Never collects: NewIndirect relies on it while a new block waits at TempString.
static uint32_t TakeFreeCell(uint32_t first, uint32_t second) {
  uint32_t offset = FreeListHead;
  Node* cell = reinterpret_cast<Node*>(NodeSpaceBase + offset);
  FreeListHead = cell->second;
  FreeCellCount--;
  const int32_t index = static_cast<int32_t>(offset / 8);
  if (index > HighestCellTaken) HighestCellTaken = index;
  cell->first = first;
  cell->second = second;
  return offset;
}

void InitMemory() {
  PrefSettingsBlock& s = PrefSettings;
  SetMainThread();
  ReadTortureSetting();
  const std::string unusable = UnusableMemorySettings(s);
  if (!unusable.empty()) SettingsUnusable(unusable);
  int64_t budget = MemoryBudget;
  int64_t available = AvailableVirtualMemory() - kVirtualMemoryKeep;
  if (budget > available) budget = available;

  s.nativeStackBytes -= kNativeStackMargin;
  uint8_t* stackTop = TopFrame ? reinterpret_cast<uint8_t*>(TopFrame) : reinterpret_cast<uint8_t*>(StackBounds().top);
  nativeStackLimit = stackTop - s.nativeStackBytes;

  // Entries beyond those the symbol payload can name would never be used: they are not laid out.
  if (s.symbolEntries > kMaxSymbolEntries) s.symbolEntries = kMaxSymbolEntries;
  int64_t fixedZones = 16LL * s.symbolEntries + 4LL * s.lispStackWords + kZoneAlignment +
                       4LL * s.prologStackWords;
  int64_t surplus = budget - (s.handleReserve + fixedZones + 8LL * s.cells + s.minIndirectBytes);
  if (surplus < 0) MemoryTooSmall(1 - surplus / 1024);

  int64_t cells = s.cells + (surplus / 800) * s.cellSurplusPercent;
  if (cells > kMaxCellsAtStart) cells = kMaxCellsAtStart;
  s.cells = static_cast<int32_t>(cells);
  s.handleReserve += static_cast<int32_t>((surplus / 100) * s.handleSurplusPercent);
  int64_t blockSize = budget - s.handleReserve;
  s.minIndirectBytes = static_cast<int32_t>(blockSize - (fixedZones + 8LL * s.cells));

  uint8_t* block = static_cast<uint8_t*>(NewPtr(static_cast<int32_t>(blockSize)));
  if (!block) MemoryTooSmall(blockSize / 1024);
  KernelBlock = block;
  KernelBlockSize = static_cast<uint32_t>(blockSize);

  SymbolTableBase = AlignUp(block, 16);
  SymbolTableSize = s.symbolEntries;
  LispStackBase = reinterpret_cast<uint32_t*>(SymbolTableBase + 16 * SymbolTableSize);
  LispStackEnd = LispStackBase + s.lispStackWords;
  LispStackLimit = LispStackEnd - kLispStackSlack;
  PrologStackBase = LispStackEnd;
  NodeSpaceBase = AlignUp(reinterpret_cast<uint8_t*>(PrologStackBase + s.prologStackWords), 8);
  CellCount = s.cells;
  IndirectStart = NodeSpaceBase + CellOffset(CellCount + 1);
  // The heap gets exactly the bytes the figures above give it; what the zones' alignment did not
  // use of its allowance stays unused at the end of the block.
  IndirectEnd = IndirectStart + s.minIndirectBytes;

  Node* cell0 = reinterpret_cast<Node*>(NodeSpaceBase);
  cell0->first = cell0->second = 0xFFFFFFFF;

  for (int32_t i = 0; i < SymbolTableSize; i++) {
    SymbolEntry* e = reinterpret_cast<SymbolEntry*>(SymbolTableBase) + i;
    *e = SymbolEntry{0, 0, 0, -1, -1};
  }
  FreeSymbolCount = SymbolTableSize;

  LispStackTop = LispStackBase;
  TrailTop = PrologStackBase + s.prologStackWords - 1;
  *TrailTop = END;

  ForgetCellsOutOfUse();
  ForgetCollectionHistory();
  HighestCellTaken = 0;
  FreeListHead = ChainCellsInUse(1, CellCount, &FreeCellCount);

  chainTail = TakeFreeCell(NIL, NIL);
  TempString = IndirectStart;
  *TempString = 0;
  EmptyString = NewIndirect(1, TAG_STRING, NODE_STRING);

  SetCurrentSelf(ROOT_CLASS);
  InternSymbolValue("nil", NIL);
  T = InternSymbol("t");
  SetEntryValue(SymbolEntryOf(T), T);
}

// The values that pins and the parking slot name die with the block.
void DisposeMemory() {
  if (!KernelBlock) return;
  ForgetAllBodies();
  ForgetClauseIndexes();
  DropParkedException();
  ClearPins();
  DisposePtr(KernelBlock);
  KernelBlock = nullptr;
  NodeSpaceBase = nullptr;
  DisposeAllHandles();
}

uint32_t IndirectChainTail() { return chainTail; }
void SetIndirectChainTail(uint32_t offset) { chainTail = offset; }

static bool RoomFor(uint32_t n) {
  return n <= static_cast<uint64_t>(IndirectEnd - TempString) && FreeCellCount >= 2;
}

// After the collection its words are cleared from below the caller: the frames that fit the space
// are made over them, and a collection that moves cells for a block would read them as values and
// keep the cells they name in place.
void ReserveIndirect(uint32_t n) {
  const bool cellsRanOut = FreeCellCount < 2;
  const bool heapRanOut = n > static_cast<uint64_t>(IndirectEnd - TempString);
  if (!cellsRanOut && !heapRanOut && !TortureCollectionDue()) return;
  CollectGarbage();
  ClearStackBelow();
  if (FitNodeSpace(n, cellsRanOut, heapRanOut) && RoomFor(n)) return;
  OutOfMemory();
}

// NewNode's way to a free cell through a collection, out of line: kept inline, what it holds across
// the collection cost every allocation a saved register.
[[gnu::noinline]] static void CollectForNode() {
  const bool cellsRanOut = FreeCellCount < 2;
  CollectGarbage();
  ClearStackBelow();
  if (!FitNodeSpace(0, cellsRanOut, false) || FreeCellCount < 2) OutOfMemory();
}

Value NewNode(Value tag, uint32_t first, uint32_t second) {
  if (FreeCellCount < 2 || TortureCollectionDue()) CollectForNode();
  return tag | TakeFreeCell(first, second);
}

Value NewIndirect(uint32_t n, Value valueTag, Value nodeTag) {
  uint32_t fresh = TakeFreeCell(NIL, NIL);
  uint32_t node = chainTail;
  Node* boxed = reinterpret_cast<Node*>(NodeSpaceBase + node);
  boxed->first = nodeTag | fresh;
  boxed->second = BlockOffset(TempString);
  TempString += (n + 1) & ~1u;
  chainTail = fresh;
  return valueTag | node;
}

Value NewRawBlock(uint32_t n) {
  uint32_t total = n + 4;
  ReserveIndirect(total);
  memcpy(TempString, &total, 4);
  return NewIndirect(total, TAG_RAW_BLOCK, NODE_RAW);
}

bool GrowNodes(int32_t n) {
  if (!MemoryGrowable) return false;
  if (n <= kMinNodeGrowth) n = kMinNodeGrowth;
  if (static_cast<int64_t>(CellCount) + n >= kCellLimit) return false;
  uint32_t bytes = 8u * static_cast<uint32_t>(n);
  if (!MoveIndirects(bytes)) return false;
  int32_t added = 0;
  uint32_t first = ChainCellsInUse(CellCount + 1, CellCount + n, &added);
  if (FreeListHead == 0) {
    FreeListHead = first;
  } else {
    uint32_t last = FreeListHead;
    while (reinterpret_cast<Node*>(NodeSpaceBase + last)->second)
      last = reinterpret_cast<Node*>(NodeSpaceBase + last)->second;
    reinterpret_cast<Node*>(NodeSpaceBase + last)->second = first;
  }
  FreeCellCount += added;
  CellCount += n;
  PrefSettings.cells = CellCount;
  return true;
}

// Moves the used part of the IndirectHeap by delta bytes (up when positive) and its start with it.
static void SlideIndirects(int64_t delta) {
  memmove(IndirectStart + delta, IndirectStart, TempString - IndirectStart);
  IndirectStart += delta;
  TempString += delta;
  PrefSettings.minIndirectBytes -= static_cast<int32_t>(delta);
  for (uint32_t node = GetPayload(EmptyString); node != chainTail;) {
    Node* boxed = reinterpret_cast<Node*>(NodeSpaceBase + node);
    boxed->second += static_cast<uint32_t>(delta);
    node = boxed->first & kPayloadMask;
  }
}

// The free cells carry the mark bit while the cells at the end are looked at; no collection can
// run meanwhile, as nothing here allocates.
bool ShrinkNodes(int32_t least, int32_t keepFree) {
  auto cell = [](int32_t index) { return reinterpret_cast<Node*>(NodeSpaceBase + CellOffset(index)); };
  for (uint32_t c = FreeListHead; c; c = cell(c / 8)->second) cell(c / 8)->first |= kMarkBit;
  const std::vector<int32_t>& outOfUse = CellsOutOfUse();
  auto isFree = [&](int32_t index) { return (cell(index)->first & kMarkBit) != 0; };
  auto holdsNoNode = [&](int32_t index) {
    return isFree(index) || std::binary_search(outOfUse.begin(), outOfUse.end(), index);
  };
  // The cells that will be left: all but the run at the end that holds no node, less what of the
  // run keeps keepFree cells free.
  int32_t count = CellCount, freeAbove = 0;
  for (; count > 2 && holdsNoNode(count); count--) freeAbove += isFree(count);
  for (; count < CellCount && FreeCellCount - freeAbove < keepFree; count++)
    freeAbove -= isFree(count + 1);
  const bool shrink = least > 0 && CellCount - count >= least;
  uint32_t* link = &FreeListHead;
  for (uint32_t c = FreeListHead; c;) {
    Node* free = cell(c / 8);
    free->first &= ~kMarkBit;
    const uint32_t next = free->second;
    if (shrink && c > CellOffset(count)) *link = next;
    else link = &free->second;
    c = next;
  }
  if (!shrink) return false;
  const int32_t given = CellCount - count;
  FreeCellCount -= freeAbove;
  if (HighestCellTaken > count) HighestCellTaken = count;
  CellCount = count;
  PrefSettings.cells = count;
  SlideIndirects(-8 * static_cast<int64_t>(given));
  return true;
}

// Refuses a slide larger than the free part, which would overwrite blocks in use.
bool MoveIndirects(uint32_t n) {
  if (static_cast<uint32_t>(IndirectEnd - TempString) < n) return false;
  SlideIndirects(n);
  return true;
}

// --- primitives ---

static Value List7(int64_t a, int64_t b, int64_t c, int64_t d, int64_t e, int64_t f, int64_t g) {
  const int64_t figures[] = {a, b, c, d, e, f, g};
  Value list = NIL;
  for (int i = 6; i >= 0; i--) list = Cons(LongToValue(static_cast<int32_t>(figures[i])), list);
  return list;
}

static Value PrimMemoryGrowable() { return Bool(MemoryGrowable); }

static Value PrimSetMemoryGrowable(Value flag) {
  MemoryGrowable = IsTrue(flag);
  return NO_VALUE;
}

static Value PrimGrowNodes(Value n) {
  int32_t count = ValueToLong(n);
  CollectGarbage();
  return Bool(GrowNodes(count));
}

// Gives the free end of the IndirectHeap back to the handle reserve; the block shrinks in place.
static Value PrimGrowHeap(Value n) {
  int32_t bytes = ValueToLong(n);
  if (bytes < 0) RaiseError(kErrBadArgument, n);
  int64_t free = IndirectEnd - TempString;
  if (!MemoryGrowable || free < bytes) return NIL;
  if (free >= static_cast<int64_t>(bytes) + kHeapGrowthBonus) bytes += kHeapGrowthBonus;
  else if (free >= 2LL * bytes) bytes *= 2;
  if (SetPtrSize(KernelBlock, static_cast<int32_t>(KernelBlockSize - bytes)) != KernelBlock) return NIL;
  KernelBlockSize -= bytes;
  IndirectEnd -= bytes;
  PrefSettings.minIndirectBytes -= bytes;
  PrefSettings.handleReserve += bytes;
  return T;
}

static Value PrimMoveIndirects(Value n) {
  int32_t bytes = ValueToLong(n);
  if (bytes < 0 || !MoveIndirects(static_cast<uint32_t>(bytes))) RaiseError(kErrBadArgument, n);
  return NO_VALUE;
}

// The symbol table and the node space are followed by zones in use: the only move that leaves
// every zone intact is none.
static Value PrimMoveZone(Value n) {
  if (ValueToLong(n) != 0) RaiseError(kErrBadArgument, n);
  return NO_VALUE;
}

static Value PrimMoveStack(Value n) {
  ValueToLong(n);
  return NO_VALUE;
}

static Value PrimSpace() {
  const PrefSettingsBlock& s = PrefSettings;
  return List7(s.symbolEntries, s.lispStackWords, s.prologStackWords, s.cells, s.minIndirectBytes,
               s.handleReserve, s.nativeStackBytes);
}

static Value PrimFreeSpace() {
  volatile uint8_t here = 0;
  int64_t reserve = PrefSettings.handleReserve < FreeMem() ? PrefSettings.handleReserve : FreeMem();
  return List7(FreeSymbolCount, LispStackLimit - LispStackTop, TrailTop - PrologStackBase, FreeCellCount,
               IndirectEnd - TempString, reserve, const_cast<uint8_t*>(&here) - nativeStackLimit);
}

static Value PrimSpaceSize() { return List7(16, 4, 4, 8, 1, 1, 1); }

static Value PrimPrintTraceString(Value) { return NO_VALUE; }

// --- module ---

namespace {
class MemoryModule : public Module {
 public:
  MemoryModule() : Module("Kernel/Memory") {}
  void Init() override {
    Module::Init();
    DefinePrimitive0("memory-growable?", PrimMemoryGrowable);
    DefinePrimitive1("set-memory-growable?", PrimSetMemoryGrowable);
    DefinePrimitive1("grow-nodes", PrimGrowNodes);
    DefinePrimitive1("grow-heap", PrimGrowHeap);
    DefinePrimitive1("move-indirects", PrimMoveIndirects);
    DefinePrimitive1("move-symbols", PrimMoveZone);
    DefinePrimitive1("move-nodes", PrimMoveZone);
    DefinePrimitive1("move-lisp-stack", PrimMoveStack);
    DefinePrimitive1("move-prolog-stack", PrimMoveStack);
    DefinePrimitive0("space-subr", PrimSpace);
    DefinePrimitive0("free-space-subr", PrimFreeSpace);
    DefinePrimitive0("space-size-subr", PrimSpaceSize);
    DefinePrimitive1("print-trace-string", PrimPrintTraceString);
  }
};
MemoryModule module;
}  // namespace
Module& KernelMemoryModule = module;
