// The deliverables morva and tembrin as tools/deliverables.sh packages them for both builds: their
// version blocks, icons and forks; a fork given whole; each x86_64 program run under Wine with its
// own frame, both at once in both orders with their temporary files; and tembrin installing morva
// from a disc on the CD-ROM drive, starting it, and removing everything again.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "morva/intercode.h"
#include "packaging/fork_writer.h"
#include "packaging/package.h"
#include "packaging/packaging_error.h"
#include "storage/obj_file.h"
#include "storage/pe_image_reader.h"
#include "storage/resource_manager.h"
#include "storage/shell_folders.h"
#include "tests/support/deliverables_support.h"
#include "tests/support/program_icon.h"
#include "tests/support/program_run.h"
#include "tests/support/resource_support.h"

namespace {

std::string VersionText(const std::vector<char>& info, const char* field) {
  char* text = nullptr;
  UINT length = 0;
  std::string path = std::string("\\StringFileInfo\\040904E4\\") + field;
  if (!VerQueryValueA(info.data(), path.c_str(), reinterpret_cast<void**>(&text), &length)) return "<none>";
  std::string value(text, length && !text[length - 1] ? length - 1 : length);
  return value.substr(0, value.find_last_not_of(' ') + 1);
}

TEST_F(DeliverablesTest, EachOfTheFourProgramsHasItsVersionIconAndForkAfterItsLastSection) {
  for (const char* architecture : kArchitectures) {
    for (const Deliverable& d : {kMorva, kTembrin}) {
      std::string program = Packaged(architecture, std::string(d.name) + ".exe");
      SCOPED_TRACE(program);
      DWORD ignored;
      std::vector<char> info(GetFileVersionInfoSizeA(program.c_str(), &ignored));
      ASSERT_FALSE(info.empty());
      ASSERT_TRUE(GetFileVersionInfoA(program.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
      VS_FIXEDFILEINFO* fixed = nullptr;
      UINT length = 0;
      ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
      EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
      EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
      EXPECT_EQ(VersionText(info, "FileDescription"), d.description);
      EXPECT_EQ(VersionText(info, "FileVersion"), "1.0.0.1");
      EXPECT_EQ(VersionText(info, "OriginalFilename"), std::string(d.name) + ".exe");
      EXPECT_EQ(VersionText(info, "CompanyName"), "The Kavrel project");

      std::string bytes = ReadWholeFile(program);
      ObjFile image;
      image.FromFileSpec(FileSpec::FromOSPath(program.c_str()), OpenMode::kRead, RaiseMode::kQuiet,
                         ObjFileKind::kPlain);
      std::optional<uint32_t> overlay = PEImageReader(image).OverlayOffset();
      ASSERT_TRUE(overlay);
      ASSERT_LT(*overlay, bytes.size());
      // morva's attached fork is the very fork its disc holds as the RI file.
      if (d.name == kMorva.name) {
        EXPECT_EQ(bytes.substr(*overlay), ReadWholeFile(Packaged(architecture, "disc\\morva.RI")));
      }
      ASSERT_GT(OpenPath(program, true), 0);
      ExpectProgramIcon(program, ResourceData("icl4", 128), ResourceData("ICN#", 128));
      CloseAllResFiles();
    }
  }
}

TEST_F(DeliverablesTest, AForkGivenWholeGivesTheSameProgramAndABadOneIsRefused) {
  const std::string version =
      "(version :file-version \"1.0.0.1\" :company \"The Kavrel project\" :description \"Morva portraits\"\n"
      "         :legal \"Free to copy and change\" :file-name \"morva.exe\")\n";
  std::string fork = ReadWholeFile(Packaged("x86_64", "disc\\morva.RI"));
  std::string folder = scratch.File("given") + "\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  WriteWholeFile(folder + "morva.RI", fork);
  WriteWholeFile(folder + "manifest.kv", "(fork \"morva.RI\")\n" + version);
  std::string output = scratch.File("morva.exe");
  PackageSummary summary;
  {
    TopLevelScope top;
    summary = PackageApplication({folder, BuiltProgramPath("kavrel-stripped.exe"), output, ForkPlacement::kAttached});
  }
  EXPECT_EQ(summary.units, 3u);
  EXPECT_TRUE(summary.icon);
  EXPECT_TRUE(ReadWholeFile(output) == ReadWholeFile(Packaged("x86_64", "morva.exe"))) << "not the same bytes";
  // As the RI file, the fork is written as it stands beside the disc's program.
  std::string riFolder = scratch.File("ri") + "\\";
  CreateDirectoryA(riFolder.c_str(), nullptr);
  {
    TopLevelScope top;
    PackageApplication({folder, BuiltProgramPath("kavrel-stripped.exe"), riFolder + "morva.exe",
                        ForkPlacement::kResourceFile});
  }
  EXPECT_TRUE(ReadWholeFile(riFolder + "morva.RI") == fork);
  EXPECT_TRUE(ReadWholeFile(riFolder + "morva.exe") == ReadWholeFile(Packaged("x86_64", "disc\\morva.exe")));

  auto forkWithout = [&](const char* left) {
    std::string path = scratch.File(std::string("without-") + left + ".RI");
    std::vector<ForkEntry> resources;
    if (std::string(left) != "PREF") resources.push_back({"PREF", 256, "", 0, std::string(92, '\0')});
    if (std::string(left) != "SIZE") resources.push_back({"SIZE", -1, "", 0, std::string(10, '\0')});
    TopLevelScope top;
    return WriteFork(path, "????", resources);
  };
  const struct {
    std::string fork;
    const char* reason;
  } kRefused[] = {
      {fork.substr(0, fork.size() / 2), "is no resource fork the runtime can open"},
      {forkWithout("PREF"), "the fork has no settings block 'PREF' 256"},
      {forkWithout("SIZE"), "the fork has no memory budget 'SIZE' -1"},
  };
  for (const auto& refused : kRefused) {
    WriteWholeFile(folder + "morva.RI", refused.fork);
    std::string refusedOutput = scratch.File("refused.exe");
    std::string message = "packaged";
    try {
      TopLevelScope top;
      PackageApplication({folder, BuiltProgramPath("kavrel-stripped.exe"), refusedOutput, ForkPlacement::kAttached});
    } catch (const PackagingError& e) {
      message = e.what();
    }
    EXPECT_TRUE(Has(message, refused.reason)) << message;
    EXPECT_FALSE(PathExists(refusedOutput)) << refused.reason;
  }
}

TEST_F(DeliverablesTest, EachRunsWithItsOwnTitleOnItsFrameAndEndsWhenClosed) {
  for (const Deliverable& d : {kMorva, kTembrin}) {
    SCOPED_TRACE(d.name);
    std::string folder = Copy(d, std::string("run-") + d.name);
    bool framed = false;
    std::string trace = TraceOfRun(folder + d.name + ".exe", folder, [&](DWORD process) {
      HWND frame = FrameOf(process, d.title);
      if (framed || !frame || !Has(Log(folder, d), d.ready)) return;
      framed = true;
      PostMessageA(frame, WM_CLOSE, 0, 0);
    });
    EXPECT_TRUE(framed) << "no frame titled " << d.title << " came up\n" << Log(folder, d);
    EXPECT_EQ(trace.rfind("exit 0\n", 0), 0u) << trace;
    EXPECT_TRUE(Has(trace, "\nboot: program units loaded: 3\n")) << trace;
    EXPECT_TRUE(Has(trace, std::string("title \"") + d.title + "\"")) << trace;
  }
}

// One started after the other, in both orders, the second with a document when it is morva: each
// keeps its own frame, the document reaches morva, and the first one's temporary file outlives
// the second one's start-up, which removes the leftovers nobody holds.
TEST_F(DeliverablesTest, BothRunAtOnceEachWithItsFrameDocumentsAndTemporaryFile) {
  const struct {
    const Deliverable& first;
    const Deliverable& second;
  } kOrders[] = {{kMorva, kTembrin}, {kTembrin, kMorva}};
  for (const auto& order : kOrders) {
    SCOPED_TRACE(std::string(order.first.name) + " first");
    std::string firstFolder = Copy(order.first, std::string("first-") + order.first.name);
    std::string secondFolder = Copy(order.second, std::string("second-") + order.second.name);
    WriteWholeFile(secondFolder + "portrait.mrv", "not a code");
    WriteWholeFile(scratch.File("kavrel9.tmp"), "a leftover nobody holds");
    std::string arguments = order.second.name == kMorva.name ? "portrait.mrv" : "";
    bool bothFramed = false, firstFileKept = false, leftoverRemoved = false;
    std::string secondTrace;
    int step = 0;
    std::string firstTrace = TraceOfRun(firstFolder + order.first.name + ".exe", firstFolder, [&](DWORD first) {
      HWND firstFrame = FrameOf(first, order.first.title);
      if (step > 0 || !firstFrame || !Has(Log(firstFolder, order.first), order.first.ready)) return;
      step = 1;
      secondTrace = TraceOfRun(
          secondFolder + order.second.name + ".exe", secondFolder,
          [&](DWORD second) {
            HWND secondFrame = FrameOf(second, order.second.title);
            if (step > 1 || !secondFrame || !Has(Log(secondFolder, order.second), order.second.ready)) return;
            step = 2;
            bothFramed = FrameOf(first, order.first.title) == firstFrame && secondFrame != firstFrame;
            std::string firstLog = Log(firstFolder, order.first);
            size_t at = firstLog.find("temporary file: ");
            std::string file = at == std::string::npos ? "?" : firstLog.substr(at + 16, firstLog.find('\n', at) - at - 16);
            firstFileKept = PathExists(scratch.File(file));
            leftoverRemoved = !PathExists(scratch.File("kavrel9.tmp"));
            PostMessageA(secondFrame, WM_CLOSE, 0, 0);
          },
          arguments);
      PostMessageA(firstFrame, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(step, 2) << "first log:\n" << Log(firstFolder, order.first) << "second log:\n"
                       << Log(secondFolder, order.second);
    EXPECT_EQ(firstTrace.rfind("exit 0\n", 0), 0u) << firstTrace;
    EXPECT_EQ(secondTrace.rfind("exit 0\n", 0), 0u) << secondTrace;
    EXPECT_TRUE(bothFramed);
    EXPECT_TRUE(firstFileKept) << Log(firstFolder, order.first);
    EXPECT_TRUE(leftoverRemoved);
    std::string morvaLog = Log(order.first.name == kMorva.name ? firstFolder : secondFolder, kMorva);
    std::string tembrinLog = Log(order.first.name == kTembrin.name ? firstFolder : secondFolder, kTembrin);
    EXPECT_EQ(Has(morvaLog, "open-file: portrait.mrv"), order.second.name == kMorva.name) << morvaLog;
    EXPECT_FALSE(Has(tembrinLog, "language chosen")) << tembrinLog;
  }
}

// The portrait on the screen: the part of the first row's choice where its picture puts it in the
// left eye view, mirrored in the right one, white around them; Ctrl+N changes the part, the
// picture and the code, which decodes to the rows the table shows.
TEST_F(DeliverablesTest, MorvasPortraitIsOnTheScreenAndCtrlNChangesItsPartAndCode) {
  std::string folder = Copy(kMorva, "portrait");
  const RECT kLeftEye = {20, 20, 80, 60}, kRightEye = {90, 20, 150, 60};
  constexpr int kViewWidth = 60;
  Ink before[2], after[2];
  int step = 0, waited = 0;
  auto drawn = [&] {
    std::string log = Log(folder, kMorva);
    size_t count = 0;
    for (size_t at = log.find("portrait drawn: "); at != std::string::npos; at = log.find("portrait drawn: ", at + 1))
      count++;
    return count;
  };
  std::string trace = TraceOfRun(folder + "morva.exe", folder, [&](DWORD process) {
    HWND frame = FrameOf(process, kMorva.title);
    HWND client = frame ? FindWindowExA(frame, nullptr, "MDICLIENT", nullptr) : nullptr;
    HWND portrait = client ? FindWindowExA(client, nullptr, nullptr, "Portrait") : nullptr;
    if (!portrait || step > 1 || drawn() < static_cast<size_t>(step + 1) || ++waited < 5) return;
    waited = 0;
    Screenshot shot = TakeScreenshot();
    if (!shot.Taken()) {
      step = 3;
      PostMessageA(frame, WM_CLOSE, 0, 0);
      return;
    }
    Ink* ink = step == 0 ? before : after;
    ink[0] = InkIn(shot, portrait, kLeftEye);
    ink[1] = InkIn(shot, portrait, kRightEye);
    if (step == 0) {
      POINT inside = {100, 200};  // the window's background, below the eyes and left of the table
      ClientToScreen(portrait, &inside);
      SetCursorPos(inside.x, inside.y);
      INPUT in[6] = {};
      for (INPUT& i : in) i.type = INPUT_KEYBOARD;
      in[0].type = in[1].type = INPUT_MOUSE;
      in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
      in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
      in[2].ki.wVk = in[5].ki.wVk = VK_CONTROL;
      in[3].ki.wVk = in[4].ki.wVk = 'N';
      in[4].ki.dwFlags = in[5].ki.dwFlags = KEYEVENTF_KEYUP;
      SendInput(6, in, sizeof in[0]);
      step = 1;
    } else {
      step = 2;
      PostMessageA(frame, WM_CLOSE, 0, 0);
    }
  });
  ASSERT_NE(step, 3) << "import took no screenshot";
  std::string log = Log(folder, kMorva);
  ASSERT_EQ(step, 2) << log;
  EXPECT_EQ(trace.rfind("exit 0\n", 0), 0u) << trace;
  // The oval of 'PICT' 200 in (4 8 34 32), then the square of 'PICT' 201 in (6 10 32 30).
  const int kOval[4] = {4, 8, 34, 32}, kSquare[4] = {6, 10, 32, 30};
  for (int eye = 0; eye < 2; eye++) {
    SCOPED_TRACE(eye == 0 ? "left eye" : "right eye");
    for (const auto& seen : {std::make_pair(before[eye], kOval), std::make_pair(after[eye], kSquare)}) {
      const Ink& ink = seen.first;
      const int* box = seen.second;
      EXPECT_EQ(ink.other, 0);
      EXPECT_NEAR(ink.left, eye == 0 ? box[0] : kViewWidth - box[2], 1);
      EXPECT_NEAR(ink.right, eye == 0 ? box[2] : kViewWidth - box[0], 1);
      EXPECT_NEAR(ink.top, box[1], 1);
      EXPECT_NEAR(ink.bottom, box[3], 1);
    }
  }
  // The last code drawn decodes to the rows: row 0 now chooses part 2, row i part 1 + i mod 4.
  size_t at = log.rfind("portrait drawn: ");
  std::string code = log.substr(at + 16, log.find('\n', at) - at - 16);
  Intercode decoded;
  ASSERT_TRUE(DecodeIntercode(decoded, code.data(), code.size())) << code;
  for (int row = 0; row < kIntercodeRows; row++)
    EXPECT_EQ(decoded.values[row][0], row == 0 ? 2 : 1 + row % 4) << row;
  EXPECT_TRUE(Has(log, "menu: next-part\n")) << log;
}

// Every file under a folder of the host with its last write time: what a run changed there shows
// as a difference between two listings, whatever the folder held before.
std::map<std::string, uint64_t> FilesUnder(const std::string& folder) {
  std::map<std::string, uint64_t> files;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return files;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      files[path + "\\"] = 0;
      files.merge(FilesUnder(path));
    } else {
      files[path] = uint64_t{found.ftLastWriteTime.dwHighDateTime} << 32 | found.ftLastWriteTime.dwLowDateTime;
    }
  } while (FindNextFileA(find, &found));
  FindClose(find);
  return files;
}

// From a disc of its own on the CD-ROM drive, told Spanish by a document: tembrin installs morva
// with its Start-menu item and document type, sets its language, starts it and waits until it
// ends; a document of the type opened through the shell reaches the running morva. Its second run,
// told to remove it, removes the item, the group, the files, the folder and the keys.
TEST_F(DeliverablesTest, TembrinInstallsMorvaFromItsDiscStartsItAndRemovesItAgain) {
  char drive[8];
  DWORD n = GetEnvironmentVariableA("KAVREL_CDROM_DRIVE", drive, sizeof drive);
  if (n == 0 || n >= sizeof drive) GTEST_SKIP() << "no CD-ROM drive declared";
  std::string disc = std::string(drive) + "\\disc-" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(disc.c_str(), nullptr);
  const char* const kDiscFiles[] = {"tembrin.exe", "morva.exe", "morva.RI"};
  for (const char* file : kDiscFiles)
    ASSERT_TRUE(CopyFileA(Packaged("x86_64", std::string("disc\\") + file).c_str(), (disc + file).c_str(), FALSE));
  std::string programs;
  ASSERT_TRUE(SpecialFolderPath(CSIDL_PROGRAMS, &programs));
  // Start-menu items stay in the prefix: nothing of them in the host's menu folder. Wine names
  // the host's home folder in WINEHOMEDIR ("\\??\\Z:\\root").
  char home[MAX_PATH];
  DWORD length = GetEnvironmentVariableA("WINEHOMEDIR", home, sizeof home);
  std::string hostHome = length > 4 && length < sizeof home ? std::string(home + 4, length - 4) : "";
  ASSERT_FALSE(hostHome.empty()) << "Wine names no home folder";
  EXPECT_TRUE(PathExists(hostHome)) << hostHome;
  const std::string hostMenus = hostHome + "\\.local\\share\\applications\\wine";
  const std::map<std::string, uint64_t> hostMenusBefore = FilesUnder(hostMenus);
  const std::string folder = scratch.Path();
  // tembrin writes its log in the temporary folder, as the disc takes none; morva in its own folder.
  const std::string temporary = TemporaryFolder(), installedFolder = "C:\\Morva\\";
  WriteWholeFile(folder + "language.txt", "spanish\n");
  WriteWholeFile(folder + "portrait.mrv", "a portrait code");

  int step = 0, waited = 0;
  std::string shortcutTarget, typeKey, openCommand, tembrinWhileRunning, morvaWhileRunning;
  bool shellOpened = false, hostMenusChangedWhileInstalled = true;
  std::string trace = TraceOfRun(
      disc + "tembrin.exe", folder,
      [&](DWORD) {
        std::string morvaLog = Log(installedFolder, kMorva);
        if (step == 0 && Has(morvaLog, kMorva.ready)) {
          ResolveShortcut(programs + "\\Morva\\Morva.LNK", &shortcutTarget);
          typeKey = KeyValue(".mrv");
          openCommand = KeyValue("Morva.Document\\shell\\open\\command");
          tembrinWhileRunning = Log(temporary, kTembrin);
          morvaWhileRunning = morvaLog;
          hostMenusChangedWhileInstalled = FilesUnder(hostMenus) != hostMenusBefore;
          shellOpened = reinterpret_cast<uintptr_t>(ShellExecuteA(nullptr, "open", (folder + "portrait.mrv").c_str(),
                                                                  nullptr, folder.c_str(), SW_SHOW)) > 32;
          step = 1;
        } else if (step == 1 && (Has(morvaLog, "open-file: portrait.mrv") || ++waited > 100)) {
          PostMessageA(FindWindowA("FrameWClass", kMorva.title), WM_CLOSE, 0, 0);
          step = 2;
        }
      },
      "language.txt");
  std::string morvaLog = Log(installedFolder, kMorva);
  EXPECT_EQ(step, 2) << "morva never came up\n" << Log(temporary, kTembrin) << morvaLog;
  EXPECT_EQ(trace.rfind("exit 0\n", 0), 0u) << trace;
  EXPECT_EQ(_stricmp(shortcutTarget.c_str(), "C:\\Morva\\morva.exe"), 0) << shortcutTarget;
  EXPECT_EQ(typeKey, "Morva.Document");
  EXPECT_EQ(openCommand, "C:\\Morva\\morva.exe \"%1\"");
  EXPECT_TRUE(Has(tembrinWhileRunning, "language chosen: spanish\n")) << tembrinWhileRunning;
  EXPECT_TRUE(Has(tembrinWhileRunning, "application-running? t\n")) << tembrinWhileRunning;
  EXPECT_TRUE(Has(morvaWhileRunning, "language: 2 spanish\n")) << morvaWhileRunning;
  EXPECT_TRUE(shellOpened);
  EXPECT_FALSE(hostMenusChangedWhileInstalled) << "the Start-menu item was written into the host's home folder";
  EXPECT_TRUE(Has(morvaLog, "open-file: portrait.mrv\n")) << morvaLog;
  EXPECT_TRUE(Has(Log(temporary, kTembrin), "morva has ended\n")) << Log(temporary, kTembrin);

  Said said = RunUntilItSays(disc + "tembrin.exe", folder, "", TembrinDiscLog, Answer::kRemove, "uninstalled: ");
  EXPECT_EQ(said.trace.rfind("exit 0\n", 0), 0u) << said.trace;
  EXPECT_TRUE(Has(Log(temporary, kTembrin), "uninstalled")) << Log(temporary, kTembrin);
  for (const std::string& path : {std::string("C:\\Morva"), programs + "\\Morva"}) EXPECT_FALSE(PathExists(path)) << path;
  for (const char* key : {".mrv", "Morva.Document"}) EXPECT_EQ(KeyValue(key), "<none>") << key;
  EXPECT_TRUE(FilesUnder(hostMenus) == hostMenusBefore) << "the run changed the host's menu folder";
  for (const char* file : kDiscFiles) DeleteFileA((disc + file).c_str());
  RemoveDirectoryA(disc.c_str());
}

}  // namespace
