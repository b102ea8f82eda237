// Native addresses named by 32-bit indices, with freed indices reused first.
#include "kernel/native_table.h"

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/index_table.h"
#include "kernel/number.h"

// Keeps native pointers in one shared index table, so that callers hold only a 32-bit index; index
// 0 is filtered out before a store or a release reaches the table.
static IndexTable<void*> entries;

void RaiseIndexNotInUse(uint32_t index) { RaiseError(kErrBadArgument, MakeFixnum(static_cast<int32_t>(index))); }

uint32_t NewNativeRef(void* pointer) { return entries.Add(pointer); }

void* NativeRef(uint32_t index) { return entries.Get(index); }

void SetNativeRef(uint32_t index, void* pointer) {
  if (index) entries.Set(index, pointer);
}

void FreeNativeRef(uint32_t index) {
  if (index) entries.Release(index);
}
