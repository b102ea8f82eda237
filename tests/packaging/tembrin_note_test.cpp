// The note that English is taken, where the person who installs reads it: the English morva that
// tembrin installs shows it when it starts, in its note window over its portrait, and keeps it there
// until it is closed; tembrin's window says it too. So for a document that names no language tembrin
// offers, and for a document name that does not exist, which the runtime never opens.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/deliverables_support.h"
#include "tests/support/program_run.h"

namespace {

constexpr int kShownPolls = 20;  // polls after morva's start for the note to be covered, as it was

TEST_F(DeliverablesTest, TheNoteThatEnglishIsTakenShowsOverMorva) {
  std::string disc = DiscOnCdrom();
  if (disc.empty()) GTEST_SKIP() << "no CD-ROM drive declared";
  const std::string folder = scratch.Path();
  WriteWholeFile(folder + "de.txt", "Deutsch\r\n");
  const struct {
    const char* document;
    const char* note;
  } kCases[] = {
      {"de.txt",
       "The first line of de.txt names no language Tembrin offers (English, French or Spanish): English is taken."},
      {"nosuch.txt", "No language document reached Tembrin (English, French or Spanish): English is taken."},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.document);
    bool shown = false, onTop = false;
    int waited = 0;
    Ink ink;
    std::string trace = TraceOfRun(
        disc + "tembrin.exe", folder,
        [&](DWORD) {
          HWND frame = FindWindowA("FrameWClass", kMorva.title);
          if (!frame || !Has(InstalledMorvaLog(), kMorva.ready) || ++waited != kShownPolls) return;
          HWND note = DocumentWindowOf(frame, "Morva: note");
          shown = note && IsWindowVisible(note);
          RECT client = {};
          if (shown && GetClientRect(note, &client)) {
            POINT middle = {client.right / 2, client.bottom / 2};
            ClientToScreen(note, &middle);
            HWND there = WindowFromPoint(middle);
            onTop = there == note || IsChild(note, there);
            Screenshot shot = TakeScreenshot();
            if (shot.Taken()) ink = InkIn(shot, note, client);
          }
          PostMessageA(frame, WM_CLOSE, 0, 0);
        },
        row.document);
    const std::string said = std::string("Morva is installed in English. ") + row.note;
    EXPECT_EQ(trace.rfind("exit 0\n", 0), 0u) << trace;
    EXPECT_TRUE(Has(TembrinDiscLog(), row.note)) << TembrinDiscLog();
    EXPECT_TRUE(shown) << "morva shows no note\n" << InstalledMorvaLog();
    EXPECT_TRUE(onTop) << "the note is covered";
    EXPECT_TRUE(Has(InstalledMorvaLog(), "note: " + said + "\n")) << InstalledMorvaLog();
    EXPECT_GT(ink.black, 50) << "the note shows no text";
    EXPECT_FALSE(PathExists("C:\\Morva\\start-note.txt")) << "the note stays for the next start";
    RunUntilItSays(disc + "tembrin.exe", folder, "", TembrinDiscLog, Answer::kRemove, "uninstalled: ");
    EXPECT_FALSE(AnythingInstalled()) << TembrinDiscLog();
  }
  RemoveDisc(disc);
}

}  // namespace
