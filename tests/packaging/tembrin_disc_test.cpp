// tembrin from its read-only disc and morva from its Start-menu item, as people start them: the
// disc as current folder, the menu item with none of its own, and a removal asked for while morva
// runs.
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

  trace = TraceOfRun(disc + "tembrin.exe", disc);
  EXPECT_EQ(trace.rfind("exit 0\n", 0), 0u) << trace;
  EXPECT_FALSE(AnythingInstalled()) << TembrinDiscLog();
  DeleteFileA((disc + "fr.txt").c_str());
  DeleteFileA((disc + "trace.txt").c_str());
  RemoveDisc(disc);
}

}  // namespace
