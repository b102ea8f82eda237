// The guide's code read from the guide.
#include "tests/support/guide_code.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/scratch_folder.h"

// Drops carriage returns first, so that the searches for a newline also match in a CRLF file. The
// definition ends at the next form or the closing fence, whichever comes first, and keeps its last
// newline.
std::string GuideDefinition(const std::string& guidePath, const std::string& name) {
  std::string guide;
  for (char c : ReadWholeFile(guidePath))
    if (c != '\r') guide += c;
  size_t start = guide.find("\n(define (" + name + " ");
  if (start == std::string::npos) {
    ADD_FAILURE() << "docs/authoring.md defines no " << name;
    return "";
  }
  size_t end = guide.find("\n(", start + 1);
  size_t fence = guide.find("\n```", start + 1);
  return guide.substr(start + 1, std::min(end, fence) - start);
}
