// The application's resource fork written through the resource manager, opened again and checked
// resource by resource, within the sizes the runtime can read; and a fork given whole, checked as
// the runtime opens it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ForkEntry {
  std::string type;  // four characters
  int16_t id;
  std::string name;  // empty for none
  uint8_t attributes;
  std::string data;
};

constexpr uint64_t kMaxForkDataArea = 1 << 24;  // data offsets are 24 bits
constexpr uint64_t kMaxForkMap = 1 << 16;       // offsets inside the map are 16 bits

// The bytes the data area and the map of a fork of these resources take.
uint64_t ForkDataAreaSize(const std::vector<ForkEntry>& resources);
uint64_t ForkMapSize(const std::vector<ForkEntry>& resources);

// Writes a new resource file of the resources, in their order, with the type "RSRC" and the
// creator; opens it again and checks every resource's data, name and attributes; answers the
// file's bytes. A data area of 16 MiB or more, a map of 64 KiB or more, and anything the manager
// refuses or gives back otherwise are a PackagingError.
std::string WriteFork(const std::string& path, const std::string& creator, const std::vector<ForkEntry>& resources);

// An application's icon: its two resources, each when the application gives it.
struct IconData {
  std::string colour;  // 'icl4' 128
  std::string list;    // 'ICN#' 128
  bool hasColour = false, hasList = false;
};

// A fork given whole: its bytes, its title and its icon.
struct GivenFork {
  std::string bytes;
  std::string title;  // of its settings block
  IconData icon;
  size_t units = 0;   // its 'Load' resources
  size_t resources = 0;
};

// Opens the resource file read-only and loads every resource of it; it must hold a settings block
// 'PREF' 256 and a memory budget 'SIZE' -1 the runtime can read. Anything else is a PackagingError.
GivenFork ReadGivenFork(const std::string& path);
