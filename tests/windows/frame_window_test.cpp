// The frame made from a settings block: its size (grown by the native frame, from the system's
// metrics), centring, title, caption, menu bar, topmost and maximised states; the black desktop
// painted until the desktop window takes over with its own colour; and a frame that cannot be made.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "kernel/program.h"
#include "kernel/restore.h"
#include "kernel/start_failure.h"
#include "start/runtime_start.h"
#include "storage/settings.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/import_patch.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/window_support.h"
#include "windows/frame_window.h"

namespace {

using FrameWindowTest = WindowTest;

TEST_F(FrameWindowTest, TheFrameFollowsTheSizeTitleAndFlagsOfTheSettings) {
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
  const int frameWidth = 2 * GetSystemMetrics(SM_CXFRAME);
  const int frameHeight = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
  struct Case {
    int16_t width, height;
    uint8_t flags;
    bool grown, captioned, maximised, menuBar, topmost;
  };
  const int16_t sw = static_cast<int16_t>(screenWidth), sh = static_cast<int16_t>(screenHeight);
  const Case cases[] = {
      {640, 480, 0x00, true, true, false, false, false},
      {640, 480, kFrameMenuBar, true, true, false, true, false},
      {640, 480, kFrameTopmost, true, true, false, false, true},
      {640, 480, kFrameMaximised, true, true, true, false, false},
      {400, 300, kFrameBorderless, true, true, false, false, false},
      {sw, sh, kFrameBorderless, false, false, true, false, false},
      {sw, sh, 0x00, true, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " " + std::to_string(c.height) + " flags " + std::to_string(c.flags));
    Restart([&] {
      PrefSettings.frameWidth = c.width;
      PrefSettings.frameHeight = c.height;
      PrefSettings.frameFlags = c.flags;
    });
    int w = c.width + (c.grown ? frameWidth : 0), h = c.height + (c.grown ? frameHeight : 0);
    int x = std::max(0, (screenWidth - w) / 2), y = std::max(0, (screenHeight - h) / 2);
    // The system makes no window larger than its largest tracking size.
    w = std::min(w, GetSystemMetrics(SM_CXMAXTRACK));
    h = std::min(h, GetSystemMetrics(SM_CYMAXTRACK));
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    GetWindowPlacement(FrameWindow, &placement);
    EXPECT_EQ(RectText(placement.rcNormalPosition), RectText(RECT{x, y, x + w, y + h}));
    EXPECT_EQ(IsZoomed(FrameWindow) != 0, c.maximised);
    EXPECT_EQ((GetWindowLongA(FrameWindow, GWL_STYLE) & WS_CAPTION) == WS_CAPTION, c.captioned);
    EXPECT_EQ((GetWindowLongA(FrameWindow, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, c.topmost);
    HMENU bar = GetMenu(FrameWindow);
    EXPECT_EQ(bar != nullptr, c.menuBar);
    if (bar) {
      char text[8] = "x";
      EXPECT_EQ(GetMenuItemCount(bar), 1);
      EXPECT_EQ(GetMenuStringA(bar, 0, text, sizeof text, MF_BYPOSITION), 0);
    }
    char title[64];
    GetWindowTextA(FrameWindow, title, sizeof title);
    EXPECT_STREQ(title, PrefSettings.title);
    EXPECT_TRUE(IsWindowVisible(FrameWindow));
  }
}

// Until the desktop window exists the MDI client is black; the desktop then starts visible and
// the client shows the desktop's colour.
TEST_F(FrameWindowTest, TheBlackDesktopLastsUntilTheDesktopWindowOpensVisible) {
  Restart([] { PrefSettings.frameFlags = kFrameBlackDesktop; });
  auto clientPixel = [] {
    RedrawWindow(MdiClient, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
    HDC dc = GetDC(MdiClient);
    COLORREF pixel = GetPixel(dc, 10, 10);
    ReleaseDC(MdiClient, dc);
    return pixel;
  };
  EXPECT_EQ(clientPixel(), RGB(0, 0, 0));
  EXPECT_EQ(BlackDesktop, 1);
  Run("(set! desktop (make-win 'desk () '(:position (0 . 0) :size (0 . 0) :color (0 0 65535))))");
  EXPECT_EQ(BlackDesktop, 0);
  EXPECT_EQ(Run("(desktop (get-visible?))"), "t");
  EXPECT_EQ(clientPixel(), RGB(0, 0, 255));
  Run("(desktop (hide))");
  EXPECT_EQ(Run("(desktop (get-visible?))"), "()");
}

// The exit hooks leave the frame whole, with the windows in it, for the process's end to take:
// destroying it would wait on the window manager. From then on none of the windows calls the
// language, whose memory is gone, whatever reaches them.
TEST_F(FrameWindowTest, TheFrameAndItsWindowsOutliveTheExitHooksWhole) {
  Run("(open-desktop) (define w (doc 'w 10 10)) (w (show))");
  Pump();
  const HWND frame = FrameWindow, client = MdiClient;
  const HWND desk = Window("desktop")->nativeWindow.Hwnd(), window = Window("w")->nativeWindow.Hwnd();
  EXPECT_FALSE(StopRuntime());
  EXPECT_TRUE(IsWindowVisible(frame));
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_TRUE(IsWindow(client) && IsWindow(desk));
  SetWindowPos(frame, nullptr, 20, 20, 500, 400, SWP_NOZORDER);
  SendMessageA(frame, WM_ACTIVATE, WA_INACTIVE, 0);
  SendMessageA(frame, kHandOverMessage, 0, 0);
  SendMessageA(frame, kMouseRecheckMessage, 0, 0);
  SendMessageA(client, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  RedrawWindow(frame, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  EXPECT_EQ(FrameWindow, frame);
  EXPECT_TRUE(IsWindowVisible(window));
}

// Stand-ins that refuse the class or the window of the class named in `refusedClass`, with the
// system's error "not enough memory"; the others go to the system's own.
const char* refusedClass = nullptr;
void* systemFunction = nullptr;

bool Refused(const char* className) {
  return !IS_INTRESOURCE(className) && _stricmp(className, refusedClass) == 0;
}

ATOM STAND_IN RefuseClass(const WNDCLASSA* wc) {
  if (!Refused(wc->lpszClassName)) return reinterpret_cast<decltype(&RegisterClassA)>(systemFunction)(wc);
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return 0;
}

HWND STAND_IN RefuseWindow(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                           int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* parameter) {
  if (!Refused(className))
    return reinterpret_cast<decltype(&CreateWindowExA)>(systemFunction)(exStyle, className, title, style, x, y, width,
                                                                       height, parent, menu, instance, parameter);
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

// While the program starts, a frame class that cannot be registered, a frame or an MDI client that
// cannot be made ends the start: alert 6100 shows why, and the program's log keeps it, dated.
TEST_F(FrameWindowTest, AFrameThatCannotBeMadeEndsTheStartSayingWhy) {
  struct Case {
    const char* function;
    void* standIn;
    const char* refused;
    const char* cause;
  };
  const Case cases[] = {
      {"RegisterClassA", reinterpret_cast<void*>(RefuseClass), "FrameWClass",
       "the frame window's class cannot be registered"},
      {"CreateWindowExA", reinterpret_cast<void*>(RefuseWindow), "FrameWClass", "the frame window cannot be made"},
      {"CreateWindowExA", reinterpret_cast<void*>(RefuseWindow), "MDICLIENT", "the frame's MDI client cannot be made"},
  };
  ScratchFolder scratch;
  Restore<std::string> executable(ExecutablePath, scratch.File("app.exe"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    KernelTest::TearDown();
    DeleteFileA(scratch.File("app.log").c_str());
    refusedClass = c.refused;
    ImportReplacement replaced("user32.dll", c.function, c.standIn);
    systemFunction = replaced.Original();
    ASSERT_NE(systemFunction, nullptr);
    DialogDriver driver(1);
    OpenStart();
    EXPECT_THROW(StartModules([] {}), KEr_Quit);
    CloseStart();
    driver.Wait();
    const std::string report =
        "The program could not start while starting the modules: " + std::string(c.cause) + ": system error 8: ";
    EXPECT_EQ(driver.Text(3).rfind(report, 0), 0u) << driver.Text(3);
    EXPECT_EQ(TextOfOneLogLine(ReadWholeFile(scratch.File("app.log"))), driver.Text(3));
    EXPECT_EQ(FrameWindow, nullptr);
  }
  KernelTest::TearDown();
  StartModules([] {});
}

}  // namespace
