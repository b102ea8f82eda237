// The packaging step: an application folder made into a program. The manifest and the units are
// read and encoded, the fork is written and read back, and a copy of the built runtime gets the
// application's version block and icon, with the fork attached or as the RI file beside it.
#pragma once

#include <string>

enum class ForkPlacement { kAttached, kResourceFile };

struct PackageRequest {
  std::string folder;   // the application folder, ending in '\' or '/'
  std::string runtime;  // the built program that is copied
  std::string output;   // the program written
  ForkPlacement placement = ForkPlacement::kAttached;
};

struct PackageSummary {
  size_t units = 0;
  size_t resources = 0;  // every resource of the fork
  size_t forkBytes = 0;
  bool icon = false;     // the application's icon replaced the runtime's
};

// The same request gives the same bytes every time. A PackagingError says what is refused; the
// output (and its RI file) is then not left behind. Needs the kernel's memory, its modules and a
// top frame.
PackageSummary PackageApplication(const PackageRequest& request);
