// What a copy of a program cut at the end of its last section must change in its headers when the
// cut drops the COFF symbol table that lay after that section: the file header's pointer to the
// table, and the long section names (such as .eh_frame), which are offsets into the string table
// that follows it.
#pragma once

#include <cstdint>
#include <vector>

#include "storage/obj_file.h"

// Bytes to write over the copy at a file offset.
struct HeaderPatch {
  uint32_t offset;
  std::vector<uint8_t> bytes;
};

// The patches for a copy of the image cut at `cut`: the symbol table's pointer and count cleared,
// each long section name replaced by its first eight characters. None when the table lies before
// the cut or there is none. False when the headers or a long name cannot be read.
bool PatchesForCut(ObjFile& image, uint32_t cut, std::vector<HeaderPatch>* patches);
