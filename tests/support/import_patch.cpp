#include "tests/support/import_patch.h"

#include <windows.h>

#include <cstring>

namespace {

template <typename T>
T* At(BYTE* base, ULONG_PTR offset) {
  return reinterpret_cast<T*>(base + offset);
}

// The import table's slot that holds the function's address, or null.
void** FindSlot(const char* dll, const char* function) {
  BYTE* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
  const IMAGE_NT_HEADERS* nt = At<IMAGE_NT_HEADERS>(base, At<IMAGE_DOS_HEADER>(base, 0)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* d = At<IMAGE_IMPORT_DESCRIPTOR>(base, imports.VirtualAddress); d->Name; d++) {
    if (_stricmp(At<char>(base, d->Name), dll) != 0) continue;
    auto* names = At<IMAGE_THUNK_DATA>(base, d->OriginalFirstThunk);
    auto* slots = At<IMAGE_THUNK_DATA>(base, d->FirstThunk);
    for (; names->u1.AddressOfData; names++, slots++) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = At<IMAGE_IMPORT_BY_NAME>(base, names->u1.AddressOfData);
      if (strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
        return reinterpret_cast<void**>(&slots->u1.Function);
    }
  }
  return nullptr;
}

void WriteSlot(void** slot, void* value) {
  DWORD protection;
  VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
  *slot = value;
  VirtualProtect(slot, sizeof *slot, protection, &protection);
}

}  // namespace

ImportReplacement::ImportReplacement(const char* dll, const char* function, void* replacement)
    : slot_(FindSlot(dll, function)) {
  if (!slot_) return;
  original_ = *slot_;
  WriteSlot(slot_, replacement);
}

ImportReplacement::~ImportReplacement() {
  if (slot_) WriteSlot(slot_, original_);
}
