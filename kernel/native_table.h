// Native addresses named by 32-bit indices, so that node words never hold a native pointer.
#pragma once

#include <cstdint>

// Index 0 names no entry (NativeRef answers null) and is never handed out; an entry may hold null.
uint32_t NewNativeRef(void* pointer);
void* NativeRef(uint32_t index);
void SetNativeRef(uint32_t index, void* pointer);
// Releasing 0 does nothing; releasing an index that is not in use is kernel error 2.
void FreeNativeRef(uint32_t index);
