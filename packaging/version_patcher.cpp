// Writing an application's version texts and file version over the placeholders of the version
// block of a loaded resource section.
#include "packaging/version_patcher.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "packaging/image_fields.h"

namespace {

constexpr uint32_t kKeyAt = 6;              // the block's key, after its length, value length and type
constexpr char kKey[] = "VS_VERSION_INFO";
constexpr uint32_t kSignatureAt = 40;       // the fixed file information, after the key and padding
constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr uint32_t kFixedInfoEnd = 92;      // the 52 bytes of the fixed file information end here
constexpr size_t kNarrowFileVersionAt = 23;  // low bytes of the file version's four words, narrowed
constexpr int kVersionNumbers = 4;
constexpr int kMaxVersionNumber = 255;      // only low bytes are written

bool HasKey(const uint8_t* block) {
  for (size_t i = 0; i < sizeof kKey; i++)
    if (ReadLittle16(block + kKeyAt + 2 * i) != static_cast<uint8_t>(kKey[i])) return false;
  return true;
}

std::string Field(const std::string& text) {
  std::string field(kVersionFieldLength, ' ');
  field.replace(0, std::min(text.size(), kVersionFieldLength), text, 0, kVersionFieldLength);
  return field;
}

}  // namespace

bool ParseFileVersion(const std::string& text, uint8_t (&numbers)[4]) {
  std::fill(numbers, numbers + kVersionNumbers, 0);
  int count = 0;
  size_t at = 0;
  for (;;) {
    size_t digits = 0;
    int value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; at++, digits++) {
      value = value * 10 + (text[at] - '0');
      if (value > kMaxVersionNumber) return false;
    }
    if (digits == 0 || count == kVersionNumbers) return false;
    numbers[count++] = static_cast<uint8_t>(value);
    if (at == text.size()) return true;
    if (text[at++] != '.') return false;
  }
}

PatchResult VersionPatcher::Patch(const VersionTexts& texts) {
  uint8_t version[kVersionNumbers];
  if (!ParseFileVersion(texts.fileVersion, version)) return PatchResult::kBadFileVersion;
  if (!Find("VERSION")) return PatchResult::kNotFound;
  uint8_t* block = FoundData();
  if (FoundSize() < kFixedInfoEnd) return PatchResult::kOtherShape;
  uint32_t length = ReadLittle16(block);
  if (length % 2 != 0 || length < kFixedInfoEnd || length > FoundSize() || !HasKey(block) ||
      ReadLittle32(block + kSignatureAt) != kFixedSignature)
    return PatchResult::kOtherShape;

  // The low bytes of the units after the length, worked on as text and written back at the end.
  std::vector<uint8_t> narrow((length - 2) / 2);
  for (size_t k = 0; k < narrow.size(); k++) narrow[k] = block[2 + 2 * k];
  WriteLittle32(&narrow[kNarrowFileVersionAt],
              uint32_t{version[0]} << 8 | version[1] | uint32_t{version[2]} << 24 | uint32_t{version[3]} << 16);
  const struct {
    const char* placeholder;
    const std::string& text;
  } kFields[] = {{"MyOwnCompany", texts.company},         {"DESCKavrel", texts.description},
                 {"F4.7.2", texts.fileVersion},           {"P4.7.2", texts.productVersion},
                 {"LLegalNotice", texts.legalNotice},     {"KKavrel.exe", texts.fileName},
                 {"F4.7.2", texts.fileVersion}};
  auto place = narrow.begin();
  for (const auto& field : kFields) {
    const char* placeholder = field.placeholder;
    auto found = std::search(place, narrow.end(), placeholder, placeholder + strlen(placeholder));
    if (narrow.end() - found < static_cast<std::ptrdiff_t>(kVersionFieldLength)) return PatchResult::kNoPlaceholder;
    std::string text = Field(field.text);
    place = std::copy(text.begin(), text.end(), found);
  }
  for (size_t k = 0; k < narrow.size(); k++) block[2 + 2 * k] = narrow[k];
  return PatchResult::kPatched;
}
