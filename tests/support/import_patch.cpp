/*
 * Saves the pointer in an import slot before overwriting it, and writes it back on destruction;
 * without a slot, neither step happens.
 */
#include "tests/support/import_patch.h"

#include "kernel/import_slot.h"

ImportReplacement::ImportReplacement(const char* dll, const char* function, void* replacement)
    : slot_(ImportSlot(GetModuleHandleA(nullptr), dll, function)) {
  if (!slot_) return;
  original_ = *slot_;
  WriteImportSlot(slot_, replacement);
}

ImportReplacement::~ImportReplacement() {
  if (slot_) WriteImportSlot(slot_, original_);
}
