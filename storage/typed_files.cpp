// Mac file types and creators of files: read from and written to the header of the kinds of file
// that keep them (record databases, resource files), else the type taken from the extension.
#include "storage/typed_files.h"

#include <cstring>

#include "kernel/char_tables.h"

namespace {

const TypedFileFormat* formats[static_cast<int>(TypedFileStep::kCount)] = {};

const TypedFileFormat* FormatOfKind(ObjFileKind kind) {
  for (const TypedFileFormat* format : formats)
    if (format && format->kind == kind) return format;
  return nullptr;
}

uint32_t OffsetOf(const TypedFileFormat& format, HeaderCode which) {
  return which == HeaderCode::kType ? format.typeOffset : format.creatorOffset;
}

// The stream's position is kept: an open stream goes on reading where it was.
std::optional<OSType> ReadCodeAt(CppObject& stream, uint32_t offset) {
  uint32_t saved = stream.GetStreamPos();
  stream.SetStreamPos(offset);
  uint8_t code[sizeof(OSType)];
  uint32_t n = stream.ReadBlock(code, sizeof code);
  stream.SetStreamPos(saved);
  if (n != sizeof code) return std::nullopt;
  return ReadFourCharCode(code);
}

void WriteCodeAt(CppObject& stream, uint32_t offset, OSType code) {
  uint32_t saved = stream.GetStreamPos();
  stream.SetStreamPos(offset);
  uint8_t bytes[sizeof(OSType)];
  WriteFourCharCode(bytes, code);
  stream.WriteBlock(bytes, sizeof bytes);
  stream.SetStreamPos(saved);
}

// The newest open stream of the path when it is of a typed kind whose format is entered.
ObjFile* OpenTypedStream(FileSpec& spec, const TypedFileFormat** format) {
  ObjFile* open = FindObjFileBySpec(spec);
  if (!open || open->Kind() == ObjFileKind::kPlain) return nullptr;
  *format = FormatOfKind(open->Kind());
  return *format ? open : nullptr;
}

bool StartsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

}  // namespace

void SetTypedFileFormat(TypedFileStep step, const TypedFileFormat* format) {
  formats[static_cast<int>(step)] = format;
}

std::optional<OSType> ReadHeaderCode(FileSpec& spec, HeaderCode which) {
  const TypedFileFormat* format = nullptr;
  if (ObjFile* open = OpenTypedStream(spec, &format)) return ReadCodeAt(*open, OffsetOf(*format, which));
  for (const TypedFileFormat* f : formats) {
    if (!f) continue;
    std::optional<OSType> code;
    if (f->withStream(spec, false, [&](CppObject& stream) { code = ReadCodeAt(stream, OffsetOf(*f, which)); }))
      return code;
  }
  return std::nullopt;
}

bool WriteHeaderCode(FileSpec& spec, HeaderCode which, OSType code) {
  const TypedFileFormat* format = nullptr;
  if (ObjFile* open = OpenTypedStream(spec, &format)) {
    WriteCodeAt(*open, OffsetOf(*format, which), code);
    return true;
  }
  for (const TypedFileFormat* f : formats)
    if (f && f->withStream(spec, true, [&](CppObject& stream) { WriteCodeAt(stream, OffsetOf(*f, which), code); }))
      return true;
  return false;
}

OSType TypeFromExtension(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; p++)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  const char* dot = strrchr(name, '.');
  if (!dot) return FourCharCode("TEXT");
  char ext[4] = {};
  for (int i = 0; i < 3 && dot[1 + i]; i++) ext[i] = static_cast<char>(LowerCaseTable[static_cast<uint8_t>(dot[1 + i])]);
  if (StartsWith(ext, "pi") || StartsWith(ext, "pct")) return FourCharCode("PICT");
  if (StartsWith(ext, "jpg")) return FourCharCode("JPEG");
  if (StartsWith(ext, "png")) return FourCharCode("PNGf");
  if (StartsWith(ext, "mv") || StartsWith(ext, "mov")) return FourCharCode("MooV");
  return FourCharCode("TEXT");
}
