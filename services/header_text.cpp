// Lower-casing and trimming the text of header fields.
#include "services/header_text.h"

#include <cctype>
#include <cstdint>

// Header names and values are put in comparable form here: the uint8_t cast keeps tolower defined
// for bytes above 127, and blanks alone trim to "".
std::string Lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<uint8_t>(c)));
  return text;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(" \t") - first + 1);
}
