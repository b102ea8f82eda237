// Finding a resource in the tree of Win32 resources of a loaded resource section, by the name of
// a directory: a standard type name ("VERSION", "ICON") at the top level, a string name or an id
// in hexadecimal below it.
#pragma once

#include <cstdint>
#include <string>

enum class PatchResult {
  kPatched,
  kNotFound,        // no such resource in the section
  kOtherShape,      // a block or an image of another shape than the one patched; nothing written
  kNoPlaceholder,   // a placeholder is missing (the program was patched before); nothing written
  kBadFileVersion,  // the file version is not up to four numbers of 0 to 255
};

class ResourceTreeFinder {
 public:
  // The section's bytes, and the address where it is loaded, which the data entries count from.
  ResourceTreeFinder(uint8_t* section, uint32_t size, uint32_t virtualAddress);

  // Walks the tree depth first, entries in their stored order, for the first directory with the
  // name, then descends through the first entry of each directory to a data entry, whose data
  // must lie inside the section. A data entry matches by its string name only. False when
  // nothing matches or the tree leads outside the section.
  bool Find(const char* name);
  uint8_t* FoundData() const { return section_ + foundOffset_; }
  uint32_t FoundSize() const { return foundSize_; }

  // The name a directory entry has at a level (1 for the types): its string name, at level 1 the
  // standard name of a type id ("???_13" for the unnamed ones), else the id as "%X".
  static std::string IdName(uint32_t id, int level);

 private:
  bool Walk(uint32_t directory, int level, const char* name);
  bool DescendToData(uint32_t directory, int level);
  bool TakeData(uint32_t entry);
  // The text of a string name, converted to the ANSI code page; false when it leaves the section.
  bool StringName(uint32_t offset, std::string* name) const;
  bool Has(uint64_t offset, uint64_t count) const { return offset + count <= size_; }

  uint8_t* section_;
  uint32_t size_;
  uint32_t virtualAddress_;
  uint32_t foundOffset_ = 0;
  uint32_t foundSize_ = 0;
  uint32_t entriesLeft_ = 0;  // a tree whose directories lead back into themselves ends the walk
};
