// The resource manager: open resource files, the chain of their maps, the current file, opening,
// closing, creating and updating forks, and the start-up that opens the application's resources.
#include "storage/resource_manager.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kernel/alert.h"
#include "kernel/kstring.h"
#include "kernel/module.h"
#include "kernel/program.h"
#include "kernel/resource_hooks.h"
#include "kernel/restore.h"
#include "kernel/session_end.h"
#include "kernel/start_failure.h"
#include "kernel/trace.h"
#include "storage/pe_image_reader.h"
#include "storage/resource_access.h"
#include "storage/resource_primitives.h"
#include "storage/settings.h"
#include "storage/typed_files.h"

bool ResLoad = true;
bool TypesStale = true;

namespace {

constexpr int16_t kNoFile = -1;
constexpr int16_t kNoResourcesAlert = 5200;  // "The file ^0 was not found!"
constexpr int16_t kPrefId = 256;
constexpr int16_t kSizeId = -1;
constexpr int64_t kMaxForkLength = INT32_MAX;  // header fields are signed 32-bit numbers
constexpr char kFallbackExtension[] = "RI";

struct FileSlot {
  bool inUse;
  ObjFile* file;
};
FileSlot fileTable[kMaxResourceFiles];
int cursor;  // the next slot to try

ResourceFile* chainHead;
int16_t curResFile;
int16_t resError;

// Round-robin from the cursor, so that a refnum just freed is given again only after a wrap.
int16_t TakeRefnum(ObjFile* file) {
  for (int tried = 0; tried < kMaxResourceFiles; tried++) {
    int slot = cursor;
    cursor = (cursor + 1) % kMaxResourceFiles;
    if (fileTable[slot].inUse) continue;
    fileTable[slot] = FileSlot{true, file};
    return static_cast<int16_t>(slot + 1);
  }
  return kNoFile;
}

void FreeRefnum(int16_t refnum) {
  if (refnum >= 1 && refnum <= kMaxResourceFiles) fileTable[refnum - 1] = FileSlot{false, nullptr};
}

ResourceFile* FindWithPrevious(int16_t refnum, ResourceFile** previous) {
  *previous = nullptr;
  for (ResourceFile* f = chainHead; f; *previous = f, f = f->older)
    if (f->refnum == refnum) return f;
  return nullptr;
}

int16_t Fail(int16_t code) {
  resError = code;
  return kNoFile;
}

// The result code for the system's reason a change of a file could not be made.
int16_t ResultOfSystemError(DWORD reason) {
  if (IsHeldFile(reason)) return kResFileBusy;
  switch (reason) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return kResWriteFailed;
    case ERROR_WRITE_PROTECT: return kResWriteProtected;
    case ERROR_ACCESS_DENIED: return kResAccessDenied;
    case ERROR_FILENAME_EXCED_RANGE: return kResOpenFailed;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return kResFileNotThere;
    default: return kResReadFailed;
  }
}

// Opens the file's stream, shared as asked. An opening that holds the file undoes a change that a
// stopped program left (OpenHeldFile); a glance at it undoes one that no program holds. False, with
// the system's reason as the last error, when the file cannot be opened so or the change cannot be
// undone.
bool OpenForkStream(ObjFile& file, FileSpec& spec, bool writable, FileSharing sharing) {
  if (sharing == FileSharing::kRead) return OpenHeldFile(file, spec, writable, ObjFileKind::kResourceFile);
  if (!RecoverInterruptedChange(spec.GetOSPath())) return false;
  file.FromFileSpec(spec, writable ? OpenMode::kReadWriteExisting : OpenMode::kRead, RaiseMode::kQuiet,
                    ObjFileKind::kResourceFile, sharing);
  return file.IsOpen();
}

// A path the file layer can name, opened read-only; -1 with -37 for a longer path.
int16_t OpenPathReadOnly(const std::string& path) {
  if (path.empty() || path.size() > Pathname::kMaxOSPath) return Fail(kResOpenFailed);
  FileSpec spec = FileSpec::FromOSPath(path.c_str());
  return OpenResFile(spec, true);
}

// Takes a settings resource of the current file when it is there and long enough; false when it
// is not.
bool ApplySettingsResource(OSType type, int16_t id, bool (*apply)(const uint8_t*, size_t)) {
  Handle h = GetResource(type, id);
  if (!h) return false;
  bool applied = false;
  if (int32_t size = GetHandleSize(h)) {
    HandleLock lock(h);
    applied = apply(static_cast<const uint8_t*>(lock.Address()), static_cast<size_t>(size));
  }
  ReleaseResource(h);
  return applied;
}

// Alert 5200 naming what is missing, then the end of the process with code -1: nothing has started.
[[noreturn]] void StopForMissing(const std::string& missing) {
  ReportStartFailure(missing + " is missing or unreadable (resource error " + std::to_string(resError) + ")");
  ParamText(missing.c_str(), "", "", "");
  Alert(kNoResourcesAlert);
  ExitProcess(static_cast<UINT>(kStartFailedStatus));
}

// --- the file-type step and the seams of other modules ---

// A resource file open for the scope only: closed when the scope is left, however it is left, and
// the current file (if still open) and ResError put back as they were.
class TemporaryResourceFile {
 public:
  TemporaryResourceFile(FileSpec& spec, bool readOnly)
      : refnum_(OpenResFile(spec, readOnly, FileSharing::kReadWrite)) {}
  ~TemporaryResourceFile() {
    if (refnum_ != kNoFile) CloseResFile(refnum_);
    if (current_ == 0 || FindResourceFile(current_)) curResFile = current_;
  }
  TemporaryResourceFile(const TemporaryResourceFile&) = delete;
  TemporaryResourceFile& operator=(const TemporaryResourceFile&) = delete;
  int16_t Refnum() const { return refnum_; }

 private:
  Restore<int16_t> error_{resError};
  int16_t current_ = curResFile;
  int16_t refnum_;
};

// Asking a file's type leaves the current file and ResError as they were.
bool WithResourceFileStream(FileSpec& spec, bool writable, const std::function<void(CppObject& stream)>& use) {
  if (ResourceFile* open = FindResourceFile(FindResFileByPath(spec.GetOSPath()))) {
    use(*open->file);
    return true;
  }
  TemporaryResourceFile opened(spec, !writable);
  if (opened.Refnum() == kNoFile) return false;
  use(*FindResourceFile(opened.Refnum())->file);
  return true;
}

const TypedFileFormat resourceFileFormat = {ObjFileKind::kResourceFile, kForkFileType, kForkCreator,
                                            WithResourceFileStream};


bool ReloadResource(Handle h) {
  LoadResource(h);
  return resError == kResOk;
}

}  // namespace

// --- shared with the resource access operations ---

ResourceFile* ResourceChain() { return chainHead; }

ResourceFile* CurrentResourceFile() { return curResFile ? FindResourceFile(curResFile) : nullptr; }

ResourceFile* FindResourceFile(int16_t refnum) {
  ResourceFile* previous;
  return refnum > 0 ? FindWithPrevious(refnum, &previous) : nullptr;
}

void SetResError(int16_t code) { resError = code; }

// A handle that is no resource's (disposed by its user, perhaps made again for something else)
// is never taken for the one a map still names.
bool FindResourceOwner(Handle h, ResourceOwner* owner) {
  if (!h || GetHandleOwner(h) != kResourceOwner) return false;
  for (ResourceFile* f = chainHead; f; f = f->older) {
    ResourceMap map(f->map);
    if (map.VisitRefs([&](int32_t t, ResourceRef r) {
          if (map.HandleOf(r) != h) return false;
          *owner = ResourceOwner{f, t, r};
          return true;
        }))
      return true;
  }
  return false;
}

bool ReadStoredLength(ResourceFile& file, const ResourceMap& map, ResourceRef r, uint32_t* length) {
  uint32_t offset = map.DataOffset(r);
  if (offset == kNoData) return false;
  ForkHeader header = map.Header();
  int64_t at = static_cast<int64_t>(header.dataOffset) + offset;
  uint8_t stored[kDataLengthSize];
  if (at + kDataLengthSize > header.mapOffset || file.file->Seek(static_cast<uint32_t>(at)) != at ||
      file.file->ReadData(stored, kDataLengthSize) != kDataLengthSize)
    return false;
  *length = ReadBig32(stored);
  return at + kDataLengthSize + *length <= header.mapOffset;
}

int16_t LoadResourceData(ResourceFile& file, ResourceMap& map, ResourceRef r, bool force) {
  resError = kResOk;
  bool read = ResLoad || force;
  Handle h = map.HandleOf(r);
  if (h && GetHandleOwner(h) != kResourceOwner) h = 0;  // disposed by its user: loaded anew
  if (h) {
    if (!read || !IsHandleEmpty(h)) return kResOk;
  } else {
    h = NewHandle(0);
    if (!h) return resError = kResNoMemory;
    SetHandleOwner(h, kResourceOwner);
    map.SetHandle(r, h);
    if (!read) return kResOk;
  }
  if (map.DataOffset(r) != kNoData) {
    uint32_t length;
    if (!ReadStoredLength(file, map, r, &length)) return resError = kResReadFailed;
    if (SetHandleSize(h, static_cast<int32_t>(length))) return resError = kResNoMemory;
    if (length > 0) {
      HandleLock lock(h);
      if (file.file->ReadData(lock.Address(), length) != length) {
        lock.Unlock();
        SetHandleSize(h, 0);
        return resError = kResReadFailed;
      }
    }
  }
  // A changed resource stays in memory until it is written.
  uint8_t attributes = map.Attributes(r);
  if ((attributes & kResPurgeable) && !(attributes & kResChanged)) HPurge(h);
  return kResOk;
}

bool PlaceSlot(ResourceFile& file, ResourceMap& planned, ResourceRef r, uint32_t length, SlotPlace* place) {
  uint32_t stored;
  if (ReadStoredLength(file, planned, r, &stored) && stored >= length) {
    *place = SlotPlace::kInPlace;
    return true;
  }
  ForkHeader header = planned.Header();
  uint32_t offset = static_cast<uint32_t>(header.mapOffset - header.dataOffset);
  int64_t grown = static_cast<int64_t>(header.mapOffset) + kDataLengthSize + length + header.mapLength;
  if (offset >= kNoData || grown > kMaxForkLength) return false;
  planned.SetDataOffset(r, offset);
  header.mapOffset += static_cast<int32_t>(kDataLengthSize + length);
  header.dataLength += static_cast<int32_t>(kDataLengthSize + length);
  planned.SetHeader(header);
  planned.SetAttributes(planned.Attributes() | kMapCompact | kMapChanged);
  *place = SlotPlace::kMoved;
  return true;
}

int16_t CommitResourceChange(ResourceFile& file, FileTransaction& change) {
  if (change.HasWrites() && !file.file->IsWritable()) {
    if (file.writeRefused == ERROR_SUCCESS) return kResReadOnly;
    return ResultOfSystemError(file.writeRefused);
  }
  if (change.Commit()) return kResOk;
  return ResultOfSystemError(change.Failure());
}

bool QueueHeaderAndMap(FileTransaction& change, const ResourceMap& planned) {
  if (planned.Check(planned.Bytes()) != kResOk) return false;
  change.Write(0, planned.Bytes(), kForkHeaderFields);
  std::vector<uint8_t> image(planned.Size());
  StoredMapImage(planned, image.data());
  ForkHeader header = planned.Header();
  change.Write(static_cast<uint32_t>(header.mapOffset), std::move(image));
  change.SetLength(static_cast<uint32_t>(header.mapOffset + header.mapLength));
  return true;
}

// --- native operations ---

int16_t ResError() { return resError; }

int16_t CurResFile() { return curResFile; }

int16_t OpenResFile(FileSpec& spec, bool readOnly, FileSharing sharing) {
  resError = kResOk;
  const char* path = spec.GetOSPath();
  int16_t open = FindResFileByPath(path);
  if (open != kNoFile) return open;
  ObjFile* file = new ObjFile;
  DWORD writeRefused = ERROR_SUCCESS;
  if (!OpenForkStream(*file, spec, !readOnly, sharing) && !readOnly) {
    writeRefused = GetLastError();
    if (!IsHeldFile(writeRefused)) OpenForkStream(*file, spec, false, sharing);
  }
  if (!file->IsOpen()) {
    int16_t result = ResultOfSystemError(GetLastError()) == kResFileBusy ? kResFileBusy : kResOpenFailed;
    delete file;
    return Fail(result);
  }
  int16_t refnum = ReadResourceMap(file);
  if (refnum == kNoFile) {
    PEImageReader image(*file);
    if (std::optional<uint32_t> overlay = image.OverlayOffset()) {
      file->SetOrigin(*overlay);
      file->Seek(0);
      refnum = ReadResourceMap(file);
    }
  }
  if (refnum == kNoFile)
    delete file;
  else
    FindResourceFile(refnum)->writeRefused = writeRefused;
  return refnum;
}

int16_t ReadResourceMap(ObjFile* file) {
  resError = kResOk;
  uint8_t header[kForkHeaderSize];
  if (file->ReadData(header, kForkHeaderSize) != kForkHeaderSize) return Fail(kResReadFailed);
  if (!IsValidForkHeader(header, file->GetLength())) return Fail(kResOpenFailed);
  ForkHeader fork = ReadForkHeader(header);
  if (fork.mapLength < static_cast<int32_t>(kEmptyMapSize)) return Fail(kResOpenFailed);
  if (file->Seek(static_cast<uint32_t>(fork.mapOffset)) != fork.mapOffset) return Fail(kResReadFailed);
  Handle mapHandle = NewHandle(fork.mapLength);
  if (!mapHandle) return Fail(kResNoMemory);
  uint32_t read;
  {
    HandleLock lock(mapHandle);
    read = file->ReadData(lock.Address(), static_cast<uint32_t>(fork.mapLength));
  }
  int16_t refnum = read == static_cast<uint32_t>(fork.mapLength) ? TakeRefnum(file) : kNoFile;
  int16_t check = refnum == kNoFile ? static_cast<int16_t>(kResOpenFailed) : ResourceMap(mapHandle).Check(header);
  if (check != kResOk) {
    DisposeHandle(mapHandle);
    FreeRefnum(refnum);
    return Fail(check);
  }
  ResourceFile* opened = new ResourceFile{mapHandle, file, refnum, chainHead};
  {
    ResourceMap map(mapHandle);
    map.SetAttributes(map.Attributes() & ~(kMapCompact | kMapChanged));
    memset(map.Bytes() + kForkHeaderFields, 0, kMapAttributes - kForkHeaderFields);
    map.VisitRefs([&](int32_t, ResourceRef r) { map.SetHandle(r, 0); });
    map.VisitRefs([&](int32_t, ResourceRef r) {
      if (map.Attributes(r) & kResPreload) LoadResourceData(*opened, map, r, true);
    });
  }
  chainHead = opened;
  curResFile = refnum;
  TypesStale = true;
  return refnum;
}

void CloseResFile(int16_t refnum) {
  resError = kResOk;
  ResourceFile* previous;
  ResourceFile* f = FindWithPrevious(refnum, &previous);
  if (!f) {
    resError = kResFileNotFound;
    return;
  }
  UpdateResFile(refnum);
  (previous ? previous->older : chainHead) = f->older;
  if (curResFile == refnum) curResFile = f->older ? f->older->refnum : 0;
  {
    ResourceMap map(f->map);
    map.VisitRefs([&](int32_t, ResourceRef r) {
      Handle h = map.HandleOf(r);
      if (GetHandleOwner(h) == kResourceOwner) DisposeHandle(h);
    });
  }
  DisposeHandle(f->map);
  delete f->file;
  FreeRefnum(refnum);
  delete f;
  TypesStale = true;
}

// The update is planned on a copy of the map and made as one change of the file; when it cannot
// be made the file and the map stay as they were.
void UpdateResFile(int16_t refnum) {
  resError = kResOk;
  if (refnum == 0) return;
  ResourceFile* f = FindResourceFile(refnum);
  if (!f) {
    resError = kResFileNotFound;
    return;
  }
  if (!(ResourceMap(f->map).Attributes() & kMapChanged)) return;
  Handle copy = CopyHandle(f->map);
  if (!copy) {
    resError = kResNoMemory;
    return;
  }
  std::vector<std::pair<Handle, bool>> written;  // each handle written, and whether it is purgeable
  FileTransaction change(*f->file);
  int16_t failure = kResOk;
  {
    ResourceMap planned(copy);
    planned.VisitRefs([&](int32_t, ResourceRef r) {
      uint8_t attributes = planned.Attributes(r);
      Handle h = planned.HandleOf(r);
      // A released or disposed resource keeps its stored data.
      if (!(attributes & kResChanged) || GetHandleOwner(h) != kResourceOwner) return false;
      uint32_t n = static_cast<uint32_t>(GetHandleSize(h));
      SlotPlace place;
      if (!PlaceSlot(*f, planned, r, n, &place)) {
        failure = kResWriteFailed;
        return true;
      }
      std::vector<uint8_t> slot(kDataLengthSize + n);
      WriteBig32(slot.data(), n);
      if (n) memcpy(slot.data() + kDataLengthSize, HandleLock(h).Address(), n);
      change.Write(static_cast<uint32_t>(planned.Header().dataOffset) + planned.DataOffset(r), std::move(slot));
      planned.SetAttributes(r, attributes & ~kResChanged);
      written.emplace_back(h, (attributes & kResPurgeable) != 0);
      return false;
    });
    if (!failure && (planned.Attributes() & kMapCompact) && !CompactMap(planned)) failure = kResNoMemory;
    planned.SetAttributes(planned.Attributes() & ~(kMapCompact | kMapChanged));
    if (!failure && !QueueHeaderAndMap(change, planned)) failure = kResWriteFailed;
  }
  if (!failure) failure = CommitResourceChange(*f, change);
  if (failure) {
    DisposeHandle(copy);
    resError = failure;
    return;
  }
  DisposeHandle(f->map);
  f->map = copy;
  for (const auto& handle : written)
    if (handle.second) HPurge(handle.first);
}

namespace {

// The empty fork (286 bytes) with the file's name, type and creator, written through a stream
// opened in the mode. The file, new in either mode, is removed again when the fork cannot be
// written whole (kernel error 46 on a full disk).
void WriteEmptyFork(FileSpec& spec, OSType creator, OSType type, OpenMode mode) {
  ObjFile file;
  file.FromFileSpec(spec, mode, RaiseMode::kQuiet, ObjFileKind::kResourceFile);
  if (!file.IsOpen()) {
    resError = kResOpenFailed;
    return;
  }
  uint8_t fork[kEmptyForkSize] = {};
  const ForkHeader header = {kForkDataOffset, kForkHeaderSize, 0, kEmptyMapSize};
  WriteForkHeader(fork, header);
  const char* path = spec.GetOSPath();
  const char* name = path;
  for (const char* p = path; *p; p++)
    if (*p == '\\' || *p == '/') name = p + 1;
  size_t length = strlen(name) < kForkNameMax ? strlen(name) : kForkNameMax;
  fork[kForkNameLength] = static_cast<uint8_t>(length);
  memcpy(fork + kForkNameLength + 1, name, length);
  WriteFourCharCode(fork + kForkFileType, type);
  WriteFourCharCode(fork + kForkCreator, creator);
  uint8_t* map = fork + kForkHeaderSize;
  WriteForkHeader(map, header);
  WriteBig16(map + kMapTypeListOffset, kTypeListStart);
  WriteBig16(map + kMapNameListOffset, kEmptyMapSize);
  WriteBig16(map + kTypeListStart, 0xFFFF);  // no type: count minus 1 is -1
  file.SetDeleteOnClose(true);
  file.WriteOrFail(fork, kEmptyForkSize);
  file.SetDeleteOnClose(false);
}

}  // namespace

void CreateResFile(FileSpec& spec, OSType creator, OSType type) {
  resError = kResOk;
  if (spec.FileExists()) {
    resError = kResFileExists;
    return;
  }
  WriteEmptyFork(spec, creator, type, OpenMode::kReplace);
}

void WriteNewResFile(FileSpec& spec, OSType creator, OSType type) {
  resError = kResOk;
  WriteEmptyFork(spec, creator, type, OpenMode::kReadWriteExisting);
}

void UseResFile(int16_t refnum) {
  resError = kResOk;
  if (refnum == 0 || FindResourceFile(refnum))
    curResFile = refnum;
  else
    resError = kResFileNotFound;
}

uint16_t GetResFileAttrs(int16_t refnum) {
  resError = kResOk;
  if (refnum == 0) return 0;
  ResourceFile* f = FindResourceFile(refnum);
  if (!f) {
    resError = kResFileNotFound;
    return 0;
  }
  return ResourceMap(f->map).Attributes();
}

void SetResFileAttrs(int16_t refnum, uint16_t attributes) {
  resError = kResOk;
  if (refnum == 0) return;
  if (ResourceFile* f = FindResourceFile(refnum))
    ResourceMap(f->map).SetAttributes(attributes);
  else
    resError = kResFileNotFound;
}

int16_t FindResFileByPath(const char* path) {
  for (ResourceFile* f = chainHead; f; f = f->older)
    if (EqualCString(path, f->file->Spec().GetOSPath(), false, true)) return f->refnum;
  return kNoFile;
}

void CloseAllResFiles() {
  while (chainHead) CloseResFile(chainHead->refnum);
}

std::string ResourceFilePath(const std::string& programPath) {
  size_t dot = programPath.rfind('.');
  size_t folder = programPath.find_last_of("\\/");
  if (dot == std::string::npos || (folder != std::string::npos && dot < folder))
    return programPath + "." + kFallbackExtension;
  return programPath.substr(0, dot + 1) + kFallbackExtension;
}

// The full path the entry kept, never one cut short: a shorter one would name another file. A fork
// without its settings would start with the built-in title, the instance key that every such
// program shares, and take their documents: it stops instead.
void OpenApplicationResources() {
  const char* source = "the attached fork";
  std::string path = ExecutablePath;
  if (OpenPathReadOnly(path) == kNoFile) {
    source = "the RI file";
    path = ResourceFilePath(ExecutablePath);
    if (OpenPathReadOnly(path) == kNoFile) {
      Trace("no application resources: %s", path.c_str());
      StopForMissing(path);
    }
  }
  Trace("application resources from %s", source);
  if (!ApplySettingsResource(FourCharCode("PREF"), kPrefId, ApplyPrefResource)) {
    Trace("no settings in %s", path.c_str());
    StopForMissing(path + " ('PREF' 256)");
  }
  ApplySettingsResource(FourCharCode("SIZE"), kSizeId, ApplySizeResource);
  const PrefSettingsBlock& s = PrefSettings;
  Trace("settings: %d x %d, language %d, flags 0x%02X, title \"%s\", budget %ld", s.frameWidth, s.frameHeight,
        s.language, s.frameFlags, s.title, static_cast<long>(MemoryBudget));
}

// --- module ---

namespace {
class ResourceModule : public Module {
 public:
  ResourceModule() : Module("Interfac/Resource") {}
  void PreInit() override { OpenApplicationResources(); }
  void Init() override {
    Module::Init();
    SetResourceHooks(GetResource, GetIndString);
    SetHandleReloader(kResourceOwner, ReloadResource);
    SetTypedFileFormat(TypedFileStep::kResourceFile, &resourceFileFormat);
    DefineResourcePrimitives(*this);
  }
  void MarkRoots() override { MarkResourcePrimitives(); }
  // Every open file is updated and closed, newest first. An update that cannot be made is reported
  // as closeresfile raises it (the error alert, or Error-Handler), and the files after it are still
  // updated: the program ends anyway, so the throw that follows the report goes no further. While
  // the session ends the program's log also names the file left as it was.
  void Exit() override {
    Module::Exit();
    while (chainHead) {
      std::string path = FullOSPath(chainHead->file->Spec().GetOSPath());
      CloseResFile(chainHead->refnum);
      int16_t failure = resError;
      try {
        MapResError(NIL, failure);
      } catch (...) {
        Trace("changes of a resource file not written at exit: %d", failure);
        if (SessionEnding()) AppendToProgramLog(path + ": changes not written as the session ended");
      }
    }
  }
};
ResourceModule module;
}  // namespace
Module& InterfacResourceModule = module;
