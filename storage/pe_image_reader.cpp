// The executable image reader: where the raw data of the last section of a Windows executable ends,
// which is where a resource fork attached to the program begins.
#include "kernel/byte_order.h"
#include "storage/pe_image_reader.h"

namespace {

constexpr uint32_t kDosHeaderSize = 64;
constexpr uint32_t kNtHeaderOffsetField = 60;  // in the DOS header
constexpr uint16_t kDosSignature = 0x5A4D;     // "MZ"
constexpr uint32_t kNtSignature = 0x00004550;  // "PE\0\0"
constexpr uint32_t kSectionCountField = 6;     // in the NT headers
constexpr uint32_t kOptionalHeaderSizeField = 20;
constexpr uint32_t kOptionalHeaderStart = 24;  // signature and file header
constexpr uint32_t kRawSizeField = 16;         // in a section header
constexpr uint32_t kRawOffsetField = 20;

}  // namespace

PEImageReader::PEImageReader(ObjFile& stream) : stream_(stream) {
  if (!stream.IsOpen()) return;
  length_ = stream.GetStreamLength();
  uint8_t dosHeader[kDosHeaderSize];
  if (!ReadAt(0, dosHeader, kDosHeaderSize)) return;
  headerOffset_ = ReadLittle32(dosHeader + kNtHeaderOffsetField);
  if (ReadLittle16(dosHeader) != kDosSignature) return;
  if (!ReadAt(headerOffset_, ntHeaders_, kNtHeadersSize)) return;
  if (ReadLittle32(ntHeaders_) != kNtSignature) return;
  sectionTableOffset_ = uint64_t{headerOffset_} + kOptionalHeaderStart + ReadLittle16(ntHeaders_ + kOptionalHeaderSizeField);
  valid_ = true;
}

uint16_t PEImageReader::SectionCount() const { return ReadLittle16(ntHeaders_ + kSectionCountField); }

bool PEImageReader::ReadSectionHeader(uint32_t index, uint8_t (&header)[kSectionHeaderSize]) {
  return ReadAt(sectionTableOffset_ + uint64_t{kSectionHeaderSize} * index, header, kSectionHeaderSize);
}

std::optional<uint32_t> PEImageReader::OverlayOffset() {
  uint8_t header[kSectionHeaderSize];
  if (!valid_ || SectionCount() == 0 || !ReadSectionHeader(SectionCount() - 1u, header)) return std::nullopt;
  uint64_t end = uint64_t{ReadLittle32(header + kRawOffsetField)} + ReadLittle32(header + kRawSizeField);
  if (end > length_) return std::nullopt;
  return static_cast<uint32_t>(end);
}

// The range is tested against the length first, in 64 bits, so no offset of the file wraps.
bool PEImageReader::ReadAt(uint64_t position, void* buffer, uint32_t count) {
  if (position + count > length_) return false;
  uint32_t at = static_cast<uint32_t>(position);
  return stream_.Seek(at) == at && stream_.ReadBlock(buffer, count) == count;
}
