// A packaged program at work while other programs start on its display, in its Wine prefix: each
// start takes the front from it, and the next window it shows takes the front back, both inside
// whatever its process is doing then (filling a text view, showing a window, writing its log).
// The application hears of it through suspend and resume, its views through activate and
// deactivate; what their handlers raise ends there, and the process goes on with its objects. A
// session that Windows does not end after all leaves the program as it was.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/marker_window.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_folder.h"

namespace {

constexpr DWORD kProgramWait = 20000;  // ms for a started program to end
constexpr int kTicksAfterAStart = 5;   // ticks that show the process goes on (and has heard of the front)

// Every step of the process's tick works on an object the program holds: a plain text view filled
// with 20,000 characters and cleared, a window shown and closed, and the log, a file stream made
// with link-object, opened, written and closed for each line. The file "stop" ends the program. The
// views are those of tests/start/view_prelude.kv, the unit before this one.
const char kWorkUnit[] = R"(
(define log-file (new-class 'log-file obj-file))
(log-file (defslot mode :default nil))
(log-file (defslot pathname :default nil))
(define line-end (make-string 1))
(string-set! line-end 0 10)
(create-file "beside.log" "TEXT" "KVBS" nil t)
(define (log-line _text)
  (let ((_file (make-instance log-file)))
    (_file (set 'pathname "beside.log") (set 'mode 'input-output) (link-object) (open))
    (_file (set-stream-pos (get-stream-length))
           (write-block _text (string-length _text))
           (write-block line-end 1)
           (destroy-c))))
(define trap (new-class 'trap))
(trap (define (error-trap _kind _code _culprit _self _a _b)
  (log-line (format t "error ~a-~a ~a" _kind _code _culprit))))
(define Error-Handler (make-instance trap))
(view (define (paint) (paint-rect (get-window-rect) '(65535 65535 65535))))
(define note (new-class 'note view-events obj-plain-text))
(define text (make-string 20000))
(define (fill-text)
  (let ((_i 0)) (while (< _i 20000) (string-set! text _i (+ 97 (modulo _i 26))) (set! _i (+ _i 1)))))
(fill-text)
(define desktop nil)
(define editor nil)
(define ticks 0)
(define (tick)
  (set! ticks (+ ticks 1))
  (editor (set-text text (string-length text)))
  (editor (set-text "" 0))
  (let ((_w (make-view view 'flash desktop '(:position (10 . 10) :size (50 . 50) :title "Flash" :type :document))))
    (_w (show))
    (_w (close)))
  (log-line (format t "tick ~a" ticks))
  (when (file-exists? "stop")
    (log-line "stopped")
    (quit)))
(define application (new-class 'application))
(application (defslot creator :default "KVBS"))
(application (define (print-self) "#<application>"))
(application
  (define (start-appl)
    (set! desktop (make-view view 'desktop nil '(:position (0 . 0) :size (0 . 0) :title "desktop")))
    (let ((_main (make-view view 'main desktop '(:position (60 . 20) :size (200 . 200) :title "Main" :type :document))))
      (set! editor (make-view note 'editor _main '(:position (0 . 0) :size (200 . 200))))
      (editor (show))
      (_main (show)))
    (add-process 'tick :name 'ticker :quantum 1)
    (log-line "started")))
)";

// The log's lines that are not a tick's.
std::string Notes(const std::string& log) {
  std::string notes;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(at, end - at);
    if (line.compare(0, 5, "tick ") != 0) notes += line + "\n";
    at = end + 1;
  }
  return notes;
}

// The number of the last tick the log holds; 0 before the first.
int LastTick(const std::string& log) {
  size_t at = log.rfind("\ntick ");
  return at == std::string::npos ? 0 : atoi(log.c_str() + at + 6);
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) n++;
  return n;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Runs a program to its end with its output in the file; its exit code, 98 when it did not end.
DWORD RunToEnd(const std::string& commandLine, const std::string& folder, const std::string& outputFile) {
  HANDLE child = StartWithOutput(commandLine, folder, outputFile);
  if (!child) return 97;
  if (WaitForSingleObject(child, kProgramWait) != WAIT_OBJECT_0) TerminateProcess(child, 98);
  WaitForSingleObject(child, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(child, &code);
  CloseHandle(child);
  return code;
}

class OtherProgramsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (program_) {
      TerminateProcess(program_, 96);
      CloseHandle(program_);
    }
  }

  // Packages the work unit with the application's handlers of suspend and resume, and starts it.
  void StartProgram(const std::string& activationHandlers) {
    std::string app = scratch.File("app\\");
    CreateDirectoryA(app.c_str(), nullptr);
    title_ = "Kavrel beside test " + std::to_string(GetCurrentProcessId());
    WriteWholeFile(app + "manifest.kv", "(creator \"KVBS\")\n(settings :title \"" + title_ +
                                            "\" :width 400 :height 300 :language english)\n"
                                            "(units \"view_prelude.kv\" \"work.kv\")\n");
    WriteWholeFile(app + "view_prelude.kv", ReadWholeFile(KAVREL_VIEW_PRELUDE_UNIT));
    WriteWholeFile(app + "work.kv", kWorkUnit + activationHandlers + "\n(define Appl (make-instance application))\n");
    std::string program = scratch.File("beside.exe");
    // The folder's closing backslash doubled: one alone before the quote would escape it.
    ASSERT_EQ(RunToEnd("\"" + BuiltProgramPath("kvpack.exe") + "\" \"" + app + "\\\" \"" + program + "\"", scratch.Path(),
                       scratch.File("kvpack.out")),
              0u)
        << ReadWholeFile(scratch.File("kvpack.out"));
    program_ = StartWithTrace(program, scratch.Path(), "", scratch.File("trace.txt"));
    ASSERT_NE(program_, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Log().find("started\n") != std::string::npos; })) << Log();
    frame_ = FindWindowA("FrameWClass", title_.c_str());
    ASSERT_NE(frame_, nullptr);
  }

  // True once the program's process has run `count` more ticks.
  bool TicksGoOn(int count) {
    int from = LastTick(Log());
    return WaitFor([&] { return LastTick(Log()) >= from + count; });
  }

  // The program in front, as a person working in it has it (and has heard of it), then `start`
  // starts another program: the program hears of losing the front, and its process goes on.
  void StartBeside(const std::function<void()>& start, int which) {
    SetForegroundWindow(frame_);
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == frame_; })) << "the program never came to the front";
    ASSERT_TRUE(TicksGoOn(kTicksAfterAStart)) << "the program's process stopped before start " << which;
    std::string before = Notes(Log());
    start();
    ASSERT_TRUE(WaitFor([&] { return Notes(Log()) != before; }))
        << "start " << which << " took the front from the program without its hearing of it";
    ASSERT_TRUE(TicksGoOn(kTicksAfterAStart)) << "the program's process stopped at start " << which << ":\n"
                                              << Notes(Log());
  }

  // Asks the program to stop and waits for its end; its log's notes.
  std::string Stop() {
    WriteWholeFile(scratch.File("stop"), "");
    EXPECT_EQ(WaitForSingleObject(program_, kProgramWait), WAIT_OBJECT_0) << "the program did not stop";
    DWORD code = 99;
    GetExitCodeProcess(program_, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(program_);
    program_ = nullptr;
    return Notes(Log());
  }

  std::string Log() {
    std::string text;
    for (char c : ReadWholeFile(scratch.File("beside.log")))
      if (c != '\r') text += c;
    return text;
  }

  ScratchFolder scratch;
  std::string title_;
  HANDLE program_ = nullptr;
  HWND frame_ = nullptr;
};

// The program of the report: its application has neither suspend nor resume, so both raise kernel
// error 69 with it as culprit (the lexer's suspend and resume are then the selectors' only
// methods). Three kvrun runs of (+ 1 2), in the same prefix and on the same display: the process
// goes on after each, and no object it holds loses its native peer (that would be a 69 on the text
// view, a window or a log file).
TEST_F(OtherProgramsTest, ItsProcessGoesOnWhileKvrunStartsBesideIt) {
  StartProgram("");
  if (HasFatalFailure()) return;
  WriteWholeFile(scratch.File("one.kv"), "(+ 1 2)\n");
  for (int i = 1; i <= 3; i++) {
    StartBeside(
        [&] {
          std::string output = scratch.File("kvrun.out");
          EXPECT_EQ(RunToEnd("\"" + BuiltProgramPath("kvrun.exe") + "\" one.kv", scratch.Path(), output), 0u);
          EXPECT_EQ(ReadWholeFile(output), "3\n");
        },
        i);
    if (HasFatalFailure()) return;
  }
  std::string notes = Stop();
  const std::string error = "error 1010-69 #<application>\n";
  EXPECT_GE(CountOf(notes, error), 3u) << notes;
  EXPECT_EQ(CountOf(notes, "error "), CountOf(notes, error)) << notes;
  EXPECT_TRUE(EndsWith(notes, "stopped\n")) << notes;
}

// Any windowed program starting beside it does the same, here the tests' marker window helper; an
// application whose suspend and resume fail has each error given to its Error-Handler, and its
// process goes on.
TEST_F(OtherProgramsTest, ItsProcessGoesOnWhileAWindowedProgramStartsBesideIt) {
  StartProgram(R"(
(application (define (suspend) (log-line "suspend") (car 5)))
(application (define (resume) (log-line "resume") (car 5)))
)");
  if (HasFatalFailure()) return;
  MarkerFile marker(scratch.File("marker.txt"));
  for (int i = 1; i <= 2; i++) {
    StartBeside(
        [&] {
          DeleteFileA(marker.Path().c_str());
          ASSERT_TRUE(RunHost("\"" + MarkerWindowPath() + "\""));
          EXPECT_TRUE(WaitFor([&] { return PathExists(marker.Path()); }));
          CloseMarkerWindows();
        },
        i);
    if (HasFatalFailure()) return;
  }
  std::string notes = Stop();
  EXPECT_GE(CountOf(notes, "suspend\nerror 1010-2 5\n"), 2u) << notes;
  EXPECT_EQ(CountOf(notes, "error "), CountOf(notes, "error 1010-2 5\n")) << notes;
  EXPECT_TRUE(EndsWith(notes, "stopped\n")) << notes;
}

// Windows asks whether the session may end, the application agrees, and then Windows tells that the
// session goes on (WM_ENDSESSION with wParam 0: another program refused): the program goes on as it
// was, its process ticking, its frame there, no exit hook run. Asked again and told that the
// session ends, it runs every exit hook and ends with 0. The test sends both messages, as Windows
// does.
TEST_F(OtherProgramsTest, ASessionThatGoesOnKeepsTheProgram) {
  StartProgram("(define (do-quit) (log-line \"may end\") t)\n(application (define (suspend) nil))\n"
               "(application (define (resume) nil))\n");
  if (HasFatalFailure()) return;
  auto send = [&](UINT message, WPARAM wParam) {
    DWORD_PTR answer = 0;
    return SendMessageTimeoutA(frame_, message, wParam, 0, SMTO_NORMAL, kProgramWait, &answer) ? answer : 99;
  };
  EXPECT_EQ(send(WM_QUERYENDSESSION, 0), static_cast<DWORD_PTR>(TRUE));
  EXPECT_EQ(send(WM_ENDSESSION, FALSE), 0u);
  ASSERT_TRUE(TicksGoOn(kTicksAfterAStart)) << "the program's process stopped when the session went on";
  EXPECT_TRUE(IsWindow(frame_));
  EXPECT_EQ(WaitForSingleObject(program_, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(ReadTrace(scratch.File("trace.txt")).find("quit"), std::string::npos);

  EXPECT_EQ(send(WM_QUERYENDSESSION, 0), static_cast<DWORD_PTR>(TRUE));
  send(WM_ENDSESSION, TRUE);
  ASSERT_EQ(WaitForSingleObject(program_, kProgramWait), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 99;
  GetExitCodeProcess(program_, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(program_);
  program_ = nullptr;
  std::string trace = ReadTrace(scratch.File("trace.txt"));
  EXPECT_NE(trace.find("quit: the session ends\n"), std::string::npos) << trace;
  EXPECT_TRUE(EndsWith(trace, "\nend\n")) << trace;
  EXPECT_EQ(Notes(Log()), "started\nmay end\nmay end\n");
}

// The guide's long computation: a process computes with the event flag at 0 when a windowed
// program starts and takes the front, and the main window's deactivate raises. The error goes to
// the Error-Handler and ends that event alone: the application hears suspend, and the computation
// goes on to its end.
TEST_F(OtherProgramsTest, AnErrorInDeactivateLeavesTheComputationGoingOn) {
  StartProgram(R"(
(define computing nil)
(view (define (deactivate) (when (and computing (eq? name 'main)) (log-line "deactivate") (car 5))))
(application (define (suspend) (log-line "suspend")))
(application (define (resume) (log-line "resume")))
(define (compute)
  (set-event-flag 0)
  (set! computing t)
  (log-line "computing")
  (let ((_n 0))
    (while (not (file-exists? "enough")) (set! _n (+ _n 1)))
    (set! computing nil)
    (log-line (if (> _n 0) "computed" "nothing computed"))))
(define ticking tick)
(define (tick)
  (when (file-exists? "compute")
    (file-remove "compute" t)
    (compute))
  (ticking))
)");
  if (HasFatalFailure()) return;
  SetForegroundWindow(frame_);
  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == frame_; })) << "the program never came to the front";
  ASSERT_TRUE(TicksGoOn(kTicksAfterAStart));
  WriteWholeFile(scratch.File("compute"), "");
  ASSERT_TRUE(WaitFor([&] { return Notes(Log()).find("computing\n") != std::string::npos; })) << Notes(Log());
  MarkerFile marker(scratch.File("marker.txt"));
  ASSERT_TRUE(RunHost("\"" + MarkerWindowPath() + "\""));
  EXPECT_TRUE(WaitFor([&] { return PathExists(marker.Path()); }));
  ASSERT_TRUE(WaitFor([&] { return Notes(Log()).find("suspend\n") != std::string::npos; })) << Notes(Log());
  CloseMarkerWindows();
  WriteWholeFile(scratch.File("enough"), "");
  EXPECT_TRUE(WaitFor([&] { return Notes(Log()).find("computed\n") != std::string::npos; })) << Notes(Log());
  ASSERT_TRUE(TicksGoOn(kTicksAfterAStart)) << Notes(Log());
  std::string notes = Stop();
  size_t computing = notes.find("computing\n");
  size_t deactivate = notes.find("deactivate\nerror 1010-2 5\n", computing);
  EXPECT_NE(deactivate, std::string::npos) << notes;
  EXPECT_LT(deactivate, notes.find("suspend\n", computing)) << notes;
  EXPECT_LT(notes.find("suspend\n", computing), notes.find("computed\n")) << notes;
  EXPECT_TRUE(EndsWith(notes, "stopped\n")) << notes;
}

}  // namespace
