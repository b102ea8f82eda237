// File specifications on real files: types by extension and from typed headers, file times,
// temporary names and their purge by another runtime, creation, attributes, CD-ROM drives, errors,
// and QuickTime's file record through a stand-in of its library.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/kstring.h"
#include "kernel/number.h"
#include "services/time.h"
#include "storage/file_spec.h"
#include "storage/obj_file.h"
#include "storage/quicktime_library.h"
#include "storage/typed_files.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/number_support.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/typed_file_support.h"

namespace {

constexpr uint32_t k1970 = 2082826800;
constexpr int64_t kFileTimeOf1970 = 116444736000000000;

class FileSpecTest : public KernelTest {
 protected:
  FileSpec Spec(const std::string& name) { return FileSpec::FromOSPath(scratch.File(name).c_str()); }
  FileSpec Made(const std::string& name, const std::string& bytes = "") {
    WriteWholeFile(scratch.File(name), bytes);
    return Spec(name);
  }

  ScratchFolder scratch;  // made before, and the temporary folder during, the modules' start-up
};

std::string CodeText(OSType code) {
  uint8_t bytes[4];
  WriteFourCharCode(bytes, code);
  return std::string(reinterpret_cast<const char*>(bytes), 4);
}

int64_t FileTimeUnits(const FILETIME& t) { return static_cast<int64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime; }

// The creation and last-write times as Windows keeps them.
void RawTimes(const std::string& path, FILETIME* creation, FILETIME* lastWrite) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  GetFileTime(h, creation, nullptr, lastWrite);
  CloseHandle(h);
}

TEST_F(FileSpecTest, PlainFilesTakeTheirTypeFromTheExtension) {
  struct Case {
    const char* name;
    const char* type;
  } cases[] = {{"photo.JPG", "JPEG"}, {"clip.mov", "MooV"}, {"notes", "TEXT"},   {"image.jpeg", "TEXT"},
               {"a.pic", "PICT"},     {"b.pict", "PICT"},   {"c.PCT", "PICT"},   {"d.png", "PNGf"},
               {"e.mv", "MooV"},      {"f.txt", "TEXT"},    {"g.tar.png", "PNGf"}};
  for (const Case& c : cases) {
    FileSpec spec = Made(c.name, "plain");
    EXPECT_EQ(CodeText(spec.GetFileType()), c.type) << c.name;
    EXPECT_EQ(CodeText(spec.GetFileCreator()), "    ") << c.name;
  }
  CreateDirectoryA(scratch.File("dir.pic").c_str(), nullptr);
  EXPECT_EQ(CodeText(Made("dir.pic\\notes").GetFileType()), "TEXT");
  // A plain file keeps no type: setting one changes nothing.
  FileSpec photo = Spec("photo.JPG");
  photo.SetFileType(FourCharCode("TEXT"));
  photo.SetFileCreator(FourCharCode("LISP"));
  EXPECT_EQ(CodeText(photo.GetFileType()), "JPEG");
  EXPECT_EQ(ReadWholeFile(scratch.File("photo.JPG")), "plain");
}

TEST_F(FileSpecTest, TypedFilesKeepTypeAndCreatorInTheirHeader) {
  SetTypedFileFormat(TypedFileStep::kResourceFile, &kTestTypedFormat);
  FileSpec typed = Made("typed.jpg", std::string("TYPD....RSRCrsed", 16));
  EXPECT_EQ(CodeText(typed.GetFileType()), "RSRC");
  EXPECT_EQ(CodeText(typed.GetFileCreator()), "rsed");
  typed.SetFileType(FourCharCode("PICT"));
  typed.SetFinderInfo({FourCharCode("APPL"), FourCharCode("KVRL")});
  EXPECT_EQ(ReadWholeFile(scratch.File("typed.jpg")), "TYPD....APPLKVRL");
  // An open stream of the kind is read where it stands, and keeps its position.
  FileSpec other = Made("other.png", std::string(16, 'x'));
  ObjFile open;
  open.FromFileSpec(other, OpenMode::kRead, RaiseMode::kRaise, ObjFileKind::kResourceFile);
  open.SetStreamPos(3);
  EXPECT_EQ(CodeText(other.GetFileType()), "xxxx");
  EXPECT_EQ(open.GetStreamPos(), 3u);
  SetTypedFileFormat(TypedFileStep::kResourceFile, nullptr);
  EXPECT_EQ(CodeText(typed.GetFileType()), "JPEG");
}

TEST_F(FileSpecTest, TimesAreSecondsSince1904WithoutZoneShift) {
  FILETIME epoch = {static_cast<DWORD>(kFileTimeOf1970), static_cast<DWORD>(kFileTimeOf1970 >> 32)};
  EXPECT_EQ(FileTimeToSeconds(epoch), k1970);
  FILETIME justBefore = {epoch.dwLowDateTime - 1, epoch.dwHighDateTime};
  EXPECT_EQ(FileTimeToSeconds(justBefore), k1970 - 1);
  EXPECT_EQ(FileTimeUnits(SecondsToFileTime(k1970 + 86400)), kFileTimeOf1970 + 86400LL * 10000000);

  // A time of 0 is left as it was. (Wine shows the modification as the creation time too and
  // sets no creation time, so only the modification is set and read back.)
  FileSpec file = Made("times.txt", "x");
  FILETIME creationBefore, creationAfter, lastWriteBefore, lastWrite;
  RawTimes(scratch.File("times.txt"), &creationBefore, &lastWriteBefore);
  ASSERT_TRUE(file.SetFileTimes(0, 0));
  RawTimes(scratch.File("times.txt"), &creationAfter, &lastWrite);
  EXPECT_EQ(FileTimeUnits(creationAfter), FileTimeUnits(creationBefore));
  ASSERT_TRUE(file.SetFileTimes(k1970 + 5, 0));
  RawTimes(scratch.File("times.txt"), &creationAfter, &lastWrite);
  EXPECT_EQ(FileTimeUnits(lastWrite), FileTimeUnits(lastWriteBefore));
  uint32_t tomorrow = GetDateTime() + 86400;
  ASSERT_TRUE(file.SetFileTimes(0, tomorrow));
  RawTimes(scratch.File("times.txt"), &creationAfter, &lastWrite);
  EXPECT_EQ(FileTimeUnits(lastWrite), FileTimeUnits(SecondsToFileTime(tomorrow)));
  EXPECT_EQ(file.GetFileTimes()->modification, tomorrow);
  ASSERT_TRUE(file.SetFileTimes(0, k1970));
  RawTimes(scratch.File("times.txt"), &creationAfter, &lastWrite);
  EXPECT_EQ(FileTimeUnits(lastWrite), kFileTimeOf1970);
  EXPECT_EQ(file.GetFileTimes()->modification, k1970);

  FileSpec missing = Spec("missing.txt");
  EXPECT_FALSE(missing.GetFileTimes());
  EXPECT_FALSE(missing.SetFileTimes(0, k1970));
}

TEST_F(FileSpecTest, TemporaryNamesTakeTheFirstFreeNumber) {
  struct Case {
    std::vector<const char*> present;
    const char* expected;
  } cases[] = {{{}, "kavrel1.tmp"},
               {{"kavrel1.tmp", "kavrel2.tmp"}, "kavrel3.tmp"},
               {{"kavrel2.tmp"}, "kavrel1.tmp"}};
  for (const Case& c : cases) {
    for (const char* name : c.present) WriteWholeFile(scratch.File(name), "");
    FileSpec spec;
    ASSERT_TRUE(spec.MakeTempFileName());
    EXPECT_EQ(spec.GetOSPath(), scratch.File(c.expected));
    for (const char* name : c.present) DeleteFileA(scratch.File(name).c_str());
  }
}

// Another runtime starting (kvrun, which starts every module as the program does) removes
// leftovers; the temporary files this process made stay while it holds them.
TEST_F(FileSpecTest, AnotherRuntimeStartingPurgesOnlyLeftovers) {
  WriteWholeFile(scratch.File("kavrel1.tmp"), "left over");
  CreateDirectoryA(scratch.File("kavrel7.tmp").c_str(), nullptr);
  FileSpec held;
  ASSERT_TRUE(held.CreateFile(false, RaiseMode::kRaise));
  EXPECT_EQ(held.GetOSPath(), scratch.File("kavrel2.tmp"));
  EXPECT_FALSE(held.IsErasable());
  EXPECT_TRUE(Spec("kavrel1.tmp").IsErasable());
  // A stream of ours on the held file works as on any other.
  {
    ObjFile stream;
    stream.FromFileSpec(held, OpenMode::kReadWrite, RaiseMode::kRaise, ObjFileKind::kDatabase);
    stream.WriteBlock("data", 4);
  }

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  WriteWholeFile(scratch.File("empty.kv"), "");
  std::string command = "\"" + BuiltProgramPath("kvrun.exe") + "\" \"" + scratch.File("empty.kv") + "\"";
  ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
  ASSERT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  EXPECT_EQ(exitCode, 0u);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);

  EXPECT_FALSE(PathExists(scratch.File("kavrel1.tmp")));
  EXPECT_TRUE(PathExists(scratch.File("kavrel7.tmp")));
  EXPECT_EQ(ReadWholeFile(scratch.File("kavrel2.tmp")), "data");
  EXPECT_EQ(held.RemoveFile(RaiseMode::kRaise), 0);
  EXPECT_FALSE(PathExists(scratch.File("kavrel2.tmp")));
}

TEST_F(FileSpecTest, CreatingNeverReplacesAFile) {
  FileSpec existing = Made("kept.txt", "contents");
  EXPECT_FALSE(existing.CreateFile(false, RaiseMode::kQuiet));
  ExpectKernelErrorCode([&] { existing.CreateFile(false, RaiseMode::kRaise); }, kErrFileExists);
  EXPECT_EQ(LastError.culprit, existing.GetValue());
  EXPECT_EQ(ReadWholeFile(scratch.File("kept.txt")), "contents");

  FileSpec fresh = Spec("fresh.txt");
  EXPECT_TRUE(fresh.CreateFile(false, RaiseMode::kRaise));
  EXPECT_TRUE(fresh.FileExists());
  EXPECT_EQ(fresh.GetFileLength(), 0u);
  ExpectKernelErrorCode([&] { Spec("no folder\\x.txt").CreateFile(false, RaiseMode::kRaise); }, kErrFileNotFound);
}

// Wine keeps the hidden attribute in an extended attribute, which not every file system has.
TEST_F(FileSpecTest, AttributesShowAsVisibilityAndLock) {
  FileSpec file = Made("attributes.txt", "x");
  EXPECT_TRUE(file.IsVisible());
  EXPECT_FALSE(file.IsLocked());
  file.SetLocked(true);
  EXPECT_TRUE(file.IsLocked());
  EXPECT_TRUE(file.IsVisible());
  file.SetLocked(false);
  EXPECT_FALSE(file.IsLocked());
  FileSpec missing = Spec("missing.txt");
  EXPECT_FALSE(missing.IsVisible());
  EXPECT_TRUE(missing.IsLocked());

  std::string probe = scratch.File("probe.txt");
  WriteWholeFile(probe, "");
  SetFileAttributesA(probe.c_str(), FILE_ATTRIBUTE_HIDDEN);
  if (!(GetFileAttributesA(probe.c_str()) & FILE_ATTRIBUTE_HIDDEN)) GTEST_SKIP() << "no hidden attribute here";
  file.SetVisible(false);
  EXPECT_FALSE(file.IsVisible());
  file.SetLocked(true);
  file.SetVisible(true);
  EXPECT_TRUE(file.IsVisible());
  EXPECT_TRUE(file.IsLocked());
  file.SetLocked(false);
  FileSpec hidden = Spec("hidden.txt");
  ASSERT_TRUE(hidden.CreateFile(true, RaiseMode::kRaise));
  EXPECT_FALSE(hidden.IsVisible());
}

// The test session declares a drive letter a CD-ROM drive (KAVREL_CDROM_DRIVE).
TEST_F(FileSpecTest, ACDROMDriveRefusesWritableOpens) {
  char drive[8];
  DWORD n = GetEnvironmentVariableA("KAVREL_CDROM_DRIVE", drive, sizeof drive);
  if (n == 0 || n >= sizeof drive) GTEST_SKIP() << "no CD-ROM drive declared";
  std::string path = std::string(drive) + "\\disc-" + std::to_string(GetCurrentProcessId()) + ".txt";
  WriteWholeFile(path, "on the disc");
  FileSpec spec = FileSpec::FromOSPath(path.c_str());
  EXPECT_TRUE(spec.IsOnCDROM());
  EXPECT_FALSE(spec.IsErasable());
  EXPECT_FALSE(Spec("local.txt").IsOnCDROM());
  // A relative name that begins with the drive's letter lies on the current drive.
  char current[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, current);
  SetCurrentDirectoryA(scratch.Path().c_str());
  FileSpec relative = FileSpec::FromOSPath((std::string(1, drive[0]) + "elative.txt").c_str());
  EXPECT_FALSE(relative.IsOnCDROM());
  EXPECT_TRUE(relative.CreateFile(false, RaiseMode::kRaise));
  EXPECT_TRUE(relative.IsErasable());
  EXPECT_TRUE(relative.SetFileTimes(0, k1970));
  SetCurrentDirectoryA(current);
  for (OpenMode mode : {OpenMode::kReplace, OpenMode::kReadWrite, OpenMode::kReadWriteExisting}) {
    ObjFile file;
    file.FromFileSpec(spec, mode, RaiseMode::kQuiet, ObjFileKind::kPlain);
    EXPECT_FALSE(file.IsOpen()) << static_cast<int>(mode);
    EXPECT_EQ(file.LastError(), ObjFile::kOpenFailed);
  }
  EXPECT_FALSE(spec.SetFileTimes(0, k1970));
  ObjFile reader;
  reader.FromFileSpec(spec, OpenMode::kRead, RaiseMode::kRaise, ObjFileKind::kPlain);
  EXPECT_TRUE(reader.IsOpen());
  EXPECT_EQ(ReadWholeFile(path), "on the disc");
  DeleteFileA(path.c_str());
}

TEST_F(FileSpecTest, FileErrorsMapToKernelErrors) {
  FileSpec spec = Spec("culprit.txt");
  struct Case {
    int32_t code;
    int32_t kernelError;
    Value culprit;
  } cases[] = {{2, kErrFileNotFound, spec.GetValue()}, {17, kErrFileExists, spec.GetValue()},
               {24, kErrTooManyFiles, NIL},            {28, kErrDiskFull, spec.GetValue()},
               {16, kErrInputOutput, MakeFixnum(16)},  {30, kErrInputOutput, MakeFixnum(30)},
               {13, kErrInputOutput, MakeFixnum(13)},  {38, kErrInputOutput, MakeFixnum(38)},
               {-1, kErrInputOutput, MakeFixnum(-1)}};
  for (const Case& c : cases) ExpectKernelError([&] { spec.RaiseFileError(c.code); }, c.kernelError, c.culprit);
  spec.RaiseFileError(0);
  // The system's reasons as those numbers: a full disk, access denied, a file another program holds
  // or has locked, a read-only volume, a path too long.
  const std::pair<DWORD, int32_t> reasons[] = {
      {ERROR_DISK_FULL, 28},         {ERROR_HANDLE_DISK_FULL, 28}, {ERROR_ACCESS_DENIED, 13},
      {ERROR_SHARING_VIOLATION, 16}, {ERROR_LOCK_VIOLATION, 16},   {ERROR_WRITE_PROTECT, 30},
      {ERROR_FILENAME_EXCED_RANGE, 38}, {ERROR_PATH_NOT_FOUND, 2}, {ERROR_GEN_FAILURE, 22}};
  for (const auto& reason : reasons) EXPECT_EQ(FileErrorFromSystem(reason.first), reason.second) << reason.first;
}

// Without QuickTime the record cannot be had; with the stand-in of its library, the record names
// the file, is kept while valid, and comes back filled as far as it goes for the missing cases.
TEST_F(FileSpecTest, QuickTimeFileRecords) {
  FileSpec movie = Made("movie.mov", "moov");
  QuickTimeFileRecord record;
  ExpectKernelError([&] { movie.GetFSSpec(&record); }, kErrInputOutput, MakeFixnum(kQuickTimeUnavailable));

  SetDllDirectoryA((TestProgramFolder() + "quicktime").c_str());
  ASSERT_TRUE(LoadQuickTimeLibrary());
  SetDllDirectoryA(nullptr);
  ASSERT_EQ(movie.GetFSSpec(&record), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record.name + 1), record.name[0]), "movie.mov");
  EXPECT_EQ(record.volume, 'A' - 1 - toupper(scratch.Path()[0]));
  int32_t folder = record.parentFolder;
  DeleteFileA(scratch.File("movie.mov").c_str());
  ASSERT_EQ(movie.GetFSSpec(&record), 0);  // the valid record, QuickTime not asked again
  movie.SetOSPath(scratch.File("movie.mov").c_str());
  ASSERT_EQ(movie.GetFSSpec(&record), kQuickTimeFileNotFound);
  EXPECT_EQ(record.parentFolder, folder);
  EXPECT_EQ(movie.GetFSSpec(&record), kQuickTimeFileNotFound);  // a record of a missing file stays invalid

  struct Case {
    std::string path;
    int16_t code;
  } cases[] = {{scratch.File("no folder\\movie.mov"), kQuickTimeFolderNotFound},
               {"Q:\\movies\\movie.mov", kQuickTimeNoSuchVolume}};
  for (const Case& c : cases) EXPECT_EQ(FileSpec::FromOSPath(c.path.c_str()).GetFSSpec(&record), c.code) << c.path;
  std::string longPath = scratch.File(std::string(256, 'm'));
  ExpectKernelError([&] { FileSpec::FromOSPath(longPath.c_str()).GetFSSpec(&record); }, kErrInputOutput,
                    MakeFixnum(kQuickTimeBadName));
}

}  // namespace
