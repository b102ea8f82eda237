// tembrin used as a person uses it under Wine: without its disc it says so in its window, it reads
// the language a document names in any case, accents and code page and says when a document names
// none, a damaged tembrin says so, it changes nothing while a morva runs, and it finishes an
// installation or a removal that was killed part-way.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/deliverables_support.h"
#include "tests/support/killed_file_calls.h"
#include "tests/support/program_run.h"

namespace {

// Without its disc, with a language document: the names of the offered languages, in any case,
// with or without accents, in the Windows code page or UTF-8. A document that names none (another
// word, a blank first line, UTF-16) gives English, and the window says why. Each time the window
// shows its message.
TEST_F(DeliverablesTest, WithoutItsDiscItSaysSoAndReadsTheLanguageItIsGiven) {
  const struct {
    std::string text;
    const char* chosen;
  } kDocuments[] = {
      {"French\r\n", "french"},
      {"FRAN\xC7" "AIS", "french"},          // the Windows code page
      {"\xEF\xBB\xBF" "espa\xC3\xB1ol\n", "spanish"},  // UTF-8 with its mark
      {"  Spanish  ", "spanish"},
      {"Klingon\n", "english"},
      {"fr", "english"},
      {"\r\nfrench\r\n", "english"},
      {std::string("\xFF\xFE" "f\0r\0e\0n\0c\0h\0", 14), "english"},  // UTF-16
  };
  int run = 0;
  for (const auto& document : kDocuments) {
    SCOPED_TRACE(run);
    std::string folder = Copy(kTembrin, "language-" + std::to_string(run++));
    WriteWholeFile(folder + "language.txt", document.text);
    Said said = RunUntilItSays(folder + "tembrin.exe", folder, "language.txt", [&] { return Log(folder, kTembrin); });
    std::string log = Log(folder, kTembrin);
    const bool offered = std::string(document.chosen) != "english";
    EXPECT_EQ(said.trace.rfind("exit 0\n", 0), 0u) << said.trace;
    EXPECT_TRUE(Has(log, std::string("language chosen: ") + document.chosen + "\n")) << log;
    EXPECT_EQ(Has(log, "language not offered: "), !offered) << log;
    EXPECT_TRUE(Has(log, "says: Tembrin: no disc with morva.exe")) << log;
    EXPECT_EQ(Has(log, "The first line of language.txt names no language Tembrin offers (English, French or "
                       "Spanish): English is taken.\n"),
              !offered)
        << log;
    EXPECT_TRUE(said.visible) << "no window shows the message";
    EXPECT_GT(said.ink.black, 50) << "the message window shows no text";
  }
}

// A tembrin whose last program unit has 400 damaged bytes shows the error alert, whose details say
// that it is damaged, and ends once the alert is answered: a start that ended before the application
// ran, with status -1 and the step named in its log.
TEST_F(DeliverablesTest, ADamagedTembrinSaysSoBeforeItEnds) {
  std::string folder = Copy(kTembrin, "damaged");
  ASSERT_TRUE(DamageLastUnit(folder + "tembrin.exe"));
  ErrorAlert alert;
  std::string trace = TraceOfRun(folder + "tembrin.exe", folder, [&](DWORD process) { alert.Read(process); });
  EXPECT_TRUE(alert.answered) << "tembrin showed no alert\n" << Log(folder, kTembrin);
  EXPECT_EQ(trace.rfind("exit 4294967295\n", 0), 0u) << trace;
  EXPECT_TRUE(Has(Log(folder, kTembrin), "could not start while loading")) << Log(folder, kTembrin);
  EXPECT_FALSE(alert.face.empty());
  EXPECT_EQ(alert.details.rfind(L"Tembrin is damaged and cannot start: error 1010-", 0), 0u);
  EXPECT_TRUE(Has(Log(folder, kTembrin), "cannot start: error 1010-")) << Log(folder, kTembrin);
}

// A morva of the same title runs: tembrin says so and installs nothing.
TEST_F(DeliverablesTest, WhileAMorvaRunsTembrinInstallsNothing) {
  std::string disc = DiscOnCdrom();
  if (disc.empty()) GTEST_SKIP() << "no CD-ROM drive declared";
  std::string folder = Copy(kMorva, "running");
  WriteWholeFile(folder + "language.txt", "french");
  Said said;
  bool tried = false;
  std::string morvaTrace = TraceOfRun(folder + "morva.exe", folder, [&](DWORD process) {
    HWND frame = FrameOf(process, kMorva.title);
    if (tried || !frame || !Has(Log(folder, kMorva), kMorva.ready)) return;
    tried = true;
    said = RunUntilItSays(disc + "tembrin.exe", folder, "language.txt", TembrinDiscLog);
    PostMessageA(frame, WM_CLOSE, 0, 0);
  });
  EXPECT_TRUE(tried);
  EXPECT_EQ(said.trace.rfind("exit 0\n", 0), 0u) << said.trace;
  EXPECT_TRUE(Has(TembrinDiscLog(), "says: Morva is running.")) << TembrinDiscLog();
  EXPECT_TRUE(said.visible);
  EXPECT_GT(said.ink.black, 50);
  EXPECT_FALSE(AnythingInstalled());
  RemoveDisc(disc);
}

// tembrin killed during its copy of morva.exe, the new file just made: the record says an install
// runs, and the next run, with a language document, installs whole. A removal killed once it has
// removed the fork is finished by the next run, which asks nothing.
TEST_F(DeliverablesTest, AnInstallationOrRemovalKilledPartWayIsFinishedByTheNextRun) {
  std::string disc = DiscOnCdrom();
  if (disc.empty()) GTEST_SKIP() << "no CD-ROM drive declared";
  const std::string folder = scratch.Path();
  WriteWholeFile(folder + "language.txt", "Spanish");
  std::string trace = RunKilledAtFileCall(disc + "tembrin.exe", folder, "language.txt", "C:\\Morva\\morva.exe", 1);
  EXPECT_EQ(trace.rfind("exit 3\n", 0), 0u) << trace << TembrinDiscLog();
  EXPECT_EQ(ReadWholeFile("C:\\Morva\\morva.exe"), "");
  EXPECT_EQ(ReadWholeFile("C:\\Morva\\installed.txt"), "installing");
  trace = InstallAndCloseMorva(disc, folder, "language.txt");
  EXPECT_EQ(trace.rfind("exit 0\n", 0), 0u) << trace << TembrinDiscLog();
  EXPECT_TRUE(Has(InstalledMorvaLog(), "language: 2 spanish\n")) << InstalledMorvaLog();
  EXPECT_TRUE(ReadWholeFile("C:\\Morva\\morva.exe") == ReadWholeFile(disc + "morva.exe"));
  EXPECT_EQ(KeyValue(".mrv"), "Morva.Document");

  trace = RunKilledAtFileCall(disc + "tembrin.exe", folder, "", "C:\\Morva\\morva.RI", 1,
                              AnswerWhenAsked(Answer::kRemove));
  EXPECT_EQ(trace.rfind("exit 3\n", 0), 0u) << trace << TembrinDiscLog();
  EXPECT_FALSE(PathExists("C:\\Morva\\morva.RI"));
  EXPECT_EQ(ReadWholeFile("C:\\Morva\\installed.txt"), "removing");
  trace = TraceOfRun(disc + "tembrin.exe", folder);
  EXPECT_EQ(trace.rfind("exit 0\n", 0), 0u) << trace;
  EXPECT_FALSE(Has(TembrinDiscLog(), "asks: ")) << TembrinDiscLog();
  EXPECT_FALSE(AnythingInstalled()) << TembrinDiscLog();
  RemoveDisc(disc);
}

}  // namespace
