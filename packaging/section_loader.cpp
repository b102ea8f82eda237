// The raw data of one named section of an executable image, loaded into a block of memory to be
// read or patched there and written back in place.
#include "packaging/section_loader.h"

#include <algorithm>
#include <cstring>

#include "packaging/image_fields.h"

SectionLoader::SectionLoader(ObjFile& image, const char* name) : image_(image) {
  PEImageReader reader(image);
  if (!reader.IsValid()) return;
  char wanted[kSectionNameSize] = {};  // a name of 8 characters has no zero after it
  memcpy(wanted, name, std::min(strlen(name), size_t{kSectionNameSize}));
  for (uint32_t i = 0; i < reader.SectionCount(); i++) {
    uint8_t header[PEImageReader::kSectionHeaderSize];
    if (!reader.ReadSectionHeader(i, header)) return;
    if (memcmp(header, wanted, kSectionNameSize) != 0) continue;
    uint32_t size = ReadLittle32(header + kSectionRawSizeField);
    uint32_t offset = ReadLittle32(header + kSectionRawOffsetField);
    if (size > INT32_MAX || uint64_t{offset} + size > image.GetLength()) return;
    std::unique_ptr<void, PtrDisposer> data(NewPtr(static_cast<int32_t>(size)));
    if (!data || image.Seek(offset) != offset || image.ReadData(data.get(), size) != size) return;
    data_ = std::move(data);
    size_ = size;
    virtualAddress_ = ReadLittle32(header + kSectionVirtualAddressField);
    rawOffset_ = offset;
    return;
  }
}

bool SectionLoader::WriteBack() {
  return IsLoaded() && image_.Seek(rawOffset_) == rawOffset_ && image_.WriteData(Data(), size_) == size_;
}
