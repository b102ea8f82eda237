// File, folder and volume primitives against the system: free space in 64 bits, the drive list,
// shortcuts made through the shell-link object, type and creator carried by copy-file-info, open
// streams reopened by a rename, and the executable's globals.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/number.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "storage/file_primitives.h"
#include "storage/obj_file.h"
#include "storage/typed_files.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/number_support.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/typed_file_support.h"

namespace {

class FilePrimitivesTest : public KernelTest {
 protected:
  // The OS path of what a form gives, "nil" for nil.
  std::string OSPathOf(const char* form) {
    SetSymbolValue(InternSymbol("result"), EvalText(form));
    return ValueToText(EvalText("(if result (kavrel->os result) \"nil\")"));
  }
  void Define(const char* name, const std::string& text) {
    SetSymbolValue(InternSymbol(name), NewStringCopy(text.c_str()));
  }

  ScratchFolder scratch;
};

std::vector<std::string> Strings(Value list) {
  std::vector<std::string> texts;
  for (; IsPair(list); list = Cdr(list)) texts.push_back(ValueToText(Car(list)));
  return texts;
}

TEST_F(FilePrimitivesTest, FreeSpaceIsCountedIn64Bits) {
  struct Case {
    uint32_t bytesPerSector, sectorsPerCluster, freeClusters;
    uint64_t kilobytes;
  } cases[] = {
      {512, 8, 1000, 4000},
      {4096, 8, 1000, 32000},
      {512, 1, 3, 1},                       // 1.5 KB, the half sector dropped as the unit halves
      {520, 1, 1280, 650},                  // the unit halves down to 8, which divides 520
      {512, 64, 200000000, 6400000000},     // 12.8e9 sectors: past 32 bits before the halving
      {4096, 8, 200000000, 6400000000},     // 1.6e9 sectors, times 4 past 32 bits
      {512, 128, 0xFFFFFFFF, 0x3FFFFFFFC0}, // the most clusters there can be
  };
  for (const Case& c : cases)
    EXPECT_EQ(FreeKilobytes(c.bytesPerSector, c.sectorsPerCluster, c.freeClusters), c.kilobytes) << c.kilobytes;
  // The primitive on a real drive agrees with the system's own count in bytes.
  ULARGE_INTEGER available, total, free;
  ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\", &available, &total, &free));
  double kilobytes = ValueToDouble(EvalText("(volume-space \"C:\")"));
  EXPECT_NEAR(kilobytes, static_cast<double>(free.QuadPart / 1024), 65536.0);
  ExpectKernelErrorCode([] { EvalText("(volume-space \"Q:\")"); }, kErrBadArgument);
}

TEST_F(FilePrimitivesTest, OnlineVolumesAreTheSystemsDrives) {
  std::vector<std::string> drives;
  DWORD mask = GetLogicalDrives();
  for (int letter = 0; letter < 26; letter++)
    if (mask & (1u << letter)) drives.push_back(std::string(1, static_cast<char>('A' + letter)) + ":");
  EXPECT_EQ(Strings(EvalText("(get-online-volumes)")), drives);
}

// Saves a shortcut to the target through the shell-link object.
void MakeShortcut(const std::string& shortcut, const std::string& target) {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  IShellLinkA* link = nullptr;
  ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                         reinterpret_cast<void**>(&link))));
  link->SetPath(target.c_str());
  IPersistFile* file = nullptr;
  ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
  std::wstring wide(shortcut.begin(), shortcut.end());
  EXPECT_TRUE(SUCCEEDED(file->Save(wide.c_str(), TRUE)));
  file->Release();
  link->Release();
  CoUninitialize();
}

// The argument names the shortcut without ".lnk"; a folder is its own answer.
TEST_F(FilePrimitivesTest, AShortcutResolvesToItsTarget) {
  WriteWholeFile(scratch.File("notes.txt"), "notes");
  MakeShortcut(scratch.File("Notes.lnk"), scratch.File("notes.txt"));
  CreateDirectoryA(scratch.File("Desktop").c_str(), nullptr);
  Define("shortcut", scratch.File("Notes"));
  Define("folder", scratch.File("Desktop"));
  Define("missing", scratch.File("Missing"));
  EXPECT_EQ(OSPathOf("(resolve-alias-file (os->kavrel shortcut))"), scratch.File("notes.txt"));
  EXPECT_EQ(OSPathOf("(resolve-alias-file folder)"), scratch.File("Desktop"));
  EXPECT_EQ(EvalText("(eq? (resolve-alias-file folder) folder)"), T);
  EXPECT_EQ(OSPathOf("(resolve-alias-file missing)"), "nil");
  EXPECT_EQ(OSPathOf("(resolve-alias-file (os->kavrel (string-append shortcut \".lnk\")))"), "nil");
}

// Files of a typed format keep their codes in their header; a plain target keeps only the times.
TEST_F(FilePrimitivesTest, CopyFileInfoCarriesTypeCreatorAndTimes) {
  SetTypedFileFormat(TypedFileStep::kResourceFile, &kTestTypedFormat);
  WriteWholeFile(scratch.File("source.rsrc"), "TYPD....APPLKVRLdata");
  WriteWholeFile(scratch.File("target.rsrc"), "TYPD....????????");
  WriteWholeFile(scratch.File("plain.jpg"), "plain");
  Define("source", scratch.File("source.rsrc"));
  Define("target", scratch.File("target.rsrc"));
  Define("plain", scratch.File("plain.jpg"));
  EvalText("(file-set-modification-time source 3000000000)");
  EvalText("(copy-file-info source target)");
  EvalText("(copy-file-info source plain)");
  EXPECT_EQ(ReadWholeFile(scratch.File("target.rsrc")), "TYPD....APPLKVRL");
  EXPECT_EQ(Strings(EvalText("(list (file-get-type target) (file-get-creator target) (file-get-type plain))")),
            (std::vector<std::string>{"APPL", "KVRL", "JPEG"}));
  EXPECT_EQ(EvalText("(equal? (list (file-modification-time target) (file-modification-time plain)) "
                     "'(3000000000 3000000000))"),
            T);
  EXPECT_EQ(ReadWholeFile(scratch.File("plain.jpg")), "plain");
  SetTypedFileFormat(TypedFileStep::kResourceFile, nullptr);
}

TEST_F(FilePrimitivesTest, RenamedPathsReplaceTheLastName) {
  struct Case {
    const char* path;
    const char* renamed;
  } cases[] = {
      {"C:\\Data\\old.db", "C:\\Data\\new.db"},
      {"C:old.db", "C:new.db"},
      {"old.db", "new.db"},
      {"\\\\server\\share\\old.db", "\\\\server\\share\\new.db"},
  };
  for (const Case& c : cases) EXPECT_EQ(RenamedPath(c.path, "new.db"), c.renamed);
}

// Each stream of the file, whatever its kind and however it named the file, goes on under the new
// name at its own position, as writable as it was; a stream of another file is left alone. A rename
// that fails leaves every stream open where it was.
TEST_F(FilePrimitivesTest, RenamingReopensEveryOpenStreamOfTheFile) {
  WriteWholeFile(scratch.File("old.db"), std::string(100, '.'));
  WriteWholeFile(scratch.File("other.db"), "other");
  WriteWholeFile(scratch.File("taken.db"), "taken");
  char current[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, current);
  SetCurrentDirectoryA(scratch.Path().c_str());
  ObjFile reader, writer, other;
  reader.FromFileSpec(FileSpec::FromOSPath("old.db"), OpenMode::kRead, RaiseMode::kRaise, ObjFileKind::kDatabase);
  writer.FromFileSpec(FileSpec::FromOSPath(scratch.File("OLD.DB").c_str()), OpenMode::kReadWriteExisting,
                      RaiseMode::kRaise, ObjFileKind::kResourceFile);
  other.FromFileSpec(FileSpec::FromOSPath("other.db"), OpenMode::kRead, RaiseMode::kRaise, ObjFileKind::kPlain);
  reader.SetStreamPos(10);
  writer.SetOrigin(4);
  writer.SetStreamPos(16);
  other.SetStreamPos(2);
  EXPECT_EQ(EvalText("(file-rename \"old.db\" \"new.db\")"), T);
  EXPECT_FALSE(PathExists(scratch.File("old.db")));
  for (ObjFile* file : {&reader, &writer}) {
    EXPECT_TRUE(file->IsOpen());
    EXPECT_EQ(FullOSPath(file->Spec().GetOSPath()), scratch.File("new.db"));
  }
  EXPECT_EQ(reader.GetStreamPos(), 10u);
  EXPECT_FALSE(reader.IsWritable());
  EXPECT_EQ(writer.GetStreamPos(), 16u);
  writer.WriteChar('w');
  EXPECT_EQ(reader.ReadChar(), '.');
  EXPECT_EQ(ReadWholeFile(scratch.File("new.db")).substr(19, 3), ".w.");
  EXPECT_EQ(other.GetStreamPos(), 2u);

  EXPECT_EQ(EvalText("(file-rename \"new.db\" \"taken.db\")"), NIL);
  EXPECT_EQ(ReadWholeFile(scratch.File("taken.db")), "taken");
  EXPECT_EQ(writer.GetStreamPos(), 17u);
  writer.WriteChar('v');
  EXPECT_EQ(ReadWholeFile(scratch.File("new.db")).substr(20, 3), "wv.");
  SetCurrentDirectoryA(current);
}

TEST_F(FilePrimitivesTest, TheExecutableGlobalsNameTheRunningProgram) {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  EXPECT_EQ(ValueToText(EvalText("Kavrel-Executable-Name")), std::string(path));
  std::string folder = path;
  folder.resize(folder.find_last_of('\\'));
  std::string upper = folder;
  CharUpperA(&upper[0]);
  EXPECT_EQ(ValueToText(EvalText("(kavrel->os kavrel-dir)")), upper);
}

}  // namespace
