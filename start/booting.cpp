// Booting the application (module Interfac/Booting): the program units loaded from the attached
// resources behind the splash pictures, the frame let settle, then the main loop, which dispatches
// events and runs the cooperative processes for the rest of the program's life.
#include "start/booting.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "graphics/pict_reader.h"
#include "kernel/alert.h"
#include "kernel/byte_cursor.h"
#include "kernel/callback_guard.h"
#include "kernel/exceptions.h"
#include "kernel/frame.h"
#include "kernel/kprocess.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/program.h"
#include "kernel/send.h"
#include "kernel/shared_symbols.h"
#include "kernel/start_failure.h"
#include "kernel/symbol.h"
#include "kernel/trace.h"
#include "start/splash_window.h"
#include "storage/kload.h"
#include "storage/resource_access.h"
#include "storage/resource_manager.h"
#include "windows/appl.h"
#include "windows/event.h"
#include "windows/frame_window.h"

namespace {
constexpr OSType kUnitType = FourCharCode("Load");
constexpr OSType kSymbolsType = FourCharCode("SYMB");
constexpr OSType kWaitType = FourCharCode("wait");
constexpr OSType kPictType = FourCharCode("PICT");
constexpr int32_t kPictFrameBytes = kPictFrameOffset + kPictRectSize;  // the size word and the frame
constexpr int32_t kWaitBytes = 2;        // a big-endian count of ticks
constexpr int16_t kUnreadableUnitAlert = 5700;
constexpr UINT_PTR kSettleTimer = 1;
constexpr UINT kSettleInterval = 50;  // ms: the settling waits return at least this often
constexpr int kSettleWaits = 10;
constexpr uint16_t kSplashRepaintEvents = kActivateEvents | kUpdateEvents;
constexpr int32_t kLongestIdleWait = 60;  // ticks: an idle program wakes at least once a second

struct Splash {
  HWND window = nullptr;
  uint32_t startTick = 0;
  int32_t wait = 0;  // ticks the current picture stays; 0 none
  int16_t next = 0;  // the picture whose 'wait' the next advance reads; 0 when the sequence ended
};
Splash splash;

Value quitSymbol = NIL;


// The resource's first bytes, when it exists and holds at least `size` of them.
bool ReadResourceStart(OSType type, int16_t id, uint8_t* bytes, int32_t size) {
  Handle h = GetResource(type, id);
  if (!h || GetHandleSize(h) < size) return false;
  HandleLock lock(h);
  memcpy(bytes, lock.Address(), static_cast<size_t>(size));
  return true;
}

bool HasPicture(int16_t id) {
  uint8_t frame[kPictFrameBytes];
  return ReadResourceStart(kPictType, id, frame, kPictFrameBytes);
}

bool ReadWait(int16_t id, int32_t* wait) {
  uint8_t bytes[kWaitBytes];
  if (!ReadResourceStart(kWaitType, id, bytes, kWaitBytes)) return false;
  *wait = ByteCursor(bytes, kWaitBytes).S16At(0);
  return true;
}

bool SplashWaitOver() { return static_cast<int32_t>(TickCount() - splash.startTick) > splash.wait; }

// The splash of 'PICT' 501, centred in the MDI client with a one-pixel border around the picture's
// frame; none without the picture or a client window.
void ShowSplash() {
  SplashPictureId = kFirstSplashPicture;
  uint8_t frame[kPictFrameBytes];
  if (!MdiClient || !ReadResourceStart(kPictType, kFirstSplashPicture, frame, kPictFrameBytes)) return;
  const RECT bounds = PictReader(frame, kPictFrameBytes, kPictFrameOffset).Rect();
  const int32_t width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  RECT client;
  GetClientRect(MdiClient, &client);
  RegisterSplashClass();
  splash.window = CreateSplashWindow(MdiClient, (client.right - width) / 2 - 1, (client.bottom - height) / 2 - 1,
                                     width + 2, height + 2);
  if (!splash.window) {
    UnregisterSplashClass();
    return;
  }
  splash.startTick = TickCount();
  splash.wait = 0;
  splash.next = 0;
  if (ReadWait(kFirstSplashPicture, &splash.wait) && HasPicture(kFirstSplashPicture + 1))
    splash.next = kFirstSplashPicture + 1;
}

void CloseSplash() {
  if (!splash.window) return;
  HWND window = splash.window;
  splash = Splash();
  SendMessageA(MdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(window), 0);
  UnregisterSplashClass();
}

// The splash goes however loading ends.
class SplashScope {
 public:
  SplashScope() { ShowSplash(); }
  ~SplashScope() { CloseSplash(); }
  SplashScope(const SplashScope&) = delete;
  SplashScope& operator=(const SplashScope&) = delete;
};

void TestWaitDialog() {
  if (splash.window && splash.wait != 0 && splash.next != 0 && SplashWaitOver()) AdvanceSplash();
}

// Takes one pending mouse message, a client-area one first; true for a left press or double-click
// in the splash's client area.
bool LeftClickInSplash() {
  MSG m;
  bool any = CallWin32([&] { return PeekMessageA(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE); });
  if (!any) {
    CallWin32([&] { return PeekMessageA(&m, nullptr, WM_NCMOUSEMOVE, WM_NCMBUTTONDBLCLK, PM_REMOVE); });
    return false;
  }
  return m.hwnd == splash.window && (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONDBLCLK);
}

// The deadline of the next wait: the next process's wake-up, but never further than a second.
uint32_t NextDeadline() {
  const uint32_t now = TickCount();
  const uint32_t wakeUp = GetNextWakeUp();
  return static_cast<int32_t>(wakeUp - now) > kLongestIdleWait ? now + kLongestIdleWait : wakeUp;
}

// One pass of the main loop inside its catches for toplevel and cancel; the first pass opens the
// documents of the command line and sends start-appl, so that a throw their own steps let go ends
// only that pass.
void MainLoopPass(const char*& commandLine) {
  CatchFrame toplevel(ToplevelSymbol);
  toplevel.MakeCurrent();
  CatchFrame cancel(CancelSymbol);
  cancel.MakeCurrent();
  EventLockCount = 1;
  if (commandLine) {
    const char* line = commandLine;
    commandLine = nullptr;
    OpenCommandLineFiles(line);
  }
  ProcessEventsUntil(kEveryEvent, NextDeadline);
  GiveTime();
}
}  // namespace

// --- native operations ---

HWND SplashWindow() { return splash.window; }

void AdvanceSplash() {
  SplashPictureId++;
  CallWin32([&] { return InvalidateRect(splash.window, nullptr, FALSE); });
  ProcessEvents(kSplashRepaintEvents, 0);
  splash.startTick = TickCount();
  if (splash.next && ReadWait(splash.next, &splash.wait)) {
    splash.next++;
    if (!HasPicture(splash.next)) splash.next = 0;
  } else {
    splash.next = 0;
    splash.wait = 0;
  }
}

void LoadApplicationUnits() {
  SetStartStep("loading the application's units");
  SetSymbolsTable(GetResource(kSymbolsType, 0));
  {
    SplashScope shown;
    const int16_t home = CurResFile();
    int32_t id = 0;
    for (; id <= INT16_MAX; id++) {
      TestWaitDialog();
      Handle unit = GetResource(kUnitType, static_cast<int16_t>(id));
      if (!unit) {
        if (ResError() == kResOk || ResError() == kResNotFound) break;
        Trace("boot: 'Load' %d cannot be read", id);
        ReportStartFailure("'Load' " + std::to_string(id) + " cannot be read (resource error " +
                           std::to_string(ResError()) + ")");
        Alert(kUnreadableUnitAlert);
        throw KEr_Quit();
      }
      if (HomeResFile(unit) != home) break;
      HNoPurge(unit);
      LoadFromHandle(unit, MakeFixnum(id));
      ReleaseResource(unit);
    }
    Trace("boot: program units loaded: %d", static_cast<int>(id));
  }
  SetSymbolsTable(0);
  SetSymbolValue(InternSymbol("Loaded-File"), NIL);
}

void SettleFrame() {
  SetStartStep("letting the frame settle");
  if (!FrameWindow) return;
  SetTimer(FrameWindow, kSettleTimer, kSettleInterval, nullptr);
  ProcessEvents(kHighLevelEvents, 0);
  for (int i = 0; i < kSettleWaits; i++) {
    // As WaitMessage, but returning after the timer's interval even when no new message came.
    CallWin32([] { return MsgWaitForMultipleObjects(0, nullptr, FALSE, kSettleInterval, QS_ALLINPUT); });
    ProcessEvents(kHighLevelEvents, 0);
  }
  KillTimer(FrameWindow, kSettleTimer);
}

void RunMainLoop(const char* commandLine) {
  Trace("main loop");
  CloseStart();
  CatchFrame quit(quitSymbol);
  quit.MakeCurrent();
  for (;;) {
    ClearStackAfterDeepCalls();
    try {
      MainLoopPass(commandLine);
    } catch (const KEr_Thrower& thrown) {
      if (thrown.tag == quitSymbol) throw KEr_Quit();
    }
  }
}

void BootAndRun() {
  LoadApplicationUnits();
  SettleFrame();
  RunMainLoop(ProgramCommandLine);
}

// --- primitives ---

static Value PrimTestWaitDlg() {
  TestWaitDialog();
  return NO_VALUE;
}

static Value PrimWaitBootTime(Value skippable) {
  const bool skip = IsTrue(skippable);
  while (splash.window && splash.wait != 0) {
    while (!SplashWaitOver())
      if (skip && LeftClickInSplash()) break;
    if (splash.next)
      AdvanceSplash();
    else
      splash.wait = 0;
  }
  return NO_VALUE;
}

// --- module ---

namespace {
class BootingModule : public Module {
 public:
  BootingModule() : Module("Interfac/Booting") {}
  void Init() override {
    Module::Init();
    quitSymbol = InternSymbol("quit");
    DefinePrimitive0("test-wait-dlg", PrimTestWaitDlg);
    DefinePrimitive1("wait-boot-time", PrimWaitBootTime);
  }
};
BootingModule module;
}  // namespace
Module& InterfacBootingModule = module;
