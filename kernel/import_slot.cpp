// Finding and writing a slot of a loaded module's import table.
#include "kernel/import_slot.h"

#include <cstring>

namespace {

template <typename T>
T* At(BYTE* base, ULONG_PTR offset) {
  return reinterpret_cast<T*>(base + offset);
}

}  // namespace

void** ImportSlot(HMODULE module, const char* dll, const char* function) {
  if (!module) return nullptr;
  BYTE* base = reinterpret_cast<BYTE*>(module);
  // Offsets in the headers count from the module's load address, so each is added to base.
  const IMAGE_NT_HEADERS* nt = At<IMAGE_NT_HEADERS>(base, At<IMAGE_DOS_HEADER>(base, 0)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!imports.VirtualAddress) return nullptr;
  for (auto* d = At<IMAGE_IMPORT_DESCRIPTOR>(base, imports.VirtualAddress); d->Name; d++) {
    // DLL names compare without case. A descriptor lacking OriginalFirstThunk is passed over,
    // because the loader has overwritten its other table with addresses and no names remain to
    // search.
    if (_stricmp(At<char>(base, d->Name), dll) != 0 || !d->OriginalFirstThunk) continue;
    auto* names = At<IMAGE_THUNK_DATA>(base, d->OriginalFirstThunk);
    // The two tables run in parallel: the third name belongs to the third slot, so both pointers
    // must advance together, even past ordinals.
    auto* slots = At<IMAGE_THUNK_DATA>(base, d->FirstThunk);
    for (; names->u1.AddressOfData; names++, slots++) {
      // An import by ordinal holds a number here, not the offset of a name.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = At<IMAGE_IMPORT_BY_NAME>(base, names->u1.AddressOfData);
      if (strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
        return reinterpret_cast<void**>(&slots->u1.Function);
    }
  }
  return nullptr;
}

void WriteImportSlot(void** slot, void* address) {
  DWORD protection;
  VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
  *slot = address;
  // The old protection comes back; the last argument is required, though its result is unused.
  VirtualProtect(slot, sizeof *slot, protection, &protection);
}
