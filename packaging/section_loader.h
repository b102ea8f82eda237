// The raw data of one named section of an executable image, loaded into a block of memory to be
// read or patched there and written back in place.
#pragma once

#include <cstdint>
#include <memory>

#include "kernel/heap.h"
#include "storage/obj_file.h"
#include "storage/pe_image_reader.h"

class SectionLoader {
 public:
  // Loads the first section of the table with the name (".rsrc"); nothing is loaded when there is
  // none or its raw data do not lie whole inside the file.
  SectionLoader(ObjFile& image, const char* name);

  bool IsLoaded() const { return data_ != nullptr; }
  uint8_t* Data() const { return static_cast<uint8_t*>(data_.get()); }
  uint32_t Size() const { return size_; }
  // Where the section is loaded, from the image base: the addresses its resources give.
  uint32_t VirtualAddress() const { return virtualAddress_; }
  // Writes the data back over the section's raw data; false when the file refuses them.
  bool WriteBack();

 private:
  ObjFile& image_;
  std::unique_ptr<void, PtrDisposer> data_;
  uint32_t size_ = 0;
  uint32_t virtualAddress_ = 0;
  uint32_t rawOffset_ = 0;
};
