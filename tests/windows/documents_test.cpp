// Documents and application events: names of a command line opened under their long names, the
// hand-over of a second instance (through an atom or, for a long command line, WM_COPYDATA), the
// shell's DDE commands from a DDE client of the tests, files dropped on the frame, start-appl,
// suspend and resume with the frame's activation, and quitting through the frame's close box.
#include <gtest/gtest.h>

#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "kernel/alert.h"
#include "kernel/exceptions.h"
#include "kernel/module.h"
#include "kernel/program.h"
#include "kernel/restore.h"
#include "packaging/attach_fork.h"
#include "storage/settings.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/fork_builder.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/text_support.h"
#include "tests/support/window_support.h"
#include "windows/appl.h"
#include "windows/event.h"
#include "windows/frame_window.h"

namespace {

// The DDE service of the program, which the runtime names after it: its file name without ".exe".
std::string DdeService() {
  char path[MAX_PATH];
  std::string name(path, GetModuleFileNameA(nullptr, path, MAX_PATH));
  name = name.substr(name.rfind('\\') + 1);
  return name.substr(0, name.rfind('.'));
}

const char kApplication[] = R"(
(define application (new-class 'application))
(application (defslot creator :default "KVRL"))
(application (define (print-self) "#<application>"))
(application (define (open-file _path _type) (note 'open-file (pathname-name _path) _type (get-event-flag)) (fail-if-bad _path)))
(application (define (open-folder _path) (note 'open-folder (pathname-name _path)) (fail-if-bad _path)))
(application (define (print-file _path _type) (note 'print-file (pathname-name _path) _type)))
(define (fail-if-bad _path) (if (or (equal? (pathname-name _path) "bad.txt") (equal? (pathname-name _path) "bad folder")) (car 5)))
(application (define (start-appl) (note 'start-appl)))
(define note-activation t)
(application (define (suspend) (if note-activation (note 'suspend))))
(application (define (resume) (if note-activation (note 'resume))))
(define (open-application) (set! Appl (make-instance application)))
)";

constexpr DWORD kProgramTimeout = 20000;

// The settings block as a 'PREF' 256 stores it: big-endian numbers, then the bytes from the
// language on.
std::string StoredSettings(const PrefSettingsBlock& settings) {
  std::string pref(kPrefSize, '\0');
  const int32_t words[] = {settings.symbolEntries, settings.lispStackWords, settings.prologStackWords, settings.cells,
                           settings.minIndirectBytes, settings.handleReserve, settings.nativeStackBytes,
                           settings.cellSurplusPercent, settings.handleSurplusPercent};
  for (size_t i = 0; i < std::size(words); i++) PutBig32(pref, 4 * i, static_cast<uint32_t>(words[i]));
  PutBig16(pref, 36, static_cast<uint16_t>(settings.reserved1));
  PutBig16(pref, 38, static_cast<uint16_t>(settings.reserved2));
  PutBig32(pref, 40, static_cast<uint32_t>(settings.minQuickTimeVersion));
  PutBig16(pref, 44, static_cast<uint16_t>(settings.frameWidth));
  PutBig16(pref, 46, static_cast<uint16_t>(settings.frameHeight));
  memcpy(&pref[48], &settings.language, kPrefSize - 48);
  return pref;
}

class DocumentsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Run(kApplication);
    WriteWholeFile(scratch.File("long file name.txt"), "text");
    WriteWholeFile(scratch.File("second.dat"), "data");
    WriteWholeFile(scratch.File("bad.txt"), "text");
    CreateDirectoryA(scratch.File("sub folder").c_str(), nullptr);
    CreateDirectoryA(scratch.File("bad folder").c_str(), nullptr);
  }
  // Starts a program with the arguments, its standard output and error going to the file; null
  // when it cannot start.
  HANDLE StartProgram(const std::string& program, const std::string& arguments, const std::string& outputFile) {
    const std::string line = "\"" + program + "\" " + arguments;
    HANDLE process = StartWithOutput(line, "", outputFile);
    EXPECT_NE(process, nullptr) << line;
    return process;
  }
  // The exit code of a program that ended, and what it wrote to the file.
  int FinishProgram(HANDLE process, const std::string& outputFile, std::string* output) {
    DWORD code = 99;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    *output = ReadWholeFile(outputFile);
    return static_cast<int>(code);
  }
  // Runs a program with the arguments and waits for it, pumping meanwhile as the main loop does;
  // answers its exit code and what it wrote to its standard output and error.
  int RunProgram(const std::string& program, const std::string& arguments, std::string* output) {
    std::string outputFile = scratch.File("program.out");
    HANDLE process = StartProgram(program, arguments, outputFile);
    // A program that does not end within the time is ended and the test fails.
    DWORD start = GetTickCount();
    while (MsgWaitForMultipleObjects(1, &process, FALSE, 100, QS_ALLINPUT) != WAIT_OBJECT_0) {
      Pump();
      if (GetTickCount() - start > kProgramTimeout) {
        ADD_FAILURE() << "still running: " << program << " " << arguments;
        TerminateProcess(process, 98);
      }
    }
    Pump();
    return FinishProgram(process, outputFile, output);
  }
  // The program itself, packaged with the built-in settings and this test's frame title: started,
  // it is a second instance of this one.
  std::string SecondInstance() {
    std::string program = scratch.File("kavrel.exe");
    PrefSettingsBlock running = PrefSettings;  // the memory start-up adjusts the running settings
    ResetSettings();
    PrefSettingsBlock packaged = PrefSettings;
    PrefSettings = running;
    memcpy(packaged.title, running.title, sizeof packaged.title);
    std::string fork = BuildFork({{"PREF", 256, "", 0, StoredSettings(packaged)}});
    EXPECT_EQ(AttachFork(BuiltProgramPath("kavrel.exe").c_str(), fork, program.c_str()), AttachResult::kAttached);
    return program;
  }
  void OpenCommandLine(const std::string& line) {
    TopLevelScope top;
    OpenCommandLineFiles(line);
  }
  ScratchFolder scratch;
};

// Files dropped on the frame, the drop built as the shell builds it: the names each end in a zero
// byte, and one more ends the list.
void DropOnFrame(const std::string& names) {
  HGLOBAL drop = GlobalAlloc(GHND, sizeof(DROPFILES) + names.size());
  auto* files = static_cast<DROPFILES*>(GlobalLock(drop));
  files->pFiles = sizeof(DROPFILES);
  memcpy(reinterpret_cast<char*>(files) + sizeof(DROPFILES), names.data(), names.size());
  GlobalUnlock(drop);
  PostMessageA(FrameWindow, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
}

std::string ShortPath(const std::string& path) {
  char text[MAX_PATH];
  DWORD n = GetShortPathNameA(path.c_str(), text, sizeof text);
  return std::string(text, n);
}

// Quoted names may hold blanks; missing names are skipped; a short name, a pattern or an unclosed
// quote reach the file under its long name; start-appl follows the first command line only.
TEST_F(DocumentsTest, TheNamesOfACommandLineOpenUnderTheirLongNames) {
  Run("(open-application) (set-event-flag 0)");
  const std::string dir = scratch.Path();
  struct Case {
    std::string line;
    const char* log;
  };
  const Case cases[] = {
      {"\"" + dir + "long file name.txt\" " + dir + "second.dat",
       "((open-file long file name.txt TEXT 1) (open-file second.dat TEXT 1) (start-appl))"},
      {"  " + ShortPath(dir + "long file name.txt") + "  ", "((open-file long file name.txt TEXT 1))"},
      {dir + "missing.txt \"" + dir + "sub folder\"", "((open-folder sub folder))"},
      {dir + "*.dat", "((open-file second.dat TEXT 1))"},
      {"\"" + dir + "long file name.txt", "((open-file long file name.txt TEXT 1))"},
      {"", "()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    OpenCommandLine(c.line);
    EXPECT_EQ(Log(), c.log);
  }
  EXPECT_EQ(Run("(get-event-flag)"), "0");
}

// A document whose handler fails ends alone, its error given to the Error-Handler: the documents
// after it still open, and start-appl follows; the same for files dropped on the frame.
TEST_F(DocumentsTest, ADocumentWhoseHandlerFailsEndsAloneAndTheOthersStillOpen) {
  Run("(open-application) (set-event-flag 0)");
  const std::string dir = scratch.Path();
  OpenCommandLine("\"" + dir + "bad.txt\" \"" + dir + "bad folder\" " + dir + "second.dat");
  EXPECT_EQ(Log(),
            "((open-file bad.txt TEXT 1) (error 2 5) (open-folder bad folder) (error 2 5) "
            "(open-file second.dat TEXT 1) (start-appl))");
  std::string names = scratch.File("bad.txt") + '\0' + scratch.File("second.dat") + '\0' + '\0';
  DropOnFrame(names);
  Pump();
  EXPECT_EQ(Log(), "((open-file bad.txt TEXT 2) (error 2 5) (open-file second.dat TEXT 2))");
}

// Without an application object nothing is sent, but documents are still found; start-appl is
// spent all the same.
TEST_F(DocumentsTest, WithoutAnApplicationObjectNothingIsSent) {
  TopLevelScope top;
  FileSpec file = FileSpec::FromOSPath(scratch.File("second.dat").c_str());
  FileSpec missing = FileSpec::FromOSPath(scratch.File("missing.dat").c_str());
  EXPECT_TRUE(OpenDocument(file));
  EXPECT_TRUE(PrintDocument(file));
  EXPECT_FALSE(OpenDocument(missing));
  EXPECT_EQ(GetApplCreator(), NIL);
  SendStartAppl();
  EXPECT_EQ(Log(), "()");
  Run("(open-application)");
  OpenCommandLineFiles("");
  EXPECT_EQ(Log(), "()");
  EXPECT_EQ(PrintedText(GetApplCreator()), "KVRL");
}

// The program itself, packaged with settings of this test's frame title, started a second time:
// with documents it hands them over and ends in order, through a global atom or, for a command
// line of over 255 characters, which no atom holds, through WM_COPYDATA. With an empty command
// line it only brings the first instance forward. Documents handed over before start-appl wait for
// the first instance's own and open after them; a document whose handler fails ends alone.
TEST_F(DocumentsTest, ASecondInstanceHandsItsDocumentsToTheFirst) {
  Run("(open-application) (open-desktop) (set! note-activation nil)");
  Log();
  std::string program = SecondInstance();
  SetEnvironmentVariableA("KAVREL_TRACE", "1");
  std::string longName(120, 'n');
  WriteWholeFile(scratch.File(longName + ".txt"), "x");
  const std::string dir = scratch.Path();
  std::string early;
  EXPECT_EQ(RunProgram(program, "\"" + dir + "long file name.txt\"", &early), 0) << early;
  EXPECT_EQ(Log(), "()");
  OpenCommandLine(dir + "second.dat");
  EXPECT_EQ(Log(), "((open-file second.dat TEXT 2) (open-file long file name.txt TEXT 2) (start-appl))");
  struct Case {
    std::string line;
    std::string log;
  };
  const Case cases[] = {
      {dir + "second.dat", "((open-file second.dat TEXT 3))"},
      {dir + "bad.txt " + dir + "second.dat", "((open-file bad.txt TEXT 3) (error 2 5) (open-file second.dat TEXT 3))"},
      {"\"" + dir + "long file name.txt\" " + dir + longName + ".txt " + dir + "second.dat",
       "((open-file long file name.txt TEXT 3) (open-file " + longName +
           ".txt TEXT 3) (open-file second.dat TEXT 3))"},
  };
  EXPECT_GT(cases[2].line.size(), kAtomTextLimit);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string trace;
    EXPECT_EQ(RunProgram(program, c.line, &trace), 0);
    trace.erase(std::remove(trace.begin(), trace.end(), '\r'), trace.end());
    EXPECT_NE(trace.find("application resources from the attached fork\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("\nquit\n"), std::string::npos) << trace;
    EXPECT_EQ(trace.substr(trace.size() - 4), "end\n") << trace;
    EXPECT_EQ(Log(), c.log);
  }
  ShowWindow(FrameWindow, SW_MINIMIZE);
  Pump();
  std::string trace;
  EXPECT_EQ(RunProgram(program, "", &trace), 0);
  EXPECT_FALSE(IsIconic(FrameWindow));
  EXPECT_EQ(Log(), "()");
  SetEnvironmentVariableA("KAVREL_TRACE", nullptr);
}

// The shell's verbs through DDE: open and print, a folder opened; another verb is acknowledged
// and ignored.
TEST_F(DocumentsTest, DdeCommandsOfAClientOpenAndPrintDocuments) {
  Run("(open-application)");
  OpenCommandLine("");
  Log();
  const std::string dir = scratch.Path();
  std::string output;
  std::string commands = "\"[open(\\\"" + dir + "second.dat\\\")]\" \"[print(\\\"" + dir +
                         "long file name.txt\\\")]\" \"[open(\\\"" + dir + "sub folder\\\")]\" \"[close(\\\"" + dir +
                         "second.dat\\\")]\" \"[open(\\\"" + dir + "second.dat)]\"";
  EXPECT_EQ(RunProgram(TestProgramFolder() + "dde_client.exe", DdeService() + " system " + commands, &output), 0) << output;
  EXPECT_EQ(output, "ack\nack\nack\nack\nack\n");
  EXPECT_EQ(Log(),
            "((open-file second.dat TEXT 3) (print-file long file name.txt TEXT) "
            "(open-folder sub folder))");
  EXPECT_EQ(RunProgram(TestProgramFolder() + "dde_client.exe", DdeService() + " another-topic [open(\\\"x\\\")]", &output), 4);
}

// Files dropped on the frame: each is opened.
TEST_F(DocumentsTest, FilesDroppedOnTheFrameAreOpened) {
  Run("(open-application)");
  OpenCommandLine("");
  Log();
  std::string names = scratch.File("second.dat") + '\0' + scratch.File("sub folder") + '\0' +
                      scratch.File("missing.txt") + '\0' + '\0';
  DropOnFrame(names);
  Pump();
  EXPECT_EQ(Log(), "((open-file second.dat TEXT 3) (open-folder sub folder))");
}

// A drop and a DDE command that arrive before the application object exists wait for it: at the
// start they open after the command line's own documents, before start-appl; later, at the pump's
// pass once Appl is set.
TEST_F(DocumentsTest, DocumentsThatArriveBeforeTheApplicationObjectWaitForIt) {
  const std::string dir = scratch.Path();
  DropOnFrame(scratch.File("second.dat") + '\0' + '\0');
  Pump();
  std::string output;
  EXPECT_EQ(RunProgram(TestProgramFolder() + "dde_client.exe",
                       DdeService() + " system \"[print(\\\"" + dir + "long file name.txt\\\")]\"", &output),
            0);
  Run("(open-application) (set-event-flag 0)");
  OpenCommandLine("\"" + dir + "sub folder\"");
  EXPECT_EQ(Log(), "((open-folder sub folder) (open-file second.dat TEXT 1) (print-file long file name.txt TEXT) (start-appl))");
  Run("(set! Appl nil)");
  DropOnFrame(scratch.File("second.dat") + '\0' + '\0');
  Pump();
  EXPECT_EQ(Log(), "()");
  Run("(open-application)");
  Pump();
  EXPECT_EQ(Log(), "((open-file second.dat TEXT 2))");
}

// The application hears of the frame losing and regaining the activation.
TEST_F(DocumentsTest, SuspendAndResumeFollowTheFramesActivation) {
  Run("(open-application) (open-desktop)");
  SetForegroundWindow(FrameWindow);
  Pump();
  Log();
  HWND other = CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  SetForegroundWindow(other);
  Pump();
  SetForegroundWindow(FrameWindow);
  Pump();
  DestroyWindow(other);
  EXPECT_EQ(Log(), "((suspend) (resume))");
}

// Another program takes the front and gives it back while a process's primitive runs.
HWND otherProgramsWindow = nullptr;
Value GiveTheFrontAwayAndBack() {
  SetForegroundWindow(otherProgramsWindow);
  SetForegroundWindow(FrameWindow);
  return NO_VALUE;
}

// suspend and resume come inside whatever the program is doing when the front changes, here a
// process's primitive: what their handlers raise is given to the Error-Handler and ends there, and
// the process goes on.
TEST_F(DocumentsTest, AnErrorOfSuspendOrResumeEndsThereAndTheProcessGoesOn) {
  Module probe("Test/Documents");
  probe.DefinePrimitive0("give-the-front-away-and-back", GiveTheFrontAwayAndBack);
  Run("(open-application) (open-desktop)");
  otherProgramsWindow =
      CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  SetForegroundWindow(FrameWindow);
  Pump();
  Log();
  Run("(application (define (suspend) (note 'suspend) (car 5)))");
  Run("(application (define (resume) (note 'resume) (car 5)))");
  Run("(add-process (lambda () (note 'before) (give-the-front-away-and-back) (note 'after)) :one-shot? t)");
  Run("(give-time)");
  Run("(application (define (suspend) nil)) (application (define (resume) nil))");
  DestroyWindow(otherProgramsWindow);
  EXPECT_EQ(Log(), "((before) (suspend) (error 2 5) (resume) (error 2 5) (after))");
}

// The frame's close box asks do-quit: no-value keeps the program (a modal window is closed all the
// same); another answer destroys the frame, and the pump then ends the program.
TEST_F(DocumentsTest, TheFramesCloseBoxQuitsUnlessDoQuitAnswersNoValue) {
  Run("(open-desktop)");
  Run("(define m (doc 'm 10 10)) (m (show)) (desktop (set-modal m))");
  Run("(define (do-quit) (note 'do-quit) (if nil nil))");
  Pump();
  Log();
  EXPECT_EQ(SendMessageA(FrameWindow, WM_CLOSE, 0, 0), 1);
  EXPECT_EQ(SendMessageA(FrameWindow, WM_QUERYENDSESSION, 0, 0), 0);
  EXPECT_TRUE(IsWindow(FrameWindow));
  EXPECT_EQ(Log(), "((unfocus m) (deactivate m) (expose desk) (hide m) (destroy m) (do-quit) (do-quit))");
  Run("(define (do-quit) (note 'do-quit) t)");
  HWND frame = FrameWindow;
  SendMessageA(frame, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_EQ(FrameWindow, nullptr);
  EXPECT_THROW(ProcessEvents(kEveryEvent, 0), KEr_Quit);

  // Agreeing that the session may end leaves the frame to the end. An end called off (another
  // program refused) leaves the program as it was, and the agreement with it: the end is asked
  // again before it is made.
  Restart([] {});
  Run("(define (do-quit) (note 'do-quit) t)");
  frame = FrameWindow;
  EXPECT_EQ(SendMessageA(frame, WM_QUERYENDSESSION, 0, 0), 1);
  EXPECT_TRUE(IsWindow(frame));
  SendMessageA(frame, WM_ENDSESSION, FALSE, 0);
  EXPECT_TRUE(IsWindow(frame));
  EXPECT_NO_THROW(ProcessEvents(kEveryEvent, 0));
  SendMessageA(frame, WM_ENDSESSION, TRUE, 0);
  EXPECT_TRUE(IsWindow(frame));
  EXPECT_EQ(SendMessageA(frame, WM_QUERYENDSESSION, 0, 0), 1);
  SendMessageA(frame, WM_ENDSESSION, TRUE, 0);
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_THROW(ProcessEvents(kEveryEvent, 0), KEr_Quit);
  EXPECT_EQ(Log(), "((do-quit) (do-quit))");
}

// An alert up when Windows asks whether the session may end gives way, as a modal window does: its
// text goes to the program's log, it answers OK, and do-quit is asked over it. From the agreement
// on no alert waits, its text going to the log too, until Windows tells that the session goes on
// after all; alerts are then shown again.
TEST_F(DocumentsTest, AnAlertUpWhenTheSessionEndIsAskedGivesWayToDoQuit) {
  Restore<std::string> executable(ExecutablePath, scratch.File("notes.exe"));
  Run("(define (do-quit) (note 'do-quit) t)");
  LRESULT agreed = 99;
  int shown = 0;
  DialogDriver driver({DialogDriver::kLeaveOpen, 1});
  driver.onDialog = [&](HWND) {
    if (++shown == 1) agreed = SendMessageA(FrameWindow, WM_QUERYENDSESSION, 0, 0);
  };
  Run("(note (debugger 'first) (debugger 'second))");
  EXPECT_EQ(agreed, 1);
  EXPECT_EQ(shown, 1);
  SendMessageA(FrameWindow, WM_ENDSESSION, FALSE, 0);
  Run("(note (debugger 'third))");
  driver.Wait();
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(Log(), "((do-quit) (first second) (third))");
  std::string log = ReadWholeFile(scratch.File("notes.log"));
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  EXPECT_NE(log.find(" first\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" second\r\n"), std::string::npos) << log;
}

// While an alert is up, a drop, a DDE open command and a second start's hand-over are taken (the
// command acknowledged, the second start ending in order), and each opens once the alert is
// answered, in the order they came.
TEST_F(DocumentsTest, DocumentsThatArriveDuringAnAlertOpenAfterItInTheirOrder) {
  Run("(open-application) (open-desktop) (set! note-activation nil)");
  OpenCommandLine("");
  Log();
  const std::string program = SecondInstance(), dir = scratch.Path(), out = scratch.File("program.out");
  DropOnFrame(scratch.File("long file name.txt") + '\0' + '\0');
  struct Step {
    std::string program, arguments;
  };
  const Step steps[] = {
      {TestProgramFolder() + "dde_client.exe", DdeService() + " system \"[open(\\\"" + dir + "second.dat\\\")]\""},
      {program, "\"" + dir + "sub folder\""},
  };
  HANDLE running = nullptr;
  size_t step = 0;
  std::vector<std::string> outputs;
  std::vector<int> codes;
  DialogDriver driver({IDOK}, 30000);
  // Each program is started once the one before has ended; the alert is answered after the last.
  driver.isReady = [&](HWND) {
    if (running && WaitForSingleObject(running, 0) == WAIT_TIMEOUT) return false;
    if (running) {
      outputs.emplace_back();
      codes.push_back(FinishProgram(running, out, &outputs.back()));
      running = nullptr;
    }
    if (step == std::size(steps)) return true;
    running = StartProgram(steps[step].program, steps[step].arguments, out);
    step++;
    return false;
  };
  EXPECT_EQ(Alert(5300), IDOK);
  driver.Wait();
  EXPECT_EQ(codes, (std::vector<int>{0, 0}));
  EXPECT_EQ(outputs.at(0), "ack\n");
  EXPECT_EQ(Log(), "()");
  Pump();
  EXPECT_EQ(Log(), "((open-file long file name.txt TEXT 3) (open-file second.dat TEXT 3) (open-folder sub folder))");
}

// A second start brings the frame forward, minimising and restoring it, while an alert is up: the
// alert keeps the keyboard, and Return answers it.
TEST_F(DocumentsTest, AnAlertKeepsTheKeyboardThroughASecondStart) {
  Run("(open-application) (open-desktop) (set! note-activation nil)");
  OpenCommandLine("");
  Log();
  const std::string program = SecondInstance(), out = scratch.File("program.out");
  SetForegroundWindow(FrameWindow);
  Pump();
  HANDLE running = nullptr;
  int code = -1;
  std::string output;
  DialogDriver driver({DialogDriver::kLeaveOpen}, 30000);
  driver.isReady = [&](HWND) {
    if (!running) running = StartProgram(program, "\"" + scratch.File("second.dat") + "\"", out);
    if (WaitForSingleObject(running, 0) == WAIT_TIMEOUT) return false;
    code = FinishProgram(running, out, &output);
    Key(VK_RETURN, 0);
    Key(VK_RETURN, KEYEVENTF_KEYUP);
    return true;
  };
  EXPECT_EQ(Alert(5300), IDOK);
  driver.Wait();
  EXPECT_EQ(code, 0) << output;
  Pump();
  EXPECT_EQ(Log(), "((open-file second.dat TEXT 3))");
}

}  // namespace
