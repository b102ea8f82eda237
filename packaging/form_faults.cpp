// What is wrong, in words, with a form the reader could not finish: a list or a string left open
// when the text ends, or a list closed by the other kind of bracket.
#include "packaging/form_faults.h"

#include <algorithm>
#include <vector>

namespace {

struct Opening {
  char bracket;
  long line;
};

bool IsBrace(char c) { return c == '{' || c == '}'; }

std::string Where(long line, long formLine) {
  return line == formLine ? "here" : "on line " + std::to_string(line);
}

}  // namespace

// Follows the reader's syntax: a backslash takes the next byte as it is (in strings, names and
// characters such as #\( alike), a semicolon comments to the end of the line, and parentheses and
// square brackets close each other while braces close only braces.
std::string DescribeUnfinishedForm(const std::string& text, uint32_t start) {
  const long formLine = 1 + std::count(text.begin(), text.begin() + std::min<size_t>(start, text.size()), '\n');
  long line = formLine;
  std::vector<Opening> open;
  long stringLine = 0;  // the line of the string being read, 0 outside strings
  for (size_t i = start; i < text.size(); i++) {
    char c = text[i];
    if (c == '\n') {
      line++;
    } else if (c == '\\') {
      if (i + 1 < text.size() && text[i + 1] == '\n') line++;
      i++;
    } else if (stringLine) {
      if (c == '"') {
        stringLine = 0;
        if (open.empty()) return "";
      }
    } else if (c == ';') {
      while (i + 1 < text.size() && text[i + 1] != '\n') i++;
    } else if (c == '"') {
      stringLine = line;
    } else if (c == '(' || c == '[' || c == '{') {
      open.push_back({c, line});
    } else if (c == ')' || c == ']' || c == '}') {
      if (open.empty()) return "";
      if (IsBrace(c) != IsBrace(open.back().bracket))
        return std::string(IsBrace(c) ? "a list" : "a brace") + " opened " + Where(open.back().line, formLine) +
               " is closed by " + (IsBrace(c) ? "a brace" : "a parenthesis") + " on line " + std::to_string(line);
      open.pop_back();
      if (open.empty()) return "";
    }
  }
  if (stringLine) return "a string opened " + Where(stringLine, formLine) + " is not closed";
  if (!open.empty()) return std::string(IsBrace(open.front().bracket) ? "a brace" : "a list") + " opened here is not closed";
  return "";
}
