// tembrin from its read-only disc and morva from its Start-menu item, as people start them: the
// disc as current folder, the menu item with none of its own, a removal asked for while morva runs
// and asked about once it does not; a damaged disc, whose faults tembrin and morva say.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "storage/shell_folders.h"
#include "tests/support/deliverables_support.h"
#include "tests/support/program_run.h"

namespace {

std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  do names.insert(entry.cFileName);
  while (FindNextFileA(search, &entry));
  FindClose(search);
  return names;
}

// Started with the read-only disc as its current folder, as a double-click on the disc starts it:
// tembrin installs morva in the language the document on the disc names and shows in its window
// that morva runs while it waits; started so again it removes everything.
TEST_F(DeliverablesTest, StartedFromItsReadOnlyDiscItInstallsAndRemovesMorva) {
  std::string disc = DiscOnCdrom();
  if (disc.empty()) GTEST_SKIP() << "no CD-ROM drive declared";
  WriteWholeFile(disc + "fr.txt", "French\r\n");
  bool closed = false, visible = false;
  Ink ink;
  std::string trace = TraceOfRun(
      disc + "tembrin.exe", disc,
      [&](DWORD process) {
        if (closed || !Has(InstalledMorvaLog(), kMorva.ready) || !Has(TembrinDiscLog(), "running. Tembrin ends")) return;
        HWND window = DocumentWindowOf(FrameOf(process, kTembrin.title), "Tembrin");
        visible = window && IsWindowVisible(window);
        Screenshot shot = TakeScreenshot();
        RECT client = {};
        if (window && shot.Taken() && GetClientRect(window, &client)) ink = InkIn(shot, window, client);
        PostMessageA(FindWindowA("FrameWClass", kMorva.title), WM_CLOSE, 0, 0);
        closed = true;
      },
      "fr.txt");
  EXPECT_TRUE(closed) << TembrinDiscLog();
  EXPECT_EQ(trace.rfind("exit 0\n", 0), 0u) << trace;
  EXPECT_TRUE(Has(TembrinDiscLog(), "language chosen: french\n")) << TembrinDiscLog();
  EXPECT_TRUE(Has(InstalledMorvaLog(), "language: 1 french\n")) << InstalledMorvaLog();
  EXPECT_TRUE(visible) << "tembrin's window does not show while morva runs";
  EXPECT_GT(ink.black, 50) << "tembrin's window shows no text while morva runs";

  // morva from its Start-menu item, which names no working folder: it runs and writes nothing into
  // the Windows folders. Meanwhile tembrin, asked to remove it, says that it runs and changes nothing.
  char windows[MAX_PATH], system[MAX_PATH], current[MAX_PATH];
  GetWindowsDirectoryA(windows, MAX_PATH);
  GetSystemDirectoryA(system, MAX_PATH);
  const std::set<std::string> windowsBefore = NamesIn(windows), systemBefore = NamesIn(system);
  std::string programs;
  ASSERT_TRUE(SpecialFolderPath(CSIDL_PROGRAMS, &programs));
  DeleteFileA("C:\\Morva\\morva.log");
  GetCurrentDirectoryA(MAX_PATH, current);
  SetCurrentDirectoryA(system);
  bool started = reinterpret_cast<uintptr_t>(ShellExecuteA(nullptr, "open", (programs + "\\Morva\\Morva.LNK").c_str(),
                                                           nullptr, nullptr, SW_SHOW)) > 32;
  SetCurrentDirectoryA(current);
  for (int i = 0; i < 200 && !Has(InstalledMorvaLog(), kMorva.ready); i++) Sleep(100);
  EXPECT_TRUE(started && Has(InstalledMorvaLog(), kMorva.ready)) << "morva did not start from its menu item";
  Said said = RunUntilItSays(disc + "tembrin.exe", disc, "", TembrinDiscLog);
  EXPECT_EQ(said.trace.rfind("exit 0\n", 0), 0u) << said.trace;
  EXPECT_TRUE(Has(TembrinDiscLog(), "says: Morva is running.")) << TembrinDiscLog();
  EXPECT_TRUE(said.visible);
  EXPECT_GT(said.ink.black, 50);
  EXPECT_TRUE(PathExists("C:\\Morva\\morva.exe") && PathExists(programs + "\\Morva\\Morva.LNK"));
  EXPECT_EQ(KeyValue(".mrv"), "Morva.Document");
  PostMessageA(FindWindowA("FrameWClass", kMorva.title), WM_CLOSE, 0, 0);
  for (int i = 0; i < 100 && FindWindowA("FrameWClass", kMorva.title); i++) Sleep(100);
  Sleep(1000);  // the process ends after its frame
  EXPECT_TRUE(NamesIn(windows) == windowsBefore) << "morva wrote into the Windows folder";
  EXPECT_TRUE(NamesIn(system) == systemBefore) << "morva wrote into the system folder";

  // Started again it asks before it removes anything: Keep Morva leaves every part of it in place,
  // Remove Morva removes them all.
  said = RunUntilItSays(disc + "tembrin.exe", disc, "", TembrinDiscLog, Answer::kKeep);
  EXPECT_EQ(said.trace.rfind("exit 0\n", 0), 0u) << said.trace;
  EXPECT_TRUE(said.asked && Has(TembrinDiscLog(), "answer: keep\n")) << TembrinDiscLog();
  for (const std::string& path : {std::string("C:\\Morva\\morva.exe"), std::string("C:\\Morva\\morva.RI"),
                                  programs + "\\Morva\\Morva.LNK"})
    EXPECT_TRUE(PathExists(path)) << path;
  EXPECT_EQ(KeyValue(".mrv"), "Morva.Document");
  EXPECT_EQ(ReadWholeFile("C:\\Morva\\installed.txt"), "installed");
  said = RunUntilItSays(disc + "tembrin.exe", disc, "", TembrinDiscLog, Answer::kRemove, "uninstalled: ");
  EXPECT_EQ(said.trace.rfind("exit 0\n", 0), 0u) << said.trace;
  EXPECT_TRUE(said.asked);
  EXPECT_FALSE(AnythingInstalled()) << TembrinDiscLog();
  DeleteFileA((disc + "fr.txt").c_str());
  DeleteFileA((disc + "trace.txt").c_str());
  RemoveDisc(disc);
}

// A disc whose morva.RI is cut in half is refused before anything is copied, at every run, with
// the file and the reason. With the disc whole, a morva.RI that C:\Morva holds read-only stops the
// install, which says which file and why and removes what it copied; the user's file stays.
TEST_F(DeliverablesTest, AFailedInstallSaysWhyAndLeavesNothingBehind) {
  std::string disc = DiscOnCdrom();
  if (disc.empty()) GTEST_SKIP() << "no CD-ROM drive declared";
  const std::string folder = scratch.Path();
  WriteWholeFile(folder + "language.txt", "French");
  // A run that says the text in its window and ends when its window is closed.
  auto runSays = [&](const std::string& text) {
    Said said = RunUntilItSays(disc + "tembrin.exe", folder, "language.txt", TembrinDiscLog);
    EXPECT_EQ(said.trace.rfind("exit 0\n", 0), 0u) << said.trace;
    EXPECT_TRUE(Has(TembrinDiscLog(), "says: Morva could not be installed. " + text)) << TembrinDiscLog();
    EXPECT_TRUE(said.visible);
    EXPECT_GT(said.ink.black, 50);
  };
  const std::string fork = ReadWholeFile(disc + "morva.RI");
  WriteWholeFile(disc + "morva.RI", fork.substr(0, fork.size() / 2));
  for (int run = 0; run < 2; run++) {
    SCOPED_TRACE(run);
    runSays("The disc's morva.RI cannot be used: it is damaged: it opens as no resource file. Nothing was installed.");
    EXPECT_FALSE(AnythingInstalled());
  }

  WriteWholeFile(disc + "morva.RI", fork);
  const char* const kUsers = "C:\\Morva\\morva.RI";
  ASSERT_TRUE(CreateDirectoryA("C:\\Morva", nullptr));
  WriteWholeFile(kUsers, "the user's");
  ASSERT_TRUE(SetFileAttributesA(kUsers, FILE_ATTRIBUTE_READONLY));
  runSays("C:\\Morva\\morva.RI could not be written: it is read-only. Nothing of it is left installed.");
  EXPECT_FALSE(PathExists("C:\\Morva\\morva.exe"));
  EXPECT_EQ(ReadWholeFile(kUsers), "the user's");
  EXPECT_EQ(KeyValue(".mrv"), "<none>");
  SetFileAttributesA(kUsers, FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(kUsers);
  RemoveDirectoryA("C:\\Morva");
  EXPECT_FALSE(AnythingInstalled());
  RemoveDisc(disc);
}

// From a disc whose morva.RI has 400 damaged bytes inside morva's last program unit, tembrin
// installs and starts a morva that cannot load: it shows the error alert, whose details say that
// Morva is damaged, and ends when it is answered; tembrin then says that Morva could not start and
// why, and stays until it is closed.
TEST_F(DeliverablesTest, ADamagedMorvaSaysSoAndTembrinSaysWhatBecameOfIt) {
  std::string disc = DiscOnCdrom();
  if (disc.empty()) GTEST_SKIP() << "no CD-ROM drive declared";
  ASSERT_TRUE(DamageLastUnit(disc + "morva.RI"));
  const std::string folder = scratch.Path();
  WriteWholeFile(folder + "language.txt", "French");

  ErrorAlert alert;
  bool closed = false, visible = false;
  int waited = 0;
  Ink ink;
  std::string trace = TraceOfRun(
      disc + "tembrin.exe", folder,
      [&](DWORD process) {
        if (!alert.answered) {
          DWORD morva = 0;
          GetWindowThreadProcessId(FindWindowA("FrameWClass", kMorva.title), &morva);
          alert.Read(morva);
          return;
        }
        if (closed || !Has(TembrinDiscLog(), "says: Morva could not start") || ++waited < 5) return;
        HWND window = DocumentWindowOf(FrameOf(process, kTembrin.title), "Tembrin");
        visible = window && IsWindowVisible(window);
        Screenshot shot = TakeScreenshot();
        RECT client = {};
        if (window && shot.Taken() && GetClientRect(window, &client)) ink = InkIn(shot, window, client);
        PostMessageA(FrameOf(process, kTembrin.title), WM_CLOSE, 0, 0);
        closed = true;
      },
      "language.txt");
  const std::string log = TembrinDiscLog();
  EXPECT_TRUE(alert.answered) << "morva showed no alert\n" << log << InstalledMorvaLog();
  EXPECT_EQ(trace.rfind("exit 0\n", 0), 0u) << trace;
  EXPECT_FALSE(alert.face.empty());
  EXPECT_EQ(alert.details.rfind(L"Morva is damaged and cannot start: error 1010-", 0), 0u);
  EXPECT_TRUE(Has(InstalledMorvaLog(), "cannot start: error 1010-")) << InstalledMorvaLog();
  EXPECT_TRUE(Has(log, "says: Morva could not start: it is damaged (error 1010-")) << log;
  EXPECT_TRUE(closed && visible) << log;
  EXPECT_GT(ink.black, 50);

  RunUntilItSays(disc + "tembrin.exe", folder, "", TembrinDiscLog, Answer::kRemove, "uninstalled: ");
  EXPECT_FALSE(AnythingInstalled()) << TembrinDiscLog();
  RemoveDisc(disc);
}

}  // namespace
