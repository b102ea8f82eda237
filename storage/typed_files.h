// Mac file types and creators of files: read from and written to the header of the kinds of file
// that keep them (record databases, resource files), else the type taken from the extension.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "kernel/cpp_object.h"
#include "kernel/four_char_code.h"
#include "storage/file_spec.h"
#include "storage/obj_file.h"

// A kind of file whose header keeps a type and a creator. The module of each kind enters one.
struct TypedFileFormat {
  ObjFileKind kind;        // the kind of this format's open streams
  uint32_t typeOffset;     // stream positions of the four bytes of the type and of the creator
  uint32_t creatorOffset;
  // Opens the file as this format (for writing when asked), runs use on its stream and closes it
  // again; answers false, raising nothing, when the file is not of this format or cannot be opened.
  bool (*withStream)(FileSpec& spec, bool writable, const std::function<void(CppObject& stream)>& use);
};

// The formats tried, in this order, for a file that no open stream of a typed kind has.
enum class TypedFileStep { kDatabase = 0, kResourceFile = 1, kCount = 2 };
// Enters a format at its step; null takes it out again.
void SetTypedFileFormat(TypedFileStep step, const TypedFileFormat* format);

enum class HeaderCode { kType, kCreator };

// The code from the header of the file: through the newest open stream of the path when it is of
// a typed kind, else from the first format that opens the file; none for any other file.
std::optional<OSType> ReadHeaderCode(FileSpec& spec, HeaderCode which);
// The code written the same way; false for any other file, which is left unchanged.
bool WriteHeaderCode(FileSpec& spec, HeaderCode which, OSType code);

// The type of a plain file by the first letters of its extension, without regard to case: pi or
// pct PICT, jpg JPEG, png PNGf, mv or mov MooV, anything else (jpeg included) TEXT.
OSType TypeFromExtension(const char* path);
