// tembrin's removal as a person meets it: files of the user's in C:\Morva stay there, and the
// removal of everything else is finished; a morva.exe held by another program is left with its
// reason, and every later run goes on removing until it can go.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "storage/shell_folders.h"
#include "tests/support/deliverables_support.h"
#include "tests/support/program_run.h"

namespace {

// A file of the user's in C:\Morva, made before the install, and a folder of the user's made after
// it: asked to remove Morva, tembrin removes what it made (its files, its record, the Start-menu
// item and the document type), says that C:\Morva stays with what it did not install, and the
// removal is finished: the next run with a language document installs again.
TEST_F(DeliverablesTest, TheUsersOwnFilesStayAndTheRemovalIsFinished) {
  std::string disc = DiscOnCdrom();
  if (disc.empty()) GTEST_SKIP() << "no CD-ROM drive declared";
  const std::string folder = scratch.Path();
  WriteWholeFile(folder + "language.txt", "French");
  ASSERT_TRUE(CreateDirectoryA("C:\\Morva", nullptr));
  WriteWholeFile("C:\\Morva\\notes.txt", "the user's");
  std::string trace = InstallAndCloseMorva(disc, folder, "language.txt");
  ASSERT_TRUE(Has(InstalledMorvaLog(), "language: 1 french\n")) << trace << TembrinDiscLog();
  ASSERT_TRUE(CreateDirectoryA("C:\\Morva\\drafts", nullptr));

  Said said = RunUntilItSays(disc + "tembrin.exe", folder, "", TembrinDiscLog, Answer::kRemove, "uninstalled: ");
  std::string log = TembrinDiscLog();
  EXPECT_EQ(said.trace.rfind("exit 0\n", 0), 0u) << said.trace;
  EXPECT_TRUE(said.asked) << log;
  EXPECT_TRUE(Has(log, "says: Morva is removed from this computer. C:\\Morva stays, with what Tembrin did not install: "
                       "notes.txt, drafts."))
      << log;
  EXPECT_TRUE(said.visible) << "no window shows the message\n" << log;
  EXPECT_GT(said.ink.black, 50) << log;
  EXPECT_EQ(ReadWholeFile("C:\\Morva\\notes.txt"), "the user's");
  EXPECT_TRUE(PathExists("C:\\Morva\\drafts"));
  for (const char* made : {"morva.exe", "morva.RI", "morva.log", "installed.txt", "installed.new"})
    EXPECT_FALSE(PathExists(std::string("C:\\Morva\\") + made)) << made;
  std::string programs;
  ASSERT_TRUE(SpecialFolderPath(CSIDL_PROGRAMS, &programs));
  EXPECT_FALSE(PathExists(programs + "\\Morva"));
  EXPECT_EQ(KeyValue(".mrv"), "<none>");
  EXPECT_EQ(KeyValue("Morva.Document"), "<none>");

  trace = InstallAndCloseMorva(disc, folder, "language.txt");
  EXPECT_TRUE(Has(InstalledMorvaLog(), "language: 1 french\n")) << trace << TembrinDiscLog();
  said = RunUntilItSays(disc + "tembrin.exe", folder, "", TembrinDiscLog, Answer::kRemove, "uninstalled: ");
  EXPECT_TRUE(said.asked) << TembrinDiscLog();
  DeleteFileA("C:\\Morva\\notes.txt");
  RemoveDirectoryA("C:\\Morva\\drafts");
  RemoveDirectoryA("C:\\Morva");
  EXPECT_FALSE(AnythingInstalled()) << TembrinDiscLog();
  RemoveDisc(disc);
}

// Asked to remove Morva while morva.exe is held open by another program: the removal goes as far as
// it can and says what is left and why, and the next run, with no question, goes on removing
// instead of installing. Once morva.exe is let go, a run removes the rest, the record last.
TEST_F(DeliverablesTest, ARemovalThatCannotFinishStaysARemovalUntilNothingIsLeft) {
  std::string disc = DiscOnCdrom();
  if (disc.empty()) GTEST_SKIP() << "no CD-ROM drive declared";
  const std::string folder = scratch.Path();
  PlaceInstallation(disc);
  HANDLE held = CreateFileA("C:\\Morva\\morva.exe", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  for (Answer answer : {Answer::kRemove, Answer::kNone}) {
    SCOPED_TRACE(answer == Answer::kRemove ? "asked" : "started again");
    Said said = RunUntilItSays(disc + "tembrin.exe", folder, "", TembrinDiscLog, answer, "uninstalled: ");
    std::string log = TembrinDiscLog();
    EXPECT_EQ(said.trace.rfind("exit 0\n", 0), 0u) << said.trace;
    EXPECT_EQ(said.asked, answer == Answer::kRemove) << log;
    EXPECT_FALSE(Has(log, "Installing")) << log;
    EXPECT_TRUE(Has(log, "says: Morva is not removed entirely. Left: C:\\Morva\\morva.exe (it is in use by another "
                         "program).")) << log;
    EXPECT_TRUE(said.visible) << "no window shows the message\n" << log;
    EXPECT_GT(said.ink.black, 50) << log;
    EXPECT_EQ(ReadWholeFile("C:\\Morva\\installed.txt"), "removing");
    EXPECT_FALSE(PathExists("C:\\Morva\\morva.RI"));
  }
  CloseHandle(held);
  std::string trace = TraceOfRun(disc + "tembrin.exe", folder);
  EXPECT_EQ(trace.rfind("exit 0\n", 0), 0u) << trace;
  EXPECT_FALSE(AnythingInstalled()) << TembrinDiscLog();
  RemoveDisc(disc);
}

}  // namespace
