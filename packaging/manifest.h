// The description of an application folder: its manifest, Kavrel data read by the reader, naming
// the creator, the settings and memory budget, the version texts, the source files of the program
// units in order, and the other resources with their data (packaging/README.md gives the forms).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "packaging/version_patcher.h"
#include "storage/settings.h"

// The manifest's file name inside an application folder.
constexpr const char* kManifestName = "manifest.kv";

struct ManifestResource {
  std::string type;  // four characters
  int16_t id;
  std::string name;  // at most 255 characters; empty for none
  uint8_t attributes;
  std::string data;
  std::string place;  // where the manifest gives it, for messages
};

struct ApplicationDescription {
  std::string creator = "????";
  PrefSettingsBlock settings = kDefaultSettings;
  int32_t budget = kDefaultBudget;
  VersionTexts version;       // empty texts take the defaults of the packaging step
  std::vector<std::string> sources;  // full paths, in the order of their units
  std::vector<ManifestResource> resources;
  std::string fork;  // the full path of a fork given whole, empty when the folder makes its own
};

// Reads the manifest of the folder (a path ending in '\' or '/'), and the files it names; a
// PackagingError says what is wrong and where. Needs the kernel's memory, modules and a top frame.
ApplicationDescription ReadManifest(const std::string& folder);
