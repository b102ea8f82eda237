// File specifications: one file or folder named by a pathname, with every file operation below the
// level of streams (existence, removal, creation, attributes, times, Mac type and creator,
// temporary files and QuickTime's file record).
//
// Every file operation below streams goes through `FileSpec`.
#pragma once

#include <windows.h>
// FileSpec::CreateFile keeps its name: Win32's own is called as CreateFileA.
#undef CreateFile

#include <cstdint>
#include <optional>
#include <string>

#include "kernel/four_char_code.h"
#include "storage/pathname.h"
#include "storage/quicktime_library.h"

// Whether a failing file operation raises its kernel error or only reports the failure.
enum class RaiseMode : bool { kQuiet, kRaise };

// File times in the time scale of GetDateTime: 100-ns units since 1601 to seconds, rounded down,
// with no time-zone conversion. Seconds before 1970 wrap as unsigned 32-bit values.
uint32_t FileTimeToSeconds(const FILETIME& time);
FILETIME SecondsToFileTime(uint32_t seconds);

struct FileTimes {
  uint32_t creation;
  uint32_t modification;
};

// The file-information block handed to the language: type and creator in character order, then
// the three file times as Windows keeps them.
struct FileInfoBlock {
  OSType type;
  OSType creator;
  uint8_t unused[8];  // not written
  FILETIME creation;
  FILETIME lastAccess;
  FILETIME lastWrite;
};
static_assert(sizeof(FileInfoBlock) == 40, "the file-information block is 40 bytes");

// The Finder-information block: the type then the creator.
struct FinderInfo {
  OSType type;
  OSType creator;
};
static_assert(sizeof(FinderInfo) == 8, "the Finder-information block is 8 bytes");

class FileSpec : public Pathname {
 public:
  FileSpec() = default;
  static FileSpec FromValue(Value v);
  static FileSpec FromOSPath(const char* path);

  // As Pathname's, and QuickTime's record is no longer valid.
  void SetValue(Value v) override;
  void SetOSPath(const char* path) override;

  // An existing file that is not a folder; an existing folder.
  bool FileExists();
  bool DirExists();
  // 0, or -1 when the file cannot be deleted; raising, a held file is kernel error 38 with the
  // pathname (RaiseIfHeld), any other failure error 36 with -1.
  int RemoveFile(RaiseMode raise);
  bool RemoveEmptyDir();

  // Visibility is the hidden attribute clear, the lock the read-only attribute set; a missing
  // file reads as invisible and locked. The setters keep the other attributes.
  bool IsVisible();
  void SetVisible(bool visible);
  bool IsLocked();
  void SetLocked(bool locked);

  // Creation and last-write times; none when the file cannot be opened for reading.
  std::optional<FileTimes> GetFileTimes();
  // A time of 0 is left unchanged; false when the file cannot be opened for writing or the
  // system refuses the times.
  bool SetFileTimes(uint32_t creation, uint32_t modification);

  // The type and creator kept in the header of a resource file or record database (through its
  // open stream when there is one); else the type by the extension and the creator "    ".
  OSType GetFileType();
  OSType GetFileCreator();
  // Written into the header of a resource file or record database; a plain file is unchanged.
  void SetFileType(OSType type);
  void SetFileCreator(OSType creator);
  FinderInfo GetFinderInfo();
  void SetFinderInfo(const FinderInfo& info);
  // The file opened for reading (writing for Set), raising when it cannot be: its three times,
  // type and creator.
  FileInfoBlock GetFileInfo();
  void SetFileInfo(const FileInfoBlock& info);

  // Both open the file, raising when it cannot be opened.
  uint32_t GetFileLength();
  bool SetFileLength(uint32_t length);

  // The drive the path lies on (the current drive for a relative path) is a CD-ROM drive.
  bool IsOnCDROM();
  // Not on a CD-ROM, and the file opens for reading and writing with no sharing: nothing else,
  // this process's temporary files included, has it open.
  bool IsErasable();

  // Creates an empty file (hidden when invisible), never replacing one: for a nil pathname under
  // a new temporary name, held until this process removes it or ends. An existing file is
  // kernel error 33 with the pathname; a failure raises by RaiseFileError; quiet, both answer false.
  // A journal that a change of a file gone from the name left beside it is discarded
  // (DiscardJournalOfGoneFile, storage/file_transaction.h).
  bool CreateFile(bool invisible, RaiseMode raise);
  // Takes the first name "kavrel<n>.tmp" (n from 1) that nothing in the temporary folder has;
  // false when the folder cannot be had.
  bool MakeTempFileName();

  // QuickTime's record of the file: 0 and the record; -35, -43 or -120 with the record filled as
  // far as it goes. Any other code is kernel error 36 with the code (31 with the pathname for 2);
  // without QuickTime the code is -4, for a path over 255 characters -37.
  int16_t GetFSSpec(QuickTimeFileRecord* result);

  // A C runtime error number as the kernel error of files: 2 gives 31, 17 gives 33, 28 gives 46
  // (each with the pathname), 24 gives 32 with nil, any other but 0 gives 36 with the number (30 a
  // read-only volume, 13 access denied, 38 a path too long).
  void RaiseFileError(int32_t code);
  // Kernel error 38 with the pathname when the system's reason says another opening holds the file
  // (IsHeldFile); else nothing.
  void RaiseIfHeld(DWORD reason);

 private:
  QuickTimeFileRecord record_ = {};
  bool recordValid_ = false;
};

// The root of the drive that a volume name (C: or C:\Windows) names: its first 254 characters cut
// at the first ':', then :\.
std::string DriveRoot(const char* text);
// The full form of a path (relative to the current folder), or the path itself when the system
// cannot make one.
std::string FullOSPath(const char* path);

// The C runtime's error number for a system error code, for RaiseFileError: a missing file or
// folder 2, an existing file 17, too many open files 24, a full disk 28, access denied 13, a
// read-only volume 30, a path too long 38, else 22. A held file is told apart first (RaiseIfHeld).
int32_t FileErrorFromSystem(DWORD error);

// Held files. An open resource file or database holds its file (`FileSharing`, storage/obj_file.h),
// from its opening to its closing, a change made through it included, and a change under way holds
// its journal (storage/file_transaction.h); another program, or cmd, may hold a file the same way
// or lock a range of it. The system then refuses an opening that the holder does not share, a
// removal, a rename and a change, with a sharing or lock violation: this is the one test of that
// reason. Wherever an author meets it, the file is busy, never missing: kernel error 38 with the
// pathname (`RaiseIfHeld`: an opening of a database or of a stream, a database's save,
// `file-remove`, `copy-file` onto the file); from the resource manager the result code -47, which
// `openresfile` answers with -1, raising nothing, and the resource primitives that raise
// (`updateresfile`, `closeresfile`, ...) raise as 38 with nil; `file-rename` answers nil.
bool IsHeldFile(DWORD reason);
