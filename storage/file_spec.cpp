// File specifications: one file or folder named by a pathname, with every file operation below the
// level of streams.
#include "storage/file_spec.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "kernel/date_time.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/kstring.h"
#include "kernel/number.h"
#include "storage/extended_path.h"
#include "storage/file_transaction.h"
#include "storage/obj_file.h"
#include "storage/temp_files.h"
#include "storage/typed_files.h"

namespace {

constexpr int64_t kFileTimeUnitsPerSecond = 10000000;
constexpr int64_t kFileTimeOf1970 = 116444736000000000;  // 100-ns units from 1601 to 1970
constexpr size_t kMaxDriveText = 254;                    // characters of a volume name looked at for its drive
constexpr DWORD kFullPathSize = 4096;                    // room for the full form of any path a pathname holds
constexpr int kMaxTempNameAttempts = 100;                // names taken by other processes meanwhile
constexpr OSType kBlankCreator = FourCharCode("    ");

int64_t FileTimeUnits(const FILETIME& time) {
  return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

DWORD Attributes(FileSpec& spec) { return FileAttributesAt(spec.GetOSPath()); }

// Sets or clears one attribute, keeping the others.
void SetAttribute(FileSpec& spec, DWORD attribute, bool set) {
  DWORD attributes = Attributes(spec);
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  attributes = set ? attributes | attribute : attributes & ~attribute;
  SetFileAttributesAt(spec.GetOSPath(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
}

// The root of a full path: C:\ or \\server\share\ (also of one in the extended form).
std::string PathRoot(const std::string& path) {
  const std::string fullPath = UnextendedPath(path.c_str());
  if (fullPath.size() >= 2 && fullPath[1] == ':') return fullPath.substr(0, 2) + "\\";
  if (fullPath.compare(0, 2, "\\\\") == 0) {
    size_t server = fullPath.find('\\', 2);
    size_t share = server == std::string::npos ? server : fullPath.find('\\', server + 1);
    return share == std::string::npos ? fullPath + "\\" : fullPath.substr(0, share + 1);
  }
  return DriveRoot(fullPath.c_str());
}

}  // namespace

// --- time scale ---

// The difference is divided rounding down, also for times before 1970.
uint32_t FileTimeToSeconds(const FILETIME& time) {
  int64_t units = FileTimeUnits(time) - kFileTimeOf1970;
  int64_t seconds = units / kFileTimeUnitsPerSecond;
  if (units % kFileTimeUnitsPerSecond < 0) seconds--;
  return static_cast<uint32_t>(seconds + kDateTimeOf1970);
}

FILETIME SecondsToFileTime(uint32_t seconds) {
  uint64_t units = static_cast<uint64_t>(seconds - kDateTimeOf1970) * kFileTimeUnitsPerSecond + kFileTimeOf1970;
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(units);
  time.dwHighDateTime = static_cast<DWORD>(units >> 32);
  return time;
}

// --- FileSpec ---

FileSpec FileSpec::FromValue(Value v) {
  FileSpec spec;
  spec.SetValue(v);
  return spec;
}

FileSpec FileSpec::FromOSPath(const char* path) {
  FileSpec spec;
  spec.SetOSPath(path);
  return spec;
}

void FileSpec::SetValue(Value v) {
  Pathname::SetValue(v);
  recordValid_ = false;
}

void FileSpec::SetOSPath(const char* path) {
  Pathname::SetOSPath(path);
  recordValid_ = false;
}

bool FileSpec::FileExists() {
  DWORD attributes = Attributes(*this);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileSpec::DirExists() {
  DWORD attributes = Attributes(*this);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A temporary file this process holds is let go first, and held again when it stays. The system's
// reason stays the last error.
int FileSpec::RemoveFile(RaiseMode raise) {
  const char* path = GetOSPath();
  bool held = ReleaseTempFile(path);
  if (DeleteFileAt(path)) return 0;
  DWORD reason = GetLastError();
  if (held) HoldTempFile(path);
  SetLastError(reason);
  if (raise == RaiseMode::kRaise) {
    RaiseIfHeld(reason);
    RaiseFileError(-1);
  }
  return -1;
}

bool FileSpec::RemoveEmptyDir() { return RemoveDirectoryA(GetOSPath()) != 0; }

bool FileSpec::IsVisible() {
  DWORD attributes = Attributes(*this);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_HIDDEN);
}

void FileSpec::SetVisible(bool visible) { SetAttribute(*this, FILE_ATTRIBUTE_HIDDEN, !visible); }

bool FileSpec::IsLocked() {
  DWORD attributes = Attributes(*this);
  return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY);
}

void FileSpec::SetLocked(bool locked) { SetAttribute(*this, FILE_ATTRIBUTE_READONLY, locked); }

std::optional<FileTimes> FileSpec::GetFileTimes() {
  ObjFile file;
  file.FromFileSpec(*this, OpenMode::kRead, RaiseMode::kQuiet, ObjFileKind::kPlain);
  FILETIME creation, lastWrite;
  if (!file.IsOpen() || !GetFileTime(file.Handle(), &creation, nullptr, &lastWrite)) return std::nullopt;
  return FileTimes{FileTimeToSeconds(creation), FileTimeToSeconds(lastWrite)};
}

bool FileSpec::SetFileTimes(uint32_t creation, uint32_t modification) {
  ObjFile file;
  file.FromFileSpec(*this, OpenMode::kReadWriteExisting, RaiseMode::kQuiet, ObjFileKind::kPlain);
  if (!file.IsOpen()) return false;
  FILETIME created = SecondsToFileTime(creation), written = SecondsToFileTime(modification);
  return SetFileTime(file.Handle(), creation ? &created : nullptr, nullptr, modification ? &written : nullptr) != 0;
}

OSType FileSpec::GetFileType() {
  std::optional<OSType> code = ReadHeaderCode(*this, HeaderCode::kType);
  return code ? *code : TypeFromExtension(GetOSPath());
}

OSType FileSpec::GetFileCreator() { return ReadHeaderCode(*this, HeaderCode::kCreator).value_or(kBlankCreator); }

void FileSpec::SetFileType(OSType type) { WriteHeaderCode(*this, HeaderCode::kType, type); }

void FileSpec::SetFileCreator(OSType creator) { WriteHeaderCode(*this, HeaderCode::kCreator, creator); }

FinderInfo FileSpec::GetFinderInfo() { return FinderInfo{GetFileType(), GetFileCreator()}; }

void FileSpec::SetFinderInfo(const FinderInfo& info) {
  SetFileType(info.type);
  SetFileCreator(info.creator);
}

FileInfoBlock FileSpec::GetFileInfo() {
  FileInfoBlock info = {};
  {
    ObjFile file;
    file.FromFileSpec(*this, OpenMode::kRead, RaiseMode::kRaise, ObjFileKind::kPlain);
    GetFileTime(file.Handle(), &info.creation, &info.lastAccess, &info.lastWrite);
  }
  info.type = GetFileType();
  info.creator = GetFileCreator();
  return info;
}

// The codes go first: writing them into a typed header would leave the time of that write.
void FileSpec::SetFileInfo(const FileInfoBlock& info) {
  ObjFile file;
  file.FromFileSpec(*this, OpenMode::kReadWriteExisting, RaiseMode::kRaise, ObjFileKind::kPlain);
  SetFileType(info.type);
  SetFileCreator(info.creator);
  SetFileTime(file.Handle(), &info.creation, &info.lastAccess, &info.lastWrite);
}

uint32_t FileSpec::GetFileLength() {
  ObjFile file;
  file.FromFileSpec(*this, OpenMode::kRead, RaiseMode::kRaise, ObjFileKind::kPlain);
  return file.GetLength();
}

bool FileSpec::SetFileLength(uint32_t length) {
  ObjFile file;
  file.FromFileSpec(*this, OpenMode::kReadWriteExisting, RaiseMode::kRaise, ObjFileKind::kPlain);
  return file.SetFileLength(length, RaiseMode::kRaise);
}

// A relative path lies on the current drive: its own first letter names no drive.
bool FileSpec::IsOnCDROM() { return GetDriveTypeA(PathRoot(FullOSPath(GetOSPath())).c_str()) == DRIVE_CDROM; }

bool FileSpec::IsErasable() {
  if (IsOnCDROM()) return false;
  HANDLE h = CreateFileAt(GetOSPath(), GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(h);
  return true;
}

// The file is made with create-new semantics, so that it never replaces a file that appeared
// since the test, nor takes a temporary name another process took meanwhile. A temporary file is
// held before the creating handle closes, so that no other runtime's start-up can remove it. A
// quiet failure leaves the system's reason as the last error.
bool FileSpec::CreateFile(bool invisible, RaiseMode raise) {
  bool temporary = IsNil();
  if (temporary && !MakeTempFileName()) return false;
  if (!temporary && FileExists()) {
    if (raise == RaiseMode::kRaise) RaiseError(kErrFileExists, GetValue());
    SetLastError(ERROR_FILE_EXISTS);
    return false;
  }
  for (int attempt = 0;; attempt++) {
    HANDLE h = CreateFileAt(GetOSPath(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, CREATE_NEW,
                            invisible ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      if (temporary && error == ERROR_FILE_EXISTS && attempt < kMaxTempNameAttempts && MakeTempFileName()) continue;
      if (raise == RaiseMode::kRaise) {
        RaiseIfHeld(error);
        RaiseFileError(error ? FileErrorFromSystem(error) : -1);
      }
      SetLastError(error);
      return false;
    }
    if (IsTempFileName(GetOSPath())) HoldTempFile(GetOSPath());
    ::CloseHandle(h);
    DiscardJournalOfGoneFile(GetOSPath());
    return true;
  }
}

// A name that something other than a file holds (a folder) is passed over too.
bool FileSpec::MakeTempFileName() {
  std::string folder;
  if (!GetTempFolder(&folder)) return false;
  for (uint32_t n = 1; n != 0; n++) {
    std::string path = folder + "kavrel" + std::to_string(n) + ".tmp";
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
      SetOSPath(path.c_str());
      return true;
    }
  }
  return false;
}

// A valid record is answered without asking QuickTime again; a record that does not name an
// existing file stays invalid.
int16_t FileSpec::GetFSSpec(QuickTimeFileRecord* result) {
  constexpr int16_t kNotFound = 2;  // the one code that is a missing file rather than a failure
  if (!recordValid_) {
    const char* path = GetOSPath();
    size_t length = strlen(path);
    if (length > kMaxPStrLength) RaiseError(kErrInputOutput, MakeFixnum(kQuickTimeBadName));
    uint8_t name[kPStrBufferSize];
    name[0] = static_cast<uint8_t>(length);
    memcpy(name + 1, path, length);
    FSMakeFSSpecEntry makeSpec = QuickTime.FSMakeFSSpec;
    int16_t code = makeSpec ? makeSpec(0, 0, name, &record_) : kQuickTimeUnavailable;
    if (code == kNotFound) RaiseError(kErrFileNotFound, GetValue());
    if (code != 0 && code != kQuickTimeNoSuchVolume && code != kQuickTimeFileNotFound &&
        code != kQuickTimeFolderNotFound)
      RaiseError(kErrInputOutput, MakeFixnum(code));
    recordValid_ = code == 0;
    *result = record_;
    return code;
  }
  *result = record_;
  return 0;
}

void FileSpec::RaiseFileError(int32_t code) {
  switch (code) {
    case 0: return;
    case ENOENT: RaiseError(kErrFileNotFound, GetValue());
    case EEXIST: RaiseError(kErrFileExists, GetValue());
    case EMFILE: RaiseError(kErrTooManyFiles, NIL);
    case ENOSPC: RaiseError(kErrDiskFull, GetValue());
    default: RaiseError(kErrInputOutput, LongToValue(code));
  }
}

void FileSpec::RaiseIfHeld(DWORD reason) {
  if (IsHeldFile(reason)) RaiseError(kErrFileBusy, GetValue());
}

bool IsHeldFile(DWORD reason) { return reason == ERROR_SHARING_VIOLATION || reason == ERROR_LOCK_VIOLATION; }

std::string FullOSPath(const char* path) {
  char full[kFullPathSize];
  DWORD n = GetFullPathNameA(path, sizeof full, full, nullptr);
  return n > 0 && n < sizeof full ? std::string(full) : std::string(path);
}

std::string DriveRoot(const char* text) {
  std::string root(text, strnlen(text, kMaxDriveText));
  return root.substr(0, root.find(':')) + ":\\";
}

int32_t FileErrorFromSystem(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_NAME: return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return ENOSPC;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    default: return EINVAL;
  }
}
