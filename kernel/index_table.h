// A table of entries named by 32-bit indices from 1, freed indices reused first, each index owned once.
#pragma once

#include <cstdint>
#include <vector>

// Releasing an index that is not in use ends in kernel error 2 with the index: a second release
// would otherwise hand the index to two owners.
[[noreturn]] void RaiseIndexNotInUse(uint32_t index);

template <typename Entry>
class IndexTable {
 public:
  // Never 0: index 0 names no entry.
  uint32_t Add(Entry entry) {
    if (!free_.empty()) {
      uint32_t index = free_.back();
      free_.pop_back();
      entries_[index] = entry;
      used_[index] = true;
      return index;
    }
    entries_.push_back(entry);
    used_.push_back(true);
    return static_cast<uint32_t>(entries_.size() - 1);
  }
  bool InUse(uint32_t index) const { return index < used_.size() && used_[index]; }
  // The entry of an index in use; a default entry for any other.
  Entry Get(uint32_t index) const { return InUse(index) ? entries_[index] : Entry(); }
  Entry At(uint32_t index) const {
    if (!InUse(index)) RaiseIndexNotInUse(index);
    return entries_[index];
  }
  void Set(uint32_t index, Entry entry) {
    if (!InUse(index)) RaiseIndexNotInUse(index);
    entries_[index] = entry;
  }
  void Release(uint32_t index) {
    if (!InUse(index)) RaiseIndexNotInUse(index);
    entries_[index] = Entry();
    used_[index] = false;
    free_.push_back(index);
  }
  template <typename Visit>
  void ForEachInUse(Visit visit) const {
    for (size_t i = 1; i < entries_.size(); i++)
      if (used_[i]) visit(entries_[i]);
  }
  void Clear() {
    entries_.assign(1, Entry());
    used_.assign(1, false);
    free_.clear();
  }

 private:
  std::vector<Entry> entries_ = std::vector<Entry>(1, Entry());
  std::vector<bool> used_ = std::vector<bool>(1, false);
  std::vector<uint32_t> free_;
};
