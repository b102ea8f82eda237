// The start-up of QuickTime as packaged programs see it: the settings' minimum version against the
// stand-in of QuickTime's library copied beside the program or none, the stand-in installer started
// and waited for, and alert 5900 (5901 in French) with the version text before the program quits,
// saying why in its log, with -1.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "kernel/frame.h"
#include "packaging/package.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_folder.h"

namespace {

constexpr int kAlertTextControl = 2;  // the message of alerts 5900 and 5901

// A program that starts ends at its first pass.
const char kQuitAtOnce[] = "(add-process 'quit :one-shot? t)\n";

// A program that writes to answers.txt whether obj-movie is defined, quicktime? and
// quicktime-version, then ends.
const char kAnswerQuickTime[] = R"(
(define answers (string (list (bound? 'obj-movie) (quicktime?) (quicktime-version))))
(define answer-file (new-class 'answer-file obj-file))
(answer-file (defslot mode :default nil))
(answer-file (defslot pathname :default nil))
(define out (make-instance answer-file))
(out (set 'pathname "answers.txt") (set 'mode 'output) (link-object) (open))
(out (write-block answers (string-length answers)) (destroy-c))
(add-process 'quit :one-shot? t)
)";

// The alert's text as the program's code page writes it.
std::string Narrow(const std::wstring& text) {
  std::string narrow(text.size() * 2, '\0');
  narrow.resize(WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &narrow[0],
                                    static_cast<int>(narrow.size()), nullptr, nullptr));
  return narrow;
}

class MovieStartUpTest : public KernelTest {
 protected:
  // A program whose settings ask for QuickTime with the minimum version, beside the installer and,
  // when asked, the stand-in of QuickTime's library reporting `version`.
  std::string Program(const std::string& name, uint32_t minimum, int language, bool standIn) {
    return Program(name,
                   ":flags (quicktime) :language " + std::to_string(language) + " :quicktime-version " +
                       std::to_string(static_cast<int32_t>(minimum)),
                   kQuitAtOnce, standIn);
  }
  // A program with the settings after its title, running `source`.
  std::string Program(const std::string& name, const std::string& settings, const std::string& source,
                      bool standIn) {
    const std::string folder = scratch_.File(name) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    WriteWholeFile(folder + "manifest.kv", "(creator \"KVMS\")\n(settings :title \"Movie start " + name + "\" " +
                                               settings + ")\n(units \"start.kv\")\n");
    WriteWholeFile(folder + "start.kv", source);
    const std::string program = folder + "movie.exe";
    {
      TopLevelScope top;
      PackageApplication({folder, BuiltProgramPath("kavrel-stripped.exe"), program, ForkPlacement::kAttached});
    }
    EXPECT_TRUE(CopyFileA((TestProgramFolder() + "quicktime_installer\\QuickTimeInstaller.exe").c_str(),
                          (folder + "QuickTimeInstaller.exe").c_str(), FALSE));
    if (standIn) {
      EXPECT_TRUE(CopyFileA(StandIn().c_str(), (folder + "QuickTime.qts").c_str(), FALSE));
    }
    return program;
  }
  static std::string StandIn() { return TestProgramFolder() + "quicktime\\QuickTime.qts"; }
  // Runs the program, answering its alert; the alert's text.
  std::string RunAnswering(const std::string& program) {
    SeenAlert alert{0, kAlertTextControl, {}};
    const std::string folder = program.substr(0, program.rfind('\\') + 1);
    trace_ = TraceOfRun(program, folder, [&](DWORD processId) {
      alert.process = processId;
      AnswerProcessAlert(&alert);
    });
    return Narrow(alert.text);
  }
  std::string Calls() {
    std::string log = ReadWholeFile(scratch_.File("quicktime.log"));
    DeleteFileA(scratch_.File("quicktime.log").c_str());
    return log;
  }
  void SetUp() override {
    KernelTest::SetUp();
    SetEnvironmentVariableA("KAVREL_QT_LOG", scratch_.File("quicktime.log").c_str());
    SetEnvironmentVariableA("KAVREL_QT_INSTALLER_MARKER", scratch_.File("installer.txt").c_str());
  }
  void TearDown() override {
    for (const char* name : {"KAVREL_QT_LOG", "KAVREL_QT_INSTALLER_MARKER", "KAVREL_QT_VERSION",
                             "KAVREL_QT_INSTALL_FROM", "KAVREL_QT_INSTALL_TO"})
      SetEnvironmentVariableA(name, nullptr);
    KernelTest::TearDown();
  }

  ScratchFolder scratch_;
  std::string trace_;
};

// The alerts' texts, in the system's code page: "\x99" is the trademark sign.
constexpr char kEnglishText[] = "This program contains QuickTime\x99 movies.  \r\n \r\nInstall QuickTime\x99 ";

TEST_F(MovieStartUpTest, MissingOrTooOldQuickTimeRunsTheInstallerThenAlertsAndQuits) {
  struct Case {
    const char* name;
    uint32_t minimum;
    bool standIn;
    const char* version;
    const char* calls;
    const char* text;
  } cases[] = {
      {"none", 0x05200000, false, "", "", "5.2"},
      {"older", 0x05210000, true, "0x05200000",
       "InitializeQTML 0\nGestalt qtim\nTerminateQTML\nInitializeQTML 0\nGestalt qtim\nTerminateQTML\n", "5.2.1"},
      {"above", 0x90000000, true, "", "", "144.0"},
  };
  for (const Case& c : cases) {
    SetEnvironmentVariableA("KAVREL_QT_VERSION", *c.version ? c.version : nullptr);
    const std::string program = Program(c.name, c.minimum, 0, c.standIn);
    Calls();
    DeleteFileA(scratch_.File("installer.txt").c_str());
    EXPECT_EQ(RunAnswering(program), kEnglishText + std::string(c.text) + ".") << c.name << "\n" << trace_;
    EXPECT_EQ(ReadWholeFile(scratch_.File("installer.txt")), "installer ran\n") << c.name;
    if (*c.calls) {
      EXPECT_EQ(Calls(), c.calls) << c.name;
    }
    EXPECT_TRUE(trace_.rfind("exit 4294967295\n", 0) == 0 || trace_.rfind("exit 255\n", 0) == 0)
        << c.name << "\n" << trace_;
    EXPECT_EQ(TextOfOneLogLine(ReadWholeFile(program.substr(0, program.size() - 3) + "log")),
              std::string("The program could not start while starting the modules: QuickTime ") + c.text +
                  " or later is required and cannot be started")
        << c.name;
  }
}

TEST_F(MovieStartUpTest, AnInstallerThatBringsQuickTimeLetsTheProgramStart) {
  const std::string program = Program("installed", 0x05200000, 0, false);
  SetEnvironmentVariableA("KAVREL_QT_INSTALL_FROM", StandIn().c_str());
  SetEnvironmentVariableA("KAVREL_QT_INSTALL_TO", (program.substr(0, program.rfind('\\') + 1) + "QuickTime.qts").c_str());
  Calls();
  EXPECT_EQ(RunAnswering(program), "");
  EXPECT_EQ(ReadWholeFile(scratch_.File("installer.txt")), "installer ran\n");
  EXPECT_EQ(Calls().rfind("InitializeQTML 0\nGestalt qtim\nEnterMovies\n", 0), 0u);
  EXPECT_EQ(trace_.rfind("exit 0\n", 0), 0u) << trace_;
}

// Without a minimum version nothing is installed and no alert shows, whether QuickTime is there or
// not; the settings' flags reach its initialisation.
TEST_F(MovieStartUpTest, WithoutAMinimumTheProgramStartsWithOrWithoutQuickTime) {
  struct Case {
    const char* name;
    const char* settings;
    bool standIn;
    const char* answers;
    const char* calls;
  } cases[] = {
      {"off-found", "", true, "(() () 117440512)", "InitializeQTML 0\nGestalt qtim\nTerminateQTML\n"},
      {"off-none", "", false, "(() () 0)", ""},
      {"on-found", ":flags (quicktime) :quicktime-flags 12", true, "(t t 117440512)",
       "InitializeQTML 6\nGestalt qtim\nEnterMovies\n"},
      {"on-none", ":flags (quicktime) :quicktime-flags 12", false, "(() () 0)", ""},
  };
  for (const Case& c : cases) {
    const std::string program = Program(c.name, c.settings, kAnswerQuickTime, c.standIn);
    const std::string folder = program.substr(0, program.rfind('\\') + 1);
    Calls();
    DeleteFileA(scratch_.File("installer.txt").c_str());
    EXPECT_EQ(RunAnswering(program), "") << c.name;
    EXPECT_EQ(trace_.rfind("exit 0\n", 0), 0u) << c.name << "\n" << trace_;
    EXPECT_EQ(ReadWholeFile(folder + "answers.txt"), c.answers) << c.name;
    const std::string calls = Calls();
    EXPECT_EQ(*c.calls ? calls.substr(0, strlen(c.calls)) : calls, c.calls) << c.name;
    EXPECT_FALSE(PathExists(scratch_.File("installer.txt"))) << c.name;
  }
}

TEST_F(MovieStartUpTest, FrenchShowsAlert5901AndSpanishNoneBothQuit) {
  EXPECT_EQ(RunAnswering(Program("french", 0x05200000, 1, false)),
            "Ce logiciel contient des films QuickTime\x99. \r\n \r\nVous devez installer QuickTime\x99 5.2. ou mieux");
  EXPECT_EQ(trace_.rfind("exit 99", 0), std::string::npos) << trace_;
  EXPECT_EQ(RunAnswering(Program("spanish", 0x05200000, 2, false)), "");
  EXPECT_EQ(trace_.rfind("exit 99", 0), std::string::npos) << trace_;
}

}  // namespace
