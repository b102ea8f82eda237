// A fixture of the record-database tests: every module inited, errors answered by a handler that
// does nothing, a scratch folder, and forms evaluated with a file of that folder in them.
#include "tests/support/database_support.h"

#include "kernel/kstring.h"

void DatabaseTest::SetUp() {
  KernelTest::SetUp();
  QuietErrors();
}

Value DatabaseTest::Path(const std::string& name) { return NewStringCopy(scratch.File(name).c_str()); }

Value DatabaseTest::Eval(const std::string& form, const std::string& name) {
  std::string quoted = "\"";
  for (char c : scratch.File(name)) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string text = form;
  for (size_t at; (at = text.find("PATH")) != std::string::npos;) text.replace(at, 4, quoted);
  return EvalText(text.c_str());
}
