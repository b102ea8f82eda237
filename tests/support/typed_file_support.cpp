// A typed-file format of the tests' own: files that begin with "TYPD" keep their type at offset 8
// and their creator at 12.
#include "tests/support/typed_file_support.h"

#include <cstring>

namespace {

bool WithTypedStream(FileSpec& spec, bool writable, const std::function<void(CppObject&)>& use) {
  ObjFile file;
  file.FromFileSpec(spec, writable ? OpenMode::kReadWriteExisting : OpenMode::kRead, RaiseMode::kQuiet,
                    ObjFileKind::kResourceFile);
  char mark[4] = {};
  if (!file.IsOpen() || file.ReadData(mark, 4) != 4 || memcmp(mark, "TYPD", 4) != 0) return false;
  use(file);
  return true;
}

}  // namespace

const TypedFileFormat kTestTypedFormat = {ObjFileKind::kResourceFile, 8, 12, WithTypedStream};
