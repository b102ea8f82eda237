// The packaging step: the sample packaged with the programs of both builds, attached and as an RI
// file, read back through the version API, the image reader, the resource manager and the icon
// drawn by the system; the packaged program started from its fork; the same bytes from the same
// input; what is refused, an output the system refuses with its reason; and units read back that
// evaluate as their source does.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "graphics/pict.h"
#include "kernel/kstring.h"
#include "kernel/number.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "packaging/output_refusal.h"
#include "packaging/package.h"
#include "packaging/packaging_error.h"
#include "storage/kload.h"
#include "storage/pe_image_reader.h"
#include "storage/resource_access.h"
#include "storage/resource_manager.h"
#include "tests/support/fork_builder.h"
#include "tests/support/pict_support.h"
#include "tests/support/program_icon.h"
#include "tests/support/program_run.h"
#include "tests/support/resource_support.h"
#include "tests/support/text_support.h"

namespace {

// Paths are relative to the folder BuiltProgramPath starts from. The first entry is the one
// Package uses by default. A test tells the builds apart by comparing its pointer with
// kRuntimes[0], so pass these very entries and not equal strings from elsewhere.
const char* const kRuntimes[] = {"kavrel-stripped.exe", "..\\i686\\kavrel-stripped.exe"};
// SeenAlert takes this id to know which control of the alert holds the message that the
// large-settings test reports.
constexpr int kAlertTextControl = 99;  // the text of the memory start-up's alert

// The fixture adds folder making, packaging and kernel restarts to ResourceTest. Package lets a
// PackagingError through, so a test calling it directly fails on a refusal, while Refusal turns
// the same error into text to compare.
class PackageTest : public ResourceTest {
 protected:
  PackageSummary Package(const std::string& folder, const std::string& output,
                         ForkPlacement placement = ForkPlacement::kAttached, const char* runtime = kRuntimes[0]) {
    // The scope has to stand for the whole packaging call, and it ends with the return or with a
    // thrown refusal. A test that loads units itself opens its own.
    TopLevelScope top;
    return PackageApplication({folder, BuiltProgramPath(runtime), output, placement});
  }
  // The refusal's message, or "" when the folder is packaged.
  std::string Refusal(const std::string& folder, const std::string& output,
                      ForkPlacement placement = ForkPlacement::kAttached) {
    // Only PackagingError counts as a refusal. Another kind of exception passes through and fails
    // the test instead of being read as a message.
    try {
      Package(folder, output, placement);
    } catch (const PackagingError& refused) {
      return refused.what();
    }
    return "";
  }
  // A folder of the scratch folder holding the files.
  std::string Folder(const std::string& name, const std::map<std::string, std::string>& files) {
    // The name ends with a backslash, so callers append a file name directly, as in folder +
    // "app.exe".
    std::string folder = scratch.File(name) + "\\";
    // The result is not looked at: when a test asks for the same name twice, the folder is used
    // again with the files already in it.
    CreateDirectoryA(folder.c_str(), nullptr);
    for (const auto& file : files) WriteWholeFile(folder + file.first, file.second);
    return folder;
  }
  // A fresh kernel, as a program that starts has it.
  void Restart() {
    // Resource files are closed while the kernel they were opened under still stands. Nothing
    // taken from the old kernel may be used afterwards, so tests carry their results across a
    // restart as std::string.
    CloseAllResFiles();
    // The qualified names run KernelTest's own TearDown and SetUp and not an override further
    // down, so only the kernel part of the fixture is made anew; the scratch folder and its files
    // stay for the second half of a test.
    KernelTest::TearDown();
    KernelTest::SetUp();
  }
};

std::wstring VersionText(const std::vector<char>& info, const char* field) {
  std::string path = std::string("\\StringFileInfo\\040904E4\\") + field;
  char* text = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(info.data(), path.c_str(), reinterpret_cast<void**>(&text), &length)) return L"<none>";
  // The length counts the closing zero when there is one, so a single zero is cut off. Padding
  // blanks stay in the text, and a length of 0 is tested first so that text[length - 1] is not
  // read then.
  std::string narrow(text, length && !text[length - 1] ? length - 1 : length);
  // Widening goes byte by byte, which is exact for the ASCII texts compared here.
  return std::wstring(narrow.begin(), narrow.end());
}

// Gives the text as the version resource holds it, filled with blanks to 30 characters: "Kavrel
// sample application" has 25 and gets 5 blanks. The text must not be longer than 30, since the
// unsigned subtraction would wrap round to a huge count.
std::wstring Field(const char* text) {
  std::string padded = std::string(text) + std::string(30 - strlen(text), ' ');
  return std::wstring(padded.begin(), padded.end());
}

// The function returns void because the ASSERT macros need it. A failed ASSERT leaves only this
// function, and the calling test goes on with its next check.
void ExpectSampleVersion(const std::string& program) {
  DWORD ignored;
  // A program without version information gives size 0 and so an empty buffer, which the next line
  // reports. The pointers VerQueryValueA hands out point into this buffer, so it must outlive
  // their use.
  std::vector<char> info(GetFileVersionInfoSizeA(program.c_str(), &ignored));
  ASSERT_FALSE(info.empty()) << program;
  ASSERT_TRUE(GetFileVersionInfoA(program.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00030004u);
  const std::pair<const char*, const char*> kFields[] = {
      {"CompanyName", "The Kavrel project"}, {"FileDescription", "Kavrel sample application"},
      {"FileVersion", "1.2.3.4"},            {"ProductVersion", "1.2.3.4"},
      {"LegalCopyright", "Free to copy and change"}, {"OriginalFilename", "sample.exe"},
      {"PrivateBuild", "1.2.3.4"}};
  for (const auto& field : kFields) EXPECT_EQ(VersionText(info, field.first), Field(field.second)) << field.first;
  // ProductName is compared without padding, unlike the fields in the loop above, so it cannot
  // simply join their table.
  EXPECT_EQ(VersionText(info, "ProductName"), L"Kavrel");
}

TEST_F(PackageTest, TheSampleIsPackagedForBothBuildsAttachedAndAsAnRIFile) {
  for (const char* runtime : kRuntimes) {
    for (ForkPlacement placement : {ForkPlacement::kAttached, ForkPlacement::kResourceFile}) {
      SCOPED_TRACE(std::string(runtime) + (placement == ForkPlacement::kAttached ? " attached" : " RI"));
      // The four rounds get the folders attached64, attached32, ri64 and ri32, so no round finds
      // the program or RI file of another.
      std::string folder = scratch.File(placement == ForkPlacement::kAttached ? "attached" : "ri") +
                           (runtime == kRuntimes[0] ? "64" : "32");
      CreateDirectoryA(folder.c_str(), nullptr);
      std::string program = folder + "\\sample.exe";
      PackageSummary summary = Package(KAVREL_SAMPLE_FOLDER, program, placement, runtime);
      // These counts follow the sample folder: a unit or resource added to the sample changes them
      // here, and a fourth unit also changes the 'Load' 3 check below.
      EXPECT_EQ(summary.units, 3u);
      EXPECT_EQ(summary.resources, 11u);
      EXPECT_TRUE(summary.icon);
      ExpectSampleVersion(program);

      // The image reader finds the fork after the last section, or nothing there and the RI file.
      std::string bytes = ReadWholeFile(program);
      ObjFile image;
      image.FromFileSpec(FileSpec::FromOSPath(program.c_str()), OpenMode::kRead, RaiseMode::kQuiet, ObjFileKind::kPlain);
      // The overlay begins where the last section's data ends. It is an offset into the file, so
      // subtracting it from the file's size gives the number of bytes appended to the program.
      std::optional<uint32_t> overlay = PEImageReader(image).OverlayOffset();
      ASSERT_TRUE(overlay);
      std::string riPath = ResourceFilePath(program);
      if (placement == ForkPlacement::kAttached) {
        // The appended bytes must equal the fork's size exactly, which rules out padding before or
        // after it.
        EXPECT_EQ(bytes.size() - *overlay, summary.forkBytes);
        EXPECT_FALSE(PathExists(riPath));
        EXPECT_GT(OpenPath(program, true), 0);
      } else {
        // An offset equal to the file's size means that nothing follows the last section. Opening
        // the program as a resource file then gives -1, and the resources below are read from the
        // RI file, which stays open for them.
        EXPECT_EQ(*overlay, bytes.size());
        EXPECT_EQ(ReadWholeFile(riPath).size(), summary.forkBytes);
        EXPECT_EQ(OpenPath(program, true), -1);
        EXPECT_GT(OpenPath(riPath, true), 0);
      }
      // The length 2 is given because the data begins with a zero byte, at which a plain C string
      // would end. The bytes 00 78 are the number 120, high byte first.
      EXPECT_EQ(ResourceData("wait", 501), std::string("\0\x78", 2));
      EXPECT_GT(Big16At(ResourceData("SYMB", 0), 0), 20);
      // Units are numbered from 0, so the sample's three are 'Load' 0 to 2 and number 3 must be
      // absent.
      EXPECT_EQ(ResourceData("Load", 3), "<none>");
      ExpectProgramIcon(program, ResourceData("icl4", 128), ResourceData("ICN#", 128));
      // Without this the next round could find its resources in the fork of this round and pass by
      // mistake.
      CloseAllResFiles();
    }
  }
}

TEST_F(PackageTest, ThePackagedProgramStartsFromItsForkWithItsSettings) {
  const std::string kSettings = "settings: 480 x 320, language 0, flags 0x01, title \"Kavrel sample\", budget 30000000\n";
  for (ForkPlacement placement : {ForkPlacement::kAttached, ForkPlacement::kResourceFile}) {
    bool attached = placement == ForkPlacement::kAttached;
    std::string folder = Folder(attached ? "run-attached" : "run-ri", {});
    Package(KAVREL_SAMPLE_FOLDER, folder + "sample.exe", placement);
    std::string trace = TraceOfRun(folder + "sample.exe", folder);
    std::string source = attached ? "application resources from the attached fork\n" : "application resources from the RI file\n";
    // The trace text starts with the exit code, so a match at position 0 checks how the program
    // ended.
    EXPECT_EQ(trace.rfind("exit 0\n", 0), 0u) << trace;
    // The three pieces are searched as one text, so the lines must follow one another directly and
    // in this order: source of the resources, settings, memory laid out.
    EXPECT_NE(trace.find(source + kSettings + "memory laid out\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("exit Kernel/Object\nmemory released\nend\n"), std::string::npos) << trace;
  }
}

// Programs that ask for more cells than values can name, or for the largest budget, start: the
// cells are capped, the budget is laid out. An alert of the memory start-up is answered, and shown
// as the failure.
TEST_F(PackageTest, ProgramsOfLargeMemorySettingsStart) {
  const char* const kSettings[] = {":budget 120000000 :cells 2500000 :heap 30000000", ":budget 2147483647"};
  int n = 0;
  for (const char* settings : kSettings) {
    SCOPED_TRACE(settings);
    // The process id keeps the window title different from that of another test run going on at
    // the same time.
    const std::string title = "Kavrel large " + std::to_string(GetCurrentProcessId());
    std::string folder = Folder("large" + std::to_string(n++),
                                {{"manifest.kv", "(units \"a.kv\")\n(settings :title \"" + title + "\" " + settings + ")"},
                                 {"a.kv", "(add-process 'quit :one-shot? t)"}});
    Package(folder, folder + "large.exe");
    // The text stays empty unless an alert is seen. Comparing it with an empty string below then
    // prints the alert's own words as the failure.
    SeenAlert alert{0, kAlertTextControl, {}};
    std::string trace = TraceOfRun(folder + "large.exe", folder, [&](DWORD processId) {
      alert.process = processId;
      AnswerProcessAlert(&alert);
    });
    EXPECT_EQ(alert.text, L"");
    EXPECT_EQ(trace.rfind("exit 0\n", 0), 0u) << trace;
    EXPECT_NE(trace.find("memory laid out\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("exit Kernel/Object\nmemory released\nend\n"), std::string::npos) << trace;
  }
}

TEST_F(PackageTest, TheSameInputGivesTheSameBytes) {
  for (ForkPlacement placement : {ForkPlacement::kAttached, ForkPlacement::kResourceFile}) {
    // The outputs have one file name in two folders, so equal bytes also show that the folder's
    // path does not get into the program.
    std::string first = Folder("first", {}) + "app.exe", second = Folder("second", {}) + "app.exe";
    Package(KAVREL_SAMPLE_FOLDER, first, placement);
    // The second packaging starts from a fresh kernel, so symbols or resources left by the first
    // cannot influence its bytes.
    Restart();
    Package(KAVREL_SAMPLE_FOLDER, second, placement);
    EXPECT_EQ(ReadWholeFile(first), ReadWholeFile(second));
    // This comparison matters in the RI round; with the fork attached, packaging makes no RI file.
    EXPECT_EQ(ReadWholeFile(ResourceFilePath(first)), ReadWholeFile(ResourceFilePath(second)));
  }
}

// A small application, and what each change of it makes the packaging step refuse; nothing is
// left at the output then.
TEST_F(PackageTest, WhatTheRuntimeCouldNotReadIsRefused) {
  const std::map<std::string, std::string> base = {{"manifest.kv", "(units \"a.kv\" \"b.kv\")\n"},
                                                   {"a.kv", "(define a 1)"},
                                                   {"b.kv", "(define b 2)"}};
  // The names alone come to 250 x 250 = 62,500 characters, still under 65,536. What the map keeps
  // besides for each of the 250 resources carries it over the limit.
  const std::string longNames = [] {
    std::string forms;
    for (int i = 0; i < 250; i++)
      forms += "(resource \"TEXT\" " + std::to_string(i) + " :name \"" + std::string(250, 'n') + "\" :text \"\")\n";
    return forms;
  }();
  const struct {
    const char* what;
    std::map<std::string, std::string> files;  // added to or replacing the base files
    const char* message;
  } kCases[] = {
      {"a title without room for its zero", {{"extra.kv", ""}, {"manifest.kv", "(settings :title \"" + std::string(41, 't') + "\")"}},
       "manifest.kv:1: settings :title: at most 40 characters"},
      {"a gap in the units", {{"manifest.kv", base.at("manifest.kv") + "(resource \"Load\" 3 :text \"\")"}},
       "numbered from 0 without a gap: 2 is missing"},
      {"a unit numbered below 0", {{"manifest.kv", base.at("manifest.kv") + "(resource \"Load\" -1 :text \"\")"}},
       "0 is missing"},
      {"a map of 64 KiB", {{"manifest.kv", longNames}}, "a fork's map holds less than 64 KiB"},
      {"the settings given as a resource", {{"manifest.kv", base.at("manifest.kv") + "\n(resource \"PREF\" 256 :text \"\")"}},
       "manifest.kv:3: resource \"PREF\" 256 is made by the packaging step"},
      {"a resource given twice", {{"manifest.kv", "(resource \"TEXT\" 1 :text \"\")\n(resource \"TEXT\" 1 :text \"\")"}},
       "manifest.kv:2: resource \"TEXT\" 1 is given at manifest.kv:1"},
      {"a type of three characters", {{"manifest.kv", "(resource \"TXT\" 1 :text \"\")"}}, "a code of four characters"},
      {"an id past 16 bits", {{"manifest.kv", "(resource \"TEXT\" 32768 :text \"\")"}}, "between -32768 and 32767"},
      {"two sources of data", {{"manifest.kv", "(resource \"TEXT\" 1 :text \"\" :hex \"00\")"}}, "one of :file"},
      {"an odd hexadecimal text", {{"manifest.kv", "(resource \"TEXT\" 1 :hex (\"0A 1\"))"}}, "an odd count"},
      {"a missing file", {{"manifest.kv", "(resource \"TEXT\" 1 :file \"none.txt\")"}}, "none.txt: cannot be read"},
      {"an unknown form", {{"manifest.kv", "(unit \"a.kv\")"}}, "manifest.kv:1: the forms are"},
      {"an unknown option", {{"manifest.kv", "(settings :colour 3)"}}, "settings: the options are"},
      {"one cell", {{"manifest.kv", "(settings :cells 1)"}}, "settings :cells: must lie between 2 and"},
      {"surplus percentages over 100 together", {{"manifest.kv", "(settings :cell-surplus 71)"}},
       "manifest.kv:1: settings: no memory layout can use (:cell-surplus 71 :handle-surplus 30)"},
      {"a form given twice", {{"manifest.kv", "(creator \"ABCD\")\n(creator \"ABCD\")"}}, "manifest.kv:2: creator: given twice"},
      {"a version text of 31 characters", {{"manifest.kv", "(version :company \"" + std::string(31, 'c') + "\")"}},
       "at most 30 characters"},
      {"a file version past one byte", {{"manifest.kv", "(version :file-version \"1.2.300\")"}},
       "up to four numbers from 0 to 255"},
      {"half an icon", {{"manifest.kv", "(resource \"icl4\" 128 :hex \"00\")"}}, "both 'icl4' 128 and 'ICN#' 128"},
      {"an icon of another size",
       {{"manifest.kv", "(resource \"icl4\" 128 :text \"4\") (resource \"ICN#\" 128 :text \"1\")"}},
       "'icl4' 128 of 512 bytes"},
      {"a stray parenthesis in a unit", {{"b.kv", "(define b 2)\n\n  )"}},
       "b.kv:3: a closing parenthesis with no list open"},
      {"a stray brace in a unit", {{"b.kv", "\n}"}}, "b.kv:2: a closing brace with no brace open"},
      {"a list left open in a unit", {{"b.kv", "(define b 2)\n(define (c)\n  (list #\\) \")\" ; )\n  2)"}},
       "b.kv:2: a list opened here is not closed"},
      {"a string left open in a list", {{"b.kv", "(define b 2)\n(define c\n  \"text)\n(define d 4)"}},
       "b.kv:2: a string opened on line 3 is not closed"},
      {"a string left open at the top", {{"b.kv", "(define b 2)\n\n\"text\\\""}},
       "b.kv:3: a string opened here is not closed"},
      {"a list closed by a brace", {{"b.kv", "(define b\n  (list 2})"}},
       "b.kv:1: a list opened on line 2 is closed by a brace on line 2"},
      {"a missing source", {{"manifest.kv", "(units \"a.kv\" \"c.kv\")"}}, "c.kv: cannot be read"},
      {"a fork beside units", {{"manifest.kv", "(units \"a.kv\")\n(fork \"a.RI\")"}},
       "manifest.kv:2: fork: a folder with a fork gives nothing else but its version"},
      {"a missing fork", {{"manifest.kv", "(fork \"none.RI\")"}}, "none.RI: cannot be read"},
  };
  int n = 0;
  for (const auto& c : kCases) {
    std::map<std::string, std::string> files = base;
    // Assigning through the index replaces a base file of the same name and adds one that is new;
    // insert would keep the base file and the case would test nothing.
    for (const auto& file : c.files) files[file.first] = file.second;
    std::string folder = Folder("refused" + std::to_string(n++), files);
    std::string message = Refusal(folder, folder + "app.exe");
    EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    EXPECT_FALSE(PathExists(folder + "app.exe")) << c.what;
    EXPECT_FALSE(PathExists(folder + "app.RI")) << c.what;
  }
  std::string folder = Folder("runtime", base);
  // The folder is the plain base one, so the refusal comes from the output alone: it is the very
  // runtime the package is made from.
  EXPECT_NE(Refusal(folder, BuiltProgramPath("kavrel-stripped.exe")).find("would replace the runtime"), std::string::npos);
}

// An output the system refuses is named, with the system's reason in words, and left as it was: a
// program running from it, a file another program holds open (the program or its RI file), a
// read-only file, a folder that does not exist, a folder in the way.
TEST_F(PackageTest, AnOutputTheSystemRefusesIsNamedWithItsReason) {
  const std::string title = "Kavrel busy " + std::to_string(GetCurrentProcessId());
  const std::string folder = Folder("busy", {{"manifest.kv", "(units \"a.kv\")\n(settings :title \"" + title + "\")"},
                                             {"a.kv", "(define a 1)"}});
  const std::string running = folder + "running.exe";
  ASSERT_EQ(Refusal(folder, running), "");
  const std::string trace = scratch.File("running.trace");
  HANDLE child = StartWithTrace(running, folder, "", trace);
  ASSERT_NE(child, nullptr);
  // Waits until the trace shows the main loop, so that the program is surely running from its file
  // when the step tries to replace it. The count of polls bounds the wait if the line never comes.
  for (int i = 0; i < 300 && ReadTrace(trace).find("main loop") == std::string::npos; i++) Sleep(kPollMilliseconds);
  const std::string program = ReadWholeFile(running);
  EXPECT_EQ(Refusal(folder, running), running + ": cannot be written: it is in use by another program (running from it, or holding it open)");
  EXPECT_EQ(ReadWholeFile(running), program) << "the running program's file is left as it was";
  TerminateProcess(child, 0);
  // TerminateProcess only starts the ending. Waiting on the handle makes sure the process is gone
  // before the test goes on in the same folder.
  WaitForSingleObject(child, INFINITE);
  CloseHandle(child);

  // Both rounds package to held.exe with the fork as an RI file. In the second the program's name
  // is free and only the RI file is held, so the message must name held.RI.
  for (const char* held : {"held.exe", "held.RI"}) {
    WriteWholeFile(folder + held, "old");
    // Sharing only reading lets others read the file, but refuses them writing and deleting for as
    // long as the handle is open.
    HANDLE h = CreateFileA((folder + held).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Refusal(folder, folder + "held.exe", ForkPlacement::kResourceFile),
              folder + held + ": cannot be written: it is in use by another program (running from it, or holding it open)");
    CloseHandle(h);
    EXPECT_EQ(ReadWholeFile(folder + held), "old");
    // Both names are cleared so that the held.RI round does not meet the old held.exe. One of them
    // may be absent, so the results are not looked at.
    DeleteFileA((folder + "held.exe").c_str());
    DeleteFileA((folder + "held.RI").c_str());
  }

  const std::string readOnly = folder + "read-only.exe";
  WriteWholeFile(readOnly, "old");
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(Refusal(folder, readOnly), readOnly + ": cannot be written: access is denied (the file is read-only, its "
                                                  "folder takes no changes, or a program runs from it)");
  // Windows does not delete a file marked read-only, so the mark is taken off after each use. It
  // is set again below for the round with an RI file.
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadWholeFile(readOnly), "old");
  // With the fork as an RI file, a program refused leaves the RI file beside it as it was too.
  const std::string readOnlyRI = folder + "read-only.RI";
  WriteWholeFile(readOnlyRI, "old fork");
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(Refusal(folder, readOnly, ForkPlacement::kResourceFile),
            readOnly + ": cannot be written: access is denied (the file is read-only, its folder takes no changes, or "
                       "a program runs from it)");
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadWholeFile(readOnly), "old");
  EXPECT_EQ(ReadWholeFile(readOnlyRI), "old fork");

  EXPECT_EQ(Refusal(folder, folder + "none\\app.exe"), folder + "none\\app.exe: cannot be written: its folder does not exist");
  ASSERT_TRUE(CreateDirectoryA((folder + "folder.exe").c_str(), nullptr));
  EXPECT_EQ(Refusal(folder, folder + "folder.exe"), folder + "folder.exe: cannot be written: a folder of that name is in the way");
  EXPECT_TRUE(PathExists(folder + "folder.exe"));
  // A reason the step has no words for is the system's own, with its code.
  EXPECT_EQ(OutputRefusal("C:\\a.exe", 0), "C:\\a.exe: cannot be written");
  // ERROR_NOT_READY is system error 21. The words between the prefix and the code are the system's
  // and vary with its language, so only the two ends are checked.
  const std::string other = OutputRefusal("C:\\a.exe", ERROR_NOT_READY);
  EXPECT_EQ(other.rfind("C:\\a.exe: cannot be written: ", 0), 0u) << other;
  EXPECT_NE(other.find(" (system error 21)"), std::string::npos) << other;
}

// The resources' data may come to one byte short of 16 MiB, and no further.
TEST_F(PackageTest, TheDataAreaStaysBelow16MiB) {
  // 'PREF' and 'SIZE' take 96 and 14 bytes of the data area, the file's resource 4 more.
  const uint32_t largest = (1u << 24) - 1 - 96 - 14 - 4;
  std::string manifest = "(resource \"DATA\" 1 :file \"data.bin\")";
  // The file has 16,777,215 - 96 - 14 - 4 = 16,777,101 bytes, which fills the data area to its
  // last permitted byte. One byte more, in the refused folder below, brings it to 2^24.
  std::string accepted = Folder("largest", {{"manifest.kv", manifest}, {"data.bin", std::string(largest, 'd')}});
  EXPECT_EQ(Refusal(accepted, accepted + "app.exe"), "");
  ASSERT_GT(OpenPath(accepted + "app.exe", true), 0);
  EXPECT_EQ(SizeResource(GetResource(Code("DATA"), 1)), static_cast<int32_t>(largest));
  CloseAllResFiles();
  std::string refused = Folder("too-large", {{"manifest.kv", manifest}, {"data.bin", std::string(largest + 1, 'd')}});
  EXPECT_NE(Refusal(refused, refused + "app.exe").find("a fork holds less than 16 MiB"), std::string::npos);
}

// A value as text that tells strings, symbols, variables, vectors and numbers apart.
std::string Described(Value v) {
  switch (GetTag(v)) {
    case TAG_STRING: return "\"" + std::string(StringText(v)) + "\"";
    case TAG_SYMBOL: return "'" + std::string(SymbolName(v));
    case TAG_VARIABLE: return "_" + std::string(SymbolName(Cdr(v)));
    case TAG_VECTOR: {
      // A vector's data is a count of 4 bytes followed by values of 4 bytes each, so element i
      // lies at 4 + 4 * i. Copying with memcpy makes no demand on the alignment of the data.
      int32_t count;
      memcpy(&count, DataOf(v), 4);
      std::string text = "#(";
      for (int32_t i = 0; i < count; i++) {
        Value element;
        memcpy(&element, DataOf(v) + 4 + 4 * i, 4);
        text += (i ? " " : "") + Described(element);
      }
      return text + ")";
    }
    case TAG_LIST: {
      std::string text = "(";
      // The walk ends at NIL for a proper list. A tail that is not a pair ends it with a dot, so
      // (a . b) becomes ('a . 'b). A circular list would never end.
      for (Value rest = v; rest != NIL; rest = Cdr(rest)) {
        if (!IsPair(rest)) return text + " . " + Described(rest) + ")";
        text += (rest == v ? "" : " ") + Described(Car(rest));
      }
      return text + ")";
    }
    // The tag's top byte goes before the printed form, so numbers that print alike but are stored
    // differently do not compare equal: the small number 1 gives 2:1, the ratio 1/3 gives 19:1/3.
    default: return std::to_string(GetTag(v) >> 24) + ":" + PrintedText(v);
  }
}

// Units of varied data, packaged, read back in a new kernel through SetSymbolsTable and
// LoadFromHandle, leave the values their source text leaves when it is loaded as a unit.
TEST_F(PackageTest, UnitsReadBackEvaluateAsTheirSourceDoes) {
  // Each string is one unit, and their order matters: the first defines results and keep, which
  // the second uses. keep puts each value in front, so the last one kept comes first. The third
  // has no forms at all, which must package and load too.
  const std::vector<std::string> sources = {
      "(define results nil)\n(define (keep _x) (set! results (cons _x results)))\n"
      "(keep '(-128 127 -129 128 -32768 32767 -32769 65535 8388607 -8388608 8388608 123456789012 1/3 -7/2))\n"
      "(keep '(0.1 1e300 -2.5e-7 #x1F #\\a #\\space))\n"
      "(keep '(\"\" \"quote \\\" and backslash \\\\\" \"line\\\nfeed\" \"caf\xE9\" \xE9t\xE9))\n"
      "(keep '(#(1 (2 . 3) #(4) \"five\" six) (a . b) 'x ''x `(y ,z ,@w)))\n"
      "(keep '(define quote set! t nil defslot when let :initform weird\\ name \\123 1+ \\. _var))\n"
      "(keep Loaded-File)\n",
      "(define point (new-class 'point))\n(point (defslot x :default 3))\n(keep ((make-instance point) x))\n"
      "(define (product _a _b) (let ((_c (* _a _b))) (list _a _b _c)))\n(keep (product 2 3))\n"
      "(define (fact _n) (if (= _n 0) 1 (* _n (fact (- _n 1)))))\n(keep (fact 25))\n"
      "(when t (keep 'when-ran))\n(keep `(1 ,(+ 1 1) ,@(list 3 4)))\n&(not mac) (keep 'feature) &mac (keep 'no)\n"
      "(keep Loaded-File)\n",
      ""};
  std::map<std::string, std::string> files = {{"manifest.kv", "(units \"data.kv\" \"forms.kv\" \"empty.kv\")"}};
  files["data.kv"] = sources[0];
  files["forms.kv"] = sources[1];
  files["empty.kv"] = sources[2];
  std::string folder = Folder("units", files);
  Package(folder, folder + "units.exe");

  // Packaging ran in the old kernel; the fresh one makes sure that the values come from the
  // packaged units alone.
  Restart();
  TopLevelScope top;
  ASSERT_GT(OpenPath(folder + "units.exe", true), 0);
  // The fork's symbol table is set before the first unit is loaded and taken off after the last,
  // so it covers exactly the packaged units. The source texts further down load without one.
  SetSymbolsTable(GetResource(Code("SYMB"), 0));
  for (int16_t id = 0; id < 3; id++) LoadFromHandle(GetResource(Code("Load"), id), MakeFixnum(id));
  SetSymbolsTable(0);
  std::string fromUnits = Described(GetSymbolValue(InternSymbol("results")));

  Restart();
  for (size_t i = 0; i < sources.size(); i++) {
    OwnedHandle text(HandleWith(sources[i]));
    // The unit gets the same number as its packaged form got, since the sources keep Loaded-File
    // and the two results would differ otherwise.
    LoadFromHandle(text.Get(), MakeFixnum(static_cast<int32_t>(i)));
  }
  std::string fromText = Described(GetSymbolValue(InternSymbol("results")));
  EXPECT_EQ(fromUnits, fromText);
  // Equal results could still be wrong in the same way, so some values are fixed here. The list
  // begins with 2:1, the Loaded-File of unit 1, then 'feature without a 'no. Further on come 25
  // factorial, the product list 2 3 6, the slot's default 3, and 2:0 from unit 0.
  for (const char* part : {"(2:1 'feature (2:1 2:2 2:3 2:4) 'when-ran 51:15511210043330985984000000 (2:2 2:3 2:6) 2:3 2:0",
                           "51:123456789012 19:1/3 19:-7/2)", "\"caf\xE9\" '\xE9t\xE9)", "'weird name '123 '1+ '. _var)",
                           "(\"\" \"quote \" and backslash \\\" \"line\nfeed\""})
    EXPECT_NE(fromUnits.find(part), std::string::npos) << part << " in " << fromUnits;
}

// The splash is a picture the walk draws to its end; it waits 120 ticks; the strings read back.
TEST_F(PackageTest, TheSampleHasItsSplashAndStrings) {
  std::string folder = Folder("splash", {});
  Package(KAVREL_SAMPLE_FOLDER, folder + "sample.exe");
  ASSERT_GT(OpenPath(folder + "sample.exe", true), 0);
  std::string pict = ResourceData("PICT", 501);
  // The recorded calls gather in a shared log, so it is emptied first and holds this picture
  // alone.
  ClearPictLog();
  // The target is 240 by 120, the picture's own size, so the coordinates in the log are those of
  // the picture, not scaled. The closing "end" shows that the walk reached the end of the data.
  PlayPicture(reinterpret_cast<uint8_t*>(&pict[0]), static_cast<int32_t>(pict.size()), RECT{0, 0, 240, 120},
              RecordingProcs());
  std::string log;
  for (const std::string& line : PictLog()) log += line + "\n";
  EXPECT_EQ(log,
            "begin\nclip 0 0 240 120 / 0 0 240 120\nfore 4096 8192 24576\nrect 1 0 0 240 120\n"
            "fore 64512 62208 1280\noval 1 24 20 104 100\nfore 56576 2048 1536\nrrect 1 128 36 216 84 16 16\n"
            "fore 65535 65535 65535\npensize 2 2\nrect 0 6 6 234 114\nmoveto 130 100\nline 214 100\nend\n");
  EXPECT_EQ(Big16At(ResourceData("wait", 501), 0), 120);
  // The string comes with its length in the first byte, so 256 bytes hold the longest possible
  // one, 255 characters. The text starts at text + 1 and is built from that length, not from a
  // closing zero.
  uint8_t text[256];
  GetIndString(text, 128, 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "the application");
}

}  // namespace
