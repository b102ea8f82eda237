// Booting over applications made by the packaging step: units loaded in order behind the splash, an
// MDI child centred in the frame's client; the pictures' waits on a clock the test sets; units that
// cannot be read or fail; and the main loop with its catches, its quit and its processes.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kernel/callback_guard.h"
#include "kernel/kprocess.h"
#include "kernel/kstring.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/program.h"
#include "kernel/restore.h"
#include "kernel/send.h"
#include "kernel/start_failure.h"
#include "kernel/symbol.h"
#include "packaging/package.h"
#include "start/booting.h"
#include "start/splash_window.h"
#include "storage/resource_access.h"
#include "storage/resource_manager.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/fork_builder.h"
#include "tests/support/import_patch.h"
#include "tests/support/program_run.h"
#include "tests/support/resource_support.h"
#include "tests/support/text_support.h"
#include "tests/support/window_support.h"
#include "windows/event.h"
#include "windows/frame_window.h"

namespace {

// What the units see of the splash when they call (boot-probe).
struct Snapshot {
  HWND splash = nullptr;
  HWND parent = nullptr;
  RECT window = {};  // in the MDI client's coordinates
  RECT client = {};
  LONG style = 0;
  int16_t picture = 0;
  COLORREF centre = CLR_INVALID;
  uint32_t tick = 0;
};
std::vector<Snapshot> snapshots;
std::string otherFork;      // the resource file that (boot-probe 'open-other) opens
uint64_t* probeClock = nullptr;  // moved on by probeClockMove milliseconds after each probe
uint64_t probeClockMove = 0;

Value Probe(Value action) {
  Snapshot s;
  s.splash = SplashWindow();
  s.picture = SplashPictureId;
  s.tick = TickCount();
  if (s.splash) {
    s.parent = GetParent(s.splash);
    GetWindowRect(s.splash, &s.window);
    MapWindowPoints(nullptr, MdiClient, reinterpret_cast<POINT*>(&s.window), 2);
    GetClientRect(s.splash, &s.client);
    s.style = GetWindowLongA(s.splash, GWL_STYLE);
    HDC dc = GetDC(s.splash);
    s.centre = GetPixel(dc, s.client.right / 2, s.client.bottom / 2);
    ReleaseDC(s.splash, dc);
  }
  snapshots.push_back(s);
  if (action == InternSymbol("click")) PostMessageA(s.splash, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
  if (action == InternSymbol("click-elsewhere")) PostMessageA(MdiClient, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
  if (action == InternSymbol("open-other")) OpenPath(otherFork);
  if (probeClock) *probeClock += probeClockMove;
  return NO_VALUE;
}

// A clock that moves on by a step at every reading, from far beyond the 32-bit millisecond range.
uint64_t clockNow = 0;
uint64_t clockStep = 0;
uint64_t SteppingClock() { return clockNow += clockStep; }

// A version-2 picture of the frame (top, left, bottom, right) painted in one colour.
std::string OneColourPict(int top, int left, int bottom, int right, const std::string& colour) {
  char frame[24];
  snprintf(frame, sizeof frame, "%04X %04X %04X %04X", top, left, bottom, right);
  return std::string("(\"0000\" \"") + frame + "\" \"0011 02FF\" \"0C00 FFFE 0000 0048 0000 0048 0000\" \"" + frame +
         " 0000 0000\" \"001A " + colour + "\" \"0031 " + frame + "\" \"00FF\")";
}
const char kRed[] = "FFFF 0000 0000";
const char kGreen[] = "0000 FFFF 0000";
const char kBlue[] = "0000 0000 FFFF";

class BootTest : public ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    probeModule.DefinePrimitive1("boot-probe", Probe);
    snapshots.clear();
    probeClock = nullptr;
    EvalText("(define order nil)");
  }
  void TearDown() override {
    SetMillisecondClock(nullptr);
    ResourceTest::TearDown();
  }

  // Packages a folder of the units (each the text of one source file) and the manifest's further
  // forms into a program with its RI file, opened as the current resource file; answers its path.
  std::string Application(const std::vector<std::string>& units, const std::string& forms = "") {
    std::string folder = scratch.File("app" + std::to_string(apps++)) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string manifest = "(creator \"KVBT\")\n(units";
    for (size_t i = 0; i < units.size(); i++) {
      std::string name = "u" + std::to_string(i) + ".kv";
      WriteWholeFile(folder + name, units[i]);
      manifest += " \"" + name + "\"";
    }
    WriteWholeFile(folder + "manifest.kv", manifest + ")\n" + forms);
    {
      TopLevelScope top;
      PackageApplication({folder, BuiltProgramPath("kavrel-stripped.exe"), folder + "app.exe",
                          ForkPlacement::kResourceFile});
    }
    std::string fork = ResourceFilePath(folder + "app.exe");
    EXPECT_GT(OpenPath(fork), 0) << fork;
    return fork;
  }
  // The count of 'NOTE' records of a database file, as text.
  std::string NoteRecords(const std::string& path) {
    InternSymbolValue("database-path", NewStringCopy(path.c_str()));
    return Text(EvalText(
        "(let ((_db (open-database database-path))) (prog1 (count-records \"NOTE\" _db) (close-database _db nil)))"));
  }
  // The units' order as text: "(0 1 2)".
  std::string Order() { return Text(EvalText("(reverse order)")); }
  std::string Text(Value v) { return PrintedText(v); }
  void Load() {
    TopLevelScope top;
    LoadApplicationUnits();
  }

  Module probeModule{"Test/Boot"};
  int apps = 0;
};

const char kRecordUnit[] = "(set! order (cons Loaded-File order))";

TEST_F(BootTest, UnitsLoadInOrderUntilOneIsMissing) {
  std::string fork = Application(std::vector<std::string>(103, kRecordUnit));
  Load();
  std::string all;
  for (int i = 0; i <= 102; i++) all += (i ? " " : "(") + std::to_string(i);
  EXPECT_EQ(Order(), all + ")");
  EXPECT_EQ(Text(EvalText("Loaded-File")), "()");
  EXPECT_EQ(SplashWindow(), nullptr);

  Handle fifth = Get1Resource(FourCharCode("Load"), 5);
  ASSERT_NE(fifth, 0);
  RmveResource(fifth);
  UpdateResFile(CurResFile());
  EvalText("(set! order nil)");
  Load();
  EXPECT_EQ(Order(), "(0 1 2 3 4)");
}

TEST_F(BootTest, TheSplashIsAnMdiChildOfThePicturesFrameCentredInTheClient) {
  Application({"(boot-probe nil)"}, "(resource \"PICT\" 501 :hex " + OneColourPict(10, 20, 70, 120, kRed) + ")");
  Load();
  ASSERT_EQ(snapshots.size(), 1u);
  const Snapshot& s = snapshots[0];
  ASSERT_NE(s.splash, nullptr);
  EXPECT_EQ(s.parent, MdiClient);
  RECT client;
  GetClientRect(MdiClient, &client);
  const int x = (client.right - 100) / 2 - 1, y = (client.bottom - 60) / 2 - 1;
  EXPECT_EQ(RectText(s.window), RectText(RECT{x, y, x + 102, y + 62}));
  EXPECT_EQ(RectText(s.client), "0 0 100 60");
  EXPECT_TRUE(s.style & WS_BORDER);
  EXPECT_FALSE(s.style & WS_DLGFRAME);
  EXPECT_EQ(s.centre, RGB(255, 0, 0));
  EXPECT_EQ(SplashWindow(), nullptr);
  WNDCLASSA unused;
  EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(nullptr), "Picture", &unused));
}

// No splash without a 'PICT' 501 that holds its frame; test-wait-dlg then does nothing.
TEST_F(BootTest, NoSplashWithoutAWholePicture) {
  const char* const kForms[] = {"", "(resource \"PICT\" 501 :hex (\"0000 000A 0014 0046\"))"};
  for (const char* forms : kForms) {
    SCOPED_TRACE(forms);
    snapshots.clear();
    Application({"(boot-probe nil) (test-wait-dlg) (wait-boot-time t) (boot-probe nil)"},
                std::string(forms) + "(resource \"wait\" 501 :words (180))");
    Load();
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(snapshots[0].splash, nullptr);
    EXPECT_EQ(snapshots[1].picture, kFirstSplashPicture);
    CloseAllResFiles();
  }
}

// 'wait' 501 = 180 and no 'PICT' 502: wait-boot-time returns 180 ticks after the splash appeared,
// or at a left click in the splash when its argument is true. A 'wait' of one byte is no wait.
TEST_F(BootTest, WaitBootTimeWaitsThePicturesTicksOrALeftClick) {
  const char kWait180[] = "(resource \"wait\" 501 :words (180))";
  struct Case {
    const char* unit;
    const char* wait;
    bool fullWait;
  };
  const Case kCases[] = {
      {"(boot-probe nil) (wait-boot-time nil) (boot-probe nil)", kWait180, true},
      {"(boot-probe 'click) (wait-boot-time t) (boot-probe nil)", kWait180, false},
      {"(boot-probe 'click) (wait-boot-time nil) (boot-probe nil)", kWait180, true},
      {"(boot-probe 'click-elsewhere) (wait-boot-time t) (boot-probe nil)", kWait180, true},
      {"(boot-probe nil) (wait-boot-time nil) (boot-probe nil) (wait-boot-time t) (boot-probe nil)", kWait180, true},
      {"(boot-probe nil) (wait-boot-time nil) (boot-probe nil)", "(resource \"wait\" 501 :hex (\"00\"))", false},
  };
  clockNow = 5000000000;
  clockStep = 1;
  SetMillisecondClock(SteppingClock);
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.unit) + " " + c.wait);
    snapshots.clear();
    Application({c.unit}, "(resource \"PICT\" 501 :hex " + OneColourPict(0, 0, 40, 40, kRed) + ") " + c.wait);
    Load();
    ASSERT_GE(snapshots.size(), 2u);
    ASSERT_NE(snapshots[0].splash, nullptr);
    const int32_t waited = static_cast<int32_t>(snapshots[1].tick - snapshots[0].tick);
    if (c.fullWait) {
      EXPECT_GE(waited, 178);
      EXPECT_LE(waited, 181);
    } else {
      EXPECT_LT(waited, 5);
    }
    EXPECT_EQ(snapshots[1].picture, kFirstSplashPicture);
    // Once waited, the wait is over: a second call returns at once.
    if (snapshots.size() == 3) {
      EXPECT_LT(static_cast<int32_t>(snapshots[2].tick - snapshots[1].tick), 5);
    }
    MSG left;  // a click that nothing took
    while (PeekMessageA(&left, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
    }
    CloseAllResFiles();
  }
}

// Each picture stays for the ticks of its 'wait': between units the splash advances, repainted,
// until a picture without 'wait' stays; wait-boot-time runs what is left of the sequence.
TEST_F(BootTest, PicturesAdvanceBetweenUnits) {
  clockNow = 7000000000;
  clockStep = 0;
  SetMillisecondClock(SteppingClock);
  std::string pictures = "(resource \"PICT\" 501 :hex " + OneColourPict(0, 0, 40, 40, kRed) + ")" +
                         "(resource \"PICT\" 502 :hex " + OneColourPict(0, 0, 40, 40, kGreen) + ")" +
                         "(resource \"PICT\" 503 :hex " + OneColourPict(0, 0, 40, 40, kBlue) + ")" +
                         "(resource \"wait\" 501 :words (10)) (resource \"wait\" 502 :words (20))";
  // The clock stands still while a unit runs and moves 15 ticks (250 ms) once the unit has probed.
  Application({"(boot-probe nil)", "(boot-probe nil)", "(boot-probe nil)", "(boot-probe nil)"}, pictures);
  probeClock = &clockNow;
  probeClockMove = 250;
  Load();
  ASSERT_EQ(snapshots.size(), 4u);
  const int16_t kShown[] = {501, 502, 502, 503};
  const COLORREF kColours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(snapshots[i].picture, kShown[i]) << i;
    EXPECT_EQ(snapshots[i].centre, kColours[i]) << i;
  }

  // wait-boot-time shows the rest of the sequence, each picture for its wait.
  CloseAllResFiles();
  snapshots.clear();
  clockStep = 1;
  probeClock = nullptr;
  Application({"(boot-probe nil) (wait-boot-time nil) (boot-probe nil)"}, pictures);
  Load();
  ASSERT_EQ(snapshots.size(), 2u);
  EXPECT_EQ(snapshots[1].picture, 503);
  const int32_t waited = static_cast<int32_t>(snapshots[1].tick - snapshots[0].tick);
  EXPECT_GE(waited, 28);
  EXPECT_LE(waited, 33);
}

// Makes the stored length of 'Load' `id` run past the end of the fork file.
void SpoilUnitLength(const std::string& fork, int16_t id) {
  std::string bytes = ReadWholeFile(fork);
  const uint32_t dataStart = Big32At(bytes, 0), mapStart = Big32At(bytes, 4);
  const uint32_t typeList = mapStart + Big16At(bytes, mapStart + 24);
  const uint16_t types = static_cast<uint16_t>(Big16At(bytes, typeList) + 1);
  bool spoiled = false;
  for (uint16_t t = 0; t < types; t++) {
    const size_t entry = typeList + 2 + 8 * t;
    if (bytes.compare(entry, 4, "Load") != 0) continue;
    const size_t refs = typeList + Big16At(bytes, entry + 6);
    for (uint16_t r = 0; r <= Big16At(bytes, entry + 4); r++) {
      const size_t ref = refs + 12 * r;
      if (static_cast<int16_t>(Big16At(bytes, ref)) != id) continue;
      const uint32_t data = dataStart + (Big32At(bytes, ref + 4) & 0xFFFFFF);
      PutBig32(bytes, data, static_cast<uint32_t>(bytes.size()));
      spoiled = true;
    }
  }
  ASSERT_TRUE(spoiled);
  WriteWholeFile(fork, bytes);
}

// A 'Load' whose stored length runs past the fork is a read error: alert 5700, then a quit.
TEST_F(BootTest, AUnitThatCannotBeReadShowsAlert5700AndQuits) {
  std::string fork = Application({kRecordUnit, kRecordUnit, kRecordUnit});
  CloseAllResFiles();
  SpoilUnitLength(fork, 1);
  ASSERT_GT(OpenPath(fork), 0);
  DialogDriver driver(1);
  EXPECT_THROW(Load(), KEr_Quit);
  driver.Wait();
  EXPECT_EQ(driver.Text(2), "Out of Memory");
  EXPECT_EQ(Order(), "(0)");
  EXPECT_EQ(SplashWindow(), nullptr);
}

// Presses OK in every dialog of the process whose id the parameter holds.
BOOL AnswerDialogOf(HWND window, LPARAM processId) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  char className[16] = "";
  GetClassNameA(window, className, sizeof className);
  if (owner == static_cast<DWORD>(processId) && strcmp(className, "#32770") == 0 && IsWindowVisible(window))
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  return TRUE;
}

// The exit code of a start that ended before the application ran: -1, or its low byte where Wine
// keeps no more.
bool EndedAsAFailedStart(const std::string& text) {
  return text.rfind("exit 4294967295\n", 0) == 0 || text.rfind("exit 255\n", 0) == 0;
}

// The same in the program itself, its alert answered from outside: every exit hook runs, the
// program's log says why the start ended, and the program ends with -1.
TEST_F(BootTest, AProgramWithAnUnreadableUnitQuitsThroughEveryExitHook) {
  std::string fork = Application({"(define zero 0)", "(define one 1)"}, "(settings :title \"Boot test\")");
  CloseAllResFiles();
  SpoilUnitLength(fork, 1);
  const std::string program = fork.substr(0, fork.size() - 3) + ".exe", folder = fork.substr(0, fork.rfind('\\') + 1);
  std::string text = TraceOfRun(program, folder, [](DWORD processId) {
    EnumWindows(GuardedCallback<AnswerDialogOf>, static_cast<LPARAM>(processId));
  });
  EXPECT_TRUE(EndedAsAFailedStart(text)) << text;
  EXPECT_EQ(TextOfOneLogLine(ReadWholeFile(folder + "app.log")),
            "The program could not start while loading the application's units: 'Load' 1 cannot be read "
            "(resource error -36)");
  size_t inits = 0, exits = 0;
  for (size_t at = 0; (at = text.find("\ninit ", at)) != std::string::npos; at++) inits++;
  for (size_t at = 0; (at = text.find("\nexit ", at)) != std::string::npos; at++) exits++;
  EXPECT_NE(text.find("boot: 'Load' 1 cannot be read\nstart failed: The program could not start while loading the "
                      "application's units: 'Load' 1 cannot be read (resource error -36)\nquit\nexit "),
            std::string::npos)
      << text;
  EXPECT_GT(inits, 50u) << text;
  EXPECT_EQ(exits, inits) << text;
  EXPECT_NE(text.find("exit Kernel/Object\nmemory released\nend\n"), std::string::npos) << text;
}

// The application of the next test: open-file and open-folder fail for the names that begin with
// "bad". start-appl writes the steps taken to steps.txt, adds a record to a database that it leaves
// open, for the database module's exit hook to write, and quits; without start-appl a process ends
// the program after five seconds with the steps it has.
const char kDocumentsUnit[] = R"(
(define steps nil)
(define (note . _step) (set! steps (cons _step steps)))
(define steps-file (new-class 'steps-file obj-file))
(steps-file (defslot mode :default nil))
(steps-file (defslot pathname :default nil))
(define (finish)
  (let ((_text (string (reverse steps))) (_out (make-instance steps-file)))
    (_out (set 'pathname "steps.txt") (set 'mode 'output) (link-object) (open))
    (_out (write-block _text (string-length _text)) (destroy-c)))
  (quit))
(define (fail-if-bad _path)
  (if (or (equal? (pathname-name _path) "bad.txt") (equal? (pathname-name _path) "bad folder")) (car 5)))
(define documents (new-class 'documents))
(documents (define (open-file _path _type) (note 'open-file (pathname-name _path)) (fail-if-bad _path)))
(documents (define (open-folder _path) (note 'open-folder (pathname-name _path)) (fail-if-bad _path)))
(documents (define (start-appl)
  (note 'start-appl)
  (create-database "kept.db")
  (add-record (new-handle 4) "NOTE" 1 "" (open-database "kept.db" :mode 'output))
  (finish)))
(define Appl (make-instance documents))
(add-process 'finish :quantum 300 :wait-quantum? t :one-shot? t)
)";

// The program started with documents whose handlers fail before a good one, with an Error-Handler
// and with the error alert answered: each error ends its document alone, the document after them
// opens, start-appl follows, and the program ends through every exit hook.
TEST_F(BootTest, DocumentsWhoseHandlersFailEndAloneAndStartApplFollows) {
  const char kErrorHandler[] =
      "(define trap (new-class 'trap))"
      "(trap (define (error-trap _kind _code _culprit _self _a _b) (note 'error-trap _code)))"
      "(define Error-Handler (make-instance trap))";
  struct Case {
    const char* unit;
    const char* steps;
    size_t alerts;
  };
  const Case cases[] = {
      {kErrorHandler,
       "((open-file bad.txt) (error-trap 2) (open-folder bad folder) (error-trap 2) (open-file good.txt) (start-appl))",
       0},
      {"", "((open-file bad.txt) (open-folder bad folder) (open-file good.txt) (start-appl))", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    std::string fork = Application({kDocumentsUnit, c.unit}, "(settings :title \"Boot documents test\")");
    CloseAllResFiles();
    const std::string folder = fork.substr(0, fork.rfind('\\') + 1);
    WriteWholeFile(folder + "bad.txt", "text");
    WriteWholeFile(folder + "good.txt", "text");
    CreateDirectoryA((folder + "bad folder").c_str(), nullptr);
    std::set<HWND> alerts;
    std::string text = TraceOfRun(fork.substr(0, fork.size() - 3) + ".exe", folder, [&](DWORD processId) {
      HWND alert = nullptr;
      while ((alert = FindWindowExA(nullptr, alert, "#32770", nullptr))) {
        DWORD owner = 0;
        GetWindowThreadProcessId(alert, &owner);
        if (owner != processId || !IsWindowVisible(alert)) continue;
        alerts.insert(alert);
        PostMessageA(alert, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      }
    }, "\"" + folder + "bad.txt\" \"" + folder + "bad folder\" \"" + folder + "good.txt\"");
    EXPECT_EQ(text.rfind("exit 0\n", 0), 0u) << text;
    EXPECT_NE(text.find("exit Kernel/Object\nmemory released\nend\n"), std::string::npos) << text;
    EXPECT_EQ(ReadWholeFile(folder + "steps.txt"), c.steps);
    EXPECT_EQ(alerts.size(), c.alerts);
    EXPECT_EQ(NoteRecords(folder + "kept.db"), "1");
  }
}

// Windows asks whether the session may end, the runtime's do-quit agrees (it quits), and Windows
// ends it: the program waits for the end, and may be ended as soon as its frame has answered it, so
// by then every exit hook has run and the record is on disc; the process ends with status 0.
TEST_F(BootTest, TheEndOfTheSessionRunsEveryExitHookBeforeTheProcessMayEnd) {
  const char kTitle[] = "Boot session test";
  std::string fork = Application({ReadWholeFile(KAVREL_PENDING_RECORD_UNIT)}, std::string("(settings :title \"") + kTitle + "\")");
  CloseAllResFiles();
  const std::string folder = fork.substr(0, fork.rfind('\\') + 1);
  DWORD_PTR agreed = 0;
  std::string traceWhenEnded;
  bool asked = false;
  std::string text = TraceOfRun(fork.substr(0, fork.size() - 3) + ".exe", folder, [&](DWORD processId) {
    HWND frame = FindWindowA("FrameWClass", kTitle);
    if (asked || !frame || !PathExists(folder + "started.db")) return;
    asked = true;
    SendMessageTimeoutA(frame, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 30000, &agreed);
    // The program pumps on, waiting for the end, before the end comes.
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, processId);
    PostMessageA(frame, WM_NULL, 0, 0);
    WaitForInputIdle(process, 30000);
    CloseHandle(process);
    SendMessageTimeoutA(frame, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 30000, nullptr);
    traceWhenEnded = ReadTrace(folder + "trace.txt");
  });
  EXPECT_EQ(agreed, 1u);
  EXPECT_EQ(text.rfind("exit 0\n", 0), 0u) << text;
  EXPECT_NE(traceWhenEnded.find("quit: the session ends\n"), std::string::npos) << traceWhenEnded;
  EXPECT_NE(traceWhenEnded.find("exit Kernel/Object\nmemory released\nend\n"), std::string::npos) << traceWhenEnded;
  EXPECT_EQ(NoteRecords(folder + "kept.db"), "1");
}

// The application of the next test: its last unit waits, without pumping, until the test makes the
// file go, so that second starts queue up while it loads. Each document it opens adds its name to
// order.txt; it quits after last.txt.
const char kOrderUnit[] = R"(
(define opened nil)
(define order-file (new-class 'order-file obj-file))
(order-file (defslot mode :default nil))
(order-file (defslot pathname :default nil))
(define (write-order)
  (let ((_text (string (reverse opened))) (_out (make-instance order-file)))
    (_out (set 'pathname "order.txt") (set 'mode 'output) (link-object) (open))
    (_out (write-block _text (string-length _text)) (destroy-c))))
(define documents (new-class 'documents))
(documents (define (open-file _path _type)
  (set! opened (cons (pathname-name _path) opened))
  (write-order)
  (if (equal? (pathname-name _path) "last.txt") (quit))))
(define Appl (make-instance documents))
(while (not (file-exists? "go")) (sleep-milliseconds 20))
)";

// While the first instance, started with first.txt, loads, more are started with a document each,
// each once the one before has come to look for the first: the documents open in the order of their
// starts, after the first's own. When the first goes meanwhile, the next start takes its place, and
// those after it hand their documents to it, in order.
TEST_F(BootTest, DocumentsStartedWhileTheFirstLoadsOpenInTheOrderOfTheirStarts) {
  const char kTitle[] = "Boot order test";
  struct Case {
    const char* name;
    size_t starts;
    bool firstGoes;
    const char* order;
  };
  const Case cases[] = {
      {"the first takes them", 8, false,
       "(first.txt good1.txt good2.txt good3.txt good4.txt good5.txt good6.txt good7.txt last.txt)"},
      {"the first goes", 3, true, "(good1.txt good2.txt last.txt)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string fork = Application({kOrderUnit}, std::string("(settings :title \"") + kTitle + "\")");
    CloseAllResFiles();
    const std::string folder = fork.substr(0, fork.rfind('\\') + 1), program = fork.substr(0, fork.size() - 3) + ".exe";
    auto document = [&](size_t i) { return folder + (i == c.starts ? "last" : "good" + std::to_string(i)) + ".txt"; };
    auto trace = [&](size_t i) { return folder + "start" + std::to_string(i) + ".txt"; };
    WriteWholeFile(folder + "first.txt", "text");
    for (size_t i = 1; i <= c.starts; i++) WriteWholeFile(document(i), "text");
    std::vector<HANDLE> starts;
    std::string text = TraceOfRun(program, folder, [&](DWORD first) {
      if (!FindWindowA("FrameWClass", kTitle) || PathExists(folder + "go")) return;
      if (!starts.empty() && ReadTrace(trace(starts.size())).find("init Window\n") == std::string::npos) return;
      if (starts.size() < c.starts) {
        starts.push_back(StartWithTrace(program, folder, "\"" + document(starts.size() + 1) + "\"", trace(starts.size() + 1)));
        return;
      }
      if (c.firstGoes) {
        HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, first);
        TerminateProcess(process, 3);
        CloseHandle(process);
      }
      WriteWholeFile(folder + "go", "");
    }, "\"" + folder + "first.txt\"");
    EXPECT_EQ(text.rfind(c.firstGoes ? "exit 3\n" : "exit 0\n", 0), 0u) << text;
    for (size_t i = 0; i < starts.size(); i++) {
      DWORD code = 99;
      if (WaitForSingleObject(starts[i], 60000) == WAIT_TIMEOUT) TerminateProcess(starts[i], 98);
      GetExitCodeProcess(starts[i], &code);
      CloseHandle(starts[i]);
      EXPECT_EQ(code, 0u) << ReadTrace(trace(i + 1));
    }
    EXPECT_FALSE(PathExists(folder + "app.log"));  // a hand-over is no failed start
    EXPECT_EQ(ReadWholeFile(folder + "order.txt"), c.order);
  }
}

TEST_F(BootTest, AnErrorInAUnitQuitsAfterTheErrorAlert) {
  Application({kRecordUnit, "(car 5)", kRecordUnit});
  DialogDriver driver(1);
  EXPECT_THROW(Load(), KEr_Quit);
  driver.Wait();
  ASSERT_EQ(driver.Seen().size(), 1u);
  EXPECT_TRUE(driver.Seen()[0].HasButton(3));  // the error alert's Details
  EXPECT_EQ(Order(), "(0)");
}

// While the program starts, a unit whose error (its alert answered OK, or an Error-Handler's
// error-trap returning) ends loading ends the start, reported in the program's log with the error's
// message; a unit that quits ends it on purpose, and one whose Error-Handler throws to a catch of
// its own goes on.
TEST_F(BootTest, WhileTheProgramStartsAnErrorThatEndsLoadingIsReportedAndAQuitIsNot) {
  struct Case {
    const char* unit;
    bool alert;
    bool reported;
    const char* order;
  };
  const Case cases[] = {
      {"(car 5)", true, true, "(0)"},
      {"(define quiet (new-class 'quiet)) (quiet (define (error-trap . _ignored) nil))"
       "(define Error-Handler (make-instance quiet)) (car 5)",
       false, true, "(0)"},
      {"(quit)", false, false, "(0)"},
      {"(define caught (new-class 'caught)) (caught (define (error-trap . _ignored) (throw 'mine nil)))"
       "(define Error-Handler (make-instance caught)) (catch 'mine (car 5))",
       false, false, "(0 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    CloseAllResFiles();
    const std::string fork = Application({kRecordUnit, c.unit, kRecordUnit});
    const std::string program = fork.substr(0, fork.size() - 3);
    Restore<std::string> executable(ExecutablePath, program + ".exe");
    EvalText("(set! order nil)");
    EvalText("(define Error-Handler nil)");
    OpenStart();
    {
      auto driver = c.alert ? std::make_unique<DialogDriver>(1) : std::make_unique<DialogDriver>();
      try {
        Load();
      } catch (const KEr_Quit&) {
      }
      driver->Wait();
    }
    CloseStart();
    EXPECT_EQ(StartFailed(), c.reported);
    const std::string log = ReadWholeFile(program + ".log");
    if (c.reported)
      EXPECT_EQ(TextOfOneLogLine(log),
                std::string("The program could not start while loading the application's units: ") + ErrorMessage);
    else
      EXPECT_EQ(log, "");
    EXPECT_EQ(Order(), c.order);
  }
  EvalText("(define Error-Handler nil)");
}

// A unit found in a resource file that a unit opened ends loading, even where the application has
// a unit of that number.
TEST_F(BootTest, AUnitOfAResourceFileTheApplicationOpenedEndsLoading) {
  otherFork = Fork("other.rsrc", BuildFork({{"Load", 1, "", 0, "(set! order (cons 'other order))"}}));
  Application({"(set! order (cons Loaded-File order)) (boot-probe 'open-other)", kRecordUnit, kRecordUnit});
  Load();
  EXPECT_EQ(Order(), "(0)");
}

// --- the main loop ---

// The frame's wait timer (id 0), with which the main loop waits for its next deadline, moves the
// test's clock on by the interval asked for and fires at once: time passes only by the loop's waits.
decltype(&SetTimer) systemSetTimer = nullptr;  // while the test's replacement is in place
UINT_PTR STAND_IN WaitMovesTheClock(HWND window, UINT_PTR id, UINT interval, TIMERPROC function) {
  if (window == FrameWindow && id == 0) {
    clockNow += interval;
    interval = USER_TIMER_MINIMUM;
  }
  return systemSetTimer(window, id, interval, function);
}

class MainLoopTest : public BootTest {
 protected:
  void TearDown() override {
    waits.reset();
    BootTest::TearDown();
  }
  // From a whole tick on, the clock moves only by the loop's waits, so that a machine that runs
  // the test late changes nothing.
  void MoveTheClockOnlyByWaits() {
    clockNow = 6000000000;
    clockStep = 0;
    SetMillisecondClock(SteppingClock);
    waits = std::make_unique<ImportReplacement>("user32.dll", "SetTimer", reinterpret_cast<void*>(WaitMovesTheClock));
    systemSetTimer = reinterpret_cast<decltype(&SetTimer)>(waits->Original());
    ASSERT_NE(systemSetTimer, nullptr);
  }
  // Defines Appl with a start-appl of the forms and an open-file that records its arguments.
  void Appl(const std::string& startForms) {
    EvalText("(define boot-appl (new-class 'boot-appl))");
    EvalText("(boot-appl (define (open-file _path _type) (set! order (cons _type order))))");
    EvalText(("(boot-appl (define (start-appl) " + startForms + "))").c_str());
    EvalText("(define Appl (make-instance boot-appl))");
  }
  // Runs the main loop until it quits; false when it ended otherwise.
  bool RunUntilQuit(const char* commandLine = "") {
    TopLevelScope top;
    try {
      RunMainLoop(commandLine);
    } catch (const KEr_Quit&) {
      return true;
    }
    return false;
  }

  std::unique_ptr<ImportReplacement> waits;
};

TEST_F(MainLoopTest, AThrowToToplevelOutOfStartApplIsDroppedAndTheNextPassRuns) {
  Appl("(add-process (lambda () (set! order (cons 'next-pass order)) (quit)) :one-shot? t)"
       "(throw 'toplevel nil) (set! order (cons 'after-throw order))");
  EXPECT_TRUE(RunUntilQuit());
  EXPECT_EQ(Order(), "(next-pass)");
}

TEST_F(MainLoopTest, AThrowToQuitAndAPostedQuitEndTheLoop) {
  Appl("(add-process (lambda () (set! order (cons 'ran order))) :quantum 0) (throw 'quit nil)");
  EXPECT_TRUE(RunUntilQuit());
  EXPECT_EQ(Order(), "()");

  Appl("(add-process (lambda () (set! order (cons 'ran order))) :quantum 0 :one-shot? t)");
  PostQuitMessage(0);
  EXPECT_TRUE(RunUntilQuit());
  EXPECT_EQ(Order(), "()");
}

TEST_F(MainLoopTest, ADocumentOfTheCommandLineReachesOpenFileWithItsType) {
  std::string document = scratch.File("notes.txt");
  WriteWholeFile(document, "text");
  Appl("(add-process 'quit :one-shot? t)");
  EXPECT_TRUE(RunUntilQuit(("\"" + document + "\" missing.txt").c_str()));
  EXPECT_EQ(Order(), "(TEXT)");
}

// A quantum-30 process runs twice a second: the loop waits exactly until it is due and runs it
// then; that the loop sleeps on the real clock is the idle program's test below.
TEST_F(MainLoopTest, AQuantum30ProcessRunsTwiceASecond) {
  MoveTheClockOnlyByWaits();
  Appl("(add-process (lambda () (boot-probe nil)) :quantum 30)"
       "(add-process 'quit :quantum 120 :wait-quantum? t :one-shot? t)");
  EXPECT_TRUE(RunUntilQuit());
  std::string ticks;
  for (const Snapshot& s : snapshots) ticks += std::to_string(s.tick) + " ";
  // At tick 120 the quit runs, not the process: due at the same tick, it was in the list first.
  EXPECT_EQ(snapshots.size(), 4u) << ticks;
  for (size_t i = 1; i < snapshots.size(); i++)
    EXPECT_EQ(static_cast<int32_t>(snapshots[i].tick - snapshots[i - 1].tick), 30) << ticks;
}

// A process that a key handler resumes, wakes or adds runs when it is due, not at the wake-up the
// loop had reckoned before the handler ran (a second ahead, with nothing else due): at once, or
// once the quantum it waits for has passed. Should the process never run, the quit after 600
// ticks ends the loop.
TEST_F(MainLoopTest, AProcessMadeDueByAHandlerRunsWhenDue) {
  const struct {
    const char* what;
    const char* before;   // forms evaluated before the loop starts
    const char* handler;  // forms of the key's handler
    int32_t delay;        // ticks from the handler to the process's run
  } kCases[] = {
      {"resumed", "(add-process 'probe-and-quit :name 'p) (suspend-process 'p)", "(resume-process 'p)", 0},
      {"woken", "(add-process 'probe-and-quit :name 'p :quantum 6000 :wait-quantum? t)", "(wake-up-process 'p)", 0},
      {"added", "nil", "(add-process 'probe-and-quit)", 0},
      {"added to wait its quantum", "nil", "(add-process 'probe-and-quit :quantum 30 :wait-quantum? t)", 30},
  };
  MoveTheClockOnlyByWaits();
  EvalText("(define (probe-and-quit) (boot-probe nil) (quit))");
  Appl("nil");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    snapshots.clear();
    EvalText("(for-each kill-process (get-processes))");
    EvalText("(add-process 'quit :quantum 600 :wait-quantum? t :one-shot? t)");
    EvalText((std::string("(begin ") + c.before + ")").c_str());
    EvalText((std::string("(define (system-key-down _code) (boot-probe nil) ") + c.handler + " t)").c_str());
    PostMessageA(FrameWindow, WM_KEYDOWN, VK_F1, 0);
    EXPECT_TRUE(RunUntilQuit());
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(static_cast<int32_t>(snapshots[1].tick - snapshots[0].tick), c.delay);
  }
}

// process-events with the deadline t waits for the next process as the key's handler left it: not
// at all once it resumed a process, a second when nothing is due.
TEST_F(MainLoopTest, ProcessEventsWaitsForTheWakeUpTheHandlersLeft) {
  const struct {
    const char* handler;
    int32_t waited;
  } kCases[] = {{"(resume-process 'p)", 0}, {"nil", 60}};
  MoveTheClockOnlyByWaits();
  EvalText("(begin (add-process 'quit :name 'p) (suspend-process 'p))");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.handler);
    EvalText((std::string("(define (system-key-down _code) ") + c.handler + " t)").c_str());
    PostMessageA(FrameWindow, WM_KEYDOWN, VK_F1, 0);
    const uint32_t before = TickCount();
    EvalText("(process-events nil nil t)");
    EXPECT_EQ(static_cast<int32_t>(TickCount() - before), c.waited);
    EvalText("(suspend-process 'p)");
  }
}

uint64_t ThreadCpuMilliseconds() {
  FILETIME created, ended, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
  auto ms = [](const FILETIME& t) { return (uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime) / 10000; };
  return ms(kernel) + ms(user);
}

// Ten seconds without a due process: the loop sleeps in its waits.
TEST_F(MainLoopTest, AnIdleProgramSleeps) {
  Appl("(add-process 'quit :quantum 600 :wait-quantum? t :one-shot? t)");
  const uint64_t before = ThreadCpuMilliseconds();
  const DWORD start = GetTickCount();
  EXPECT_TRUE(RunUntilQuit());
  EXPECT_GE(GetTickCount() - start, 9900u);
  EXPECT_LT(ThreadCpuMilliseconds() - before, 1000u);
}

}  // namespace
