// Resource forks for tests, written byte by byte from the fork layout (header, data area, map with
// its type list, reference lists and names), independently of the resource manager's own writer.
#pragma once

#include <cstdint>

#include <string>
#include <vector>

#include "tests/support/bytes.h"

struct ForkResource {
  std::string type;  // four characters
  int16_t id;
  std::string name;  // empty: no name
  uint8_t attributes;
  std::string data;
  bool inFork = true;  // false: data offset 0xFFFFFF
};

// Shapes that forks made elsewhere may have; the manager's own forks have none of them.
struct ForkShape {
  bool listsInReverse = false;   // reference lists in the reverse order of their type entries
  uint32_t spareSlots = 0;       // unused 12-byte slots after each type's list
  uint32_t gapBeforeMap = 0;     // bytes between the data area and the map
  bool unusedName = false;       // a name no reference uses, first in the name list
  bool emptyType = false;        // a type entry whose resources were all removed ("GONE")
  std::string fileType = "rsrc";
  std::string creator = "KAVT";
};

std::string BuildFork(const std::vector<ForkResource>& resources, const ForkShape& shape = ForkShape());

