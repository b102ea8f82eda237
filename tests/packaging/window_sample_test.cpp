// The window sample of docs/authoring.md packaged and run from another folder: its window, menu bar
// and table appear on the screen, a menu command and a press on the table reach its handlers, its
// Quit command ends it with exit code 0, and its log, in its own folder and not in the current one,
// shows no error.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "packaging/package.h"
#include "tests/support/program_run.h"
#include "tests/support/resource_support.h"

namespace {

constexpr char kTitle[] = "Kavrel window sample";
constexpr POINT kPainted = {150, 150};  // below the table: the window's red
constexpr POINT kSecondRow = {250, 30};  // the table's second row, right of its text
constexpr COLORREF kRed = RGB(255, 0, 0);
// Menu items take command ids from 10000 in the order they are made: Note, then Quit. (Another
// process's menus cannot be read under Wine: the bar is seen by its pixels.)
constexpr WPARAM kNoteCommand = 10000, kQuitCommand = 10001;

COLORREF ScreenPixel(HWND window, POINT p) {
  ClientToScreen(window, &p);
  HDC screen = GetDC(nullptr);
  COLORREF c = GetPixel(screen, p.x, p.y);
  ReleaseDC(nullptr, screen);
  return c;
}

bool IsDark(COLORREF c) { return GetRValue(c) < 64 && GetGValue(c) < 64 && GetBValue(c) < 64; }

// Whether the rect of the window's client area holds a dark pixel: text drawn there.
bool TextIn(HWND window, RECT r) {
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
  HDC screen = GetDC(nullptr);
  bool dark = false;
  for (int y = r.top; y < r.bottom && !dark; y++)
    for (int x = r.left; x < r.right && !dark; x++) dark = IsDark(GetPixel(screen, x, y));
  ReleaseDC(nullptr, screen);
  return dark;
}

// A press and release of the left button at the point, as the user makes them.
void Click(HWND window, POINT p) {
  ClientToScreen(window, &p);
  SetCursorPos(p.x, p.y);
  INPUT in[2] = {};
  for (INPUT& i : in) i.type = INPUT_MOUSE;
  in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, in, sizeof in[0]);
}

// Whether the band between the frame's caption and its client area shows dark text on white: the
// menu bar's "File".
bool MenuBarShown(HWND frame) {
  POINT origin = {0, 0};
  ClientToScreen(frame, &origin);
  HDC screen = GetDC(nullptr);
  bool dark = false, white = false;
  for (int y = origin.y - 14; y < origin.y - 4; y++)
    for (int x = origin.x + 2; x < origin.x + 30; x++) {
      COLORREF c = GetPixel(screen, x, y);
      dark |= IsDark(c);
      white |= c == RGB(255, 255, 255);
    }
  ReleaseDC(nullptr, screen);
  return dark && white;
}

// What the test saw of the running program, and the steps it took.
struct Observed {
  int step = 0;
  int waited = 0;
  bool windowRed = false, tableRedBefore = false, rowInverted = false, menuBar = false, tableText = false;
};

}  // namespace

class WindowSampleTest : public ResourceTest {};

TEST_F(WindowSampleTest, ItsWindowMenuAndTableWorkAndItQuitsCleanly) {
  // The program lies in a folder of its own and runs with another folder as its current one.
  std::string folder = scratch.Path() + "program\\", current = scratch.Path() + "current\\";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(current.c_str(), nullptr));
  {
    TopLevelScope top;
    PackageApplication({KAVREL_WINDOW_SAMPLE_FOLDER, BuiltProgramPath("kavrel-stripped.exe"), folder + "window.exe",
                        ForkPlacement::kAttached});
  }
  Observed run;
  std::string trace = TraceOfRun(folder + "window.exe", current, [&](DWORD) {
    HWND frame = FindWindowA(nullptr, kTitle);
    HWND client = frame ? FindWindowExA(frame, nullptr, "MDICLIENT", nullptr) : nullptr;
    HWND records = client ? FindWindowExA(client, nullptr, nullptr, "Records") : nullptr;
    std::string log = ReadWholeFile(folder + "window.log");
    if (!records || log.find("start-appl") == std::string::npos) return;
    switch (run.step) {
      case 0:  // let the first paint end
        if (++run.waited < 5) return;
        run.windowRed = ScreenPixel(records, kPainted) == kRed;
        run.tableRedBefore = ScreenPixel(records, kSecondRow) == kRed;
        run.menuBar = MenuBarShown(frame);
        run.tableText = TextIn(records, RECT{2, 2, 60, 18});  // "Ames", the first row
        PostMessageA(frame, WM_COMMAND, kNoteCommand, 0);
        run.step = 1;
        return;
      case 1:  // the press once the command has been handled: the pump takes mouse messages
               // before posted ones, so a press already queued would come first
        if (log.find("menu: note chosen") == std::string::npos) return;
        Click(records, kSecondRow);
        run.step = 2;
        run.waited = 0;
        return;
      case 2:
        if (++run.waited < 5) return;
        run.rowInverted = ScreenPixel(records, kSecondRow) != kRed;
        PostMessageA(frame, WM_COMMAND, kQuitCommand, 0);
        run.step = 3;
        return;
      default:
        return;
    }
  });
  EXPECT_EQ(trace.rfind("exit 0\n", 0), 0u) << trace;
  EXPECT_EQ(run.step, 3) << "the window never came up, or the note command never reached its handler";
  EXPECT_TRUE(run.windowRed) << "the window's paint";
  EXPECT_TRUE(run.tableRedBefore);
  EXPECT_TRUE(run.tableText) << "the table's first row";
  EXPECT_TRUE(run.rowInverted) << "the pressed row is not highlighted";
  EXPECT_TRUE(run.menuBar);
  EXPECT_FALSE(PathExists(current + "window.log")) << "a log in the current folder";
  std::string log;
  for (char c : ReadWholeFile(folder + "window.log"))
    if (c != '\r') log += c;
  EXPECT_EQ(log,
            "unit 1: the classes are defined\n"
            "start-appl: the window, its table and the menu bar are up\n"
            "menu: note chosen\n"
            "table: row 1 highlighted\n"
            "menu: quit chosen\n");
}
