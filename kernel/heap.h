// Mac-style handles over Win32 global memory, non-relocatable blocks, and byte swapping.
#pragma once

#include <cstddef>
#include <cstdint>

// A handle is the index of its entry in the HandleTable, from 1; 0 is no handle.
typedef uint16_t Handle;

Handle NewHandle(int32_t bytes);
// NewHandle, raising kernel error 9 when no memory is had.
Handle NewHandleOrError(int32_t bytes);
// Disposing 0, or a handle that is not live, does nothing.
void DisposeHandle(Handle h);
// The block's size; 0 for an empty handle and for a handle that is not live.
int32_t GetHandleSize(Handle h);
// Answers true when the memory could not be had; the handle then keeps its memory and size.
bool SetHandleSize(Handle h, int32_t bytes);
void SetHandleSizeOrError(Handle h, int32_t bytes);
// Locks the block and answers its address; kernel error 60 for an empty handle or a failed lock.
void* HLock(Handle h);
void HUnlock(Handle h);
void HPurge(Handle h);
void HNoPurge(Handle h);
bool IsLiveHandle(Handle h);
bool IsHandleEmpty(Handle h);
bool EqualHandles(Handle a, Handle b);
Handle CopyHandle(Handle h);
// Frees the entry but not the memory, which the caller then owns (an HGLOBAL).
void* DetachHandle(Handle h);
// A new handle owning an existing moveable block (an HGLOBAL).
Handle AdoptGlobal(void* memory);
// Frees purgeable unlocked blocks unless fewer than bytes are free; answers FreeMem plus the bytes freed.
uint32_t CompactMem(uint32_t bytes);
// Room left under the memory budget, capped by the system's free virtual memory.
int32_t FreeMem();
// Adds free entries to the table; kernel error 9 when its block cannot grow.
void GrowHandleTable();
// At shutdown: frees every block still held, then the table.
void DisposeAllHandles();

// Non-relocatable blocks: a handle of bytes + 4 locked for good, its first word naming the handle.
void* NewPtr(int32_t bytes);
void* NewPtrOrError(int32_t bytes);
void DisposePtr(void* address);
// Frees a NewPtr block at the end of a unique_ptr's life.
struct PtrDisposer {
  void operator()(void* p) const { DisposePtr(p); }
};
// The handle behind an address made by NewPtr, or 0 when the address is not one.
Handle PtrHandle(const void* address);
int32_t GetPtrSize(const void* address);
// Answers the block's new address, or null on failure; a smaller size keeps the address.
void* SetPtrSize(void* address, int32_t bytes);

// True when every byte of the range is committed memory that may be read (and, when writing, written).
// The memory primitives check the addresses the language computes with it: a null or unmapped
// address is a kernel error, never a fault.
bool IsMemoryAccessible(const void* address, size_t length, bool writing);

// Owners of handles whose contents they can load again after a purge.
enum HandleOwner : uint8_t { kNoOwner = 0, kResourceOwner = 1, kRecordOwner = 2, kHandleOwnerKinds = 3 };
typedef bool (*HandleReloader)(Handle h);
void SetHandleOwner(Handle h, HandleOwner owner);
// kNoOwner for a handle that is not live.
HandleOwner GetHandleOwner(Handle h);
void SetHandleReloader(HandleOwner owner, HandleReloader reload);
// True when the handle holds its data, after asking its owner to load an emptied one again.
bool ReloadPurgedHandle(Handle h);

// Locks a handle for the life of the scope.
class HandleLock {
 public:
  explicit HandleLock(Handle h) : handle_(h), address_(HLock(h)) {}
  ~HandleLock() { Unlock(); }
  HandleLock(const HandleLock&) = delete;
  HandleLock& operator=(const HandleLock&) = delete;
  void* Address() const { return address_; }
  void Unlock() {
    if (locked_) HUnlock(handle_);
    locked_ = false;
  }

 private:
  Handle handle_;
  void* address_;
  bool locked_ = true;
};

// Disposes a handle at the end of the scope unless it was released to a new owner.
class OwnedHandle {
 public:
  explicit OwnedHandle(Handle h = 0) : handle_(h) {}
  ~OwnedHandle() { DisposeHandle(handle_); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  Handle Get() const { return handle_; }
  Handle Release() {
    Handle h = handle_;
    handle_ = 0;
    return h;
  }

 private:
  Handle handle_;
};

// Big-endian data to host order and back.
inline int16_t SwapShort(int16_t n) { return static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(n))); }
inline uint16_t SwapUShort(uint16_t n) { return __builtin_bswap16(n); }
inline int32_t SwapLong(int32_t n) { return static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(n))); }
inline uint32_t SwapULong(uint32_t n) { return __builtin_bswap32(n); }
