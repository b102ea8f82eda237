// File streams on real files: the open modes with and without raising, the origin, the list of
// open streams, file information carried by copy-file, and four-character codes.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/kstring.h"
#include "kernel/number.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "storage/file_spec.h"
#include "storage/obj_file.h"
#include "tests/support/import_patch.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/number_support.h"
#include "tests/support/scratch_folder.h"

namespace {

class ObjFileTest : public KernelTest {
 protected:
  FileSpec Spec(const std::string& name) { return FileSpec::FromOSPath(scratch.File(name).c_str()); }

  ScratchFolder scratch;
};

TEST_F(ObjFileTest, OpenModesOnMissingAndExistingFiles) {
  struct Case {
    OpenMode mode;
    bool exists;
    bool opened;
    bool writable;
    const char* contentAfter;  // null: no file
  } cases[] = {
      {OpenMode::kRead, false, false, false, nullptr},
      {OpenMode::kRead, true, true, false, "old"},
      {OpenMode::kReplace, false, true, true, ""},
      {OpenMode::kReplace, true, true, true, ""},
      {OpenMode::kReadWrite, false, true, true, ""},
      {OpenMode::kReadWrite, true, true, true, "old"},
      {OpenMode::kReadWriteExisting, false, false, false, nullptr},
      {OpenMode::kReadWriteExisting, true, true, true, "old"},
  };
  for (const Case& c : cases) {
    std::string path = scratch.File("mode.txt");
    DeleteFileA(path.c_str());
    if (c.exists) WriteWholeFile(path, "old");
    {
      ObjFile file;
      file.FromFileSpec(Spec("mode.txt"), c.mode, RaiseMode::kQuiet, ObjFileKind::kPlain);
      SCOPED_TRACE(static_cast<int>(c.mode) * 10 + c.exists);
      EXPECT_EQ(file.IsOpen(), c.opened);
      EXPECT_EQ(file.IsWritable(), c.writable);
      EXPECT_EQ(file.LastError(), c.opened ? 0 : ObjFile::kOpenFailed);
    }
    EXPECT_EQ(PathExists(path), c.contentAfter != nullptr);
    if (c.contentAfter) {
      EXPECT_EQ(ReadWholeFile(path), c.contentAfter);
    }
  }
  for (OpenMode mode : {OpenMode::kRead, OpenMode::kReadWriteExisting}) {
    ObjFile file;
    ExpectKernelError([&] { file.FromFileSpec(Spec("missing.txt"), mode, RaiseMode::kRaise, ObjFileKind::kPlain); },
                      kErrInputOutput, MakeFixnum(-1));
    EXPECT_EQ(file.LastError(), ObjFile::kOpenFailed);
  }
}

// A file open without shared deletion cannot be replaced: mode 2 fails, raising that the file is
// busy (kernel error 38 with the pathname), and the file stays whole.
TEST_F(ObjFileTest, ReplacingAFileInUseFailsAndKeepsIt) {
  WriteWholeFile(scratch.File("busy.txt"), "in use");
  ObjFile reader;
  reader.FromFileSpec(Spec("busy.txt"), OpenMode::kRead, RaiseMode::kRaise, ObjFileKind::kPlain);
  ObjFile writer;
  writer.FromFileSpec(Spec("busy.txt"), OpenMode::kReplace, RaiseMode::kQuiet, ObjFileKind::kPlain);
  EXPECT_FALSE(writer.IsOpen());
  ExpectKernelErrorCode(
      [&] { writer.FromFileSpec(Spec("busy.txt"), OpenMode::kReplace, RaiseMode::kRaise, ObjFileKind::kPlain); },
      kErrFileBusy);
  EXPECT_EQ(LastError.culprit, writer.Spec().GetValue());
  EXPECT_EQ(ReadWholeFile(scratch.File("busy.txt")), "in use");
}

// The file that another program makes between a stream's look and its creation of the file: the
// stand-in of CreateFileA makes it, with that program's line, just before the stream's creation.
std::string madeMeanwhilePath;
decltype(&CreateFileA) systemCreateFileA = nullptr;
HANDLE STAND_IN CreateAfterAnotherProgram(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                          DWORD disposition, DWORD attributes, HANDLE templateFile) {
  if (disposition == CREATE_NEW && madeMeanwhilePath == path) {
    madeMeanwhilePath.clear();
    WriteWholeFile(path, "another program's line\r\n");
  }
  return systemCreateFileA(path, access, share, security, disposition, attributes, templateFile);
}

// Four programs appending to a log that none had made yet: the one whose creation came second
// opened nothing (kernel error 36 with -1) and lost its lines. Read and write opens the file the
// other made, as it stands; a replacement is still refused, since the other program's new file is
// no old one to replace.
TEST_F(ObjFileTest, ReadAndWriteOpensTheFileAnotherProgramMadeMeanwhile) {
  ImportReplacement create("KERNEL32.dll", "CreateFileA", reinterpret_cast<void*>(CreateAfterAnotherProgram));
  systemCreateFileA = reinterpret_cast<decltype(&CreateFileA)>(create.Original());
  ASSERT_NE(systemCreateFileA, nullptr);
  std::string path = scratch.File("shared.log");
  madeMeanwhilePath = path;
  {
    ObjFile file;
    file.FromFileSpec(Spec("shared.log"), OpenMode::kReadWrite, RaiseMode::kRaise, ObjFileKind::kPlain);
    EXPECT_TRUE(file.IsWritable());
    EXPECT_TRUE(madeMeanwhilePath.empty()) << "the stream made the file without meeting the other program";
    file.SetStreamPos(file.GetStreamLength());
    file.WriteOrFail("this program's line\r\n", 21);
  }
  EXPECT_EQ(ReadWholeFile(path), "another program's line\r\nthis program's line\r\n");
  DeleteFileA(path.c_str());
  madeMeanwhilePath = path;
  ObjFile file;
  ExpectKernelError(
      [&] { file.FromFileSpec(Spec("shared.log"), OpenMode::kReplace, RaiseMode::kRaise, ObjFileKind::kPlain); },
      kErrInputOutput, MakeFixnum(-1));
  EXPECT_EQ(ReadWholeFile(path), "another program's line\r\n");
}

TEST_F(ObjFileTest, PositionsAndLengthsAreRelativeToTheOrigin) {
  std::string bytes(3000, 0);
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<char>(i * 7);
  WriteWholeFile(scratch.File("origin.bin"), bytes);
  ObjFile file;
  file.FromFileSpec(Spec("origin.bin"), OpenMode::kReadWriteExisting, RaiseMode::kRaise, ObjFileKind::kPlain);
  file.SetOrigin(1000);
  file.SetStreamPos(0);
  EXPECT_EQ(file.ReadChar(), static_cast<uint8_t>(bytes[1000]));
  EXPECT_EQ(file.GetStreamPos(), 1u);
  EXPECT_EQ(file.PeekChar(), static_cast<uint8_t>(bytes[1001]));
  EXPECT_EQ(file.GetStreamPos(), 1u);
  EXPECT_EQ(file.GetStreamLength(), 2000u);
  EXPECT_FALSE(file.EndOfStream());
  file.SetStreamPos(2000);
  EXPECT_TRUE(file.EndOfStream());
  EXPECT_EQ(file.ReadChar(), -1);
  EXPECT_EQ(file.PeekChar(), -1);
  file.SetStreamPos(10);
  file.WriteBlock("ab", 2);
  EXPECT_EQ(file.Seek(0), 0);
  EXPECT_TRUE(file.SetFileLength(500, RaiseMode::kRaise));
  EXPECT_EQ(file.GetStreamLength(), 500u);
  std::string after = ReadWholeFile(scratch.File("origin.bin"));
  EXPECT_EQ(after.size(), 1500u);
  EXPECT_EQ(after.substr(1010, 2), "ab");
  file.SetOrigin(5000);
  EXPECT_EQ(file.GetStreamLength(), 0u);
}

TEST_F(ObjFileTest, OpenStreamsAreFoundByTheirPath) {
  WriteWholeFile(scratch.File("listed.txt"), "x");
  FileSpec spec = Spec("listed.txt");
  EXPECT_EQ(FindObjFileBySpec(spec), nullptr);
  ObjFile older;
  older.FromFileSpec(spec, OpenMode::kRead, RaiseMode::kRaise, ObjFileKind::kPlain);
  ObjFile closed;  // never opened: not found
  FileSpec upper = FileSpec::FromOSPath((scratch.Path() + "LISTED.TXT").c_str());
  EXPECT_EQ(FindObjFileBySpec(upper), &older);
  {
    ObjFile newer;
    newer.FromFileSpec(spec, OpenMode::kRead, RaiseMode::kRaise, ObjFileKind::kDatabase);
    EXPECT_EQ(FindObjFileBySpec(spec), &newer);
  }
  EXPECT_EQ(FindObjFileBySpec(spec), &older);
}

// copy-file gives the destination the source's times; a deleted-on-close stream removes its file.
TEST_F(ObjFileTest, CopiesCarryTheFileTimes) {
  constexpr uint32_t k1970 = 2082826800;
  WriteWholeFile(scratch.File("source.txt"), "source bytes");
  ASSERT_TRUE(Spec("source.txt").SetFileTimes(0, k1970 + 1234567));
  Value copy = GetSymbolValue(InternSymbol("copy-file"));
  CallFunction(copy, NewStringCopy(scratch.File("source.txt").c_str()),
               NewStringCopy(scratch.File("copy.txt").c_str()), NIL, END);
  EXPECT_EQ(ReadWholeFile(scratch.File("copy.txt")), "source bytes");
  EXPECT_EQ(Spec("copy.txt").GetFileTimes()->modification, k1970 + 1234567);
  {
    ObjFile scratchFile;
    scratchFile.FromFileSpec(Spec("gone.txt"), OpenMode::kReplace, RaiseMode::kRaise, ObjFileKind::kPlain);
    scratchFile.SetDeleteOnClose(true);
  }
  EXPECT_FALSE(PathExists(scratch.File("gone.txt")));
}

TEST_F(ObjFileTest, FourCharacterCodes) {
  EXPECT_EQ(StringToOSType(NewStringCopy("ABCD")), 0x41424344u);
  EXPECT_EQ(StringToOSType(NewStringCopy("PICT")), FourCharCode("PICT"));
  struct Case {
    const char* text;
    const char* back;
  } cases[] = {{"PICT", "PICT"}, {"PIC", "PIC "}, {"", "    "}, {"LONGER", "LONG"}};
  for (const Case& c : cases)
    EXPECT_STREQ(StringText(OSTypeToString(StringToOSType(NewStringCopy(c.text)))), c.back) << c.text;
  ExpectKernelError([] { StringToOSType(MakeFixnum(4)); }, kErrBadArgument, MakeFixnum(4));
}

}  // namespace
