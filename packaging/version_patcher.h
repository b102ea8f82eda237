// Writing an application's version texts and file version over the placeholders of the version
// block of a loaded resource section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "packaging/resource_tree_finder.h"

struct VersionTexts {
  std::string fileVersion;  // also gives the numeric file version
  std::string description;
  std::string fileName;
  std::string productVersion;
  std::string company;
  std::string legalNotice;
};

// Each text takes a field of this many characters: blanks after it, and longer texts are cut.
constexpr size_t kVersionFieldLength = 30;

// Up to four numbers from 0 to 255 separated by '.', missing ones 0; false for any other text.
bool ParseFileVersion(const std::string& text, uint8_t (&numbers)[4]);

class VersionPatcher : public ResourceTreeFinder {
 public:
  using ResourceTreeFinder::ResourceTreeFinder;
  // Finds the "VERSION" resource, sets the low bytes of the fixed file version to the numbers of
  // the file version, and writes each text's field over its placeholder, in the order they stand
  // in the block: company, description, file version, product version, legal notice, file name,
  // file version again. Only the low byte of each UTF-16 unit of the block is written.
  PatchResult Patch(const VersionTexts& texts);
};
