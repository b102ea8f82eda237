// Helpers of the resource tests: files opened by path, handles made from and read as bytes, and
// a fixture with every module inited and a scratch folder, whose end closes every resource file.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/four_char_code.h"
#include "kernel/heap.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/scratch_folder.h"

int16_t OpenPath(const std::string& path, bool readOnly = false);
Handle HandleWith(const std::string& bytes);
// The bytes of a handle; "" for 0 or an empty handle.
std::string HandleBytes(Handle h);
// The four-character code of a type's text.
OSType Code(const std::string& text);
// The name GetResInfo gives a resource.
std::string ResourceName(Handle h);
// A length-prefixed name.
std::string PString(const std::string& text);
const uint8_t* Name(const std::string& pstring);
// The data of a resource of the current file's chain, loaded; "<none>" when there is none.
std::string ResourceData(const char* type, int16_t id);

class ResourceTest : public KernelTest {
 protected:
  void TearDown() override;
  std::string Fork(const std::string& name, const std::string& bytes);  // writes it, answers its path
  ScratchFolder scratch;
};
