// What a copy of a program cut at the end of its last section must change in its headers when the
// cut drops the COFF symbol table that lay after that section.
#include "packaging/cut_symbol_table.h"

#include <algorithm>

#include "packaging/image_fields.h"
#include "storage/pe_image_reader.h"

namespace {

constexpr uint32_t kNtHeaderOffsetField = 60;    // in the DOS header
constexpr uint32_t kFileHeaderStart = 4;         // after the NT signature
constexpr uint32_t kFileHeaderSize = 20;
constexpr uint32_t kSymbolTableField = 8;        // in the file header: the table's file offset
constexpr uint32_t kSymbolCountField = 12;       // and its count of 18-byte records
constexpr uint32_t kSymbolFieldsSize = 8;        // the two, cleared together
constexpr uint32_t kOptionalHeaderSizeField = 16;
constexpr uint32_t kSymbolRecordSize = 18;       // the string table follows the last record
constexpr char kLongNameMark = '/';              // "/123": the name at offset 123 of the string table

bool Fits(ObjFile& image, uint64_t position, uint32_t count) { return position + count <= image.GetStreamLength(); }

bool ReadAt(ObjFile& image, uint64_t position, void* buffer, uint32_t count) {
  if (!Fits(image, position, count)) return false;
  uint32_t at = static_cast<uint32_t>(position);
  return image.Seek(at) == at && image.ReadBlock(buffer, count) == count;
}

// The first eight bytes of the long name, zero-padded after its end; false unless the name lies
// inside the string table, whose first four bytes give its size.
bool ShortName(ObjFile& image, uint64_t stringTable, const uint8_t* name, std::vector<uint8_t>* shortName) {
  uint32_t offset = 0;
  for (uint32_t i = 1; i < kSectionNameSize && name[i]; i++) {
    if (name[i] < '0' || name[i] > '9') return false;
    offset = offset * 10 + static_cast<uint32_t>(name[i] - '0');
  }
  uint8_t sizeField[4];
  if (!ReadAt(image, stringTable, sizeField, sizeof sizeField)) return false;
  const uint32_t tableSize = ReadLittle32(sizeField);
  if (offset >= tableSize || !Fits(image, stringTable, tableSize)) return false;
  uint8_t text[kSectionNameSize] = {};
  const uint32_t n = std::min(kSectionNameSize, tableSize - offset);
  if (!ReadAt(image, stringTable + offset, text, n)) return false;
  shortName->assign(kSectionNameSize, 0);
  for (uint32_t i = 0; i < n && text[i]; i++) (*shortName)[i] = text[i];
  return true;
}

}  // namespace

bool PatchesForCut(ObjFile& image, uint32_t cut, std::vector<HeaderPatch>* patches) {
  patches->clear();
  uint8_t dosField[4], fileHeader[kFileHeaderSize];
  if (!ReadAt(image, kNtHeaderOffsetField, dosField, sizeof dosField)) return false;
  const uint64_t fileHeaderOffset = uint64_t{ReadLittle32(dosField)} + kFileHeaderStart;
  if (!ReadAt(image, fileHeaderOffset, fileHeader, kFileHeaderSize)) return false;
  const uint32_t symbolTable = ReadLittle32(fileHeader + kSymbolTableField);
  if (symbolTable == 0 || symbolTable < cut) return true;
  patches->push_back({static_cast<uint32_t>(fileHeaderOffset + kSymbolTableField), std::vector<uint8_t>(kSymbolFieldsSize, 0)});
  const uint64_t stringTable =
      uint64_t{symbolTable} + uint64_t{ReadLittle32(fileHeader + kSymbolCountField)} * kSymbolRecordSize;
  const uint64_t sectionTable =
      fileHeaderOffset + kFileHeaderSize + ReadLittle16(fileHeader + kOptionalHeaderSizeField);
  PEImageReader reader(image);
  for (uint32_t i = 0; i < reader.SectionCount(); i++) {
    uint8_t header[PEImageReader::kSectionHeaderSize];
    if (!reader.ReadSectionHeader(i, header)) return false;
    if (header[0] != kLongNameMark) continue;
    HeaderPatch name{static_cast<uint32_t>(sectionTable + uint64_t{PEImageReader::kSectionHeaderSize} * i), {}};
    if (!ShortName(image, stringTable, header, &name.bytes)) return false;
    patches->push_back(std::move(name));
  }
  return true;
}
