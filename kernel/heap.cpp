// Handles over Win32 moveable global memory, NewPtr blocks, and the memory primitives of the language.
#include "kernel/heap.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/heap_blocks.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/pointer_arguments.h"
#include "kernel/pointer_type.h"
#include "kernel/printer.h"
#include "kernel/settings_block.h"
#include "kernel/type_printer.h"

// Gives out small integer handles that index one table of entries, each owning a movable memory
// block. Allocating or resizing first asks Compact whether room is left, and Compact may purge
// blocks that are marked purgeable and not locked, so code that needs an address across an
// allocation must hold a lock. Fixed blocks are built on the same table: each is a handle locked
// at birth whose first word names the handle, so an address leads back to its entry. The language
// primitives turn values into handles or raw addresses, and those that read or write memory go
// through RawAccess, which checks bounds and page protection first.
constexpr int32_t kHandleTableGrowth = 32;        // entries added at each growth
constexpr int32_t kMaxHandleEntries = INT16_MAX;  // the entry count is a 16-bit number
constexpr int64_t kVirtualMemoryKeep = 1000000;   // left to the system by FreeMem
constexpr int32_t kPtrHeaderSize = 4;             // the handle word before a NewPtr address
constexpr int32_t kMaxPtrSize = INT32_MAX - kPtrHeaderSize;
constexpr size_t kPointerTextSize = 512;  // a kind's name, a resource or record name of 255 characters, numbers

namespace {

// A live entry with size 0 has no block, whether it was made empty, resized to 0 or purged; the
// entry itself does not tell these apart.
struct HandleEntry {
  int32_t size;        // -1 free, 0 empty, else the block's size
  HGLOBAL memory;      // null for a free or empty entry
  Handle nextFree;     // the next entry of the free list while this one is free
  uint8_t purgeable;
  uint8_t owner;       // HandleOwner
};

// bytesInUse is the sum of the sizes of the entries that own a block, so each path that gives,
// takes or resizes a block must adjust it.
struct {
  HGLOBAL block;  // the entries, kept locked
  HandleEntry* entries;
  int32_t count;
  Handle freeHead;  // 0 when the list is empty; entry 0 lies at its bottom
  int64_t bytesInUse;
} HandleTable;

HandleReloader reloaders[kHandleOwnerKinds];

// Dead, out-of-range and zero handles give null, while an empty or purged one is live. The result
// points into the table, so it must not be kept across a call that may grow the table, such as
// NewHandle.
HandleEntry* LiveEntry(Handle h) {
  if (h == 0 || h >= HandleTable.count) return nullptr;
  HandleEntry* e = &HandleTable.entries[h];
  return e->size >= 0 ? e : nullptr;
}

UINT LockCount(HGLOBAL memory) { return BlockLockCount(memory); }

void UnlockFully(HGLOBAL memory) {
  for (UINT n = LockCount(memory); n > 0; n--) BlockUnlock(memory);
}

// The list is last in, first out: a handle just freed is the next one handed out. Until then size
// -1 makes LiveEntry treat it as dead.
void PushFree(Handle h) {
  HandleEntry& e = HandleTable.entries[h];
  e = HandleEntry{-1, nullptr, HandleTable.freeHead, 0, kNoOwner};
  HandleTable.freeHead = h;
}

// Purges every purgeable unlocked block except keep's, which is being resized.
uint32_t Compact(uint32_t bytes, Handle keep) {
  int64_t free = FreeMem();
  // With more room than asked for, nothing is purged. Otherwise the loop takes every block it may,
  // not just enough of them.
  if (bytes < free) return static_cast<uint32_t>(free);
  int64_t freed = 0;
  for (int32_t h = 1; h < HandleTable.count; h++) {
    HandleEntry& e = HandleTable.entries[h];
    if (h == keep || e.size <= 0 || !e.memory || !e.purgeable || LockCount(e.memory)) continue;
    BlockFree(e.memory);
    // The handle stays live with size 0, so its holder can still pass it to ReloadPurgedHandle.
    e.memory = nullptr;
    HandleTable.bytesInUse -= e.size;
    freed += e.size;
    e.size = 0;
  }
  return static_cast<uint32_t>(std::min<int64_t>(free + freed, UINT32_MAX));
}

}  // namespace

// --- native operations: handles ---

void GrowHandleTable() {
  int32_t count = HandleTable.count + kHandleTableGrowth;
  // The table grows in steps of 32, so the last size that passes is 1023 * 32 = 32736 entries; the
  // next, 32768, exceeds 32767 and raises the error.
  if (count > kMaxHandleEntries) RaiseError(kErrMemory, NIL);
  SIZE_T bytes = static_cast<SIZE_T>(count) * sizeof(HandleEntry);
  HGLOBAL block = HandleTable.block;
  if (block) GlobalUnlock(block);
  HGLOBAL grown = block ? GlobalReAlloc(block, bytes, GMEM_MOVEABLE) : GlobalAlloc(GMEM_MOVEABLE, bytes);
  // A failed GlobalReAlloc leaves the old block valid, so the lock on the next line restores the
  // entries pointer on failure as well as on success.
  if (grown) HandleTable.block = grown;
  if (HandleTable.block) HandleTable.entries = static_cast<HandleEntry*>(GlobalLock(HandleTable.block));
  if (!grown) RaiseError(kErrMemory, NIL);  // the table stays as it was
  // Pushed in rising order, so the highest new entry is handed out first.
  for (int32_t h = HandleTable.count; h < count; h++) PushFree(static_cast<Handle>(h));
  // Raised only after the new entries are filled in, because LiveEntry trusts any index below
  // count. The first growth hands out 31 down to 1; entry 1 links to 0, which reads as an empty
  // list, so entry 0 is never given to a caller.
  HandleTable.count = count;
}

// Returns 0 for a negative size or when the block cannot be allocated, but raises an error when
// the table cannot grow. The result of CompactMem is not looked at: the budget prompts purging,
// and only BlockAlloc decides whether the request fails.
Handle NewHandle(int32_t bytes) {
  if (bytes < 0) return 0;
  CompactMem(static_cast<uint32_t>(bytes));
  if (!HandleTable.freeHead) GrowHandleTable();
  Handle h = HandleTable.freeHead;
  // The reference is taken after the possible growth, which may move the entries.
  HandleEntry& e = HandleTable.entries[h];
  HandleTable.freeHead = e.nextFree;
  e = HandleEntry{bytes, nullptr, 0, 0, kNoOwner};
  if (bytes) {
    e.memory = BlockAlloc(static_cast<SIZE_T>(bytes));
    if (!e.memory) {
      // The entry goes back to the list before bytesInUse has counted the size, so nothing needs
      // subtracting.
      PushFree(h);
      return 0;
    }
    HandleTable.bytesInUse += bytes;
  }
  return h;
}

Handle NewHandleOrError(int32_t bytes) {
  Handle h = NewHandle(bytes);
  if (!h) RaiseError(kErrMemory, NIL);
  return h;
}

// Zero and dead handles are ignored. Locks still held do not stop the disposal, so addresses
// obtained from HLock end here.
void DisposeHandle(Handle h) {
  HandleEntry* e = LiveEntry(h);
  if (!e) return;
  if (e->memory) {
    HandleTable.bytesInUse -= e->size;
    UnlockFully(e->memory);
    BlockFree(e->memory);
  }
  PushFree(h);
}

// The result 0 stands for a dead handle as well as an empty or purged one; IsLiveHandle tells them
// apart.
int32_t GetHandleSize(Handle h) {
  HandleEntry* e = LiveEntry(h);
  return e ? e->size : 0;
}

// A locked block is resized in place only, so the address its lockers hold stays valid; a block
// that cannot shrink in place keeps its memory and takes the smaller size.
bool SetHandleSize(Handle h, int32_t bytes) {
  HandleEntry* e = LiveEntry(h);
  // The result is true on failure, which here includes a dead handle and a negative size.
  if (!e || bytes < 0) return true;
  // Size 0 frees the block even while it is locked. The handle remains live and can be given
  // memory again by a later call.
  if (bytes == 0) {
    if (e->memory) {
      UnlockFully(e->memory);
      BlockFree(e->memory);
    }
    HandleTable.bytesInUse -= e->size;
    e->memory = nullptr;
    e->size = 0;
    return false;
  }
  // Passing h as the block to keep matters because it may itself be purgeable and unlocked;
  // purging it here would lose the contents about to be resized.
  Compact(static_cast<uint32_t>(bytes), h);
  if (!e->memory) {
    e->memory = BlockAlloc(static_cast<SIZE_T>(bytes));
    if (!e->memory) return true;
  } else if (HGLOBAL m = BlockReAlloc(e->memory, static_cast<SIZE_T>(bytes), LockCount(e->memory) != 0)) {
    e->memory = m;
  } else if (bytes > e->size) {
    // Only a failed growth is reported, with block and size unchanged. If a 100-byte block cannot
    // be cut to 40, control goes on and records 40 over the same memory.
    return true;
  }
  // An entry that was empty has size 0 here, so the full new size is added; going from 100 to 40
  // adds -60.
  HandleTable.bytesInUse += bytes - e->size;
  e->size = bytes;
  return false;
}

void SetHandleSizeOrError(Handle h, int32_t bytes) {
  if (SetHandleSize(h, bytes)) RaiseError(kErrMemory, NIL);
}

// Raises the same error for dead, empty and purged handles, so callers that may meet an empty one
// test the size first, as CopyHandle and EqualHandles do. Each successful call needs its own
// HUnlock; until then Compact passes the block over.
void* HLock(Handle h) {
  HandleEntry* e = LiveEntry(h);
  void* address = e && e->size > 0 && e->memory ? BlockLock(e->memory) : nullptr;
  if (!address) RaiseError(kErrPurgedHandle, NIL);
  return address;
}

// Does nothing for a dead or emptied handle, so an unlock that comes after SetHandleSize(h, 0) has
// no effect.
void HUnlock(Handle h) {
  HandleEntry* e = LiveEntry(h);
  if (e && e->size != 0 && e->memory) BlockUnlock(e->memory);
}

// Only marks the handle; the block goes when a later Compact finds room short and the block
// unlocked.
void HPurge(Handle h) {
  if (HandleEntry* e = LiveEntry(h)) e->purgeable = 1;
}

void HNoPurge(Handle h) {
  if (HandleEntry* e = LiveEntry(h)) e->purgeable = 0;
}

bool IsLiveHandle(Handle h) { return LiveEntry(h) != nullptr; }

// A dead handle counts as empty too.
bool IsHandleEmpty(Handle h) {
  HandleEntry* e = LiveEntry(h);
  return !e || !e->memory;
}

bool EqualHandles(Handle a, Handle b) {
  if (!IsLiveHandle(a) || !IsLiveHandle(b)) return false;
  int32_t size = GetHandleSize(a);
  if (size != GetHandleSize(b)) return false;
  // Two empty handles are equal, and must be settled here because locking an empty handle raises
  // an error.
  if (size == 0) return true;
  HandleLock lockA(a), lockB(b);
  return memcmp(lockA.Address(), lockB.Address(), static_cast<size_t>(size)) == 0;
}

// The source is locked before the copy is made, so making it cannot purge the source.
Handle CopyHandle(Handle h) {
  // The copy starts unpurgeable and without an owner, whatever the source had; only the bytes are
  // carried over.
  if (!IsLiveHandle(h)) return 0;
  int32_t size = GetHandleSize(h);
  if (size == 0) return NewHandle(0);
  HandleLock source(h);
  Handle copy = NewHandle(size);
  if (!copy) return 0;
  HandleLock target(copy);
  memcpy(target.Address(), source.Address(), static_cast<size_t>(size));
  return copy;
}

void* DetachHandle(Handle h) {
  HandleEntry* e = LiveEntry(h);
  if (!e) return nullptr;
  HGLOBAL memory = e->memory;
  HandleTable.bytesInUse -= e->size;
  // The entry is freed but the memory is not: it now belongs to the caller. The block was read out
  // above because PushFree clears the entry.
  PushFree(h);
  return BlockToGlobal(memory);
}

// On success the handle owns the block. A result of 0 leaves it with the caller, as for null, a
// zero size or a size beyond 31 bits. The size recorded is GlobalSize's, which can exceed what was
// first asked for.
Handle AdoptGlobal(void* memory) {
  SIZE_T size = memory ? GlobalSize(memory) : 0;
  if (size == 0 || size > INT32_MAX) return 0;
  // A handle of size 0 gets an entry without a block, ready to receive the adopted one.
  Handle h = NewHandle(0);
  if (!h) return 0;
  HandleEntry& e = HandleTable.entries[h];
  e.memory = BlockFromGlobal(memory);
  e.size = static_cast<int32_t>(size);
  HandleTable.bytesInUse += e.size;
  return h;
}

uint32_t CompactMem(uint32_t bytes) { return Compact(bytes, 0); }

int32_t FreeMem() {
  // NewHandle may pass the budget, so this case does occur. With 0 returned, the early exit in
  // Compact fails even for 0 bytes, and each allocation tries to purge.
  if (HandleTable.bytesInUse > MemoryBudget) return 0;
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  GlobalMemoryStatusEx(&status);
  int64_t virtualRoom = static_cast<int64_t>(status.ullAvailVirtual) - kVirtualMemoryKeep;
  // The smaller limit wins: with 5000000 bytes left in the budget and 3000000 of address space,
  // 2000000 are reported. With only 900000 of address space the difference is negative and the
  // result is 0.
  int64_t room = std::min<int64_t>(MemoryBudget - HandleTable.bytesInUse, virtualRoom);
  return static_cast<int32_t>(std::max<int64_t>(room, 0));
}

void DisposeAllHandles() {
  for (int32_t h = 1; h < HandleTable.count; h++) {
    HandleEntry& e = HandleTable.entries[h];
    if (e.size <= 0 || !e.memory) continue;
    UnlockFully(e.memory);
    BlockFree(e.memory);
  }
  if (HandleTable.block) {
    GlobalUnlock(HandleTable.block);
    GlobalFree(HandleTable.block);
  }
  // With count 0 every old handle is dead, and the next NewHandle builds a new table from the
  // start. The registered reloaders are kept.
  HandleTable = {};
}

void SetHandleOwner(Handle h, HandleOwner owner) {
  if (HandleEntry* e = LiveEntry(h)) e->owner = owner;
}

HandleOwner GetHandleOwner(Handle h) {
  HandleEntry* e = LiveEntry(h);
  return e ? static_cast<HandleOwner>(e->owner) : kNoOwner;
}

void SetHandleReloader(HandleOwner owner, HandleReloader reload) {
  if (owner < kHandleOwnerKinds) reloaders[owner] = reload;
}

// True means the handle has memory on return, either because it never lost it or because the
// reloader of its owner brought it back.
bool ReloadPurgedHandle(Handle h) {
  HandleEntry* e = LiveEntry(h);
  if (!e) return false;
  if (e->memory) return true;
  HandleReloader reload = reloaders[e->owner];
  // The handle is looked up again instead of reading e, since the reloader may allocate handles
  // and so move the table. An owner with no reloader gives false.
  return reload && reload(h) && !IsHandleEmpty(h);
}

// --- native operations: non-relocatable blocks ---

void* NewPtr(int32_t bytes) {
  // The upper limit keeps the sum with the header within 32 bits. A request for 0 bytes still
  // makes a 4-byte block and so returns a real address.
  if (bytes < 0 || bytes > kMaxPtrSize) return nullptr;
  Handle h = NewHandle(bytes + kPtrHeaderSize);
  if (!h) return nullptr;
  // This lock is held for the life of the block, which keeps it from moving or being purged.
  // NewPtr(10) allocates 14 bytes at some address A, stores the handle in A to A+3 and returns
  // A+4.
  uint8_t* block = static_cast<uint8_t*>(HLock(h));
  uint32_t word = h;
  memcpy(block, &word, sizeof word);
  return block + kPtrHeaderSize;
}

void* NewPtrOrError(int32_t bytes) {
  void* p = NewPtr(bytes);
  if (!p) RaiseError(kErrMemory, NIL);
  return p;
}

// Finds the handle of a NewPtr address, or 0. The word before the address is only a candidate: it
// must name a live, locked handle whose block starts exactly at that word. The four bytes before
// the address must be readable.
Handle PtrHandle(const void* address) {
  if (!address) return 0;
  const uint8_t* block = static_cast<const uint8_t*>(address) - kPtrHeaderSize;
  uint32_t word;
  memcpy(&word, block, sizeof word);
  HandleEntry* e = word <= UINT16_MAX ? LiveEntry(static_cast<Handle>(word)) : nullptr;
  if (!e || !e->memory || LockCount(e->memory) == 0) return 0;
  // The extra lock serves only to learn the address; the next line brings the count back.
  bool same = BlockLock(e->memory) == block;
  BlockUnlock(e->memory);
  return same ? static_cast<Handle>(word) : 0;
}

// An address that PtrHandle does not recognise becomes handle 0, which DisposeHandle ignores.
void DisposePtr(void* address) { DisposeHandle(PtrHandle(address)); }

int32_t GetPtrSize(const void* address) {
  Handle h = PtrHandle(address);
  return h ? GetHandleSize(h) - kPtrHeaderSize : 0;
}

// Shrinking keeps the block locked, so it stays where it is; growing may move it.
void* SetPtrSize(void* address, int32_t bytes) {
  Handle h = PtrHandle(address);
  if (!h || bytes < 0 || bytes > kMaxPtrSize) return nullptr;
  int32_t size = bytes + kPtrHeaderSize;
  if (size <= GetHandleSize(h)) return SetHandleSize(h, size) ? nullptr : address;
  // The lock from NewPtr is lifted so that the block may move, and taken again whatever the
  // outcome. After success the old address may be stale and the returned one must be used; after
  // failure null is returned but the block lives on with its old size.
  HUnlock(h);
  bool failed = SetHandleSize(h, size);
  uint8_t* block = static_cast<uint8_t*>(HLock(h));
  return failed ? nullptr : block + kPtrHeaderSize;
}

// Walks the range region by region, since protection can change within it. A length of 0 is
// accepted at any address but null. The answer holds only until some page's state changes.
bool IsMemoryAccessible(const void* address, size_t length, bool writing) {
  constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                              PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  constexpr DWORD kWritable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  uintptr_t at = reinterpret_cast<uintptr_t>(address);
  // Rejects a range that wraps past the top of the address space, which the loop below would
  // otherwise take for an empty one.
  if (!address || at + length < at) return false;
  uintptr_t end = at + length;
  while (at < end) {
    MEMORY_BASIC_INFORMATION region;
    if (!VirtualQuery(reinterpret_cast<const void*>(at), &region, sizeof region)) return false;
    // Guard pages are refused although their base protection may allow access, because touching
    // one raises an exception.
    if (region.State != MEM_COMMIT || (region.Protect & PAGE_GUARD) ||
        !(region.Protect & (writing ? kWritable : kReadable)))
      return false;
    // Goes on at the end of the region, not one page further, so a large uniform block takes a
    // single query.
    at = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
  }
  return true;
}

// --- pointer arguments ---

Value PointerArgument(Value v) {
  if (GetTag(v) != TAG_POINTER) RaiseError(kErrBadArgument, v);
  return v;
}

// A null handle value passes as 0, for primitives that tolerate it; LiveHandleArgument is the
// stricter form.
Handle HandleArgument(Value v) {
  uintptr_t raw = reinterpret_cast<uintptr_t>(PointerType::GetRawPointer(PointerArgument(v)));
  if (raw == 0) return 0;
  // The range test must come before the cast: 0x10005 would otherwise be cut to 16 bits and taken
  // for handle 5.
  if (raw > UINT16_MAX || !IsLiveHandle(static_cast<Handle>(raw))) RaiseError(kErrBadArgument, v);
  return static_cast<Handle>(raw);
}

Handle LiveHandleArgument(Value v) {
  Handle h = HandleArgument(v);
  if (!h) RaiseError(kErrBadArgument, v);
  return h;
}

// Takes over h: if making the value raises an error, the handle is disposed here, as no value
// would exist to do it.
Value NewHandleValue(Handle h) {
  try {
    return PointerTypeAt(kHandleType).NewHandlePointer(h);
  } catch (...) {
    DisposeHandle(h);
    throw;
  }
}

static void CheckBounds(Value pointer, int64_t offset, uint32_t length, int32_t size) {
  // The sum is formed in 64 bits, so it cannot wrap. In a block of 10 bytes, offset 6 with length
  // 4 just fits and offset 7 does not.
  if (offset < 0 || offset + length > size) RaiseError(kErrBadArgument, pointer);
}

// How strictly an access is checked depends on the pointer's type. Handles and NewPtr blocks have
// a known size, which offset and length must respect; other pointers are checked only for null and
// for page access, and may take negative offsets.
RawAccess::RawAccess(Value pointer, int64_t offset, uint32_t length, bool writing) {
  const PointerType& type = PointerTypeOf(PointerArgument(pointer));
  void* raw = PointerType::GetRawPointer(pointer);
  if (type.IsHandleKind()) {
    Handle h = LiveHandleArgument(pointer);
    // The lock is a member, so the address stays valid as long as this object lives.
    raw = lock_.emplace(h).Address();
    CheckBounds(pointer, offset, length, GetHandleSize(h));
  } else if (type.Index() == kMemoryPointerType) {
    if (!PtrHandle(raw)) RaiseError(kErrBadArgument, pointer);
    CheckBounds(pointer, offset, length, GetPtrSize(raw));
  }
  address_ = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(raw) + offset);
  if (!raw || !IsMemoryAccessible(address_, length, writing)) RaiseError(kErrBadArgument, pointer);
}

// --- primitives ---

namespace {

// Adds up the END-terminated offsets in 64 bits, so that several large ones do not overflow; with
// none the sum is 0.
int64_t SumOffsets(const Value* offsets) {
  int64_t sum = 0;
  for (; *offsets != END; offsets++) sum += ValueToLong(*offsets);
  return sum;
}

// Mac order reads big-endian and IBM order little-endian, both with positive codes only. Host
// order is little-endian unless the code is negative.
enum ByteOrder { kHostOrder, kMacOrder, kIbmOrder };

struct Width {
  uint32_t bytes;
  bool bigEndian;
  bool isSigned;
};

// Size codes: 1 byte, 2 unsigned 16-bit, 3 signed 16-bit, 4 signed 32-bit; in host order a
// negative code of 2 to 4 reads big-endian. Signed codes are not stored.
Width DecodeSize(Value codeValue, ByteOrder order, bool store) {
  int32_t code = GetFixnum(codeValue);
  int32_t magnitude = code < 0 ? -code : code;
  bool valid = (code >= 1 && code <= 4) || (order == kHostOrder && code >= -4 && code <= -2);
  // Code -1 is refused, since a single byte has no order. A store takes neither 3 nor -3; codes 2
  // and -2 write the same 16 bits.
  if (!valid || (store && magnitude == 3)) RaiseError(kErrBadArgument, MakeFixnum(code));
  uint32_t bytes = magnitude == 1 ? 1 : magnitude == 4 ? 4 : 2;
  // For example, -3 in host order gives two bytes, big-endian and signed.
  return Width{bytes, order == kMacOrder || code < 0, magnitude >= 3};
}

// Bytes 12 34 (hex) read with code 2 in host order give 0x3412 = 13330, and with code -2 they give
// 0x1234 = 4660.
Value ReadMemory(Value code, ByteOrder order, Value pointer, const Value* offsets) {
  Width w = DecodeSize(code, order, false);
  RawAccess access(pointer, SumOffsets(offsets), w.bytes, false);
  const uint8_t* p = access.Address();
  uint32_t n = 0;
  for (uint32_t i = 0; i < w.bytes; i++)
    n |= static_cast<uint32_t>(p[i]) << (8 * (w.bigEndian ? w.bytes - 1 - i : i));
  if (w.bytes == 4) return LongToValue(static_cast<int32_t>(n));
  // The narrowing cast extends the sign: 0xFFFE becomes -2 under code 3, but stays 65534 under
  // code 2.
  if (w.bytes == 2 && w.isSigned) return MakeFixnum(static_cast<int16_t>(n));
  return MakeFixnum(static_cast<int32_t>(n));
}

// The pointer is the first of the rest arguments, the offsets follow it.
Value WriteMemory(Value code, ByteOrder order, Value value, const Value* rest) {
  Width w = DecodeSize(code, order, true);
  // Without a pointer argument NIL is used and rest stays on END, so SumOffsets still finds its
  // terminator and RawAccess refuses the NIL.
  Value pointer = *rest == END ? NIL : *rest++;
  // Only the 4-byte code converts the value as a number. The narrower ones keep the low bits of
  // its payload, so 0x1234 stored with code 1 writes 0x34.
  uint32_t n = w.bytes == 4 ? static_cast<uint32_t>(ValueToLong(value)) : GetPayload(value);
  RawAccess access(pointer, SumOffsets(rest), w.bytes, true);
  uint8_t* p = access.Address();
  for (uint32_t i = 0; i < w.bytes; i++)
    p[i] = static_cast<uint8_t>(n >> (8 * (w.bigEndian ? w.bytes - 1 - i : i)));
  return value;
}

Value PrimNewPtr(Value bytes) { return PointerTypeAt(kMemoryPointerType).NewPointer(NewPtr(ValueToLong(bytes))); }

Value PrimDisposePtr(Value pointer) {
  void* raw = PointerType::GetRawPointer(PointerArgument(pointer));
  // A null pointer is let through, but any other address must be the start of a NewPtr block.
  if (raw && !PtrHandle(raw)) RaiseError(kErrBadArgument, pointer);
  DisposePtrValue(pointer);
  return NO_VALUE;
}

Value PrimNewHandle(Value bytes) { return NewHandleValue(NewHandle(ValueToLong(bytes))); }

Value PrimDisposeHandle(Value handle) {
  // Called only for its checks; a null handle passes them.
  HandleArgument(handle);
  DisposeHandleValue(handle);
  return NO_VALUE;
}

Value PrimCopyHandle(Value handle) { return NewHandleValue(CopyHandle(LiveHandleArgument(handle))); }

Value PrimGetHandleSize(Value handle) { return LongToValue(GetHandleSize(LiveHandleArgument(handle))); }

Value PrimSetHandleSize(Value handle, Value bytes) {
  SetHandleSize(LiveHandleArgument(handle), ValueToLong(bytes));
  return NO_VALUE;
}

Value PrimIsPureHandle(Value pointer) { return Bool(PointerTypeOf(PointerArgument(pointer)).IsPureHandle()); }

Value PrimWithLockedHandle(Value handle, Value function) {
  if (handle == NIL) return NIL;
  Handle h = HandleArgument(handle);
  // Null, empty and purged handles give nil without calling the function, because locking them
  // would raise an error.
  if (!h || GetHandleSize(h) == 0) return NIL;
  HandleLock lock(h);
  // The pointer handed to the function is good only during the call, as the lock ends when this
  // primitive returns.
  return CallFunction(function, NewGenericPointer(lock.Address()), LongToValue(GetHandleSize(h)), END);
}

Value PrimHPurge(Value handle) {
  HPurge(HandleArgument(handle));
  return NO_VALUE;
}

Value PrimHNoPurge(Value handle) {
  HNoPurge(HandleArgument(handle));
  return NO_VALUE;
}

Value PrimCompactMemory(Value bytes) { return ULongToValue(CompactMem(ValueToULong(bytes))); }

// This is the same strict comparison that Compact makes, so true means that allocating this many
// bytes would purge nothing at that moment.
Value PrimIsSpaceAvailable(Value bytes) { return Bool(ValueToLong(bytes) < FreeMem()); }

Value PrimIsEqualBlock(Value a, Value b, Value count) {
  uint32_t n = ValueToULong(count);
  // A count of 0 is true before either pointer is looked at, so their kinds are not checked in
  // that case.
  if (n == 0) return T;
  RawAccess first(a, 0, n, false), second(b, 0, n, false);
  return Bool(memcmp(first.Address(), second.Address(), n) == 0);
}

Value PrimBlockMove(Value source, Value destination, Value count) {
  int32_t n = ValueToLong(count);
  // Must precede the casts below, which would turn a negative count into a huge unsigned length.
  if (n < 0) RaiseError(kErrBadArgument, count);
  if (n == 0) return NO_VALUE;
  RawAccess from(source, 0, static_cast<uint32_t>(n), false), to(destination, 0, static_cast<uint32_t>(n), true);
  // The two ranges may overlap, for instance when one pointer was derived from the other with
  // add-ptr, so memcpy would not do.
  memmove(to.Address(), from.Address(), static_cast<size_t>(n));
  return NO_VALUE;
}

Value PrimNullPtr() { return NewGenericPointer(nullptr); }

// Nil counts as a null pointer; any other value that is not a pointer is an error.
Value PrimIsNullPtr(Value x) { return Bool(x == NIL || !PointerType::GetRawPointer(PointerArgument(x))); }

Value PrimIsPtrEqual(Value a, Value b) {
  return Bool(PointerType::GetRawPointer(PointerArgument(a)) == PointerType::GetRawPointer(PointerArgument(b)));
}

// Negative small integers stand for addresses from 0xFF800000 up, as their 32-bit pattern.
Value PrimNumberToPointer(Value number) {
  // Going through 32 unsigned bits keeps the upper half zero on a 64-bit build: -1 becomes
  // 0xFFFFFFFF, not an address of all ones.
  uint32_t address = IsFixnum(number) ? static_cast<uint32_t>(GetFixnum(number)) : ValueToULong(number);
  return NewGenericPointer(reinterpret_cast<void*>(static_cast<uintptr_t>(address)));
}

// An address beyond 32 bits (the 64-bit build only) has no integer form: kernel error 2.
Value PrimPointerToNumber(Value pointer) {
  uintptr_t raw = reinterpret_cast<uintptr_t>(PointerType::GetRawPointer(PointerArgument(pointer)));
  if (raw > UINT32_MAX) RaiseError(kErrBadArgument, pointer);
  return ULongToValue(static_cast<uint32_t>(raw));
}

// The result is a generic pointer, so later accesses through it are no longer bounded by the size
// of the block it came from, only by page access.
Value PrimAddPtr(Value pointer, Value* offsets) {
  uintptr_t raw = reinterpret_cast<uintptr_t>(PointerType::GetRawPointer(PointerArgument(pointer)));
  return NewGenericPointer(reinterpret_cast<void*>(raw + SumOffsets(offsets)));
}

Value PrimMref(Value code, Value pointer, Value* offsets) { return ReadMemory(code, kHostOrder, pointer, offsets); }
Value PrimMrefMac(Value code, Value pointer, Value* offsets) { return ReadMemory(code, kMacOrder, pointer, offsets); }
Value PrimMrefIbm(Value code, Value pointer, Value* offsets) { return ReadMemory(code, kIbmOrder, pointer, offsets); }
// The mset forms take the value before the pointer, so the pointer arrives as the first element of
// rest.
Value PrimMset(Value code, Value value, Value* rest) { return WriteMemory(code, kHostOrder, value, rest); }
Value PrimMsetMac(Value code, Value value, Value* rest) { return WriteMemory(code, kMacOrder, value, rest); }
Value PrimMsetIbm(Value code, Value value, Value* rest) { return WriteMemory(code, kIbmOrder, value, rest); }

Value PrimResetStackFlag() { return NO_VALUE; }

// Display prints the same form; there is no readable form.
class PointerPrinter : public TypePrinter {
 public:
  void Print(Value v) override {
    char text[kPointerTextSize];
    FormatPointer(text, sizeof text, v);
    PrintCString(text);
  }
};

PointerPrinter pointerPrinter;

// --- module ---

class HeapModule : public Module {
 public:
  HeapModule() : Module("Interfac/Heap") {}
  void Init() override {
    Module::Init();
    SetTypePrinter(TAG_POINTER, &pointerPrinter);
    DefinePrimitive1("new-ptr", PrimNewPtr);
    DefinePrimitive1("dispose-ptr", PrimDisposePtr);
    DefinePrimitive1("new-handle", PrimNewHandle);
    DefinePrimitive1("dispose-handle", PrimDisposeHandle);
    DefinePrimitive1("copy-handle", PrimCopyHandle);
    DefinePrimitive1("get-handle-size", PrimGetHandleSize);
    DefinePrimitive2("set-handle-size", PrimSetHandleSize);
    DefinePrimitive1("pure-handle?", PrimIsPureHandle);
    DefinePrimitive2("with-locked-handle", PrimWithLockedHandle);
    DefinePrimitive1("hpurge", PrimHPurge);
    DefinePrimitive1("hnopurge", PrimHNoPurge);
    DefinePrimitive1("compact-memory", PrimCompactMemory);
    DefinePrimitive1("space-available?", PrimIsSpaceAvailable);
    DefinePrimitive3("equal-block?", PrimIsEqualBlock);
    DefinePrimitive3("block-move", PrimBlockMove);
    DefinePrimitive0("null-ptr", PrimNullPtr);
    DefinePrimitive1("null-ptr?", PrimIsNullPtr);
    DefinePrimitive2("ptr-equal?", PrimIsPtrEqual);
    DefinePrimitive1("number->pointer", PrimNumberToPointer);
    DefinePrimitive1("pointer->number", PrimPointerToNumber);
    DefinePrimitive1Rest("add-ptr", PrimAddPtr);
    DefinePrimitive2Rest("mref", PrimMref);
    DefinePrimitive2Rest("mref-mac", PrimMrefMac);
    DefinePrimitive2Rest("mref-ibm", PrimMrefIbm);
    DefinePrimitive2Rest("mset", PrimMset);
    DefinePrimitive2Rest("mset-mac", PrimMsetMac);
    DefinePrimitive2Rest("mset-ibm", PrimMsetIbm);
    DefinePrimitive0("reset-stack-flag", PrimResetStackFlag);
  }
};

HeapModule module;

}  // namespace

// The module object has internal linkage; this reference is the name by which other files can
// reach it.
Module& InterfacHeapModule = module;
