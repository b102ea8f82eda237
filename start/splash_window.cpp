// The window procedure and class of the boot splash (module Interfac/Picture): the picture of the
// current number drawn into the client area, nothing erased.
#include "start/splash_window.h"

#include "graphics/grafport.h"
#include "graphics/picture.h"
#include "graphics/screen_palette.h"
#include "kernel/callback_guard.h"
#include "kernel/exceptions.h"
#include "kernel/program.h"
#include "kernel/start_failure.h"

// RegisterSplashClass ties the class name to the window procedure, so it has to succeed before
// CreateSplashWindow asks the MDI client for a child of that class. Painting reads SplashPictureId
// afresh each time, so a new number shows only once the window is painted again.
int16_t SplashPictureId = kFirstSplashPicture;

namespace {
constexpr char kSplashClass[] = "Picture";
constexpr LONG kLargestTrackSize = 10000;
constexpr RGBColor kBlack = {0, 0, 0};

// BeginPaint and EndPaint around a scope, also when the drawing throws.
class PaintScope {
 public:
  explicit PaintScope(HWND hwnd) : hwnd_(hwnd), dc(BeginPaint(hwnd, &paint_)) {}
  ~PaintScope() { EndPaint(hwnd_, &paint_); }
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;

 private:
  HWND hwnd_;
  PAINTSTRUCT paint_;

 public:
  HDC dc;
};

void PaintSplash(HWND hwnd) {
  RECT client;
  GetClientRect(hwnd, &client);
  // Opened before the picture is fetched, so that the early return below still validates the
  // update region; otherwise Windows would keep sending WM_PAINT.
  PaintScope paint(hwnd);
  Handle picture = FetchResource(kPictureResource, SplashPictureId);
  if (!picture) return;
  PortSaver saver;
  CurrentPortState.hdc = paint.dc;
  CurrentPortState.originH = 0;
  CurrentPortState.originV = 0;
  if (ScreenPalette) {
    SelectPalette(paint.dc, ScreenPalette, FALSE);
    RealizePalette(paint.dc);
  }
  DrawImage(picture, client, -1, kBlack);
}

LRESULT SplashWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      PaintSplash(hwnd);
      return 0;
    // Answering here keeps DefMDIChildProcA from filling the area with the class brush; with no
    // picture to draw, the old pixels stay.
    case WM_ERASEBKGND:
      return 0;
    // Not passed on, so the default size limits do not apply: the window may be from 0 to 10000
    // pixels each way.
    case WM_GETMINMAXINFO: {
      MINMAXINFO* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      limits->ptMinTrackSize = POINT{0, 0};
      limits->ptMaxTrackSize = POINT{kLargestTrackSize, kLargestTrackSize};
      return 0;
    }
    default:
      return DefMDIChildProcA(hwnd, message, wParam, lParam);
  }
}
}  // namespace

void RegisterSplashClass() {
  WNDCLASSA wc = {};
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = GuardedCallback<SplashWindowProc>;
  wc.hInstance = ProgramInstance;
  // A system colour is given as its index plus one: COLOR_DESKTOP is 1, so the value is 2.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_DESKTOP + 1));
  wc.lpszClassName = kSplashClass;
  if (RegisterClassA(&wc)) return;
  ShowStartFailure("the splash window's class cannot be registered: " + SystemErrorText(GetLastError()));
  throw KEr_Quit();
}

// Windows refuses this while a window of the class exists, so the splash must be destroyed first.
void UnregisterSplashClass() { UnregisterClassA(kSplashClass, ProgramInstance); }

HWND CreateSplashWindow(HWND mdiClient, int32_t x, int32_t y, int32_t width, int32_t height) {
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_CLIPSIBLINGS;
  MDICREATESTRUCTA create = {kSplashClass, "", ProgramInstance, x, y, width, height, style, 0};
  HWND splash = reinterpret_cast<HWND>(
      CallWin32([&] { return SendMessageA(mdiClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&create)); }));
  // UpdateWindow sends WM_PAINT directly, so the picture is drawn without waiting for a message
  // loop.
  if (splash) CallWin32([&] { return UpdateWindow(splash); });
  return splash;
}
