// The resource primitives: the resource manager for the application, the printed form of resource
// values, copying a resource's data to and from files in chunks, and the class obj-resfork.
#include "storage/resource_primitives.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>

#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/heap.h"
#include "kernel/kstring.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/persist.h"
#include "kernel/pointer_arguments.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "kernel/stream.h"
#include "kernel/symbol.h"
#include "storage/file_spec.h"
#include "storage/kload.h"
#include "storage/resource_access.h"
#include "storage/resource_manager.h"
#include "storage/resource_map.h"

namespace {

constexpr int16_t kBundleId = 128;
constexpr uint32_t kStringCountSize = 2;

Value resforkClass = NIL;

const PointerType& ResourceKind() { return PointerTypeAt(kResourceType); }

bool IsFlag(Value v) { return v != NIL && v != NO_VALUE; }

int16_t Word(Value v) { return static_cast<int16_t>(ValueToLong(v) & 0xFFFF); }

uint8_t Byte(Value v) { return static_cast<uint8_t>(ValueToLong(v) & 0xFF); }

// A resource argument: the raw pointer of any pointer value, taken as a handle.
Handle ResourceArgument(Value v) { return GetRawHandle(PointerArgument(v)); }

// A name argument as a counted string; nil is no name.
std::optional<CountedString> NameArgument(Value v) {
  if (v == NIL) return std::nullopt;
  return StringToPStr(v);
}

const uint8_t* BytesOrNull(const std::optional<CountedString>& name) { return name ? name->Bytes() : nullptr; }

Value StringOfPStr(const uint8_t* pstr) { return NewStringFromPStr(pstr); }

void RaiseResError() { MapResError(NIL, ResError()); }

// A primitive of one refnum or one resource and no result; with kRaises it raises through
// MapResError.
template <void (*Operation)(int16_t), bool kRaises>
Value OnFile(Value refnum) {
  Operation(Word(refnum));
  if (kRaises) RaiseResError();
  return NO_VALUE;
}

template <void (*Operation)(Handle), bool kRaises>
Value OnResource(Value resource) {
  Operation(ResourceArgument(resource));
  if (kRaises) RaiseResError();
  return NO_VALUE;
}

// What GetResInfo gives; an id of 0 and no name when no resource owns the handle.
struct ResourceInfo {
  int16_t id = 0;
  OSType type = 0;
  uint8_t name[kPStrBufferSize] = {};
};

ResourceInfo InfoOf(Handle h) {
  ResourceInfo info;
  GetResInfo(h, &info.id, &info.type, info.name);
  return info;
}

// A lookup's answer: a new resource value made before the lookup, given the handle it finds; nil
// when it finds none.
template <class Lookup>
Value LookedUp(Lookup lookup) {
  Value resource = ResourceKind().NewHandlePointer(0);
  Handle h = lookup();
  if (!h) return NIL;
  PointerType::SetRawPointer(resource, reinterpret_cast<void*>(static_cast<uintptr_t>(h)));
  return resource;
}

// getresource's lookup: by id for an integer, else by the text of the string.
Handle FindResource(OSType type, Value idOrName) {
  if (IsInteger(idOrName)) return GetResource(type, Word(idOrName));
  return GetNamedResource(type, StringArgumentText(idOrName).c_str());
}

// The lookup with loading switched off; loading is on again afterwards.
Handle FindUnloaded(OSType type, Value idOrName) {
  SetResLoad(false);
  Handle h;
  try {
    h = FindResource(type, idOrName);
  } catch (...) {
    SetResLoad(true);
    throw;
  }
  SetResLoad(true);
  return h;
}

// The big-endian count at the start of a 'STR#' handle; 0 for a handle too short to hold one.
int32_t StringsCount(Handle h) {
  if (!h || GetHandleSize(h) < static_cast<int32_t>(kStringCountSize)) return 0;
  return ReadBig16(static_cast<const uint8_t*>(HandleLock(h).Address()));
}

// "<resource TYPE id "name" handle of size n>", or "<resource disposed>" when no resource owns it.
void PrintResource(const PointerType& type, char* buffer, size_t size, void* raw) {
  Handle h = static_cast<Handle>(reinterpret_cast<uintptr_t>(raw));
  ResourceInfo info = InfoOf(h);
  if (ResError() != kResOk) {
    snprintf(buffer, size, "<%s disposed>", type.Name());
    return;
  }
  char codeText[5] = {};
  for (int i = 0; i < 4; i++) {
    char c = static_cast<char>(info.type >> (24 - 8 * i));
    codeText[i] = c ? c : ' ';
  }
  char nameText[kPStrBufferSize] = {};
  memcpy(nameText, info.name + 1, info.name[0]);
  snprintf(buffer, size, "<%s %s %d \"%s\" %" PRIxPTR " of size %d>", type.Name(), codeText, info.id, nameText,
           reinterpret_cast<uintptr_t>(raw), static_cast<int>(SizeResource(h)));
}

}  // namespace

// --- native operations ---

void MapResError(Value culprit, int16_t code) {
  switch (code) {
    case 0:
      return;
    case -43:
      RaiseError(kErrFileNotFound, culprit);
    case -48:
      RaiseError(kErrFileExists, culprit);
    case -47:
    case -49:
      RaiseError(kErrFileBusy, culprit);
    case -35:
    case -44:
    case -46:
      RaiseError(kErrVolumeLocked, culprit);
    case -33:
    case -34:
      RaiseError(kErrDiskFull, culprit);
    default:
      RaiseError(kErrInputOutput, MakeFixnum(code));
  }
}

void ObjResfork::Open() { RaiseError(kErrNotSupported, NIL); }
void ObjResfork::SetStreamPos(uint32_t position) { CppObject::SetStreamPos(position); }
uint32_t ObjResfork::GetStreamPos() { return CppObject::GetStreamPos(); }
bool ObjResfork::EndOfStream() { return CppObject::EndOfStream(); }
int16_t ObjResfork::ReadChar() { return CppObject::ReadChar(); }
int16_t ObjResfork::PeekChar() { return CppObject::PeekChar(); }
uint32_t ObjResfork::ReadBlock(void* buffer, uint32_t count) { return CppObject::ReadBlock(buffer, count); }
uint32_t ObjResfork::GetStreamLength() { return CppObject::GetStreamLength(); }
void ObjResfork::WriteChar(uint8_t byte) { CppObject::WriteChar(byte); }
void ObjResfork::WriteBlock(const void* buffer, uint32_t count) { CppObject::WriteBlock(buffer, count); }

// --- primitives: files ---

static Value PrimOpenResFile(Value pathname, Value readOnly) {
  FileSpec spec = FileSpec::FromValue(pathname);
  return MakeFixnum(OpenResFile(spec, IsFlag(readOnly)));
}

static Value PrimResError() { return MakeFixnum(ResError()); }

static Value PrimCurResFile() { return MakeFixnum(CurResFile()); }

static Value PrimHomeResFile(Value resource) { return MakeFixnum(HomeResFile(ResourceArgument(resource))); }

static Value PrimSetResLoad(Value flag) {
  SetResLoad(IsFlag(flag));
  return NO_VALUE;
}

static Value PrimGetResFileAttrs(Value refnum) { return MakeFixnum(GetResFileAttrs(Word(refnum))); }

static Value PrimSetResFileAttrs(Value refnum, Value attributes) {
  SetResFileAttrs(Word(refnum), static_cast<uint16_t>(Word(attributes)));
  return NO_VALUE;
}

static Value PrimIsOpenRF(Value pathname) {
  return Bool(FindResFileByPath(FileSpec::FromValue(pathname).GetOSPath()) != -1);
}

// The file opened only to be asked is closed again, and the current file is the one before.
static Value PrimResourceForkExists(Value pathname) {
  FileSpec spec = FileSpec::FromValue(pathname);
  if (FindResFileByPath(spec.GetOSPath()) != -1) return T;
  int16_t current = CurResFile();
  int16_t refnum = OpenResFile(spec, true, FileSharing::kReadWrite);
  if (refnum == -1) return NIL;
  CloseResFile(refnum);
  UseResFile(current);
  return T;
}

// A nil pathname makes the file under a temporary name, which is the answer: the file is made
// under a name of its own first, so that another program making temporary files at the same time
// neither takes the name nor loses its file to this one. A temporary file is held from its making
// (storage/temp_files.h).
static Value PrimCreateResourceFile(Value pathname, Value creator, Value type, Value hidden, Value quiet) {
  OSType creatorCode = StringToOSType(creator);
  OSType typeCode = StringToOSType(type);
  FileSpec spec = FileSpec::FromValue(pathname);
  if (spec.IsNil()) {
    if (!spec.CreateFile(false, RaiseMode::kQuiet)) return NIL;
    WriteNewResFile(spec, creatorCode, typeCode);
    if (ResError() != kResOk) spec.RemoveFile(RaiseMode::kQuiet);
  } else {
    if (spec.FileExists()) {
      if (IsFlag(quiet)) return NIL;
      RaiseError(kErrFileExists, pathname);
    }
    CreateResFile(spec, creatorCode, typeCode);
  }
  if (ResError() != kResOk) {
    if (IsFlag(quiet)) return NIL;
    MapResError(spec.GetValue(), ResError());
  }
  if (IsFlag(hidden)) spec.SetVisible(false);
  return spec.GetValue();
}

// --- primitives: lookups ---

static Value PrimCountResources(Value type) { return LongToValue(CountResources(StringToOSType(type))); }

static Value PrimGetIndResource(Value type, Value index) {
  OSType code = StringToOSType(type);
  int16_t i = Word(index);
  return LookedUp([&] { return GetIndResource(code, i); });
}

static Value PrimGetResource(Value type, Value idOrName) {
  OSType code = StringToOSType(type);
  return LookedUp([&] { return FindResource(code, idOrName); });
}

static Value PrimCount1Types() { return MakeFixnum(Count1Types()); }

static Value PrimGet1IndType(Value index) { return OSTypeToString(Get1IndType(Word(index))); }

static Value PrimCount1Resources(Value type) { return MakeFixnum(Count1Resources(StringToOSType(type))); }

static Value PrimGet1IndResource(Value type, Value index) {
  OSType code = StringToOSType(type);
  int16_t i = Word(index);
  return LookedUp([&] { return Get1IndResource(code, i); });
}

static Value PrimGet1Resource(Value type, Value id) {
  OSType code = StringToOSType(type);
  int16_t n = Word(id);
  return LookedUp([&] { return Get1Resource(code, n); });
}

static Value PrimUniqueID(Value type) { return MakeFixnum(UniqueID(StringToOSType(type))); }

static Value PrimGetResourceName(Value type, Value id) {
  OSType code = StringToOSType(type);
  return StringOfPStr(InfoOf(FindUnloaded(code, MakeFixnum(Word(id)))).name);
}

static Value PrimGetBndlCreator() {
  Handle h = GetResource(FourCharCode("BNDL"), kBundleId);
  if (!h || GetHandleSize(h) < static_cast<int32_t>(sizeof(OSType))) return NIL;
  return OSTypeToString(ReadFourCharCode(static_cast<const uint8_t*>(HandleLock(h).Address())));
}

// --- primitives: one resource ---

// Only a handle that was a resource's becomes the collector's.
static Value PrimDetachResource(Value resource) {
  DetachResource(ResourceArgument(resource));
  if (ResError() == kResOk) PointerTypeAt(kHandleType).Adopt(resource);
  return NO_VALUE;
}

static Value PrimGetResID(Value resource) { return MakeFixnum(InfoOf(ResourceArgument(resource)).id); }

static Value PrimGetResName(Value resource) { return StringOfPStr(InfoOf(ResourceArgument(resource)).name); }

static Value PrimGetResAttrs(Value resource) { return MakeFixnum(GetResAttrs(ResourceArgument(resource))); }

static Value PrimSizeResource(Value resource) { return LongToValue(SizeResource(ResourceArgument(resource))); }

static Value PrimSetResInfo(Value resource, Value id, Value name) {
  SetResInfo(ResourceArgument(resource), Word(id), BytesOrNull(NameArgument(name)));
  return NO_VALUE;
}

static Value PrimSetResAttrs(Value resource, Value attributes) {
  SetResAttrs(ResourceArgument(resource), Byte(attributes));
  return NO_VALUE;
}

static Value PrimRmveResource(Value resource) {
  RmveResource(ResourceArgument(resource));
  RaiseResError();
  PointerTypeAt(kHandleType).Adopt(resource);
  return NO_VALUE;
}

// A handle value is added as it is; anything else names a file whose content is added, written with
// the map as one change and never all in memory.
static Value PrimAddResource(Value handleOrPathname, Value type, Value id, Value name) {
  OSType code = StringToOSType(type);
  int16_t n = Word(id);
  const std::optional<CountedString> counted = NameArgument(name);
  if (GetTag(handleOrPathname) == TAG_POINTER) {
    AddResource(HandleArgument(handleOrPathname), code, n, BytesOrNull(counted));
    RaiseResError();
    ResourceKind().Adopt(handleOrPathname);
    return NO_VALUE;
  }
  ObjFile source;
  source.FromFileSpec(FileSpec::FromValue(handleOrPathname), OpenMode::kRead, RaiseMode::kRaise, ObjFileKind::kPlain);
  uint32_t length = source.GetLength();
  std::optional<CopyBuffer> buffer;
  if (length > 0) buffer.emplace();
  bool sourceShort = false;
  AddResourceFrom(source, length, buffer ? &*buffer : nullptr, code, n, BytesOrNull(counted), &sourceShort);
  if (sourceShort) RaiseError(kErrInputOutput, MakeFixnum(-1));
  RaiseResError();
  return NO_VALUE;
}

// The destination is removed again when the copy does not end.
static Value PrimGetResourceIntoFile(Value type, Value idOrName, Value pathname, Value callback) {
  Handle h = FindUnloaded(StringToOSType(type), idOrName);
  if (!h) return NIL;
  ObjFile out;
  out.FromFileSpec(FileSpec::FromValue(pathname), OpenMode::kReplace, RaiseMode::kRaise, ObjFileKind::kPlain);
  out.SetDeleteOnClose(true);
  int32_t left = SizeResource(h);
  if (left < 0) MapResError(NIL, ResError() != kResOk ? ResError() : static_cast<int16_t>(kResPartialRead));
  if (left > 0) {
    CopyBuffer buffer;
    for (int32_t offset = 0; left > 0;) {
      int32_t chunk = left < static_cast<int32_t>(buffer.Size()) ? left : static_cast<int32_t>(buffer.Size());
      ReadPartialResource(h, offset, buffer.Bytes(), chunk);
      RaiseResError();
      out.WriteOrFail(buffer.Bytes(), static_cast<uint32_t>(chunk));
      if (callback != NIL) CallFunction(callback, MakeFixnum(chunk), END);
      offset += chunk;
      left -= chunk;
    }
  }
  out.SetDeleteOnClose(false);
  return T;
}

// --- primitives: strings and the rest ---

static Value PrimGetStringsCount(Value handle) { return MakeFixnum(StringsCount(HandleArgument(handle))); }

static Value PrimGetIndString(Value id, Value index) {
  uint8_t text[kPStrBufferSize];
  GetIndString(text, Word(id), Word(index));
  return StringOfPStr(text);
}

static Value PrimGetNbString(Value id) { return MakeFixnum(StringsCount(GetResource(FourCharCode("STR#"), Word(id)))); }

// The resource's handle is released once the table is built from it; nil leaves no table.
static Value PrimSetSymbolsTable(Value resource) {
  SetSymbolsTable(resource == NIL ? 0 : ResourceArgument(resource));
  return NO_VALUE;
}

static Value PrimAdjustBundle(Value, Value, Value) { return NO_VALUE; }

static Value MethodSetLength(Value) { RaiseError(kErrNotSupported, NIL); }

// --- module ---

void DefineResourcePrimitives(Module& m) {
  PointerTypeAt(kResourceType).InstallPrinter(PrintResource);
  resforkClass = DefineClass("obj-resfork", CreatePeer<ObjResfork>, GetSymbolValue(InternSymbol("obj-file")));
  m.DefineClassPrimitive1(resforkClass, "set-length", MethodSetLength);
  m.DefinePrimitive2("openresfile", PrimOpenResFile);
  m.DefinePrimitive1("closeresfile", (OnFile<CloseResFile, true>));
  m.DefinePrimitive0("reserror", PrimResError);
  m.DefinePrimitive0("curresfile", PrimCurResFile);
  m.DefinePrimitive1("homeresfile", PrimHomeResFile);
  m.DefinePrimitive1("useresfile", (OnFile<UseResFile, false>));
  m.DefinePrimitive1("setresload", PrimSetResLoad);
  m.DefinePrimitive1("countresources", PrimCountResources);
  m.DefinePrimitive2("getindresource", PrimGetIndResource);
  m.DefinePrimitive2("getresource", PrimGetResource);
  m.DefinePrimitive4("getresource-into-file", PrimGetResourceIntoFile);
  m.DefinePrimitive1("loadresource", (OnResource<LoadResource, false>));
  m.DefinePrimitive1("releaseresource", (OnResource<ReleaseResource, false>));
  m.DefinePrimitive1("detachresource", PrimDetachResource);
  m.DefinePrimitive1("uniqueid", PrimUniqueID);
  m.DefinePrimitive1("unique1id", PrimUniqueID);
  m.DefinePrimitive1("getresid", PrimGetResID);
  m.DefinePrimitive1("getresname", PrimGetResName);
  m.DefinePrimitive2("get-resource-name", PrimGetResourceName);
  m.DefinePrimitive1("getresattrs", PrimGetResAttrs);
  m.DefinePrimitive1("sizeresource", PrimSizeResource);
  m.DefinePrimitive3("setresinfo", PrimSetResInfo);
  m.DefinePrimitive2("setresattrs", PrimSetResAttrs);
  m.DefinePrimitive1("changedresource", (OnResource<ChangedResource, false>));
  m.DefinePrimitive4("addresource", PrimAddResource);
  m.DefinePrimitive1("rmveresource", PrimRmveResource);
  m.DefinePrimitive1("updateresfile", (OnFile<UpdateResFile, true>));
  m.DefinePrimitive1("writeresource", (OnResource<WriteResource, true>));
  m.DefinePrimitive1("getresfileattrs", PrimGetResFileAttrs);
  m.DefinePrimitive2("setresfileattrs", PrimSetResFileAttrs);
  m.DefinePrimitive0("count1types", PrimCount1Types);
  m.DefinePrimitive1("get1indtype", PrimGet1IndType);
  m.DefinePrimitive1("count1resources", PrimCount1Resources);
  m.DefinePrimitive2("get1indresource", PrimGet1IndResource);
  m.DefinePrimitive2("get1resource", PrimGet1Resource);
  m.DefinePrimitive1("get-strings-count", PrimGetStringsCount);
  m.DefinePrimitive2("get-ind-string", PrimGetIndString);
  m.DefinePrimitive1("get-nb-string", PrimGetNbString);
  m.DefinePrimitive1("openrf?", PrimIsOpenRF);
  m.DefinePrimitive1("resource-fork-exists?", PrimResourceForkExists);
  m.DefinePrimitive5("create-resource-file", PrimCreateResourceFile);
  m.DefinePrimitive1("set-symbols-table", PrimSetSymbolsTable);
  m.DefinePrimitive3("adjust-bundle", PrimAdjustBundle);
  m.DefinePrimitive0("get-bndl-creator", PrimGetBndlCreator);
}

void MarkResourcePrimitives() { MarkValue(resforkClass); }
