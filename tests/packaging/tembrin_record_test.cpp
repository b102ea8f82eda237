// tembrin's record of the installation when a removal is killed: at each of its calls that open,
// delete or rename the record, the removal is ended there, and what is on disc then must still be
// an installation that the next run asks about or goes on removing, never one it installs again.
// Morva's files without any record are asked about too.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/deliverables_support.h"
#include "tests/support/killed_file_calls.h"
#include "tests/support/program_run.h"

namespace {

// Killed right after its k-th call on C:\Morva\installed.* (k from 1 until a removal runs to its
// end): while Morva's files are still there, the record or the one beside it holds "installed" or
// "removing", and the next run, without a document, asks (Keep is answered) or goes on removing;
// it never installs.
TEST_F(DeliverablesTest, ARemovalKilledAtAnyChangeOfItsRecordNeverTurnsIntoAnInstall) {
  std::string disc = DiscOnCdrom();
  if (disc.empty()) GTEST_SKIP() << "no CD-ROM drive declared";
  const std::string folder = scratch.Path();
  auto stateOnDisc = [] {
    for (const char* record : {"C:\\Morva\\installed.txt", "C:\\Morva\\installed.new"}) {
      std::string state = ReadWholeFile(record);
      if (state == "installed" || state == "removing") return state;
    }
    return std::string("none");
  };
  bool ranToItsEnd = false;
  for (int k = 1; !ranToItsEnd && k < 20; k++) {
    SCOPED_TRACE("killed at call " + std::to_string(k));
    PlaceInstallation(disc);
    std::string killed = RunKilledAtFileCall(disc + "tembrin.exe", folder, "", "C:\\Morva\\installed.", k,
                                             AnswerWhenAsked(Answer::kRemove));
    ranToItsEnd = killed.rfind("exit 0\n", 0) == 0;
    ASSERT_TRUE(ranToItsEnd || killed.rfind("exit 3\n", 0) == 0) << killed;
    const bool morvaLeft = PathExists("C:\\Morva\\morva.exe") || PathExists("C:\\Morva\\morva.RI");
    if (morvaLeft) {
      EXPECT_NE(stateOnDisc(), "none") << TembrinDiscLog();
      auto keepOrCloseMorva = AnswerWhenAsked(Answer::kKeep);
      std::string trace = TraceOfRun(disc + "tembrin.exe", folder, [&](DWORD process) {
        keepOrCloseMorva(process);
        if (Has(InstalledMorvaLog(), kMorva.ready)) PostMessageA(FindWindowA("FrameWClass", kMorva.title), WM_CLOSE, 0, 0);
      });
      const std::string log = TembrinDiscLog();
      EXPECT_EQ(trace.rfind("exit 0\n", 0), 0u) << trace;
      EXPECT_FALSE(Has(log, "Installing")) << log;
      EXPECT_TRUE(Has(log, "answer: keep") || Has(log, "uninstalled: left nothing")) << log;
    }
    ClearInstallation();
    EXPECT_FALSE(AnythingInstalled());
  }
  EXPECT_TRUE(ranToItsEnd);
  RemoveDisc(disc);
}

// Morva's files in C:\Morva without tembrin's record, and a document naming a language: tembrin asks
// before it removes them, and Keep leaves them as they were, with no record made. It never
// installs over them.
TEST_F(DeliverablesTest, MorvasFilesWithoutARecordAreAskedAboutNeverInstalledOver) {
  std::string disc = DiscOnCdrom();
  if (disc.empty()) GTEST_SKIP() << "no CD-ROM drive declared";
  const std::string folder = scratch.Path();
  WriteWholeFile(folder + "language.txt", "French");
  PlaceInstallation(disc);
  ASSERT_TRUE(DeleteFileA("C:\\Morva\\installed.txt"));
  Said said = RunUntilItSays(disc + "tembrin.exe", folder, "language.txt", TembrinDiscLog, Answer::kKeep);
  const std::string log = TembrinDiscLog();
  EXPECT_EQ(said.trace.rfind("exit 0\n", 0), 0u) << said.trace;
  EXPECT_TRUE(said.asked && Has(log, "answer: keep\n")) << log;
  EXPECT_FALSE(Has(log, "Installing")) << log;
  EXPECT_TRUE(ReadWholeFile("C:\\Morva\\morva.RI") == ReadWholeFile(disc + "morva.RI"));
  EXPECT_FALSE(PathExists("C:\\Morva\\installed.txt"));
  EXPECT_EQ(KeyValue(".mrv"), "<none>");
  ClearInstallation();
  EXPECT_FALSE(AnythingInstalled());
  RemoveDisc(disc);
}

}  // namespace
