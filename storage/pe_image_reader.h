// The executable image reader: where the raw data of the last section of a Windows executable ends,
// which is where a resource fork attached to the program begins.
#pragma once

#include <cstdint>
#include <optional>

#include "storage/obj_file.h"

// Reads the headers of a PE/COFF image through a file stream whose origin is 0; nothing else of
// the image is interpreted. Every read is checked against the file's length and its byte count,
// so a damaged or foreign file reads as no image, never past its end.
class PEImageReader {
 public:
  static constexpr uint32_t kSectionHeaderSize = 40;

  // Runs the tests of an image: at least a DOS header, "MZ", NT headers inside the file, "PE\0\0".
  explicit PEImageReader(ObjFile& stream);
  PEImageReader(const PEImageReader&) = delete;
  PEImageReader& operator=(const PEImageReader&) = delete;

  bool IsValid() const { return valid_; }
  uint16_t SectionCount() const;
  // The header of section index (from 0) of the section table; false when it cannot be read whole.
  bool ReadSectionHeader(uint32_t index, uint8_t (&header)[kSectionHeaderSize]);
  // The file offset where the raw data of the last section in table order ends. None for an
  // invalid image, an image without sections, a last section header that cannot be read whole,
  // or an end past the end of the file (no fork can begin there).
  std::optional<uint32_t> OverlayOffset();

 private:
  static constexpr uint32_t kNtHeadersSize = 248;  // signature, file header, 32-bit optional header

  bool ReadAt(uint64_t position, void* buffer, uint32_t count);

  ObjFile& stream_;
  uint8_t ntHeaders_[kNtHeadersSize] = {};
  uint32_t headerOffset_ = 0;
  uint64_t sectionTableOffset_ = 0;
  uint64_t length_ = 0;
  bool valid_ = false;
};
