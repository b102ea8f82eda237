// A fixture of the record-database tests: every module inited, errors answered by a handler that
// does nothing, a scratch folder, and forms evaluated with a file of that folder in them.
#pragma once

#include <string>

#include "kernel/value.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/scratch_folder.h"

class DatabaseTest : public KernelTest {
 protected:
  void SetUp() override;
  // The path of a file of the scratch folder as a string value.
  Value Path(const std::string& name);
  // Evaluates a form in whose text PATH stands for that file's path as a string.
  Value Eval(const std::string& form, const std::string& name);

  ScratchFolder scratch;
};
