// Finding a resource in the tree of Win32 resources of a loaded resource section, by the name of
// a directory: a standard type name ("VERSION", "ICON") at the top level, a string name or an id
// in hexadecimal below it.
#include "packaging/resource_tree_finder.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "packaging/image_fields.h"

namespace {

constexpr uint32_t kDirectoryHeaderSize = 16;  // characteristics, time, versions, then the two counts
constexpr uint32_t kNamedCountField = 12;
constexpr uint32_t kIdCountField = 14;
constexpr uint32_t kEntrySize = 8;             // name or id, then the offset of a directory or data entry
constexpr uint32_t kDataEntrySize = 16;        // data address, size, code page, reserved
// The high bit is a flag in both words of an entry. The other 31 bits are then an offset from the
// start of the section, so the flag is masked off before use.
constexpr uint32_t kHighBit = 0x80000000;      // a string name; a subdirectory
constexpr int kMaxLevels = 8;                  // real trees have three: type, name, language
// The level limit alone would not keep a looping tree short: ten entries leading back to their own
// directory multiply tenfold at each level.
constexpr uint32_t kMaxEntriesWalked = 1u << 16;

const char* const kTypeNames[] = {"???_0",   "CURSOR",        "BITMAP",       "ICON",       "MENU",  "DIALOG",
                                  "STRING",  "FONTDIR",       "FONT",         "ACCELERATORS", "RCDATA",
                                  "MESSAGETABLE", "GROUP_CURSOR", "???_13",  "GROUP_ICON", "???_15",
                                  "VERSION", "DLGINCLUDE",    "???_18",       "PLUGPLAY",   "VXD",   "ANICURSOR",
                                  "ANIICON"};
constexpr uint32_t kTypeNameCount = sizeof kTypeNames / sizeof kTypeNames[0];

}  // namespace

ResourceTreeFinder::ResourceTreeFinder(uint8_t* section, uint32_t size, uint32_t virtualAddress)
    : section_(section), size_(size), virtualAddress_(virtualAddress) {}

// Type id 16 gives "VERSION" at level 1. Id 24 is past the table and gives "18", as does id 24 at
// any lower level.
std::string ResourceTreeFinder::IdName(uint32_t id, int level) {
  if (level == 1 && id < kTypeNameCount) return kTypeNames[id];
  char text[12];
  snprintf(text, sizeof text, "%X", id);
  return text;
}

// The entry budget is renewed for each search and shared by the whole recursion.
bool ResourceTreeFinder::Find(const char* name) {
  entriesLeft_ = kMaxEntriesWalked;
  return Walk(0, 1, name);
}

bool ResourceTreeFinder::Walk(uint32_t directory, int level, const char* name) {
  if (level > kMaxLevels || !Has(directory, kDirectoryHeaderSize)) return false;
  const uint8_t* header = section_ + directory;
  uint32_t count = uint32_t{ReadLittle16(header + kNamedCountField)} + ReadLittle16(header + kIdCountField);
  for (uint32_t i = 0; i < count; i++) {
    // Computed in 64 bits, so that a large directory offset cannot wrap round and pass the bounds
    // check.
    uint64_t at = uint64_t{directory} + kDirectoryHeaderSize + uint64_t{kEntrySize} * i;
    if (entriesLeft_ == 0 || !Has(at, kEntrySize)) return false;
    entriesLeft_--;
    uint32_t nameField = ReadLittle32(section_ + at);
    uint32_t target = ReadLittle32(section_ + at + 4);
    std::string entryName;
    if (nameField & kHighBit) {
      if (!StringName(nameField & ~kHighBit, &entryName)) return false;
    } else if (target & kHighBit) {
      entryName = IdName(nameField, level);
    }
    bool matches = !entryName.empty() && entryName == name;
    if (!(target & kHighBit)) {
      if (matches) return TakeData(target);
      continue;
    }
    // A match settles this directory: if the descent fails, its later entries are not tried,
    // though the callers go on with theirs.
    if (matches) return DescendToData(target & ~kHighBit, level + 1);
    if (Walk(target & ~kHighBit, level + 1, name)) return true;
  }
  return false;
}

// Follows first entries without looking at their names. The level limit ends a loop here, since
// the entry budget is not used.
bool ResourceTreeFinder::DescendToData(uint32_t directory, int level) {
  for (; level <= kMaxLevels; level++) {
    if (!Has(directory, kDirectoryHeaderSize + kEntrySize)) return false;
    const uint8_t* header = section_ + directory;
    if (ReadLittle16(header + kNamedCountField) + ReadLittle16(header + kIdCountField) == 0) return false;
    uint32_t target = ReadLittle32(header + kDirectoryHeaderSize + 4);
    if (!(target & kHighBit)) return TakeData(target);
    directory = target & ~kHighBit;
  }
  return false;
}

bool ResourceTreeFinder::TakeData(uint32_t entry) {
  if (!Has(entry, kDataEntrySize)) return false;
  uint32_t address = ReadLittle32(section_ + entry);
  uint32_t size = ReadLittle32(section_ + entry + 4);
  // Data addresses count from the image base, unlike directory offsets: with the section at
  // 0x5000, address 0x5120 is offset 0x120. The lower bound is tested first because the
  // subtraction would wrap. The found fields change only after both tests, so a failed search
  // keeps the earlier result.
  if (address < virtualAddress_ || !Has(uint64_t{address} - virtualAddress_, size)) return false;
  foundOffset_ = address - virtualAddress_;
  foundSize_ = size;
  return true;
}

// The stored length counts 16-bit units and no zero follows the text. An empty name succeeds here
// but matches nothing in the walk.
bool ResourceTreeFinder::StringName(uint32_t offset, std::string* name) const {
  if (!Has(offset, 2)) return false;
  uint32_t length = ReadLittle16(section_ + offset);
  if (!Has(uint64_t{offset} + 2, uint64_t{length} * 2)) return false;
  name->clear();
  if (length == 0) return true;
  std::vector<wchar_t> wide(length);
  for (uint32_t i = 0; i < length; i++) wide[i] = static_cast<wchar_t>(ReadLittle16(section_ + offset + 2 + 2 * i));
  // The first call only measures, because one wide character may take several bytes in the ANSI
  // code page.
  int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  name->assign(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(length), &(*name)[0], bytes, nullptr, nullptr);
  return true;
}
