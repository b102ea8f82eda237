// tembrin's removal as a person meets it when it cannot finish: what is left is said with its
// reason, and every later run goes on removing until nothing is left.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/deliverables_support.h"
#include "tests/support/program_run.h"

namespace {

// Asked to remove a French morva while morva.exe is held open by another program and C:\Morva
// holds a file of the user's: the removal goes as far as it can and says what is left and why,
// and the next run, with no question, goes on removing instead of installing. Once morva.exe is let
// go and the file taken away, a run removes the rest, the record last.
TEST_F(DeliverablesTest, ARemovalThatCannotFinishStaysARemovalUntilNothingIsLeft) {
  std::string disc = DiscOnCdrom();
  if (disc.empty()) GTEST_SKIP() << "no CD-ROM drive declared";
  const std::string folder = scratch.Path();
  WriteWholeFile(folder + "language.txt", "French");
  std::string trace = InstallAndCloseMorva(disc, folder, "language.txt");
  ASSERT_TRUE(Has(InstalledMorvaLog(), "language: 1 french\n")) << trace << TembrinDiscLog();
  WriteWholeFile("C:\\Morva\\notes.txt", "the user's");
  HANDLE held = CreateFileA("C:\\Morva\\morva.exe", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const char* const kLeft[] = {"C:\\Morva\\morva.exe (it is in use by another program)",
                               "C:\\Morva, which holds what Tembrin did not install: notes.txt"};
  for (Answer answer : {Answer::kRemove, Answer::kNone}) {
    SCOPED_TRACE(answer == Answer::kRemove ? "asked" : "started again");
    Said said = RunUntilItSays(disc + "tembrin.exe", folder, "", TembrinDiscLog, answer, "uninstalled: ");
    std::string log = TembrinDiscLog();
    EXPECT_EQ(said.trace.rfind("exit 0\n", 0), 0u) << said.trace;
    EXPECT_EQ(said.asked, answer == Answer::kRemove) << log;
    EXPECT_FALSE(Has(log, "Installing")) << log;
    EXPECT_TRUE(Has(log, "says: Morva is not removed entirely.")) << log;
    for (const char* left : kLeft) EXPECT_TRUE(Has(log, left)) << left << "\n" << log;
    EXPECT_TRUE(said.visible) << "no window shows the message\n" << log;
    EXPECT_GT(said.ink.black, 50) << log;
    EXPECT_EQ(ReadWholeFile("C:\\Morva\\installed.txt"), "removing");
    EXPECT_FALSE(PathExists("C:\\Morva\\morva.RI"));
    EXPECT_EQ(KeyValue(".mrv"), "<none>");
  }
  CloseHandle(held);
  DeleteFileA("C:\\Morva\\notes.txt");
  trace = TraceOfRun(disc + "tembrin.exe", folder);
  EXPECT_EQ(trace.rfind("exit 0\n", 0), 0u) << trace;
  EXPECT_FALSE(AnythingInstalled()) << TembrinDiscLog();
  RemoveDisc(disc);
}

}  // namespace
