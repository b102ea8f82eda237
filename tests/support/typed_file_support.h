// A typed-file format of the tests' own: files that begin with "TYPD" keep their type at offset 8
// and their creator at 12, entered at the resource-file step as resource files are.
#pragma once

#include "storage/typed_files.h"

extern const TypedFileFormat kTestTypedFormat;
