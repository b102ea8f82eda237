// The deliverables morva and tembrin as tools/deliverables.sh packages them for both builds: their
// version blocks, icons and forks; a fork given whole; each x86_64 program run under Wine with its
// own frame, both at once in both orders with their temporary files; and tembrin installing morva
// from a disc on the CD-ROM drive, starting it, and removing everything again.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packaging/fork_writer.h"
#include "packaging/package.h"
#include "packaging/packaging_error.h"
#include "storage/obj_file.h"
#include "storage/pe_image_reader.h"
#include "storage/resource_manager.h"
#include "storage/shell_folders.h"
#include "tests/support/program_icon.h"
#include "tests/support/program_run.h"
#include "tests/support/resource_support.h"

namespace {

struct Deliverable {
  const char* name;
  const char* title;
  const char* description;
  const char* ready;  // the log line that tells the program is up
};

const Deliverable kMorva = {"morva", "Morva", "Morva portraits", "start-appl: the portrait window is up"};
const Deliverable kTembrin = {"tembrin", "Tembrin", "Tembrin installer", "no disc: morva.exe is not in its folder"};
const char* const kArchitectures[] = {"x86_64", "i686"};

std::string Packaged(const char* architecture, const std::string& file) {
  return std::string(KAVREL_DELIVERABLES_FOLDER) + architecture + "\\" + file;
}

std::string TextOf(const std::string& bytes) {
  std::string text;
  for (char c : bytes)
    if (c != '\r') text += c;
  return text;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string VersionText(const std::vector<char>& info, const char* field) {
  char* text = nullptr;
  UINT length = 0;
  std::string path = std::string("\\StringFileInfo\\040904E4\\") + field;
  if (!VerQueryValueA(info.data(), path.c_str(), reinterpret_cast<void**>(&text), &length)) return "<none>";
  std::string value(text, length && !text[length - 1] ? length - 1 : length);
  return value.substr(0, value.find_last_not_of(' ') + 1);
}

// The frame window of the process with the title, or null.
HWND FrameOf(DWORD processId, const char* title) {
  for (HWND w = FindWindowExA(nullptr, nullptr, "FrameWClass", title); w;
       w = FindWindowExA(nullptr, w, "FrameWClass", title)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == processId) return w;
  }
  return nullptr;
}

std::string KeyValue(const char* key) {
  char value[MAX_PATH] = "";
  LONG size = sizeof value;
  return RegQueryValueA(HKEY_CLASSES_ROOT, key, value, &size) == ERROR_SUCCESS ? value : "<none>";
}

class DeliverablesTest : public ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    for (const char* architecture : kArchitectures)
      for (const char* file : {"morva.exe", "tembrin.exe", "disc\\morva.exe", "disc\\morva.RI", "disc\\tembrin.exe"})
        if (!PathExists(Packaged(architecture, file)))
          GTEST_SKIP() << "the deliverables are not packaged: tools/deliverables.sh packages them";
  }
  // A folder of the scratch folder holding a copy of the x86_64 deliverable.
  std::string Copy(const Deliverable& d, const std::string& folderName) {
    std::string folder = scratch.File(folderName) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    CopyFileA(Packaged("x86_64", std::string(d.name) + ".exe").c_str(), (folder + d.name + ".exe").c_str(), FALSE);
    return folder;
  }
  std::string Log(const std::string& folder, const Deliverable& d) {
    return TextOf(ReadWholeFile(folder + d.name + ".log"));
  }
};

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

// From a disc of its own on the CD-ROM drive, told Spanish by a document: tembrin installs morva
// with its Start-menu item and document type, sets its language, starts it and waits until it
// ends; a document of the type opened through the shell reaches the running morva. Its second run
// removes the item, the group, the files, the folder and the keys.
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
  const std::string folder = scratch.Path();
  WriteWholeFile(folder + "language.txt", "spanish\n");
  WriteWholeFile(folder + "portrait.mrv", "a portrait code");

  int step = 0, waited = 0;
  std::string shortcutTarget, typeKey, openCommand, tembrinWhileRunning, morvaWhileRunning;
  bool shellOpened = false;
  std::string trace = TraceOfRun(
      disc + "tembrin.exe", folder,
      [&](DWORD) {
        std::string morvaLog = Log(folder, kMorva);
        if (step == 0 && Has(morvaLog, kMorva.ready)) {
          ResolveShortcut(programs + "\\Morva\\Morva.LNK", &shortcutTarget);
          typeKey = KeyValue(".mrv");
          openCommand = KeyValue("Morva.Document\\shell\\open\\command");
          tembrinWhileRunning = Log(folder, kTembrin);
          morvaWhileRunning = morvaLog;
          shellOpened = reinterpret_cast<uintptr_t>(ShellExecuteA(nullptr, "open", (folder + "portrait.mrv").c_str(),
                                                                  nullptr, folder.c_str(), SW_SHOW)) > 32;
          step = 1;
        } else if (step == 1 && (Has(morvaLog, "open-file: portrait.mrv") || ++waited > 100)) {
          PostMessageA(FindWindowA("FrameWClass", kMorva.title), WM_CLOSE, 0, 0);
          step = 2;
        }
      },
      "language.txt");
  std::string morvaLog = Log(folder, kMorva);
  EXPECT_EQ(step, 2) << "morva never came up\n" << Log(folder, kTembrin) << morvaLog;
  EXPECT_EQ(trace.rfind("exit 0\n", 0), 0u) << trace;
  EXPECT_EQ(_stricmp(shortcutTarget.c_str(), "C:\\Morva\\morva.exe"), 0) << shortcutTarget;
  EXPECT_EQ(typeKey, "Morva.Document");
  EXPECT_EQ(openCommand, "C:\\Morva\\morva.exe \"%1\"");
  EXPECT_TRUE(Has(tembrinWhileRunning, "language chosen: spanish\n")) << tembrinWhileRunning;
  EXPECT_TRUE(Has(tembrinWhileRunning, "application-running? t\n")) << tembrinWhileRunning;
  EXPECT_TRUE(Has(morvaWhileRunning, "language: 2 spanish\n")) << morvaWhileRunning;
  EXPECT_TRUE(shellOpened);
  EXPECT_TRUE(Has(morvaLog, "open-file: portrait.mrv\n")) << morvaLog;
  EXPECT_TRUE(Has(Log(folder, kTembrin), "morva has ended\n")) << Log(folder, kTembrin);

  trace = TraceOfRun(disc + "tembrin.exe", folder);
  EXPECT_EQ(trace.rfind("exit 0\n", 0), 0u) << trace;
  EXPECT_TRUE(Has(Log(folder, kTembrin), "uninstalled")) << Log(folder, kTembrin);
  for (const std::string& path : {std::string("C:\\Morva"), programs + "\\Morva"}) EXPECT_FALSE(PathExists(path)) << path;
  for (const char* key : {".mrv", "Morva.Document"}) EXPECT_EQ(KeyValue(key), "<none>") << key;
  // Start-menu items stay in the prefix: nothing of them in the host's menu folder.
  char home[MAX_PATH];
  DWORD length = GetEnvironmentVariableA("HOME", home, sizeof home);
  if (length > 0 && length < sizeof home) {
    EXPECT_FALSE(PathExists(std::string("Z:") + home + "\\.local\\share\\applications\\wine\\Programs\\Morva"));
  }
  for (const char* file : kDiscFiles) DeleteFileA((disc + file).c_str());
  RemoveDirectoryA(disc.c_str());
}

}  // namespace
