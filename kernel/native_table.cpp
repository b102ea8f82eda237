// Native addresses named by 32-bit indices, with freed indices reused first.
#include "kernel/native_table.h"

#include <vector>

static std::vector<void*> entries(1, nullptr);
static std::vector<uint32_t> freeIndices;

uint32_t NewNativeRef(void* pointer) {
  if (!freeIndices.empty()) {
    uint32_t index = freeIndices.back();
    freeIndices.pop_back();
    entries[index] = pointer;
    return index;
  }
  entries.push_back(pointer);
  return static_cast<uint32_t>(entries.size() - 1);
}

void* NativeRef(uint32_t index) { return index < entries.size() ? entries[index] : nullptr; }

void SetNativeRef(uint32_t index, void* pointer) {
  if (index && index < entries.size()) entries[index] = pointer;
}

void FreeNativeRef(uint32_t index) {
  if (!index || index >= entries.size()) return;
  entries[index] = nullptr;
  freeIndices.push_back(index);
}
