// The text of HTTP header fields: names are compared in any case, values taken without the blanks
// around them.
#pragma once

#include <string>

std::string Lowered(std::string text);
std::string Trimmed(const std::string& text);
