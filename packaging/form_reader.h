// Kavrel text read form by form with the runtime's reader, for the packaging step: each form's
// place (file and line) names it in messages. Files are read whole.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/handle_streams.h"
#include "kernel/value.h"

// The bytes of a file; a PackagingError when it cannot be read.
std::string ReadFileBytes(const std::string& path);

class FormReader {
 public:
  // Reads the text (which must outlive the reader); name is what messages call it.
  FormReader(const std::string& name, const std::string& text);
  // The next form, false at the end of the text. A form left unfinished (a list or string not
  // closed, a bracket of the wrong kind), a closing parenthesis, dot or brace where a form begins,
  // or another kernel error of the reader, is a PackagingError at the form's place, in words.
  bool Next(Value* form);
  // "name:line" of the form read last.
  std::string Place() const;

 private:
  std::string name_;
  const std::string& text_;
  ObjInputHandle stream_;
  uint32_t start_ = 0;
};
