// tembrin from its read-only disc and morva from its Start-menu item, as people start them: the
// disc as current folder, the menu item with none of its own, a removal asked for while morva runs
// and asked about once it does not; a damaged disc and a C:\Morva that takes no files, whose faults
// tembrin and morva say, morva's alert in front.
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

// C:\Morva refusing new files even to root, as a read-only folder refuses them to its user: the
// host's immutable flag on its Unix folder, set or cleared; false when the host would not.
bool RefuseNewFiles(bool refuse) {
  using UnixName = char* (*)(const wchar_t*);
  auto unixName = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  char* folder = unixName ? unixName(L"C:\\Morva") : nullptr;
  if (!folder) return false;
  RunHost(std::string("\"Z:\\usr\\bin\\chattr\" ") + (refuse ? "+i " : "-i ") + folder);
  HeapFree(GetProcessHeap(), 0, folder);
  const char* const kProbe = "C:\\Morva\\probe.tmp";
  for (int i = 0; i < 100; i++) {
    DeleteFileA(kProbe);  // a probe made just before the flag came stays until it goes
    HANDLE probe = CreateFileA(kProbe, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
      CloseHandle(probe);
      DeleteFileA(kProbe);
    }
    if ((probe == INVALID_HANDLE_VALUE) == refuse) return true;
    Sleep(100);
  }
  return false;
}

// A disc whose morva.RI or morva.exe is damaged is refused before anything is copied, naming the
// file and why: morva.RI cut in half; morva.exe cut short with its headers whole, at 1,200,000
// bytes and one byte short of whole. With the disc whole, a C:\Morva that takes no new files stops
// the install, which says why in words and leaves the folder as it was.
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
  const std::string program = ReadWholeFile(disc + "morva.exe"), fork = ReadWholeFile(disc + "morva.RI");
  auto cutShort = [&](size_t kept) {
    return "The disc's morva.exe cannot be used: it is damaged: it is cut short, " + std::to_string(kept) + " of its " +
           std::to_string(program.size()) + " bytes are there.";
  };
  const struct {
    const char* file;
    size_t kept;
    std::string says;
  } kDamages[] = {
      {"morva.RI", fork.size() / 2, "The disc's morva.RI cannot be used: it is damaged: it opens as no resource file."},
      {"morva.exe", 1200000, cutShort(1200000)},
      {"morva.exe", program.size() - 1, cutShort(program.size() - 1)},
  };
  for (const auto& damage : kDamages) {
    SCOPED_TRACE(std::string(damage.file) + " cut to " + std::to_string(damage.kept));
    const std::string& whole = std::string(damage.file) == "morva.exe" ? program : fork;
    WriteWholeFile(disc + damage.file, whole.substr(0, damage.kept));
    runSays(damage.says + " Nothing was installed.");
    EXPECT_FALSE(AnythingInstalled());
    WriteWholeFile(disc + damage.file, whole);
  }

  ASSERT_TRUE(CreateDirectoryA("C:\\Morva", nullptr));
  if (!RefuseNewFiles(true)) {
    RemoveDirectoryA("C:\\Morva");
    GTEST_SKIP() << "the host would not make C:\\Morva refuse new files";
  }
  runSays("C:\\Morva\\installed.txt could not be written: C:\\Morva takes no new files: access to it is denied. "
          "Nothing of it is left installed.");
  EXPECT_TRUE(RefuseNewFiles(false));
  EXPECT_TRUE(RemoveDirectoryA("C:\\Morva")) << "C:\\Morva is no longer empty";
  EXPECT_FALSE(AnythingInstalled());
  RemoveDisc(disc);
}

// From a disc whose morva.RI has 400 damaged bytes inside morva's last program unit, tembrin
// installs and starts a morva that cannot load. Its error alert is the topmost window while it is
// up, and tembrin never says that Morva runs; the alert's details say in morva's language that it is
// damaged (a Spanish alert has no Details button: the English one shows them). Once the alert is
// answered morva ends, and tembrin says that Morva could not start and why, until it is closed.
TEST_F(DeliverablesTest, ADamagedMorvaSaysSoOnTopAndTembrinSaysWhatBecameOfIt) {
  const struct {
    const char* language;
    const wchar_t *face, *details;
  } kLanguages[] = {
      {"French", L"Une erreur interne s'est produite", L"Morva est endommag\u00e9 et ne peut pas d\u00e9marrer : erreur 1010-"},
      {"Spanish", L"An error has occured.", L"Morva est\u00e1 da\u00f1ado y no puede iniciarse: error 1010-"},
  };
  constexpr int kSettlePolls = 5;
  for (const auto& language : kLanguages) {
    SCOPED_TRACE(language.language);
    std::string disc = DiscOnCdrom();
    if (disc.empty()) GTEST_SKIP() << "no CD-ROM drive declared";
    ASSERT_TRUE(DamageLastUnit(disc + "morva.RI"));
    const std::string folder = scratch.Path();
    WriteWholeFile(folder + "language.txt", language.language);

    ErrorAlert alert;
    bool closed = false, visible = false, alertOnTop = false, onTopChecked = false;
    int waited = 0;
    Ink ink;
    std::string trace = TraceOfRun(
        disc + "tembrin.exe", folder,
        [&](DWORD process) {
          const std::string log = TembrinDiscLog();
          if (!alert.answered) {
            DWORD morva = 0;
            GetWindowThreadProcessId(FindWindowA("FrameWClass", kMorva.title), &morva);
            HWND dialog = alert.face.empty() ? VisibleDialogOf(morva) : nullptr;
            // tembrin has said what became of morva, and had the time to paint and come forward
            if (dialog && (Has(log, "says: Morva could not start") || Has(log, "and running.")) &&
                ++waited > kSettlePolls) {
              RECT r = {};
              GetWindowRect(dialog, &r);
              HWND there = WindowFromPoint({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
              alertOnTop = there && GetAncestor(there, GA_ROOT) == dialog;
              onTopChecked = true;
            }
            // The alert is read only once it was checked on top: read while this poll found none,
            // it may have come up in between and been answered unchecked.
            if (onTopChecked || !alert.face.empty()) alert.Read(morva);
            if (alert.answered) waited = 0;
            return;
          }
          if (closed || !Has(log, "says: Morva could not start") || ++waited < kSettlePolls) return;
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
    EXPECT_TRUE(alertOnTop) << "morva's alert is not the topmost window";
    EXPECT_EQ(trace.rfind("exit 0\n", 0), 0u) << trace;
    EXPECT_EQ(alert.face.rfind(language.face, 0), 0u);
    EXPECT_EQ(alert.details.rfind(language.details, 0), 0u);
    EXPECT_TRUE(Has(InstalledMorvaLog(), "cannot start: error 1010-")) << InstalledMorvaLog();
    EXPECT_FALSE(Has(log, "and running.")) << log;
    EXPECT_TRUE(Has(log, "says: Morva could not start: it is damaged (error 1010-")) << log;
    EXPECT_TRUE(closed && visible) << log;
    EXPECT_GT(ink.black, 50);

    RunUntilItSays(disc + "tembrin.exe", folder, "", TembrinDiscLog, Answer::kRemove, "uninstalled: ");
    EXPECT_FALSE(AnythingInstalled()) << TembrinDiscLog();
    RemoveDisc(disc);
  }
}

}  // namespace
