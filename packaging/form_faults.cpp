// What is wrong, in words, with a form the reader could not finish: a list or a string left open
// when the text ends, or a list closed by the other kind of bracket.
#include "packaging/form_faults.h"

#include <algorithm>
#include <vector>

#include "packaging/packaging_error.h"

namespace {

struct Opening {
  char bracket;
  long line;
};

bool IsBrace(char c) { return c == '{' || c == '}'; }

// A bracket opened on line `opened` closed by the other kind on line `line`; "here" is the form's
// own line.
std::string WrongClosing(char closing, long opened, long line, long formLine) {
  if (IsBrace(closing)) {
    if (opened == formLine) return MessageText("a list opened here is closed by a brace on line %ld", line);
    return MessageText("a list opened on line %ld is closed by a brace on line %ld", opened, line);
  }
  if (opened == formLine) return MessageText("a brace opened here is closed by a parenthesis on line %ld", line);
  return MessageText("a brace opened on line %ld is closed by a parenthesis on line %ld", opened, line);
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
      if (IsBrace(c) != IsBrace(open.back().bracket)) return WrongClosing(c, open.back().line, line, formLine);
      open.pop_back();
      if (open.empty()) return "";
    }
  }
  if (stringLine == formLine) return "a string opened here is not closed";
  if (stringLine) return MessageText("a string opened on line %ld is not closed", stringLine);
  if (open.empty()) return "";
  if (IsBrace(open.front().bracket)) return "a brace opened here is not closed";
  return "a list opened here is not closed";
}
