// Kavrel text read form by form with the runtime's reader, for the packaging step: each form's
// place (file and line) names it in messages. Files are read whole.
#include "packaging/form_reader.h"

#include <algorithm>

#include "kernel/reader.h"
#include "packaging/form_faults.h"
#include "packaging/packaging_error.h"
#include "storage/obj_file.h"

namespace {

constexpr char kCommentMark = ';';

// Where the next form begins: past blanks, line ends and comments.
uint32_t FormStart(const std::string& text, uint32_t at) {
  while (at < text.size()) {
    char c = text[at];
    if (c == kCommentMark) {
      while (at < text.size() && text[at] != '\n' && text[at] != '\r') at++;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v') {
      at++;
    } else {
      break;
    }
  }
  return at;
}

}  // namespace

std::string ReadFileBytes(const std::string& path) {
  ObjFile file;
  file.FromFileSpec(FileSpec::FromOSPath(path.c_str()), OpenMode::kRead, RaiseMode::kQuiet, ObjFileKind::kPlain);
  if (!file.IsOpen()) throw PackagingError(MessageText("%s: cannot be read", path.c_str()));
  std::string bytes(file.GetLength(), '\0');
  if (file.ReadData(&bytes[0], static_cast<uint32_t>(bytes.size())) != bytes.size())
    throw PackagingError(MessageText("%s: cannot be read", path.c_str()));
  return bytes;
}

FormReader::FormReader(const std::string& name, const std::string& text) : name_(name), text_(text) {
  stream_.FromPointer(text.data(), static_cast<uint32_t>(text.size()));
}

bool FormReader::Next(Value* form) {
  for (;;) {
    start_ = FormStart(text_, stream_.GetStreamPos());
    if (start_ >= text_.size()) return false;
    Value datum = NIL;
    try {
      WithKernelErrors(Place(), [&] { datum = ReadDatum(&stream_); });
    } catch (const PackagingError&) {
      std::string fault = DescribeUnfinishedForm(text_, start_);
      if (fault.empty()) throw;
      throw PackagingError(MessageText("%s: %s", Place().c_str(), fault.c_str()));
    }
    if (datum == kTokenEnd) return false;
    if (datum == kTokenNothing) continue;
    if (datum == kTokenClose)
      throw PackagingError(MessageText("%s: a closing parenthesis with no list open", Place().c_str()));
    if (datum == kTokenCloseBrace)
      throw PackagingError(MessageText("%s: a closing brace with no brace open", Place().c_str()));
    if (IsReaderToken(datum)) throw PackagingError(MessageText("%s: a dot outside a list", Place().c_str()));
    // A string left open reads to the end of the text without a complaint from the reader.
    if (stream_.GetStreamPos() >= text_.size()) {
      std::string fault = DescribeUnfinishedForm(text_, start_);
      if (!fault.empty()) throw PackagingError(MessageText("%s: %s", Place().c_str(), fault.c_str()));
    }
    *form = datum;
    return true;
  }
}

std::string FormReader::Place() const {
  size_t end = std::min<size_t>(start_, text_.size());
  long line = 1 + std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(end), '\n');
  return name_ + ":" + std::to_string(line);
}
