// The file, folder and volume primitives (module Interfac/File): files with types, creators,
// visibility and lock, folders, volumes, special folders and shortcuts, and the globals that name
// the running executable.
#include "storage/file_primitives.h"

#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/heap.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/pointer_arguments.h"
#include "kernel/pointer_type.h"
#include "kernel/symbol.h"
#include "storage/database.h"
#include "storage/file_spec.h"
#include "storage/file_transaction.h"
#include "storage/obj_file.h"
#include "storage/shell_folders.h"
#include "storage/temp_files.h"

#undef CreateFile

namespace {

constexpr DWORD kMaxExecutablePath = 511;  // characters of the executable's path the system is asked for
constexpr size_t kMaxVolumeText = 70;      // characters of a volume argument that volume-space looks at
constexpr uint32_t kKilobyte = 1024;
const char kAllFiles[] = "*.*";

bool IsFlag(Value v) { return v != NIL && v != NO_VALUE; }

Value PathnameOf(const std::string& path) { return Pathname::FromOSPath(path.c_str()).GetValue(); }

Value StringList(const std::vector<std::string>& texts) {
  Value list = NIL;
  for (auto text = texts.rbegin(); text != texts.rend(); ++text) list = Cons(NewStringCopy(text->c_str()), list);
  return list;
}

UINT DriveTypeOf(Value volume) { return GetDriveTypeA(DriveRoot(StringArgumentText(volume).c_str()).c_str()); }

// The names of the entries of a search that the filter keeps, in the system's order.
template <class Keep>
std::vector<std::string> SearchNames(const std::string& search, Keep keep) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA(search.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (keep(entry)) names.push_back(entry.cFileName);
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  return names;
}

// The folder's path and the pattern, with a '\' between them unless the path is empty or ends in one.
std::string SearchPath(Value folder, const std::string& pattern) {
  std::string path = FileSpec::FromValue(folder).GetOSPath();
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path + pattern;
}

bool IsFolder(const WIN32_FIND_DATAA& entry) { return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// The Finder- and file-information blocks of the language open with the type and the creator in
// character order.
// The first bytes of such a block as a native record; kernel error 2 when it is shorter.
template <class Record>
Record RecordAt(Value block) {
  Record record;
  const uint8_t* bytes = static_cast<const uint8_t*>(RawAccess(block, 0, sizeof record, false).Address());
  memcpy(&record, bytes, sizeof record);
  record.type = ReadFourCharCode(bytes);
  record.creator = ReadFourCharCode(bytes + sizeof(OSType));
  return record;
}

// A record into such a block of at least its size.
template <class Record>
void StoreRecord(void* block, const Record& record) {
  uint8_t* bytes = static_cast<uint8_t*>(block);
  memcpy(bytes, &record, sizeof record);
  WriteFourCharCode(bytes, record.type);
  WriteFourCharCode(bytes + sizeof(OSType), record.creator);
}

Value SpecialFolder(int folder) {
  std::string path;
  return SpecialFolderPath(folder, &path) ? PathnameOf(path) : NIL;
}

}  // namespace

// --- native operations ---

uint64_t FreeKilobytes(uint32_t bytesPerSector, uint32_t sectorsPerCluster, uint32_t freeClusters) {
  uint64_t sectors = uint64_t{freeClusters} * sectorsPerCluster;
  uint32_t unit = kKilobyte;
  while (bytesPerSector % unit != 0) {
    unit /= 2;
    sectors /= 2;
  }
  return bytesPerSector / unit * sectors;
}

std::string RenamedPath(const std::string& path, const std::string& newName) {
  size_t cut = path.find_last_of('\\');
  if (cut == std::string::npos) cut = path.find_last_of(':');
  return cut == std::string::npos ? newName : path.substr(0, cut + 1) + newName;
}

// --- primitives: files ---

static Value PrimFileExists(Value pathname) {
  if (pathname == NIL) return NIL;
  return FileSpec::FromValue(pathname).FileExists() ? pathname : NIL;
}

static Value PrimDirExists(Value pathname) { return Bool(FileSpec::FromValue(pathname).DirExists()); }

static Value PrimFileLength(Value pathname, Value) { return ULongToValue(FileSpec::FromValue(pathname).GetFileLength()); }

static Value PrimFileSetLength(Value pathname, Value length) {
  return Bool(FileSpec::FromValue(pathname).SetFileLength(ValueToULong(length)));
}

static Value PrimFileCreationTime(Value pathname) {
  std::optional<FileTimes> times = FileSpec::FromValue(pathname).GetFileTimes();
  return times ? ULongToValue(times->creation) : NIL;
}

static Value PrimFileModificationTime(Value pathname) {
  std::optional<FileTimes> times = FileSpec::FromValue(pathname).GetFileTimes();
  return times ? ULongToValue(times->modification) : NIL;
}

static Value PrimFileSetCreationTime(Value pathname, Value time) {
  return Bool(FileSpec::FromValue(pathname).SetFileTimes(ValueToULong(time), 0));
}

static Value PrimFileSetModificationTime(Value pathname, Value time) {
  return Bool(FileSpec::FromValue(pathname).SetFileTimes(0, ValueToULong(time)));
}

static Value PrimCreateDir(Value pathname) {
  return Bool(CreateDirectoryA(FileSpec::FromValue(pathname).GetOSPath(), nullptr) != 0);
}

static Value PrimRemoveEmptyDir(Value pathname) { return Bool(FileSpec::FromValue(pathname).RemoveEmptyDir()); }

// A journal a stopped program left beside the file goes with it.
static Value PrimFileRemove(Value pathname, Value quiet) {
  RaiseMode raise = IsFlag(quiet) ? RaiseMode::kQuiet : RaiseMode::kRaise;
  FileSpec spec = FileSpec::FromValue(pathname);
  if (spec.RemoveFile(raise) != 0) return NIL;
  DiscardJournalOfGoneFile(spec.GetOSPath());
  return T;
}

// A file with a change left unfinished beside it (its rollback journal) is not renamed: the journal
// must find it at its path when it is opened next. A journal left beside the new name, whose file
// is gone, is discarded.
static Value PrimFileRename(Value pathname, Value newName) {
  FileSpec from = FileSpec::FromValue(pathname);
  FileSpec to = FileSpec::FromOSPath(RenamedPath(from.GetOSPath(), StringArgumentText(newName)).c_str());
  std::string journal = JournalPath(from.GetOSPath());
  if (!journal.empty() && FileSpec::FromOSPath(journal.c_str()).FileExists()) return NIL;
  if (!RenameFileWithStreams(from, to)) return NIL;
  RenameOpenDatabases(from, to);
  DiscardJournalOfGoneFile(to.GetOSPath());
  return T;
}

static Value PrimFileGetType(Value pathname) { return OSTypeToString(FileSpec::FromValue(pathname).GetFileType()); }

static Value PrimFileGetCreator(Value pathname) {
  return OSTypeToString(FileSpec::FromValue(pathname).GetFileCreator());
}

static Value PrimFileSetType(Value pathname, Value type) {
  FileSpec::FromValue(pathname).SetFileType(StringToOSType(type));
  return NO_VALUE;
}

static Value PrimFileSetCreator(Value pathname, Value creator) {
  FileSpec::FromValue(pathname).SetFileCreator(StringToOSType(creator));
  return NO_VALUE;
}

static Value PrimFileGetLocked(Value pathname) { return Bool(FileSpec::FromValue(pathname).IsLocked()); }

static Value PrimFileSetLocked(Value pathname, Value flag) {
  FileSpec::FromValue(pathname).SetLocked(IsFlag(flag));
  return NO_VALUE;
}

static Value PrimFileGetVisible(Value pathname) { return Bool(FileSpec::FromValue(pathname).IsVisible()); }

static Value PrimFileSetVisible(Value pathname, Value flag) {
  FileSpec::FromValue(pathname).SetVisible(IsFlag(flag));
  return NO_VALUE;
}

static Value PrimIsErasable(Value pathname) { return Bool(FileSpec::FromValue(pathname).IsErasable()); }

// Type and creator have no effect. A nil pathname gives the new temporary file's pathname, nil
// when no temporary name could be made.
static Value PrimCreateFile(Value pathname, Value, Value, Value invisible, Value quiet) {
  FileSpec spec = FileSpec::FromValue(pathname);
  spec.CreateFile(IsFlag(invisible), IsFlag(quiet) ? RaiseMode::kQuiet : RaiseMode::kRaise);
  return spec.GetValue();
}

// --- primitives: Finder and file information ---

static Value PrimGetFinderInfo(Value pathname, Value block) {
  FinderInfo info = FileSpec::FromValue(pathname).GetFinderInfo();
  StoreRecord(RawAccess(block, 0, sizeof info, true).Address(), info);
  return NO_VALUE;
}

static Value PrimSetFinderInfo(Value pathname, Value block) {
  FileSpec::FromValue(pathname).SetFinderInfo(RecordAt<FinderInfo>(block));
  return NO_VALUE;
}

// The block is freed again when the file cannot be read or the value cannot be made.
static Value PrimGetFileInfo(Value pathname) {
  std::unique_ptr<void, PtrDisposer> block(NewPtrOrError(sizeof(FileInfoBlock)));
  FileInfoBlock info = FileSpec::FromValue(pathname).GetFileInfo();
  StoreRecord(block.get(), info);
  Value pointer = PointerTypeAt(kMemoryPointerType).NewPointer(block.get());
  block.release();
  return pointer;
}

static Value PrimSetFileInfo(Value pathname, Value block) {
  FileSpec::FromValue(pathname).SetFileInfo(RecordAt<FileInfoBlock>(block));
  return NO_VALUE;
}

static Value PrimCopyFileInfo(Value source, Value target) {
  FileInfoBlock info = FileSpec::FromValue(source).GetFileInfo();
  FileSpec::FromValue(target).SetFileInfo(info);
  return NO_VALUE;
}

// Only a block of the memory allocator is freed; any other address is kernel error 2.
static Value PrimDisposeFileInfo(Value block) {
  void* raw = PointerType::GetRawPointer(PointerArgument(block));
  if (raw && !PtrHandle(raw)) RaiseError(kErrBadArgument, block);
  DisposePtrValue(block);
  return NO_VALUE;
}

// --- primitives: shortcuts ---

// The argument names the shortcut without its ".lnk"; a folder is its own answer.
static Value PrimResolveAliasFile(Value pathname) {
  FileSpec spec = FileSpec::FromValue(pathname);
  if (spec.DirExists()) return pathname;
  std::string target;
  return ResolveShortcut(std::string(spec.GetOSPath()) + ".lnk", &target) ? PathnameOf(target) : NIL;
}

static Value PrimResolveAlias(Value) { return NIL; }

// --- primitives: volumes ---

static Value PrimVolumeSpace(Value volume) {
  std::string text = StringArgumentText(volume);
  std::string root = text.substr(0, kMaxVolumeText) + "\\";
  DWORD sectorsPerCluster, bytesPerSector, freeClusters, clusters;
  if (!GetDiskFreeSpaceA(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
    RaiseError(kErrBadArgument, volume);
  return Int64ToValue(static_cast<int64_t>(FreeKilobytes(bytesPerSector, sectorsPerCluster, freeClusters)));
}

static Value PrimIsVolumeLocked(Value pathname) { return Bool(FileSpec::FromValue(pathname).IsOnCDROM()); }

static Value PrimGetVolumeType(Value volume) { return MakeFixnum(static_cast<int32_t>(DriveTypeOf(volume))); }

static Value PrimIsCDROM(Value volume) { return Bool(DriveTypeOf(volume) == DRIVE_CDROM); }

static Value PrimGetOnlineVolumes() {
  DWORD size = GetLogicalDriveStringsA(0, nullptr);
  std::vector<char> roots(size + 1, '\0');
  GetLogicalDriveStringsA(size, roots.data());
  std::vector<std::string> volumes;
  for (const char* root = roots.data(); *root; root += strlen(root) + 1) {
    std::string volume = root;
    if (!volume.empty() && volume.back() == '\\') volume.pop_back();
    volumes.push_back(volume);
  }
  return StringList(volumes);
}

// --- primitives: folders ---

static Value PrimDirFiles(Value pathname, Value pattern, Value flag) {
  std::string wanted = pattern == NIL ? "" : StringArgumentText(pattern);
  bool dotted = IsFlag(flag);
  return StringList(SearchNames(SearchPath(pathname, wanted.empty() ? kAllFiles : wanted),
                                [&](const WIN32_FIND_DATAA& e) { return !IsFolder(e) && (dotted || e.cFileName[0] != '.'); }));
}

static Value PrimDirSubdirs(Value pathname) {
  return StringList(SearchNames(SearchPath(pathname, kAllFiles), [](const WIN32_FIND_DATAA& e) {
    return IsFolder(e) && strcmp(e.cFileName, ".") != 0 && strcmp(e.cFileName, "..") != 0;
  }));
}

static Value PrimFindOldPreferenceFolder() {
  char path[MAX_PATH];
  UINT n = GetWindowsDirectoryA(path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) RaiseError(kErrNoWindowsFolder, NIL);
  return PathnameOf(path);
}

static Value PrimFindPreferenceFolder() { return SpecialFolder(CSIDL_APPDATA); }

static Value PrimFindDesktopFolder() { return SpecialFolder(CSIDL_DESKTOPDIRECTORY); }

static Value PrimFindProgramFolder() {
  Value folder = SpecialFolder(CSIDL_PROGRAM_FILES);
  return folder != NIL ? folder : PathnameOf("C:");
}

// --- module ---

namespace {

// The executable's path as the system reports it, and its folder in upper case.
void DefineExecutableGlobals() {
  char path[kMaxExecutablePath + 1] = "";
  GetModuleFileNameA(nullptr, path, sizeof path);
  path[kMaxExecutablePath] = '\0';
  InternSymbolValue("Kavrel-Executable-Name", NewStringCopy(path));
  CharUpperA(path);
  if (char* slash = strrchr(path, '\\')) slash[1] = '\0';
  InternSymbolValue("kavrel-dir", PathnameOf(path));
}

class FileModule : public Module {
 public:
  FileModule() : Module("Interfac/File") {}
  void Init() override {
    Module::Init();
    DefineExecutableGlobals();
    PurgeTempFiles();
    DefinePrimitive1("file-exists?", PrimFileExists);
    DefinePrimitive1("dir-exists?", PrimDirExists);
    DefinePrimitive2("file-length", PrimFileLength);
    DefinePrimitive2("file-set-length", PrimFileSetLength);
    DefinePrimitive1("file-creation-time", PrimFileCreationTime);
    DefinePrimitive1("file-modification-time", PrimFileModificationTime);
    DefinePrimitive2("file-set-creation-time", PrimFileSetCreationTime);
    DefinePrimitive2("file-set-modification-time", PrimFileSetModificationTime);
    DefinePrimitive1("create-dir", PrimCreateDir);
    DefinePrimitive1("remove-empty-dir", PrimRemoveEmptyDir);
    DefinePrimitive2("file-remove", PrimFileRemove);
    DefinePrimitive2("file-rename", PrimFileRename);
    DefinePrimitive1("file-get-type", PrimFileGetType);
    DefinePrimitive1("file-get-creator", PrimFileGetCreator);
    DefinePrimitive2("file-set-type", PrimFileSetType);
    DefinePrimitive2("file-set-creator", PrimFileSetCreator);
    DefinePrimitive1("file-get-locked?", PrimFileGetLocked);
    DefinePrimitive2("file-set-locked?", PrimFileSetLocked);
    DefinePrimitive1("file-get-visible?", PrimFileGetVisible);
    DefinePrimitive2("file-set-visible?", PrimFileSetVisible);
    DefinePrimitive1("erasable?", PrimIsErasable);
    DefinePrimitive5("create-file", PrimCreateFile);
    DefinePrimitive2("get-finder-info", PrimGetFinderInfo);
    DefinePrimitive2("set-finder-info", PrimSetFinderInfo);
    DefinePrimitive1("get-file-info", PrimGetFileInfo);
    DefinePrimitive2("set-file-info", PrimSetFileInfo);
    DefinePrimitive2("copy-file-info", PrimCopyFileInfo);
    DefinePrimitive1("dispose-file-info", PrimDisposeFileInfo);
    DefinePrimitive1("resolve-alias-file", PrimResolveAliasFile);
    DefinePrimitive1("resolve-alias", PrimResolveAlias);
    DefinePrimitive1("volume-space", PrimVolumeSpace);
    DefinePrimitive1("volume-lock?", PrimIsVolumeLocked);
    DefinePrimitive1("get-volume-type", PrimGetVolumeType);
    DefinePrimitive1("cd-rom?", PrimIsCDROM);
    DefinePrimitive0("get-online-volumes", PrimGetOnlineVolumes);
    DefinePrimitive3("dir-files", PrimDirFiles);
    DefinePrimitive1("dir-subdirs", PrimDirSubdirs);
    DefinePrimitive0("find-old-preference-folder", PrimFindOldPreferenceFolder);
    DefinePrimitive0("find-preference-folder", PrimFindPreferenceFolder);
    DefinePrimitive0("find-desktop-folder", PrimFindDesktopFolder);
    DefinePrimitive0("find-program-folder", PrimFindProgramFolder);
  }
};
FileModule module;

}  // namespace
Module& InterfacFileModule = module;
