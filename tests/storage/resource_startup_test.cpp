// Start-up with the application's resources: a copy of the program with an attached fork (its
// settings taken, from a path of more than 255 characters), the RI file beside a program without
// one, and neither, or resources without their settings (alert 5200 naming what is missing, a line
// in the program's log, exit code -1); attaching refuses what would not start.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "kernel/memory.h"
#include "kernel/module.h"
#include "packaging/attach_fork.h"
#include "start/entry.h"
#include "start/module_table.h"
#include "storage/resource_access.h"
#include "storage/resource_manager.h"
#include "storage/settings.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/fork_builder.h"
#include "tests/support/program_run.h"
#include "tests/support/resource_support.h"

namespace {

std::string Pref(uint8_t language) {
  std::string pref(kPrefSize, '\0');
  PutBig32(pref, 0, 22000);
  PutBig32(pref, 4, 32000);
  PutBig32(pref, 8, 8192);
  PutBig32(pref, 12, 300000);
  PutBig32(pref, 16, 1500000);
  PutBig32(pref, 20, 1000000);
  PutBig32(pref, 24, 700000);
  PutBig32(pref, 32, 30);
  pref[48] = static_cast<char>(language);
  return pref;
}

std::string SizeResource(uint32_t budget) {
  std::string size(10, '\0');
  PutBig32(size, 2, budget);
  return size;
}

// A program path of 258 characters: longer than the 255 a path buffer of 256 holds, within the
// 259 the system's file functions take.
std::string LongProgramPath(const ScratchFolder& scratch) {
  constexpr size_t kLength = 258;
  std::string folder = scratch.Path();
  while (folder.size() + 61 <= 200) {
    folder += std::string(60, 'd') + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
  }
  return folder + std::string(kLength - folder.size() - 4, 'k') + ".exe";
}

class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildModuleTable();
    ResetModuleFramework();
    ResetSettings();
  }
  void TearDown() override {
    CloseAllResFiles();
    ResetSettings();
  }
  ScratchFolder scratch;
};

TEST_F(StartUpTest, AnAttachedForkGivesTheSettings) {
  std::string program = LongProgramPath(scratch);
  ASSERT_EQ(program.size(), 258u);
  std::string fork = BuildFork({{"PREF", 256, "", 0, Pref(kSpanish)}, {"SIZE", -1, "", 0, SizeResource(1000)}});
  ASSERT_EQ(AttachFork(BuiltProgramPath("kavrel.exe").c_str(), fork, program.c_str()), AttachResult::kAttached);
  ExecutablePath = program;
  BroadcastPreInit();
  EXPECT_EQ(PrefSettings.language, kSpanish);
  EXPECT_EQ(MemoryBudget, 1000);
  EXPECT_EQ(FindResFileByPath(program.c_str()), CurResFile());

  // The budget is far too small: the Spanish alert, and no module inited, so no exit hook runs.
  DialogDriver driver(1);
  RunTopLevel();
  driver.Wait();
  EXPECT_EQ(driver.Text(99).rfind("La memoria viva para la aplicaci\xC3\xB3n es insuficiente", 0), 0u) << driver.Text(99);
  EXPECT_EQ(InitedModules, nullptr);
}

TEST_F(StartUpTest, WithoutAnAttachedForkTheRIFileServes) {
  std::string program = scratch.File("kavrel.exe");
  ASSERT_TRUE(CopyFileA(BuiltProgramPath("kavrel.exe").c_str(), program.c_str(), FALSE));
  WriteWholeFile(scratch.File("kavrel.RI"), BuildFork({{"PREF", 256, "", 0, Pref(kFrench)}}));
  ExecutablePath = program;
  BroadcastPreInit();
  EXPECT_EQ(PrefSettings.language, kFrench);
  EXPECT_EQ(MemoryBudget, 30000000);  // no 'SIZE' -1: the built-in budget stays
  EXPECT_EQ(FindResFileByPath(scratch.File("kavrel.RI").c_str()), CurResFile());
}

// A program with nothing after its last section reads no header there (-36); bytes that are no
// fork fail the tests (-37); attaching refuses a damaged fork and leaves no copy.
TEST_F(StartUpTest, APlainProgramHasNoFork) {
  std::string fork = BuildFork({{"TEXT", 1, "", 0, "attached"}});
  std::string attached = scratch.File("attached.exe");
  ASSERT_EQ(AttachFork(BuiltProgramPath("kavrel.exe").c_str(), fork, attached.c_str()), AttachResult::kAttached);
  EXPECT_GT(OpenPath(attached), 0);
  EXPECT_EQ(ResourceData("TEXT", 1), "attached");
  std::string bytes = ReadWholeFile(attached);
  std::string plain = bytes.substr(0, bytes.size() - fork.size());
  WriteWholeFile(scratch.File("plain.exe"), plain);
  EXPECT_EQ(OpenPath(scratch.File("plain.exe")), -1);
  EXPECT_EQ(ResError(), -36);
  WriteWholeFile(scratch.File("garbage.exe"), plain + std::string(300, 'g'));
  EXPECT_EQ(OpenPath(scratch.File("garbage.exe")), -1);
  EXPECT_EQ(ResError(), -37);

  std::string damaged = fork;
  damaged[128] = 2;
  EXPECT_EQ(AttachFork(attached.c_str(), damaged, scratch.File("refused.exe").c_str()), AttachResult::kBadFork);
  EXPECT_EQ(AttachFork(scratch.File("garbage.exe").c_str(), fork, scratch.File("again.exe").c_str()),
            AttachResult::kAttached);  // whatever followed the last section is dropped
  EXPECT_EQ(ReadWholeFile(scratch.File("again.exe")), bytes);
  EXPECT_FALSE(PathExists(scratch.File("refused.exe")));
}

// An image whose last section in the table is not the one that ends furthest: its fork would be
// read at the wrong place, so it is refused.
TEST_F(StartUpTest, AttachingRefusesSectionsOutOfOrder) {
  ByteWriter image(std::string(0x600, '\0'));
  image.PutBytes(0, "MZ").PutLittle32(60, 0x40).PutBytes(0x40, std::string("PE\0\0", 4));
  image.PutLittle16(0x40 + 6, 2);     // two sections
  image.PutLittle16(0x40 + 20, 0xE0);  // a 224-byte optional header
  auto section = [&](int index, uint32_t offset, uint32_t size) {
    const size_t at = 0x40 + 24 + 0xE0 + 40 * index;
    image.PutLittle32(at + 16, size).PutLittle32(at + 20, offset);
  };
  section(0, 0x400, 0x200);
  section(1, 0x200, 0x200);
  WriteWholeFile(scratch.File("odd.exe"), image.Data());
  EXPECT_EQ(AttachFork(scratch.File("odd.exe").c_str(), BuildFork({}), scratch.File("odd-copy.exe").c_str()),
            AttachResult::kSectionsOutOfOrder);
  EXPECT_FALSE(PathExists(scratch.File("odd-copy.exe")));
}

constexpr int kAlert5200Text = 99;  // the control of the alert's message

std::wstring Wide(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  wide.resize(MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], static_cast<int>(wide.size())));
  return wide;
}

// Without resources, or with resources that lack their settings (an RI file damaged or exchanged),
// the program would start with the built-in title, an instance key any such program shares: it
// shows alert 5200 naming what is missing, says it in its log and ends with -1.
TEST_F(StartUpTest, WithoutItsResourcesOrItsSettingsTheProgramSaysWhatIsMissingAndEndsWithMinusOne) {
  const std::string program = scratch.File("kavrel.exe"), ri = scratch.File("kavrel.RI");
  const std::string log = scratch.File("kavrel.log");
  const std::string size = SizeResource(30000000);
  struct Case {
    const char* name;
    std::string attached;  // the fork attached to the program, none when empty
    std::string riFile;    // the RI file beside it, none when empty
    std::string missing;
  };
  const Case cases[] = {
      {"neither", "", "", ri},
      {"an RI file without settings", "", BuildFork({{"SIZE", -1, "", 0, size}}), ri + " ('PREF' 256)"},
      {"an attached fork without settings", BuildFork({{"SIZE", -1, "", 0, size}}), "", program + " ('PREF' 256)"},
      {"settings cut short", "", BuildFork({{"PREF", 256, "", 0, Pref(kEnglish).substr(0, 91)}}), ri + " ('PREF' 256)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileA(ri.c_str());
    DeleteFileA(log.c_str());
    if (c.attached.empty())
      ASSERT_TRUE(CopyFileA(BuiltProgramPath("kavrel.exe").c_str(), program.c_str(), FALSE));
    else
      ASSERT_EQ(AttachFork(BuiltProgramPath("kavrel.exe").c_str(), c.attached, program.c_str()), AttachResult::kAttached);
    if (!c.riFile.empty()) WriteWholeFile(ri, c.riFile);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child;
    std::string command = "\"" + program + "\"";
    ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child));
    SeenAlert alert{child.dwProcessId, kAlert5200Text, {}};
    DWORD waited = WAIT_TIMEOUT;
    for (int i = 0; i < 600 && waited == WAIT_TIMEOUT; i++) {
      AnswerProcessAlert(&alert);
      waited = WaitForSingleObject(child.hProcess, 100);
    }
    if (waited == WAIT_TIMEOUT) TerminateProcess(child.hProcess, 1);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    std::wstring expected = L"The file " + Wide(c.missing) + L" was not found!";
    EXPECT_EQ(_wcsicmp(alert.text.c_str(), expected.c_str()), 0) << std::string(alert.text.begin(), alert.text.end());
    EXPECT_TRUE(code == 0xFFFFFFFFu || code == 255u) << code;  // Wine keeps the low 8 bits
    std::string logged = TextOfOneLogLine(ReadWholeFile(log)), reported = "The program could not start while "
        "opening the application's resources: " + c.missing + " is missing or unreadable (resource error ";
    std::transform(logged.begin(), logged.end(), logged.begin(), ::tolower);
    std::transform(reported.begin(), reported.end(), reported.begin(), ::tolower);
    EXPECT_EQ(logged.rfind(reported, 0), 0u) << logged;
  }
}

}  // namespace
